#!/usr/bin/env bash
# Builds Halvaro and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVARO_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
exec build/src/app/halvaro
