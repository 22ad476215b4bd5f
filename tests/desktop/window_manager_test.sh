#!/usr/bin/env bash
# The window under a real X server and a real window manager, driven by real
# input events: a drag of the caption bar moves the window while the button
# is held and ends with the release; a dialog carries exactly its own title,
# belongs to the window and opens centred over it. Given a scale factor, it
# checks instead that the window lies wholly on the work area the window
# manager leaves (its panel taken off) at that scale.
#
# Usage: window_manager_test.sh PROGRAM WINDOW_MANAGER [SCALE_FACTOR]
# Exits 0 on success, 1 on failure (the temporary folder with logs and a
# screenshot is kept and named), 77 when a tool it needs is not installed.
set -euo pipefail

readonly program=$1 window_manager=$2 scale=${3:-}
readonly skip=77
readonly title='Halvaro by QVS'
readonly drag_x=60 drag_y=40 steps=6
# Pixels the window may end up off the drag offset.
readonly tolerance=3

for tool in Xvfb xdotool xprop xwininfo "$window_manager"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit "$skip"
    fi
done

work=$(mktemp -d)
pids=()
display=
passed=false

finish() {
    if ! $passed && [[ -n $display ]] && command -v import >/dev/null; then
        import -display "$display" -window root "$work/screen.png" 2>/dev/null || true
    fi
    # Last started first: the program, then the window manager, then the server.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    if $passed; then
        rm -rf "$work"
    else
        echo "Logs and screenshot kept in $work"
    fi
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL ($window_manager): $*"
    exit 1
}

