#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Vantorel in a minimal Debian 13 (trixie) root, with its Qt 6.8 and
# Exiv2 0.28, and runs the whole CTest suite there: the real-window tests in
# its own Xvfb and the cards through its own fusefat among them. The root is
# made once with debootstrap and kept outside the work tree
# ($VANTOREL_DEBIAN13_ROOT, default ~/.cache/vantorel/debian13); the project's
# own scripts/setup.sh installs what the tests need there, as on any Debian 13
# machine, and later runs only bring it up to date. Needs root (debootstrap,
# chroot, mounts); skips with a message where that or the mirror is refused,
# and where this system is Debian 13 already.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=${VANTOREL_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorel/debian13}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-}")" = debian:13 ]; then
    echo "SKIP: this system is Debian 13 itself: the suite has run on Debian 13 already"
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the Debian 13 check needs root (debootstrap and chroot)"
    exit 0
fi
# Its mounts in a namespace of its own: they go with it however it ends, and
# no folder of the root is removed while /dev or /sys is bound in it.
if [ -z "${VANTOREL_OWN_MOUNTS:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
    exec env VANTOREL_OWN_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi
command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

# shellcheck source=scripts/debianroot.sh
. "$source_dir/scripts/debianroot.sh"
trap unmount_root EXIT

started=$(date +%s)
if [ ! -f "$root/.vantorel-ready" ]; then
    rm -rf --one-file-system "$root"
    mkdir -p "$(dirname "$root")"
    if ! debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.log" 2>&1; then
        tail -n 5 "$root.log"
        rm -rf --one-file-system "$root"
        echo "SKIP: debootstrap of Debian 13 failed (no mirror here?)"
        exit 0
    fi
fi
mount_root
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# A fresh copy of the sources (the work tree's, without its builds), with
# the packages the project's own set-up installs for the tests, as on any
# Debian 13 machine: a Debian 13 name it got wrong stops the check here.
rm -rf "$root/src"
mkdir -p "$root/src"
tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$root/src" -xf -
in_root /src/scripts/setup.sh test >/dev/null
touch "$root/.vantorel-ready"
echo "Debian 13 root ready after $(($(date +%s) - started)) s:" \
    "Qt $(in_root dpkg-query -W -f='${Version}' qt6-base-dev)," \
    "Exiv2 $(in_root dpkg-query -W -f='${Version}' libexiv2-dev)," \
    "fusefat $(in_root dpkg-query -W -f='${Version}' fusefat)," \
    "clang $(in_root dpkg-query -W -f='${Version}' clang)"

mount_in_root tmpfs /tmp -t tmpfs -o mode=1777
in_root cmake -S /src -B /src/build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR=ON \
    -DVANTOREL_TESTS=ON -DVANTOREL_BENCH=ON >/dev/null
in_root cmake --build /src/build-tests --parallel
# The whole suite, as the test command's first pass runs it.
status=0
in_root /bin/sh -c 'cd /src/build-tests && QT_QPA_PLATFORM=offscreen ctest --output-on-failure \
    --timeout 600' || status=$?
# The card tests skip where no card can be served; here one must be, or a
# change in Debian 13's fusefat would go unseen again.
if in_root /bin/sh -c 'cd /src/build-tests && QT_QPA_PLATFORM=offscreen tests/tst_inifile onAFatStick' |
    grep '^SKIP'; then
    echo "FAIL: the settings were not tried on a card served by Debian 13's fusefat"
    status=1
fi
# Each test function or test script that skipped there, for the test command's list.
awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0 }
     /^SKIP   : / { sub(/^SKIP   : /, ""); print "SKIP: " test ": " $0 }
     /^SKIP: / { sub(/^SKIP: /, ""); print "SKIP: " test ": " $0 }' \
    "$root/src/build-tests/Testing/Temporary/LastTest.log" 2>/dev/null || true
rm -rf "$root/src"
echo "Debian 13 check: $(($(date +%s) - started)) s in all"
exit "$status"
