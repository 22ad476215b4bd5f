#!/usr/bin/env bash
# The same job through the window and through halvaro-batch, side by side:
#
#   full copy      make-tree.sh small (20,000 files), file lines off and on
#   no change      a second run over a complete target of N empty files
#                  (make-tree.sh's names), date test, file lines and hints on:
#                  one log line a file
#
# The window runs under its own Xvfb from a folder of its own (the job beside
# it as setup.qvs); START is clicked with real X events (xdotool), and the run
# has ended once the program's CPU time has stood still for a second; its time
# is the click (xdotool's return) to the last CPU tick. Memory is the peak
# resident size (VmHWM), and a line's share of it the peak less that of a run
# over ten files, divided by the lines. halvaro-batch runs the same job file.
#
# usage: bench/window-bench.sh [BUILD_DIR] [--counts "200000 1000000"] [--rounds N]
#   BUILD_DIR  a build folder with the window (default: build-window-bench, made
#              here as Release without tests)
#   WORK_DIR, MAKE_TREE  environment, as for scale-bench.sh
# Each figure is the median of ROUNDS runs (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-window-bench
counts="200000"
rounds=3
# shellcheck source=bench/options.sh
source "$here/options.sh" "$@"
for tool in Xvfb xdotool xdpyinfo /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "window-bench.sh: $tool fehlt" >&2; exit 2; }
done

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DHALVARO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target halvaro -j2 >/dev/null
window=$build/src/app/halvaro
# shellcheck source=bench/common.sh
source "$here/common.sh"

# --- the X server -------------------------------------------------------------
xvfb_pid=
app_pid=
finish() {
    [[ -z $app_pid ]] || kill -9 "$app_pid" 2>/dev/null || true
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work/app"
    [[ -n ${WORK_DIR:-} ]] || rm -rf "$work"
}
trap finish EXIT
for ((n = 120; n < 220; n++)); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for ((try = 0; try < 50; try++)); do
        xdpyinfo -display ":$n" >/dev/null 2>&1 && break
        sleep 0.1
    done
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then break; fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[[ -n $xvfb_pid ]] || { echo "window-bench.sh: kein freier X-Bildschirm" >&2; exit 2; }
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

# Writes job file $1 for the window: source $2, target $3, then the lines $4 of [Halvaro].
window_job() {
    printf '[Halvaro]\nLeft=10\nTop=10\nPanel_Path=%s\nCheckBox_TimeFolder=0\nEdit_SetRoot=%s\n%s\n' \
        "$3" "$2" "$4" >"$1"
    printf '[CheckListBox_FileExt]\n0="*.* (alle Dateien)"\nChecked_0=1\n' >>"$1"
    printf '[CheckListBox_SourceDirs_Multi]\n0="%s/"\nChecked_0=1\n' "$2" >>"$1"
}

# The wait for the run's end forks nothing: a poller that starts processes
# would take the window's processor time on a machine of two cores. Bash's own
# clock ($EPOCHREALTIME, in microseconds without its point), /proc read by
# `read`, and a pause by a read that times out on a FIFO nobody writes to.
[[ -p $work/pause ]] || mkfifo "$work/pause"
exec 9<>"$work/pause"
pause() { read -r -t "$1" -u 9 || true; }
# Sets `ticks` to the CPU ticks (user + system) of process $1.
read_ticks() {
    local fields
    read -r -a fields <"/proc/$1/stat"
    ticks=$((fields[13] + fields[14]))
}

# Runs job $1 in the window: prints the seconds from the click on START to the
# last CPU tick of the run, then the peak memory in KiB.
run_window() {
    rm -rf "$work/app"
    mkdir -p "$work/app"
    cp "$window" "$work/app/halvaro"
    cp "$1" "$work/app/setup.qvs"
    "$work/app/halvaro" >/dev/null 2>&1 &
    app_pid=$!
    local id x y
    id=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
    read -r x y < <(xdotool getwindowgeometry --shell "$id" |
        awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }')
    # Settled: the program takes no more time once its window is up.
    local ticks last=-1
    while read_ticks "$app_pid" && ((ticks != last)); do
        last=$ticks
        pause 0.3
    done
    xdotool mousemove --sync "$((x + 445))" "$((y + 14))"
    # The run's time counts from xdotool's return: the program itself needs
    # a tenth of a second to start before it sends the click.
    xdotool click 1
    local clicked=${EPOCHREALTIME/./} changed now
    changed=$clicked
    while :; do
        pause 0.01
        read_ticks "$app_pid"
        now=${EPOCHREALTIME/./}
        if ((ticks != last)); then
            last=$ticks changed=$now
        elif ((now - changed >= 1000000)); then
            break
        fi
    done
    local kib
    kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status")
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    awk -v a="$changed" -v b="$clicked" -v m="$kib" 'BEGIN { printf "%.2f %s\n", (a - b) / 1e6, m }'
}

