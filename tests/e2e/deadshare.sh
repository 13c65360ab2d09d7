#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A folder whose server stopped answering (a FUSE card whose server is
# stopped, as a network share whose server went away), in a real X server:
# the scan waits off the window's thread, the window's own thread stays in
# its event loop, Escape gives the wait up, and once the server answers
# again the same window scans and asks as ever. Then the server stops in the
# middle of the moves: the window goes on, Escape stops them after the file
# being moved, and closing the window never waits for the card.
set -uo pipefail
program=${1:?usage: deadshare.sh path/to/Vantorel path/to/libslowmoves.so}
slowmoves=${2:?usage: deadshare.sh path/to/Vantorel path/to/libslowmoves.so}

for tool in fusefat mkfs.vfat fusermount; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/lib.sh"

fat_card 16M SHARE
server=
before_wait='eval [ -n "$server" ] && kill -CONT $server 2>/dev/null'
before_cleanup='eval fusermount -u "$card" 2>/dev/null || umount -l "$card" 2>/dev/null'
# The server, to stop and go on: the newest fusefat serving this image.
server=$(pgrep -n -f "fusefat.* $work/card.img") || fail "the fusefat server is not found"

shoot=$card/DCIM/100CANON
mkdir -p "$shoot"
echo raw >"$shoot/IMG_1.CR2"
echo jpg >"$shoot/IMG_2.JPG"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$shoot" >"$work/bin/Vantorel.ini"

# Every thread of the server stopped (a loaded machine takes a moment).
stop_server() {
    kill -STOP "$server"
    for _ in $(seq 50); do
        ! grep -qv '^T$' <(for t in /proc/"$server"/task/*/stat; do sed 's/.*) \(.\).*/\1/' "$t"; done) && break
        sleep 0.1
    done
}
# A scan toggles the delete button (as the original does): on a loaded
# machine a stop may come after the stopped scan had finished, so a second
# scan may be needed to arm it. Scans until 删 吧 asks.
ask_removal() {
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
    [ -n "$dialog" ] || fail "no confirmation appeared ($1)"
}

start_x
# LeakSanitizer, where the program is built with it, stops every thread at
# exit and cannot stop the one the card holds: the exit would wait for the
# card. Leaks are looked for by every other test.
app_env+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
app_env+=(LD_PRELOAD="$slowmoves" VANTOREL_RENAME_DELAY_US=20000)
start_app
stop_server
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
ask_removal "after the server answered again"
answer Escape
[ -f "$shoot/IMG_1.CR2" ] || fail "the RAW file moved although the answer was no"

window_thread_free() {
    local state
    state=$(cat "/proc/$app_pid/task/$app_pid/wchan" 2>/dev/null)
    case "$state" in
        *fuse* | *request_wait* | "") fail "the window's thread waits in '$state' during the moves" ;;
    esac
}
# Scans until 删 吧 asks, then says yes.
remove_all() {
    ask_removal "before the moves"
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Return
}
raws() { find "$shoot" -maxdepth 1 -name '*.CR2' | wc -l; }
trashed() { find "$card/.Trash-$(id -u)/files" -maxdepth 1 -type f 2>/dev/null | wc -l; }

# Enough files, each move slowed by 20 ms as on a slow card, that the moves
# last a few seconds whatever the machine: a quick fusefat (Debian 13's) moved
# all 150 before the server could be stopped.
for i in $(seq 1 150); do echo raw >"$shoot/M_$i.CR2"; done
all=$(raws)
remove_all
for _ in $(seq 100); do [ "$(trashed)" -gt 0 ] && break; sleep 0.1; done
[ "$(trashed)" -gt 0 ] || fail "the moves did not begin"
# Nothing here reads the card until it answers again: it would wait too.
stop_server
sleep 1.5
window_thread_free
sleep 5 # the progress says the card does not answer
window_thread_free
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while the card did not answer"
# Escape, where the window has the keyboard: the moves stop after this file.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 300)) $((Y + 400)) key Escape
sleep 0.5
kill -CONT "$server"
for _ in $(seq 100); do
    [ -z "$(windows | grep -v -x "$window")" ] && break
    sleep 0.1
done
[ -z "$(windows | grep -v -x "$window")" ] || fail "the progress stayed up after the moves stopped"
left=$(raws)
[ "$left" -gt 0 ] || fail "every file moved although the moves were stopped"
[ $((left + $(trashed))) -eq "$all" ] || fail "$left left and $(trashed) in the trash of $all files"

# Closed while the card does not answer: the window goes, and the program
# ends, without waiting for the card.
remove_all
for _ in $(seq 100); do [ "$(raws)" -lt "$left" ] && break; sleep 0.1; done
stop_server
xdotool windowactivate --sync "$window" key alt+F4
# Ended: its threads are gone but the one the card holds, which the kernel
# lets go when the card answers (or goes).
ended() { case $(awk '{ print $3 }' "/proc/$app_pid/stat" 2>/dev/null) in "" | Z) return 0 ;; esac; return 1; }
for _ in $(seq 100); do ended && break; sleep 0.1; done
ended || fail "the program still runs 10 s after its window was closed"
kill -CONT "$server"
wait "$app_pid"
echo "3 passed, 0 failed"
