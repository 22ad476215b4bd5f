# What the benchmarks share, sourced after their own options are read: needs
# `here` (the bench folder) and `build` (a build folder for halvaro-batch).
# Builds halvaro-batch (configured as Release without window and tests when
# the folder is new), sets `batch` to it, `make_tree` to make-tree.sh
# (MAKE_TREE, else ../shared/bench/make-tree.sh) and `work` to WORK_DIR, else
# to a new temporary folder removed at the end; gives `measure`, `median` and
# `ratio`.

make_tree=${MAKE_TREE:-$here/../../shared/bench/make-tree.sh}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DHALVARO_BUILD_APP=OFF -DHALVARO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target halvaro-batch -j2 >/dev/null
batch=$build/src/batch/halvaro-batch

work=${WORK_DIR:-}
if [[ -z $work ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Seconds of wall time of "$@" (output dropped), then its peak memory in KiB.
measure() {
    local out
    out=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$out" "$@" >/dev/null 2>&1 || true
    cat "$out"
    rm -f "$out"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