# Waits up to five seconds for the command to succeed.
await() {
    local try
    for ((try = 0; try < 50; try++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# True when the X server lock of display $1 names process $2 and the server
# answers: its socket file shows before it listens, and a client connecting
# in between is refused.
server_owns() {
    [[ -S /tmp/.X11-unix/X$1 && "$(tr -d ' ' <"/tmp/.X$1-lock")" == "$2" ]] &&
        xdpyinfo -display ":$1" >/dev/null 2>&1
}

# Starts Xvfb on the first free display from :90 on; another test may take
# the same number at the same moment, so the lock file decides who has it.
start_x_server() {
    local n pid
    for ((n = 90; n < 190; n++)); do
        if [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; then
            continue
        fi
        # -noreset: the server would reset, refusing clients for a moment, each time the
        # last one leaves (the probes below connect and leave).
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb-$n.log" 2>&1 &
        pid=$!
        if await server_owns "$n" "$pid"; then
            pids+=("$pid")
            display=:$n
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    fail "no free X display between :90 and :189"
}

# Prints the window's position as "X Y".
window_position() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 }
        END { print x, y }'
}

# True once a window manager has announced itself on the root window.
window_manager_running() {
    xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# Fails unless $1 and $2 differ by at most the tolerance.
near() {
    local difference=$(($1 - $2))
    ((difference <= tolerance && difference >= -tolerance))
}

# True once the window manager manages window $1 (WM_STATE Normal) and has
# placed it: two readings of its position a tenth of a second apart agree.
placed() {
    xprop -id "$1" WM_STATE | grep -q 'window state: Normal' || return 1
    local before after
    before=$(window_position "$1")
    sleep 0.1
    after=$(window_position "$1")
    [[ $before == "$after" ]]
}

# True when window $1 stands within the tolerance of $2,$3.
at() {
    local x y
    read -r x y < <(window_position "$1")
    near "$x" "$2" && near "$y" "$3"
}

# True when the X server has the pointer over window $1, or over the frame
# the window manager put around it.
pointer_over() {
    local under
    under=$(xdotool getmouselocation --shell | awk -F= '$1 == "WINDOW" { print $2 }')
    [[ $under == "$1" ]] || xwininfo -children -id "$under" | grep -q "^ *$(printf '0x%x' "$1") "
}

mkdir -m 0700 "$work/home" "$work/runtime" "$work/bin"
# The program keeps its job beside itself when it may write there: a copy in
# the temporary folder keeps the build folder clean.
cp "$program" "$work/bin/halvaro"

start_x_server
export DISPLAY=$display
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
# Its locks in a folder of its own: a copy of the program the user has open stays apart.
export HALVARO_TEST_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb
if [[ -n $scale ]]; then
    export QT_SCALE_FACTOR=$scale
fi
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

# Started a second time should it not come up: under load a fresh X server has
# been seen to refuse its first client.
start_window_manager() {
    "$window_manager" >>"$work/wm.log" 2>&1 &
    pids+=($!)
    await window_manager_running
}
start_window_manager || start_window_manager ||
    fail "$window_manager did not come up (see $work/wm.log)"

"$work/bin/halvaro" >"$work/halvaro.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1) ||
    fail "no window named '$title' appeared (see $work/halvaro.log)"
await placed "$window" || fail "$window_manager did not place the window"

if [[ -n $scale ]]; then
    # x y width height of the first desktop's work area, in the screen's pixels.
    read -r ax ay aw ah < <(xprop -root -notype _NET_WORKAREA | grep -o '[0-9][0-9, ]*$' |
        tr -d ',' | awk '{ print $1, $2, $3, $4 }')
    read -r wx wy ww wh < <(xdotool getwindowgeometry --shell "$window" | awk -F= '
        $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 }
        END { print x, y, w, h }')
    echo "$window_manager at scale $scale: work area ${aw}x$ah at $ax,$ay; window ${ww}x$wh at $wx,$wy"
    ((wx >= ax && wy >= ay && wx + ww <= ax + aw && wy + wh <= ay + ah)) ||
        fail "the window at scale $scale does not lie on the work area"
    if [[ -n ${HALVARO_SCREENSHOT:-} ]] && command -v import >/dev/null; then
        import -display "$display" -window root "$HALVARO_SCREENSHOT"
    fi
    passed=true
    exit 0
fi

read -r x0 y0 < <(window_position "$window")
grab_x=$((x0 + 200)) grab_y=$((y0 + 12))
xdotool mousemove --sync "$grab_x" "$grab_y"
await pointer_over "$window" || fail "the pointer did not reach the caption bar"
xdotool mousedown 1
# The window follows the pointer while the button is held: the press has arrived
# once it follows the first step.
for ((i = 1; i <= steps; i++)); do
    xdotool mousemove "$((grab_x + drag_x * i / steps))" "$((grab_y + drag_y * i / steps))"
    await at "$window" "$((x0 + drag_x * i / steps))" "$((y0 + drag_y * i / steps))" ||
        fail "the window did not follow step $i of the drag: at $(window_position "$window")"
done
xdotool mouseup 1
await placed "$window" || fail "the window did not come to rest after the drag"
read -r x1 y1 < <(window_position "$window")
echo "$window_manager: window at $x0,$y0; after the drag $x1,$y1"
if ! near "$((x1 - x0))" "$drag_x" || ! near "$((y1 - y0))" "$drag_y"; then
    fail "the drag by $drag_x,$drag_y moved the window by $((x1 - x0)),$((y1 - y0))"
fi

# Without a button the pointer goes on, then to "+" of the mask list, whose
# click opens the entry dialog. The window had those moves before the click:
# once the dialog is there, the window must still stand where the drag left it.
readonly dialog_title='Maske hinzufügen..'
xdotool mousemove --sync "$((grab_x + drag_x + 150))" "$((grab_y + drag_y + 100))"
xdotool mousemove --sync "$((x1 + 119))" "$((y1 + 41))"
await pointer_over "$window" || fail "the pointer is not over the window at $(window_position "$window")"
xdotool click 1
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^Maske" | head -n 1) ||
    fail "the mask dialog did not open (the window at $(window_position "$window"))"
read -r x2 y2 < <(window_position "$window")
echo "$window_manager: after moving on $x2,$y2"
if ((x2 != x1 || y2 != y1)); then
    fail "the window followed the pointer after the release, by $((x2 - x1)),$((y2 - y1))"
fi

await placed "$dialog" || fail "$window_manager did not place the dialog"
shown_title=$(xdotool getwindowname "$dialog")
[[ $shown_title == "$dialog_title" ]] ||
    fail "the dialog is titled '$shown_title', not '$dialog_title'"
owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
((owner == window)) || fail "the dialog does not belong to the window (WM_TRANSIENT_FOR: $owner)"
read -r dx dy < <(window_position "$dialog")
read -r dw dh < <(xdotool getwindowgeometry --shell "$dialog" |
    awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w, h }')
# Its centre lies in the middle sixth of the window: window managers shift a
# dialog by their frame (measured: openbox -9,-20, icewm -10,-40); a dialog
# that opens apart from the window lies hundreds of pixels off.
off_x=$((dx + dw / 2 - (x1 + 481 / 2))) off_y=$((dy + dh / 2 - (y1 + 537 / 2)))
echo "$window_manager: dialog '$shown_title' off the window's centre by $off_x,$off_y"
((off_x * 6 <= 481 && -off_x * 6 <= 481 && off_y * 6 <= 537 && -off_y * 6 <= 537)) ||
    fail "the dialog opened $off_x,$off_y off the window's centre"
# Closing the dialog is no part of the check; the clean-up ends the program anyway.
xdotool key --window "$dialog" Escape 2>/dev/null || true
passed=true
