#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installed as a user gets it: builds the Debian package from the build folder,
# unpacks it into a scratch root, checks the menu entry, the metainfo and the
# icons with the desktop's own validators, and starts the installed program as
# an ordinary user, whose settings then go to ~/.config/Vantorel/.
set -uo pipefail
build=${1:?usage: package.sh BUILD_DIR}
id=org.vantorel.Vantorel

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli runuser; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh test installs it)"
        exit 77
    fi
done
id -u nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody"; exit 77; }

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack did not build a package"; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb was made"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "fonts-wqy-microhei" <<<"$depends" || fail "no CJK font in Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || fail "Depends not taken from the libraries: $depends"

root=$work/root
dpkg -x "$deb" "$root" || fail "the package does not unpack"
[ -x "$root/usr/bin/Vantorel" ] || fail "no /usr/bin/Vantorel"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop file"
# AppStream 1.0 (Debian 13) warns where no homepage is named, and Vantorel has
# none; the older validator knows no such tag and refuses to be told of it.
validate() { appstreamcli validate --no-net "$@" "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1; }
validate --override=url-homepage-missing=info ||
    { grep -q 'not recognized' "$work/as.log" && validate; } ||
    { cat "$work/as.log"; fail "metainfo"; }
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$icon" ] || fail "no ${size}x$size icon"
    file "$icon" | grep -q "$size x $size" || fail "$icon is not ${size}x$size"
done

# cmake --install honours the prefix and DESTDIR.
DESTDIR=$work/destdir cmake --install "$build" --prefix /opt/vantorel >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
for path in bin/Vantorel share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/256x256/apps/$id.png; do
    [ -e "$work/destdir/opt/vantorel/$path" ] || fail "cmake --install did not put $path"
done

# An ordinary user, with a home of its own: /usr/bin is not theirs to write.
chmod 755 "$work"
home=$work/home
mkdir -p "$home" && chown nobody "$home"
runuser -u nobody -- env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/Vantorel" >"$work/app.log" 2>&1 &
app_pid=$!
settings=$home/.config/Vantorel/Vantorel.ini
for _ in $(seq 100); do [ -s "$settings" ] && break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the installed program did not keep running"; }
[ -s "$settings" ] || { cat "$work/app.log"; fail "no settings in ~/.config/Vantorel"; }
grep -q "^FileType1=CR2$" "$settings" || fail "settings hold: $(cat "$settings")"
[ ! -e "$root/usr/bin/Vantorel.ini" ] || fail "settings were written beside the program"
echo "1 passed, 0 failed"
