#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Vantorel needs that are not there yet, on
# Debian 12 or 13: as root directly, through sudo where it is there, and
# otherwise says which command to run as root.
# Usage: scripts/setup.sh run|test|bench|package
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libexiv2-dev
    fonts-wqy-microhei)
case "${1:-run}" in
run) ;;
test) packages+=(fusefat dosfstools exfatprogs exfat-fuse fuse3 xvfb xdotool x11-utils x11-apps netpbm openbox trash-cli libglib2.0-bin clang
    dpkg-dev file desktop-file-utils appstream man-db lintian dbus at-spi2-core python3-pyatspi
    weston qt6-wayland) ;;
# exiv2: the previews' baseline; exFAT and FUSE: the card the looks are timed on
bench) packages+=(libglib2.0-bin valgrind exiv2 exfatprogs exfat-fuse fuse3 strace fusefat dosfstools mtools) ;;
package) packages+=(dpkg-dev file) ;; # cpack -G DEB
*)
    echo "usage: $0 run|test|bench|package" >&2
    exit 2
    ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null && as_root=(sudo) || as_root=(none)
fi
updated=
apt_update() {
    [ -n "$updated" ] && return 0
    "${as_root[@]}" apt-get update -qq
    updated=1
}

# The fuzz targets and the sanitizers need the runtime of the very clang the
# release has (clang-14 on Debian 12, clang-19 on 13), named after its version.
clang_version() {
    local depends
    depends=$(apt-cache depends clang 2>/dev/null || true)
    [ -n "$depends" ] || depends=$(dpkg-query -W -f='${Depends}' clang 2>/dev/null || true)
    echo "$depends" | grep -o 'clang-[0-9][0-9]*' | head -n 1 | cut -d- -f2
}
if [ "${1:-run}" = test ]; then
    version=$(clang_version)
    # A fresh system has no package lists yet: read them, where that is allowed.
    if [ -z "$version" ] && [ "${as_root[0]:-}" != none ]; then
        apt_update
        version=$(clang_version)
    fi
    if [ -z "$version" ]; then
        # No lists and no way to read them: the release's own clang, by its number.
        case "$(. /etc/os-release && echo "${VERSION_ID:-}")" in
        12) version=14 ;;
        13) version=19 ;;
        esac
    fi
    [ -n "$version" ] || {
        echo "Cannot tell which clang this system's packages have (apt-cache depends clang)." >&2
        exit 1
    }
    packages+=("libclang-rt-$version-dev")
fi

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "${as_root[0]:-}" = none ]; then
    cat >&2 <<EOF
Vantorel needs these Debian packages, which are not installed:
  ${missing[*]}
Installing them needs root, and there is no sudo here. As root (for example
after "su -"), run:
  apt-get update && apt-get install --no-install-recommends ${missing[*]}
then run this command again.
EOF
    exit 1
fi
echo "Installing: ${missing[*]}"
apt_update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
