#!/usr/bin/env bash
# The trial (halvaro-batch --probelauf) against the backup it shows, over a
# target that already holds every copy: both search, map and decide on every
# file, and the trial writes nothing, so it should take no longer than the
# run without change. Also the peak memory of both, and that the target is
# the same after the trials.
#
# The tree has make-tree.sh's names and folders but empty files, as in
# scale-bench.sh: neither run reads a file's content.
#
# usage: bench/trial-bench.sh [BUILD_DIR] [--files N] [--rounds N]
#   BUILD_DIR  a build folder for halvaro-batch (default: build-copy-bench, made
#              here as Release without window and tests)
#   --files N  files in the tree (default 200000)
#   --rounds N runs of each, alternating (default 7); the figures are medians
#   WORK_DIR   environment: where the tree goes (default: a new temporary folder,
#              removed at the end; give one to keep the tree between runs)
#   MAKE_TREE  environment: path of make-tree.sh (default ../shared/bench/make-tree.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-copy-bench
files=200000
rounds=7
# shellcheck source=bench/options.sh
source "$here/options.sh" "$@"
for tool in /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "trial-bench.sh: $tool fehlt" >&2; exit 2; }
done

# shellcheck source=bench/common.sh
source "$here/common.sh"

src=$(empty_tree "$files") dst=$work/trial-target-$files
job=$work/trial-$files.qvs
write_job "$job" "$src" "$dst"
[[ -d $dst ]] || "$batch" --settings "$job" >/dev/null

# Every entry of the target with its times, to show that a trial leaves it
# alone (the backup's own run may touch the target folder's time: it marks
# the target while it runs).
snapshot() { find "$dst" -printf '%P %y %s %T@ %C@\n' | sort; }

echo "Last vorher: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) Kerne)"
run_times=() trial_times=() run_peaks=() trial_peaks=()
for ((round = 0; round < rounds; round++)); do
    # Alternating, so that a change of the machine's load hits both alike.
    read -r seconds kib < <(measure "$batch" --settings "$job")
    run_times+=("$seconds") run_peaks+=("$kib")
    ((round > 0)) || before=$(snapshot)
    read -r seconds kib < <(measure "$batch" --probelauf --settings "$job")
    trial_times+=("$seconds") trial_peaks+=("$kib")
    if ((round == 0)) && [[ $(snapshot) != "$before" ]]; then
        echo "Der Probelauf hat das Ziel verändert!" >&2
        exit 1
    fi
done
r=$(median "${run_times[@]}") t=$(median "${trial_times[@]}")
printf '%s Dateien, alle Kopien da: ohne Änderung %s s (%s MiB), Probelauf %s s (%s MiB), Verhältnis %s (Ziel <= 1.05)\n' \
    "$files" "$r" "$(($(median "${run_peaks[@]}") / 1024))" "$t" \
    "$(($(median "${trial_peaks[@]}") / 1024))" "$(ratio "$t" "$r")"
echo "Einzelzeiten ohne Änderung: ${run_times[*]}"
echo "Einzelzeiten Probelauf:     ${trial_times[*]}"
echo "Last nachher: $(cut -d' ' -f1-3 /proc/loadavg)"
