#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds the program alone into build/ (it is build/Vantorel);
# the tests and the benchmark build in build-tests/ (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Named each time: a build/ configured with the tests before drops them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF \
    "$@" >/dev/null
cmake --build build --parallel
