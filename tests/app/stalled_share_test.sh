#!/usr/bin/env bash
# The window backing up to a network share that stops answering: an sshfs
# share over loopback from an sshd of the test's own, whose session with the
# share is stopped (SIGSTOP) for STALL_SECONDS in the middle of the run and
# then let go on. stalled_share_probe drives the window and prints its figures.
#
# Usage: stalled_share_test.sh PROBE [STALL_SECONDS [--check]]
# Exits 0 on success, 1 on failure, 77 when not root or a tool is missing.
set -euo pipefail

readonly probe=$1 stall=${2:-30} mode=${3:-}
readonly skip=77

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: the share's sshd runs as root"
    exit "$skip"
fi
for tool in sshfs /usr/sbin/sshd ssh-keygen fusermount3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit "$skip"
    fi
done

work=$(mktemp -d)
sshd_pid=
session=()
sshfs_pid=
passed=false

# The processes of the share's server below the sshd this test started.
session_pids() {
    local pid child
    for pid in "$@"; do
        for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
            echo "$child"
            session_pids "$child"
        done
    done
}

finish() {
    local pid
    for pid in "${session[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
    if mountpoint -q "$work/mnt" 2>/dev/null; then
        fusermount3 -u "$work/mnt" 2>/dev/null || umount -l "$work/mnt" || true
    fi
    for pid in $sshfs_pid $sshd_pid "${session[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if $passed; then
        rm -rf "$work"
    else
        echo "Logs kept in $work"
    fi
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$work/share" "$work/mnt" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"

# A port of its own: the first that sshd can listen on.
for ((try = 0; try < 20; try++)); do
    port=$((20000 + RANDOM % 40000))
    cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
CONFIG
    /usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd-$port.log" &
    sshd_pid=$!
    for ((wait = 0; wait < 30; wait++)); do
        grep -q "listening on 127.0.0.1 port $port" "$work/sshd-$port.log" 2>/dev/null && break
        kill -0 "$sshd_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$sshd_pid" 2>/dev/null &&
        grep -q "listening on 127.0.0.1 port $port" "$work/sshd-$port.log"; then
        break
    fi
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=
done
[[ -n $sshd_pid ]] || { echo "FAIL: sshd did not start (see $work)"; exit 1; }

sshfs -f -p "$port" -o IdentityFile="$work/user_key" -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o BatchMode=yes \
    "root@127.0.0.1:$work/share" "$work/mnt" >"$work/sshfs.log" 2>&1 &
sshfs_pid=$!
for ((try = 0; try < 100; try++)); do
    mountpoint -q "$work/mnt" && break
    sleep 0.1
done
mountpoint -q "$work/mnt" || { echo "FAIL: the share was not mounted (see $work/sshfs.log)"; exit 1; }

mapfile -t session < <(session_pids "$sshd_pid")
((${#session[@]} > 0)) || { echo "FAIL: no sshd session for the share"; exit 1; }
echo "share on $work/mnt from sshd $sshd_pid (session ${session[*]}), stalled for $stall s"
"$probe" ${mode:+"$mode"} "$work/mnt/ziel" "$stall" "${session[@]}"
passed=true
