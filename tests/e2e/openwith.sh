#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Open with" at a first start, in a real X server: the program is given a
# picture, opens its folder with the first start's type, and the first scan
# finds that folder's CR2 orphans. Resized and closed with the keyboard, the
# window comes back at that size (and place) at the next start.
set -uo pipefail
program=${1:?usage: openwith.sh path/to/Vantorel}

. "$(dirname "$0")/lib.sh"

mkdir -p "$work/shoot/RAW"
echo jpg >"$work/shoot/IMG_1.JPG"
for name in IMG_1.CR2 IMG_2.CR2 IMG_3.NEF; do echo raw >"$work/shoot/RAW/$name"; done
ini=$work/bin/Vantorel.ini
[ ! -e "$ini" ] || fail "not a first start"

start_x
start_app "$work/shoot/IMG_1.JPG"
for _ in $(seq 100); do grep -qx "path1=$work/shoot" "$ini" 2>/dev/null && break; sleep 0.1; done
grep -qx "path1=$work/shoot" "$ini" || fail "the picture's folder was not opened: $(cat "$ini")"
grep -qx "FileType1=CR2" "$ini" || fail "a first start chose no CR2: $(cat "$ini")"

click 729 52 # Button1 " 删了哦！"
confirmation
answer Return
for _ in $(seq 100); do [ -e "$work/home/.local/share/Trash/files/IMG_2.CR2" ] && break; sleep 0.1; done
[ "$(files "$work/home/.local/share/Trash/files")" = "\"IMG_2.CR2\" " ] ||
    fail "trashed: $(files "$work/home/.local/share/Trash/files")"
[ "$(files "$work/shoot/RAW")" = "\"IMG_1.CR2\" \"IMG_3.NEF\" " ] || fail "kept: $(files "$work/shoot/RAW")"

xdotool windowsize --sync "$window" 1200 760
xdotool windowmove --sync "$window" 60 40
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
placed_x=$X placed_y=$Y
click 400 650 # the bottom line: a click that changes nothing, for the keyboard's focus
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+F4 did not close the window"
wait "$app_pid"
app_pid=
grep -qx "Size=1200x760" "$ini" || fail "the size was not kept: $(cat "$ini")"

start_app
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1200 ] && [ "$HEIGHT" = 760 ] || fail "the window came back at ${WIDTH}x$HEIGHT"
[ "$X" = "$placed_x" ] && [ "$Y" = "$placed_y" ] ||
    fail "the window came back at $X,$Y, not at $placed_x,$placed_y"