run_batch() { measure "$batch" --settings "$1"; }

echo "Last vorher: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) Kerne)"
printf '%-44s | %-10s | %-10s | %s\n' Lauf halvaro-batch Fenster "Fenster / batch"

# Prints the medians of a job through both front ends (target $2 emptied
# before each run when $3 is "fresh").
compare() {
    local name=$1 job=$2 target=$3 fresh=$4 batch_times=() window_times=() seconds kib
    batch_peaks=() window_peaks=()
    for ((round = 0; round < rounds; round++)); do
        [[ $fresh == fresh ]] && rm -rf "$target" && sync
        read -r seconds kib < <(run_batch "$job")
        batch_times+=("$seconds") batch_peaks+=("$kib")
        [[ $fresh == fresh ]] && rm -rf "$target" && sync
        read -r seconds kib < <(run_window "$job")
        window_times+=("$seconds") window_peaks+=("$kib")
    done
    local b w
    b=$(median "${batch_times[@]}") w=$(median "${window_times[@]}")
    printf '%-44s | %8s s | %8s s | %s\n' "$name" "$b" "$w" "$(ratio "$w" "$b")"
    batch_peak=$(median "${batch_peaks[@]}") window_peak=$(median "${window_peaks[@]}")
}

small=$work/small
[[ -d $small ]] || bash "$make_tree" small "$small" >/dev/null
for lines in 0 1; do
    window_job "$work/full-$lines.qvs" "$small" "$work/full-target" "CheckBox_Log_FileNames=$lines"
    compare "volle Kopie, 20000 Dateien, Dateizeilen $([[ $lines == 1 ]] && echo an || echo aus)" \
        "$work/full-$lines.qvs" "$work/full-target" fresh
done
rm -rf "$work/full-target"
echo "Ziel: Fenster <= 1.15 x halvaro-batch"

readonly switches=$'CheckBox_CheckFileTimeDate=1\nCheckBox_Log_FileNames=1\nCheckBox_Log_Hints=1'
base=$(empty_tree 10)
window_job "$work/base.qvs" "$base" "$work/base-target" "$switches"
"$batch" --settings "$work/base.qvs" >/dev/null
compare "ohne Änderung, 10 Dateien (Grundbedarf)" "$work/base.qvs" "$work/base-target" keep
base_batch=$batch_peak base_window=$window_peak
for files in $counts; do
    src=$(empty_tree "$files")
    target=$work/nochange-$files
    window_job "$work/nochange-$files.qvs" "$src" "$target" "$switches"
    [[ -d $target ]] || "$batch" --settings "$work/nochange-$files.qvs" >/dev/null
    compare "ohne Änderung, $files Dateien, eine Zeile je Datei" "$work/nochange-$files.qvs" \
        "$target" keep
    printf '%-44s | %6s B   | %6s B   |\n' "  Speicher je Zeile (Spitze)" \
        "$(awk -v p="$batch_peak" -v b="$base_batch" -v n="$files" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')" \
        "$(awk -v p="$window_peak" -v b="$base_window" -v n="$files" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')"
    # The same run without file lines: what halvaro-batch keeps of its log.
    window_job "$work/quiet-$files.qvs" "$src" "$target" "CheckBox_CheckFileTimeDate=1"
    read -r _ quiet_peak < <(run_batch "$work/quiet-$files.qvs")
    printf '%-44s | %s (%s / %s MiB)\n' "  halvaro-batch: Spitze mit / ohne Dateizeilen" \
        "$(ratio "$batch_peak" "$quiet_peak")" "$((batch_peak / 1024))" "$((quiet_peak / 1024))"
done
echo "Ziele: Fenster <= 1.3 x halvaro-batch; Speicher im Fenster <= 250 B je Zeile;"
echo "       halvaro-batch mit Dateizeilen <= 1.10 x ohne"
echo "Last nachher: $(cut -d' ' -f1-3 /proc/loadavg)"
