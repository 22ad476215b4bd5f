#!/usr/bin/env bash
# Copy benchmark of halvaro-batch against cp -a and rsync -a on one tree:
# about 20,000 small files in nested folders plus a dozen 64 MiB files.
#
# usage: bench/copy-bench.sh [BUILD_DIR] [--files N] [--rounds N]
#   BUILD_DIR  a build folder for halvaro-batch (default: build-copy-bench,
#              configured here as Release without window and tests)
#   --files N  number of small files (default 20000)
#   --rounds N times each run is repeated; the best time counts (default 3)
#   WORK_DIR   environment: where the trees go (default: a new temporary
#              folder, removed at the end)
#   MAKE_TREE  environment: path of make-tree.sh (default ../shared/bench/make-tree.sh)
#
# The source is read once before the runs, so every contender starts with a
# warm cache; dirty pages are written out (sync) between runs, outside the
# timed part. Nobody calls fsync per file: cp, rsync and halvaro alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-copy-bench
files=20000
rounds=3
# shellcheck source=bench/options.sh
source "$here/options.sh" "$@"
# shellcheck source=bench/common.sh
source "$here/common.sh"
src=$work/src
if [[ ! -d $src ]]; then
    mkdir -p "$src"
    bash "$make_tree" small "$src/klein" --files "$files"
    bash "$make_tree" large "$src/gross"
fi

# The job: every file of the tree, mirrored below the target without the
# source's own path (root cut), no date folder, existing targets skipped.
job=$work/job.qvs
write_job "$job" "$src" "$work/dst-halvaro"

now() { date +%s.%N; }
# Runs "$@" with output discarded and prints its wall time in seconds.
timed() {
    sync
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
best() { printf '%s\n' "$@" | sort -g | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Last vorher: $(cut -d' ' -f1-3 /proc/loadavg) (2 Kerne, mit anderen geteilt)"
tar -cf - -C "$src" . >/dev/null  # warm the cache for everyone alike
echo "Baum: $(find "$src" -type f | wc -l) Dateien, $(du -sh "$src" | cut -f1)"

cp_times=()
halvaro_times=()
for ((round = 1; round <= rounds; round++)); do
    rm -rf "$work/dst-cp" "$work/dst-halvaro"
    cp_times+=("$(timed cp -a "$src" "$work/dst-cp")")
    halvaro_times+=("$(timed "$batch" --settings "$job")")
done
# The copies must be complete and equal to the source.
diff -r "$src" "$work/dst-halvaro" >/dev/null || { echo "Kopie unvollständig!" >&2; exit 1; }

rm -rf "$work/dst-rsync"
rsync -a "$src/" "$work/dst-rsync/"
rsync_times=()
unchanged_times=()
for ((round = 1; round <= rounds; round++)); do
    rsync_times+=("$(timed rsync -a "$src/" "$work/dst-rsync/")")
    touch "$work/marke"
    unchanged_times+=("$(timed "$batch" --settings "$job")")
    # The run without changes must not have written a single file.
    if [[ -n $(find "$work/dst-halvaro" -type f -newer "$work/marke" | head -n1) ]]; then
        echo "Der Lauf ohne Änderung hat Dateien geschrieben!" >&2
        exit 1
    fi
done

cp_best=$(best "${cp_times[@]}")
halvaro_best=$(best "${halvaro_times[@]}")
echo "Volle Kopie:   cp -a ${cp_times[*]} s, halvaro-batch ${halvaro_times[*]} s (jeweils bestes zählt)"
echo "               Verhältnis halvaro/cp = $(ratio "$halvaro_best" "$cp_best") (Ziel <= 1.20)"
rsync_best=$(best "${rsync_times[@]}")
unchanged_best=$(best "${unchanged_times[@]}")
echo "Ohne Änderung: rsync -a ${rsync_times[*]} s, halvaro-batch ${unchanged_times[*]} s"
echo "               Verhältnis halvaro/rsync = $(ratio "$unchanged_best" "$rsync_best") (Ziel <= 1.00)"
echo "Last nachher: $(cut -d' ' -f1-3 /proc/loadavg)"
