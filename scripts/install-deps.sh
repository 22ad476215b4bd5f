#!/usr/bin/env bash
# Installs everything Halvaro needs to build, test and run on Debian 12 (as root).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "install-deps.sh: bitte als root ausführen (apt-get braucht es)" >&2
    exit 2
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update
apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config \
    libicu-dev liblz4-dev libsystemd-dev libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev \
    qt6-base-dev qt6-base-dev-tools libgl-dev \
    fonts-dejavu-core \
    unrtf rsync util-linux mount bsdutils dbus-daemon dbus-bin dunst e2fsprogs dosfstools exfatprogs \
    udisks2 polkitd udev \
    fusefat exfat-fuse ntfs-3g sshfs openssh-server openssh-client xxhash \
    qt6-translations-l10n \
    xvfb icewm openbox xdotool imagemagick x11-utils \
    desktop-file-utils appstream lintian man-db groff-base file systemd \
    clang-format clang-tidy python3
