#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Vantorel needs that are not there yet.
# Usage: scripts/setup.sh run|test|bench|package
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libexiv2-dev
    fonts-wqy-microhei)
case "${1:-run}" in
run) ;;
test) packages+=(fusefat dosfstools exfatprogs exfat-fuse fuse3 xvfb xdotool x11-utils x11-apps netpbm openbox trash-cli libglib2.0-bin clang libclang-rt-14-dev
    dpkg-dev file desktop-file-utils appstream man-db lintian dbus at-spi2-core python3-pyatspi
    weston qt6-wayland) ;;
# exiv2: the previews' baseline; exFAT and FUSE: the card the looks are timed on
bench) packages+=(libglib2.0-bin valgrind exiv2 exfatprogs exfat-fuse fuse3 strace fusefat dosfstools mtools) ;;
package) packages+=(dpkg-dev file) ;; # cpack -G DEB
*) echo "usage: $0 run|test|bench|package" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
