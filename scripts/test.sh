#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the CTest suite, the
# same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target for a minute ($FUZZ_SECONDS), and the suite in a Debian 13
# root (scripts/check-debian13.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# What did not run is said at the end, where it is read: a skip is no pass.
skips=$(mktemp)
note_skips() { # LABEL BUILD_FOLDER: the skips of its last CTest run
    local log=$2/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    awk -v pass="$1" '
        /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0 }
        /^SKIP   : / { sub(/^SKIP   : /, ""); print pass ": " test ": " $0 }
        /^SKIP: / { sub(/^SKIP: /, ""); print pass ": " test ": " $0 }
    ' "$log" >>"$skips"
}
print_skips() {
    if [ -s "$skips" ]; then
        echo "Skipped ($(wc -l <"$skips")), each with why:"
        sed 's/^/  /' "$skips"
    else
        echo "Nothing skipped."
    fi
}
# Nothing ran if the set-up stopped: no list of skips then.
scripts/setup.sh test || { rm -f "$skips"; exit 1; }
trap 'print_skips; rm -f "$skips"' EXIT
# The tests hold the code to no warnings at all; a user's build does not.
# A build folder of their own: the start command's build/ stays the program alone.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR=ON \
    -DVANTOREL_TESTS=ON -DVANTOREL_BENCH=ON >/dev/null
cmake --build build-tests --parallel
status=0
(cd build-tests && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600) || status=$?
note_skips "CTest" build-tests
[ "$status" -eq 0 ] || exit "$status"
# Once more as an ordinary user, as most run it: the safety tests inject their
# faults without root, and only tests that need a mount (or root) skip there.
# The package test is left out: it builds into the build folder, root's here.
if [ "$(id -u)" -eq 0 ] && id -u nobody >/dev/null 2>&1 &&
    runuser -u nobody -- test -x build-tests/tests/tst_core; then
    chmod -R a+rwX build-tests/Testing build-tests/tests/home
    status=0
    runuser -u nobody -- env QT_QPA_PLATFORM=offscreen TMPDIR=/tmp \
        ctest --test-dir build-tests --output-on-failure --timeout 600 -E '^install_package$' || status=$?
    note_skips "CTest as nobody" build-tests
    [ "$status" -eq 0 ] || exit "$status"
else
    echo "the pass as an ordinary user: not root, no user nobody, or the build is not readable to it" \
        >>"$skips"
fi
# Once more with the temporary folder on a tmpfs, as many systems have it: no
# test may lean on one file system's listing order or on where TMPDIR lives.
tmpfs=$(mktemp -d)
if mount -t tmpfs -o size=4g,mode=1777 vantorel-tmp "$tmpfs" 2>/dev/null; then
    status=0
    (cd build-tests && TMPDIR=$tmpfs QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600) ||
        status=$?
    note_skips "CTest, TMPDIR on a tmpfs" build-tests
    umount "$tmpfs" || umount -l "$tmpfs"
    rmdir "$tmpfs"
    [ "$status" -eq 0 ] || exit "$status"
else
    rmdir "$tmpfs"
    echo "the tmpfs pass: mounting a tmpfs was refused here" >>"$skips"
fi
status=0
scripts/sanitize.sh || status=$?
note_skips "sanitizers" build-asan
[ "$status" -eq 0 ] || exit "$status"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
# The whole suite again, built in a minimal Debian 13 root (Qt 6.8, Exiv2 0.28).
debian13_log=$(mktemp)
status=0
scripts/check-debian13.sh 2>&1 | tee "$debian13_log" || status=$?
grep '^SKIP: ' "$debian13_log" | sed 's/^SKIP: /Debian 13: /' >>"$skips" || true
rm -f "$debian13_log"
exit "$status"
