#!/usr/bin/env bash
# Builds a tree of empty files in the shape of make-tree.sh (same names and
# folders, no content: the collection never reads a file), then runs the
# collection benchmark on it and, for comparison, find with the same masks.
#
# usage: bench/run-collection-bench.sh BUILD_DIR [TREE_DIR] [--files N]
#   BUILD_DIR  a build folder configured with -DHALVARO_BUILD_BENCH=ON
#   TREE_DIR   where the tree goes (default: a new temporary folder, removed at the end)
#   MAKE_TREE  environment: path of make-tree.sh (default ../shared/bench/make-tree.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run-collection-bench.sh BUILD_DIR [TREE_DIR] [--files N]}
shift
tree=""
if [[ $# -gt 0 && $1 != --* ]]; then tree=$1; shift; fi
files=100000
if [[ $# -ge 2 && $1 == --files ]]; then files=$2; fi
make_tree=${MAKE_TREE:-$here/../../shared/bench/make-tree.sh}

cmake --build "$build" --target collection_bench -j2
if [[ -z $tree ]]; then
    tree=$(mktemp -d)/tree
    trap 'rm -rf "$(dirname "$tree")"' EXIT
fi
if [[ ! -d $tree ]]; then
    # The same generator with the content writes taken out.
    sed 's/os.write(fd, hashlib.shake_128(key).digest(size))/pass/' "$make_tree" |
        bash -s small "$tree" --files "$files"
fi

HALVARO_BENCH_TREE=$tree "$build/bench/collection_bench" --benchmark_min_time=2

echo "find, same tree and masks (warm cache):"
time find "$tree" \( -iname '*.doc*' -o -iname '*.rtf' -o -iname '*.txt' -o -iname '*.xls*' \) \
    -type f | wc -l
