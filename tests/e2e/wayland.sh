#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a Wayland desktop the window names its menu entry (the app id), so that
# the desktop shows the entry's name and icon for it; under X11 its WM_CLASS
# is the one the entry's StartupWMClass names. The size it was closed at comes
# back on Wayland too.
set -uo pipefail
program=${1:?usage: wayland.sh path/to/Vantorel path/to/org.vantorel.Vantorel.desktop}
desktop=${2:?usage: wayland.sh path/to/Vantorel path/to/org.vantorel.Vantorel.desktop}

if ! command -v weston >/dev/null; then
    echo "SKIP: weston is not installed (scripts/setup.sh test installs it)"
    exit 77
fi
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
if ! ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
    echo "SKIP: Qt's Wayland plugin is not installed (qt6-wayland)"
    exit 77
fi

. "$(dirname "$0")/lib.sh"

entry=$(basename "$desktop" .desktop)
# The compositor's socket goes in the runtime folder lib.sh made.
socket=wayland-vantorel-$$
weston --backend=headless-backend.so --socket="$socket" --width=1920 --height=1080 --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
stop_weston() { kill "$weston_pid" 2>/dev/null; }
before_wait=stop_weston
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "SKIP: weston did not start"; cat "$work/weston.log"; exit 77; }

# The protocol log names the app id as the window asks for it, and its size
# (without Qt's own decorations, the size inside the frame).
mkdir -p "$work/shoot"
printf '[Setting]\npath1=%s\nFileType1=CR2\n[Window]\nSize=1200x760\n' "$work/shoot" >"$work/bin/Vantorel.ini"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" \
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=1 \
    QT_WAYLAND_DISABLE_WINDOWDECORATION=1 "$work/bin/Vantorel" >"$work/app.log" 2>&1 &
app_pid=$!
# libwayland writes a request as interface@id, and from 1.23 (Debian 13) as
# interface#id.
for _ in $(seq 300); do
    grep -q 'xdg_toplevel[@#][0-9]*\.set_app_id' "$work/app.log" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
app_id=$(grep -o 'xdg_toplevel[@#][0-9]*\.set_app_id("[^"]*")' "$work/app.log" | head -n 1 |
    sed 's/.*set_app_id("\(.*\)")/\1/')
[ -n "$app_id" ] || fail "the window set no app id"
[ "$app_id" = "$entry" ] || fail "the app id is '$app_id', not '$entry'"
for _ in $(seq 100); do
    grep -q 'xdg_surface[@#][0-9]*\.set_window_geometry' "$work/app.log" && break
    sleep 0.1
done
size=$(grep -o 'xdg_surface[@#][0-9]*\.set_window_geometry([^)]*)' "$work/app.log" | head -n 1 |
    sed 's/.*(\(.*\))/\1/')
[ "$size" = "0, 0, 1200, 760" ] || fail "the window asked for '$size', not the size it was closed at"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=

# Under X11 the desktop matches the entry by the class part of WM_CLASS.
start_x
start_app
class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$class" ] || fail "the window has no WM_CLASS"
[ "$class" = "$wm_class" ] || fail "WM_CLASS is '$class', the entry's StartupWMClass '$wm_class'"
echo "app id $app_id, size $size, WM_CLASS class $class"
