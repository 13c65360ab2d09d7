#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang's libFuzzer (build-fuzz/) and runs each
# for a bounded time from its seed corpus in tests/fuzz/corpus/.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTOREL_FUZZ=ON
fi
cmake --build build-fuzz --parallel
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
passed=0 failed=0
for target in wildcard orphans removalplan inifile rawpreview shotnote journal; do
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    work=$(mktemp -d)
    log=$work/log
    mkdir "$work/corpus" "$work/tmp"
    # Whatever a target leaves behind in its temporary folder goes with $work.
    if TMPDIR="$work/tmp" build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
        echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no fault"
        passed=$((passed + 1))
    else
        echo "fuzz_$target: FAULT"
        tail -n 60 "$log"
        ls "$work"/crash-* "$work"/timeout-* "$work"/leak-* 2>/dev/null || true
        failed=$((failed + 1))
    fi
    rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
