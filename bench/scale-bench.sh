#!/usr/bin/env bash
# halvaro-batch against cp -a, rsync -a and find at 20,000, 200,000 and
# 1,000,000 files, side by side in one run, with the peak memory a file:
#
#   full copy      make-tree.sh small (20,000 files, about 650 MB), warm cache,
#                  and cold cache when run as root; ratio to cp -a
#   no change      a second run over a target that is complete; ratio to rsync -a
#   collection     the search with four masks, every file then excluded so
#                  that nothing is copied; ratio to find with the same masks
#   memory         peak resident memory of the no-change run less that of a
#                  run over ten files, divided by the files
#   exFAT          a no-change run of the 20,000 empty files onto exFAT through
#                  FUSE (as root); ratio to rsync -rt --modify-window=1
#
# The large trees have make-tree.sh's names and folders but empty files (the
# same generator with the content writes taken out): runs without change,
# the collection and the memory never read a file's content.
#
# usage: bench/scale-bench.sh [BUILD_DIR] [--counts "20000 200000 1000000"] [--rounds N]
#   BUILD_DIR  a build folder for halvaro-batch (default: build-copy-bench, made
#              here as Release without window and tests)
#   WORK_DIR   environment: where the trees go (default: a new temporary folder,
#              removed at the end; give one to keep the trees between runs)
#   MAKE_TREE  environment: path of make-tree.sh (default ../shared/bench/make-tree.sh)
# Each figure is the median of ROUNDS runs (default 5: this kind of machine varies by
# a fifth from run to run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-copy-bench
counts="20000 200000 1000000"
rounds=5
# shellcheck source=bench/options.sh
source "$here/options.sh" "$@"
for tool in cp rsync find /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "scale-bench.sh: $tool fehlt" >&2; exit 2; }
done

# shellcheck source=bench/common.sh
source "$here/common.sh"

readonly four_masks=$'*.doc* (Word)\n*.rtf (Rich-Text)\n*.txt (Text)\n*.xls* (Excel)'

cold() {
    sync
    if [[ $(id -u) == 0 ]]; then echo 3 >/proc/sys/vm/drop_caches; fi
}

echo "Last vorher: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) Kerne)"

# --- full copy of make-tree.sh small -------------------------------------
small=$work/small
[[ -d $small ]] || bash "$make_tree" small "$small" >/dev/null
write_job "$work/full.qvs" "$small" "$work/full-halvaro" "$all_files"
for cache in warm cold; do
    if [[ $cache == cold && $(id -u) != 0 ]]; then
        echo "Volle Kopie (kalt): übersprungen, nur als root"
        continue
    fi
    cp_times=() halvaro_times=()
    for ((round = 0; round < rounds; round++)); do
        # Alternating, so that a change of the machine's load hits both alike.
        rm -rf "$work/full-cp" "$work/full-halvaro"
        if [[ $cache == cold ]]; then cold; else sync; tar -cf - -C "$small" . >/dev/null; fi
        read -r seconds _ < <(measure cp -a "$small" "$work/full-cp")
        cp_times+=("$seconds")
        rm -rf "$work/full-cp"
        if [[ $cache == cold ]]; then cold; else sync; fi
        read -r seconds _ < <(measure "$batch" --settings "$work/full.qvs")
        halvaro_times+=("$seconds")
    done
    diff -r "$small" "$work/full-halvaro" >/dev/null || { echo "Kopie unvollständig!" >&2; exit 1; }
    cp_median=$(median "${cp_times[@]}") halvaro_median=$(median "${halvaro_times[@]}")
    if [[ $cache == cold ]]; then goal=0.65; else goal=0.50; fi
    printf 'Volle Kopie (%s, 20000 Dateien): cp -a %s s, halvaro %s s, Verhältnis %s (Ziel <= %s)\n' \
        "$cache" "$cp_median" "$halvaro_median" "$(ratio "$halvaro_median" "$cp_median")" "$goal"
done
rm -rf "$work/full-cp" "$work/full-halvaro"

# --- large trees of empty files --------------------------------------------
base_tree=$(empty_tree 10)
write_job "$work/base.qvs" "$base_tree" "$work/base-target" "$all_files"
"$batch" --settings "$work/base.qvs" >/dev/null
read -r _ base_kib < <(measure "$batch" --settings "$work/base.qvs")
echo "Grundbedarf (10 Dateien, ohne Änderung): $base_kib KiB"

printf '%9s | %-28s | %-28s | %s\n' Dateien "ohne Änderung: rsync, halvaro" \
    "Sammeln: find, halvaro" "Speicher je Datei"
