#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings are errors), the address+undefined
# sanitizer build, the thread sanitizer build for the threaded tests, and a short libFuzzer run per target.
# Usage: tools/dev/test.sh [--quick]   (--quick: the normal build and its tests only)
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/dev/install-deps.sh

quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
fuzz_seconds=${KEYVANE_FUZZ_SECONDS:-20}

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYVANE_WERROR=ON "$@" >/dev/null
}

echo "== normal build"
configure build
ninja -C build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)
[ $quick -eq 1 ] && exit 0

echo "== address + undefined behaviour sanitizers"
configure build-asan -DKEYVANE_SANITIZE=address -DKEYVANE_BENCH=OFF
ninja -C build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== thread sanitizer"
configure build-tsan -DKEYVANE_SANITIZE=thread -DKEYVANE_BENCH=OFF
ninja -C build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== fuzz targets (libFuzzer, ${fuzz_seconds}s each)"
CXX=clang++ configure build-fuzz -DKEYVANE_FUZZ=ON -DKEYVANE_SANITIZE=address -DKEYVANE_BENCH=OFF
ninja -C build-fuzz -j"$jobs" $(ninja -C build-fuzz -t targets all | grep -o '^fuzz_[A-Za-z0-9_]*' | sort -u)
for bin in build-fuzz/bin/fuzz_*; do
    name=$(basename "$bin"); name=${name#fuzz_}
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    "$bin" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>&1 | tail -n 2
    rm -rf "$work"
done
echo "all tests passed"
