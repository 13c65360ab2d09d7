#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the CTest suite, the
# same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target for a minute ($FUZZ_SECONDS), and the unit tests in a Debian 13
# root (scripts/check-debian13.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# The tests hold the code to no warnings at all; a user's build does not.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR=ON \
    -DVANTOREL_TESTS=ON -DVANTOREL_BENCH=ON >/dev/null
cmake --build build --parallel
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600)
# Once more with the temporary folder on a tmpfs, as many systems have it: no
# test may lean on one file system's listing order or on where TMPDIR lives.
tmpfs=$(mktemp -d)
if mount -t tmpfs -o size=4g,mode=1777 vantorel-tmp "$tmpfs" 2>/dev/null; then
    status=0
    (cd build && TMPDIR=$tmpfs QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600) ||
        status=$?
    umount "$tmpfs" || umount -l "$tmpfs"
    rmdir "$tmpfs"
    [ "$status" -eq 0 ] || exit "$status"
else
    rmdir "$tmpfs"
    echo "SKIP: the tmpfs pass (mounting a tmpfs was refused here)"
fi
scripts/sanitize.sh
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
# The same unit tests built in a minimal Debian 13 root (Qt 6.8, Exiv2 0.28).
scripts/check-debian13.sh
