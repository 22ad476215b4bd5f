#!/usr/bin/env bash
# Checks the formatting, builds the code outside the window with clang-tidy's
# checks (.clang-tidy), then builds Halvaro four times and runs the tests of
# each: the engine alone without Qt, everything in Release (then installed,
# packaged and the package tried), everything with AddressSanitizer +
# UndefinedBehaviorSanitizer, and the engine with ThreadSanitizer. Warnings
# and clang-tidy's findings are errors in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Fails and lists every C++ file under src, tests and bench that .clang-format
# would change, with the change. Other clang-format versions format differently:
# the one install-deps.sh installs (14) decides.
check_format() {
    local format=clang-format-14
    command -v "$format" >/dev/null || format=clang-format
    echo "== Format check: $("$format" --version)"
    local files=() differ=() file
    mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
        sort -z)
    # One process for all files; the slower look file by file only names the culprits.
    if "$format" --style=file --dry-run --Werror "${files[@]}" 2>/dev/null; then
        return 0
    fi
    local formatted
    formatted=$(mktemp)
    trap 'rm -f "$formatted"; trap - RETURN' RETURN
    for file in "${files[@]}"; do
        "$format" --style=file "$file" >"$formatted" || return 1  # it says why on stderr
        if ! cmp -s "$formatted" "$file"; then
            differ+=("$file")
            diff -u --label "$file" --label "$file (formatted)" "$file" "$formatted" || true
        fi
    done
    if ((${#differ[@]} == 0)); then
        # Not a formatting difference: clang-format itself failed, say why.
        "$format" --style=file --dry-run --Werror "${files[@]}" || true
        return 1
    fi
    echo "Not formatted as .clang-format asks (clang-format -i FILE mends it):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    return 1
}

run_suite() {
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DHALVARO_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

check_format
# The engine, halvaro-batch, their tests and the benchmarks; the window's Qt code
# is left out, as moc's generated sources would bury the findings in noise.
echo "== Build with clang-tidy: everything but the window (Debug)"
cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVARO_WERROR=ON \
    -DHALVARO_BUILD_APP=OFF -DHALVARO_BUILD_BENCH=ON -DHALVARO_CLANG_TIDY=ON
cmake --build build-tidy -j "$jobs"
# No Qt on the include path: a Qt include or link in the engine or its tests breaks it.
echo "== Build and tests: engine without the window (Debug)"
run_suite build-engine Debug -DHALVARO_BUILD_APP=OFF
echo "== Build and tests: plain (Release)"
run_suite build-release Release
echo "== Installed and packaged (Release)"
bash scripts/check-install.sh build-release
echo "== Build and tests: AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-asan RelWithDebInfo -DHALVARO_SANITIZE=ON
echo "== Build and tests: ThreadSanitizer (engine)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_suite build-tsan RelWithDebInfo -DHALVARO_TSAN=ON -DHALVARO_BUILD_APP=OFF
