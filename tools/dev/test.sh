#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings are errors), the address+undefined
# sanitizer build, the thread sanitizer build, and a short libFuzzer run per target. The desktop program and its
# GUI tests (Qt's offscreen platform) are part of every build but the fuzz build.
# Usage: tools/dev/test.sh [--quick]   (--quick: the normal build and its tests only)
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/dev/install-deps.sh --tests

quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
fuzz_seconds=${KEYVANE_FUZZ_SECONDS:-20}

# ccache with paths relative to the checkout, so that a fresh clone in another folder reuses earlier results.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Benchmarks are built where they are run (bench/), not by the tests.
configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -G Ninja -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYVANE_WERROR=ON -DKEYVANE_BENCH=OFF \
          "${launcher[@]}" "$@" >/dev/null
}
started=$SECONDS
stage() { echo "== $1 (at $((SECONDS - started)) s)"; }
# Prints how long the command took, as "-- <what>: N s", for tools/dev/time-test-command.sh to collect, and
# returns its status (explicitly: set -e does not act inside a function called from an && list).
timed() { # what, command...
    local what=$1 from=$SECONDS status=0; shift
    "$@" || status=$?
    echo "-- $what: $((SECONDS - from)) s"
    return $status
}

stage "normal build"
configure build
timed "normal build" ninja -C build -j"$jobs"
(cd build && timed "normal tests" ctest --output-on-failure -j"$jobs" --timeout 300)
[ $quick -eq 1 ] && exit 0

stage "address + undefined behaviour sanitizers"
configure build-asan -DKEYVANE_SANITIZE=address
timed "address sanitizer build" ninja -C build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/../tools/dev/lsan.supp" \
    timed "address sanitizer tests" ctest --output-on-failure -j"$jobs" --timeout 600)

# die_after_fork=0: tests start the program and helpers with QProcess, whose children start threads before exec.
stage "thread sanitizer"
configure build-tsan -DKEYVANE_SANITIZE=thread
timed "thread sanitizer build" ninja -C build-tsan -j"$jobs"
# paints_long: window tests whose painting takes minutes under this sanitizer (run by the other two builds).
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/../tools/dev/tsan.supp" \
    timed "thread sanitizer tests" ctest --output-on-failure -j"$jobs" --timeout 600 -LE paints_long)

stage "fuzz targets (libFuzzer, ${fuzz_seconds}s each)"
CXX=clang++ configure build-fuzz -DKEYVANE_FUZZ=ON -DKEYVANE_SANITIZE=address -DKEYVANE_DESKTOP=OFF
timed "fuzz build" ninja -C build-fuzz -j"$jobs" $(ninja -C build-fuzz -t targets all | grep -o '^fuzz_[A-Za-z0-9_]*' | sort -u)
for bin in build-fuzz/bin/fuzz_*; do
    name=$(basename "$bin"); name=${name#fuzz_}
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    "$bin" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>&1 | tail -n 2
    rm -rf "$work"
done
stage "done"
echo "all tests passed"