for files in $counts; do
    src=$(empty_tree "$files")
    rsync_dst=$work/nochange-rsync-$files halvaro_dst=$work/nochange-halvaro-$files
    [[ -d $rsync_dst ]] || cp -a "$src" "$rsync_dst"
    write_job "$work/nochange-$files.qvs" "$src" "$halvaro_dst" "$all_files"
    [[ -d $halvaro_dst ]] || "$batch" --settings "$work/nochange-$files.qvs" >/dev/null
    write_job "$work/collect-$files.qvs" "$src" "$work/collect-target" "$four_masks" exclude
    rsync_times=() halvaro_times=() find_times=() collect_times=() peaks=()
    for ((round = 0; round < rounds; round++)); do
        read -r seconds _ < <(measure rsync -a "$src/" "$rsync_dst/")
        rsync_times+=("$seconds")
        read -r seconds kib < <(measure "$batch" --settings "$work/nochange-$files.qvs")
        halvaro_times+=("$seconds") peaks+=("$kib")
        read -r seconds _ < <(measure find "$src" \( -iname '*.doc*' -o -iname '*.rtf' \
            -o -iname '*.txt' -o -iname '*.xls*' \) -type f)
        find_times+=("$seconds")
        read -r seconds _ < <(measure "$batch" --settings "$work/collect-$files.qvs")
        collect_times+=("$seconds")
    done
    r=$(median "${rsync_times[@]}") h=$(median "${halvaro_times[@]}")
    f=$(median "${find_times[@]}") c=$(median "${collect_times[@]}") peak=$(median "${peaks[@]}")
    per_file=$(awk -v p="$peak" -v b="$base_kib" -v n="$files" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')
    printf '%9s | %6s s %6s s = %5s        | %6s s %6s s = %5s        | %s B (%s MiB Spitze)\n' \
        "$files" "$r" "$h" "$(ratio "$h" "$r")" "$f" "$c" "$(ratio "$c" "$f")" "$per_file" \
        "$((peak / 1024))"
done
echo "Ziele: ohne Änderung <= 0.40 (200000 und 1000000), Sammeln <= 1.00, Speicher <= 80 B"

# --- no change onto exFAT through FUSE (the 20,000 empty files) -------------
# A 1 GiB image on a loop device, mounted by exfat-fuse; needs root. In a
# subshell of its own, whose exit takes the drive off before anything removes $work.
exfat_no_change() (
    image=$work/exfat.img mnt=$work/exfat-mnt device=
    cleanup() {
        if mountpoint -q "$mnt"; then umount "$mnt"; fi
        if [[ -n $device ]]; then losetup -d "$device"; fi
        rm -rf "$image" "$mnt"
    }
    trap cleanup EXIT
    truncate -s 1G "$image"
    device=$(losetup --find --show "$image")
    mkfs.exfat "$device" >/dev/null
    mkdir -p "$mnt"
    mount.exfat-fuse "$device" "$mnt" >/dev/null 2>&1
    few=$(empty_tree 20000)
    write_job "$work/exfat.qvs" "$few" "$mnt/halvaro" "$all_files"
    # A new drive each time: the job's last run knew another.
    "$batch" --accept-drive --settings "$work/exfat.qvs" >/dev/null 2>&1
    rsync -rt --modify-window=1 "$few/" "$mnt/rsync/"
    rsync_times=() halvaro_times=()
    for ((round = 0; round < rounds; round++)); do
        read -r seconds _ < <(measure rsync -rt --modify-window=1 "$few/" "$mnt/rsync/")
        rsync_times+=("$seconds")
        read -r seconds _ < <(measure "$batch" --settings "$work/exfat.qvs")
        halvaro_times+=("$seconds")
    done
    r=$(median "${rsync_times[@]}") h=$(median "${halvaro_times[@]}")
    printf 'Ohne Änderung auf exFAT (FUSE, 20000 leere Dateien): rsync -rt --modify-window=1 %s s, ' "$r"
    printf 'halvaro %s s, Verhältnis %s (Ziel <= 0.80)\n' "$h" "$(ratio "$h" "$r")"
)
if [[ $(id -u) == 0 ]] && command -v mount.exfat-fuse mkfs.exfat losetup mountpoint >/dev/null; then
    exfat_no_change
else
    echo "Ohne Änderung auf exFAT: übersprungen (nur als root, mit exfat-fuse und exfatprogs)"
fi
echo "Last nachher: $(cut -d' ' -f1-3 /proc/loadavg)"
