#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Qt Test program for CTest. Qt Test exits 0 when every test function
# skipped, which CTest would count as a pass: such a run exits 77 instead,
# which the tests' SKIP_RETURN_CODE turns into a skip. A run where some
# functions passed and some skipped passes; the test command lists its skips.
set -uo pipefail
# A preloaded fault injector is for the test program, not the tools here.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD
output=$(mktemp)
# Where no session gives a runtime folder, Qt makes one under TMPDIR and leaves
# it there: each test has its own, made private as Qt wants it, and removed.
runtime=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime=$(mktemp -d)
    export XDG_RUNTIME_DIR=$runtime
fi
trap 'rm -f "$output"; [ -z "$runtime" ] || rm -rf "$runtime"' EXIT
if [ -n "$preload" ]; then
    LD_PRELOAD=$preload "$@" 2>&1 | tee "$output"
else
    "$@" 2>&1 | tee "$output"
fi
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
ran=$(grep -E '^PASS   : ' "$output" | grep -cvE '::(initTestCase|cleanupTestCase)\(\)')
skipped=$(grep -cE '^SKIP   : ' "$output")
if [ "$ran" -eq 0 ] && [ "$skipped" -gt 0 ]; then
    echo "every test function skipped: reported to CTest as a skip"
    exit 77
fi
exit 0
