#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A folder whose server stopped answering (a FUSE card whose server is
# stopped, as a network share whose server went away), in a real X server:
# the scan waits off the window's thread, the window's own thread stays in
# its event loop, Escape gives the wait up, and once the server answers
# again the same window scans and asks as ever.
set -uo pipefail
program=${1:?usage: deadshare.sh path/to/Vantorel}

for tool in fusefat mkfs.vfat fusermount; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/lib.sh"

fat_card 16M SHARE
server=
before_cleanup='eval [ -n "$server" ] && kill -CONT $server 2>/dev/null; fusermount -u "$card" 2>/dev/null || umount -l "$card" 2>/dev/null'
# The server, to stop and go on: the newest fusefat serving this image.
server=$(pgrep -n -f "fusefat.* $work/card.img") || fail "the fusefat server is not found"

shoot=$card/DCIM/100CANON
mkdir -p "$shoot"
echo raw >"$shoot/IMG_1.CR2"
echo jpg >"$shoot/IMG_2.JPG"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$shoot" >"$work/bin/Vantorel.ini"

start_x
start_app
kill -STOP "$server"
# Every thread of the server stopped (a loaded machine takes a moment).
for _ in $(seq 50); do
    ! grep -qv '^T$' <(for t in /proc/"$server"/task/*/stat; do sed 's/.*) \(.\).*/\1/' "$t"; done) && break
    sleep 0.1
done
click 729 52    # Button1 " 删了哦！": the scan now waits for the card
sleep 1.5
# The window's thread waits for its events, not for the card.
state=$(cat "/proc/$app_pid/task/$app_pid/wchan" 2>/dev/null)
case "$state" in
    *fuse* | *request_wait* | "") fail "the window's thread waits in '$state'" ;;
esac
xdotool key Escape
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
# Given up: nothing was listed, so the delete button asks nothing.
click 917 52
[ -z "$(windows | grep -v -x "$window")" ] || fail "the delete button asked after a stopped scan"

kill -CONT "$server"
# A scan toggles the delete button (as the original does): on a loaded
# machine the stop may come after the stopped scan had finished, so a
# second scan may be needed to arm it.
dialog=
for _ in 1 2; do
    click 729 52
    for _ in $(seq 20); do
        click 917 52
        dialog=$(windows | grep -v -x "$window" | head -n 1)
        [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] && break
done
[ -n "$dialog" ] || fail "no confirmation appeared after the server answered again"
answer Escape
[ -f "$shoot/IMG_1.CR2" ] || fail "the RAW file moved although the answer was no"
echo "1 passed, 0 failed"
