#!/usr/bin/env bash
# Benchmark of "Kopien prüfen" on the tree `make-tree.sh mixed` (about 720 MB):
#   1. the verified full copy against its limit: the unverified full copy plus
#      one cold read of the copied bytes (cat after dropping the caches);
#      goal: at most 1.15 x the limit;
#   2. the check of the backup (--sicherung-pruefen) against `xxh128sum -c`
#      on the same list, both cold; goal: at most 1.10 x;
#   3. the unverified full copy and the run without changes, against BASE
#      (another halvaro-batch, e.g. one built without this feature), when given.
#
# usage: bench/verify-bench.sh [BUILD_DIR] [--rounds N] [--files N]
#   BUILD_DIR  a build folder for halvaro-batch (default: build-copy-bench)
#   --rounds N times each run is repeated; the best time counts (default 3)
#   --files N  number of small files of the tree (default: make-tree's 8,000)
#   BASE       environment: a halvaro-batch to compare the unverified runs with
#   WORK_DIR, MAKE_TREE: as for copy-bench.sh
#
# Dropping the caches needs root; without it the "cold" figures are warm and
# the script says so. The source is read once before each copy, so every
# copy starts with a warm source, as in copy-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-copy-bench
rounds=3
files=
# shellcheck source=bench/options.sh
source "$here/options.sh" "$@"
# shellcheck source=bench/common.sh
source "$here/common.sh"
src=$work/src
if [[ ! -d $src ]]; then
    bash "$make_tree" mixed "$src" ${files:+--files "$files"}
fi
list=Halvaro-Pruefsummen.xxh128

write_job "$work/job.qvs" "$src" "$work/dst"

cold=1
drop() {
    sync
    if [[ $cold == 1 ]] && ! echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
        cold=0
        echo "Hinweis: die Caches lassen sich nicht leeren (kein root): „kalt“ heißt hier warm."
    fi
}
warm() { tar -cf - -C "$src" . >/dev/null; }
now() { date +%s.%N; }
timed() {  # wall seconds of "$@", output dropped
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
best() { printf '%s\n' "$@" | sort -g | head -n1; }
catAll() { find "$1" -type f ! -name "$list" -exec cat {} + >/dev/null; }
checkTool() { (cd "$work/dst" && xxh128sum --quiet -c "$list"); }

echo "Last vorher: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Baum: $(find "$src" -type f | wc -l) Dateien, $(du -sh "$src" | cut -f1)"
plain=() verified=() reads=() checks=() tools=() base=() unchanged=() baseUnchanged=()
for ((round = 1; round <= rounds; round++)); do
    if [[ -n ${BASE:-} ]]; then
        rm -rf "$work/dst"; drop; warm; sync
        base+=("$(timed "$BASE" --settings "$work/job.qvs")")
        warm; sync
        baseUnchanged+=("$(timed "$BASE" --settings "$work/job.qvs")")
    fi
    rm -rf "$work/dst"; drop; warm; sync
    plain+=("$(timed "$batch" --settings "$work/job.qvs")")
    # Right after the copy, as BASE's: after a drop the program itself would load cold.
    warm; sync
    unchanged+=("$(timed "$batch" --settings "$work/job.qvs")")
    drop
    reads+=("$(timed catAll "$work/dst")")
    rm -rf "$work/dst"; drop; warm; sync
    verified+=("$(timed "$batch" --kopien-pruefen --settings "$work/job.qvs")")
    diff -r -x "$list" "$src" "$work/dst" >/dev/null || { echo "Kopie unvollständig!" >&2; exit 1; }
    drop
    checks+=("$(timed "$batch" --sicherung-pruefen --settings "$work/job.qvs")")
    "$batch" --sicherung-pruefen --settings "$work/job.qvs" >/dev/null 2>&1 ||
        { echo "Die Prüfung findet die Sicherung nicht in Ordnung!" >&2; exit 1; }
    drop
    tools+=("$(timed checkTool)")
done
checkTool >/dev/null || { echo "xxh128sum -c lehnt die Liste ab!" >&2; exit 1; }

p=$(best "${plain[@]}") r=$(best "${reads[@]}") v=$(best "${verified[@]}")
limit=$(awk -v a="$p" -v b="$r" 'BEGIN { printf "%.3f", a + b }')
echo "Volle Kopie ohne Prüfung: ${plain[*]} s; kaltes Lesen der Kopien (cat): ${reads[*]} s"
echo "Volle Kopie mit Prüfung:  ${verified[*]} s"
echo "   Grenze = Kopie + kaltes Lesen = $limit s; Verhältnis = $(ratio "$v" "$limit") (Ziel <= 1.15)"
c=$(best "${checks[@]}") t=$(best "${tools[@]}")
echo "Prüfung der Sicherung (kalt): halvaro-batch ${checks[*]} s, xxh128sum -c ${tools[*]} s"
echo "   Verhältnis = $(ratio "$c" "$t") (Ziel <= 1.10)"
echo "Ohne Änderung (ohne Prüfung): ${unchanged[*]} s"
if [[ -n ${BASE:-} ]]; then
    echo "Vergleich mit BASE: volle Kopie ${base[*]} s (Verhältnis $(ratio "$p" "$(best "${base[@]}")")),"
    echo "   ohne Änderung ${baseUnchanged[*]} s (Verhältnis $(ratio "$(best "${unchanged[@]}")" "$(best "${baseUnchanged[@]}")"))"
fi
echo "Last nachher: $(cut -d' ' -f1-3 /proc/loadavg)"
