#!/usr/bin/env bash
# Builds Halvaro and starts the window. Without a display it runs the saved
# job with the headless runner instead: the portable copy beside the window
# where there is one, else the user's job in ~/.config/halvaro/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVARO_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kein Bildschirm gefunden: die gespeicherte Sicherung läuft ohne Fenster mit halvaro-batch."
    if [[ -f build/src/app/setup.qvs ]]; then
        exec build/src/batch/halvaro-batch --settings build/src/app/setup.qvs
    fi
    exec build/src/batch/halvaro-batch
fi
exec build/src/app/halvaro
