#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A camera card as photographers bring it: a FAT image served through FUSE,
# the camera's own folder with JPG and CR2 side by side. In a real X server:
# scan, then move 180 orphans to the card's trash while the kernel keeps
# forgetting the card's files (caches dropped in a loop); then the card is
# pulled after a scan, and the delete button must no longer ask anything.
set -uo pipefail
program=${1:?usage: fatcard.sh path/to/Vantorel}

for tool in fusefat mkfs.vfat fusermount trash-list; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/lib.sh"

fat_card 32M EOS_DIGITAL
pressure_pid=
before_cleanup='eval [ -n "$pressure_pid" ] && kill $pressure_pid; fusermount -u "$card" 2>/dev/null || umount -l "$card" 2>/dev/null'

shoot=$card/DCIM/100CANON
mkdir -p "$shoot"
for i in $(seq 1001 1200); do
    echo "raw $i" >"$shoot/IMG_$i.CR2"
    [ $((i % 10)) -eq 0 ] && echo jpg >"$shoot/IMG_$i.JPG"
done
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$shoot" >"$work/bin/Vantorel.ini"

start_x
start_app
click 729 52    # Button1 " 删了哦！"

# Memory pressure while the files move, where the caches can be dropped.
if [ -w /proc/sys/vm/drop_caches ]; then
    (while :; do echo 2 >/proc/sys/vm/drop_caches; sleep 0.02; done) &
    pressure_pid=$!
else
    echo "note: not root, the caches are not dropped"
fi
confirmation
answer Return
trash=$card/.Trash-$(id -u)
# fusefat with the caches dropped every 20 ms is slow on a loaded machine: up
# to two minutes, left as soon as all are there.
for _ in $(seq 1200); do
    [ "$(ls "$trash/files" 2>/dev/null | wc -l)" -ge 180 ] && break
    sleep 0.1
done
[ -n "$pressure_pid" ] && kill "$pressure_pid" && wait "$pressure_pid" 2>/dev/null
pressure_pid=

moved=$(ls "$trash/files" 2>/dev/null | wc -l)
[ "$moved" -eq 180 ] || fail "$moved of 180 files are in the card's trash"
[ "$(ls "$trash/info" | wc -l)" -eq 180 ] || fail "$(ls "$trash/info" | wc -l) info files"
[ "$(ls "$shoot" | grep -c '\.CR2$')" -eq 20 ] || fail "the card holds $(ls "$shoot" | grep -c '\.CR2$') CR2 files, not 20"
grep -q "^Path=DCIM/100CANON/IMG_1001.CR2$" "$trash/info/IMG_1001.CR2.trashinfo" ||
    fail "the info file does not name the file relative to the card"
listed=$(trash_list "$trash" | grep -c "$shoot/IMG_1...\.CR2$")
[ "$listed" -eq 180 ] || fail "trash-list sees $listed of the 180 files"

# New orphans, scanned; then the card is pulled: the button asks nothing.
for i in 1 2 3 4 5; do echo late >"$shoot/LATE_$i.CR2"; done
click 729 52
sleep 0.5
fusermount -u "$card" || umount -l "$card" || fail "the card cannot be pulled"
sleep 1
for _ in 1 2 3; do
    click 917 52
    [ -z "$(windows | grep -v -x "$window")" ] || fail "the delete button asked after the card was pulled"
done
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "1 passed, 0 failed"
