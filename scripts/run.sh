#!/usr/bin/env bash
# Builds Halvaro and starts the window. Without a display it runs the saved
# job with the headless runner instead, with the settings file beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVARO_BUILD_TESTS=OFF
cmake --build build -j 2
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY): die gespeicherte Sicherung läuft ohne Fenster mit halvaro-batch."
    exec build/src/batch/halvaro-batch "$@"
fi
exec build/src/app/halvaro
