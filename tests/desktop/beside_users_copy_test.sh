#!/usr/bin/env bash
# The window tests beside a copy of the program that the same user has open:
# that copy holds the user's single-instance lock, and the tests, which take
# their locks in run-time folders of their own, pass all the same.
#
# Usage: beside_users_copy_test.sh PROGRAM WINDOW_MANAGER_TEST TEST...
# PROGRAM is started as the user starts it; each TEST is a window test
# executable, run offscreen; WINDOW_MANAGER_TEST (window_manager_test.sh) runs
# PROGRAM under icewm, and counts as passed when it skips for a missing tool.
# Exits 0 when every test passed beside the user's copy, 1 otherwise.
set -euo pipefail

readonly program=$1 window_manager_test=$2
shift 2
readonly tests=("$@")

work=$(mktemp -d)
users_copy=
finish() {
    if [[ -n $users_copy ]]; then
        kill "$users_copy" 2>/dev/null || true
        wait "$users_copy" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    exit 1
}

# True when process $1 holds a flock, as the kernel's lock table says.
holds_a_lock() {
    awk -v pid="$1" '$2 == "FLOCK" && $5 == pid { found = 1 } END { exit !found }' /proc/locks
}

# The user's own copy: the user's environment, no folder of a test's own.
mkdir -m 0700 "$work/home" "$work/bin"
# Its job beside it, in the temporary folder, as for a portable copy.
cp "$program" "$work/bin/halvaro"
(
    unset HALVARO_TEST_RUNTIME_DIR
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.state
    export QT_QPA_PLATFORM=offscreen
    exec "$work/bin/halvaro" >"$work/users_copy.log" 2>&1
) &
users_copy=$!
for ((try = 0; try < 200; try++)); do
    if holds_a_lock "$users_copy"; then
        echo "The user's copy (process $users_copy) holds the user's single-instance lock"
        break
    fi
    if ! kill -0 "$users_copy" 2>/dev/null; then
        wait "$users_copy" && status=0 || status=$?
        users_copy=
        # The program ends silently, with 0, when another copy of the user's holds the lock.
        ((status == 0)) || fail "the user's copy ended with $status: $(cat "$work/users_copy.log")"
        echo "Another copy of the program holds the user's single-instance lock"
        break
    fi
    sleep 0.1
done
((try < 200)) || fail "the user's copy took no lock within 20 seconds"

failed=()
for test in "${tests[@]}"; do
    echo "== $(basename "$test")"
    QT_QPA_PLATFORM=offscreen "$test" >"$work/test.log" 2>&1 || failed+=("$(basename "$test")")
    grep -E '^(Totals|FAIL)' "$work/test.log" || true
done
echo "== $(basename "$window_manager_test") icewm"
status=0
bash "$window_manager_test" "$program" icewm || status=$?
((status == 0 || status == 77)) || failed+=("$(basename "$window_manager_test")")

if [[ -n $users_copy ]] && ! holds_a_lock "$users_copy"; then
    fail "the user's copy lost its lock while the tests ran"
fi
((${#failed[@]} == 0)) || fail "beside the user's copy: ${failed[*]}"
echo "Every window test passed beside the user's copy"
