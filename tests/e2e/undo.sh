#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Undo as a photographer meets it, in a real X server, with the keys a
# keyboard sends: a FAT card through FUSE where desktops mount cards
# (/media/$USER/LABEL, on a /media of this test's own), the program quit and
# started again between the removal and Ctrl+Z; a name taken again
# meanwhile; the home trash on the local disk; and the program killed
# during a removal of 2,000 files.
set -uo pipefail
program=${1:?usage: undo.sh path/to/Vantorel path/to/libslowmoves.so}
slowmoves=${2:?usage: undo.sh path/to/Vantorel path/to/libslowmoves.so}

for tool in fusefat mkfs.vfat fusermount mountpoint trash-list sha256sum; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# As root, /media is made private to this test: the card goes where a
# desktop puts it, and the real /media is never touched.
if [ -z "${VANTOREL_OWN_MEDIA:-}" ] && [ "$(id -u)" -eq 0 ] &&
    unshare --mount --propagation private true 2>/dev/null; then
    exec env VANTOREL_OWN_MEDIA=1 unshare --mount --propagation private "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

user=$(id -un)
if [ -n "${VANTOREL_OWN_MEDIA:-}" ]; then
    mount -t tmpfs -o mode=755 vantorel-media /media || fail "no /media of the test's own"
    media=/media/$user
else
    echo "note: not root: the card is mounted under the test's own folder"
    media=$work/media/$user
fi
card=$media/EOS_DIGITAL
mkdir -p "$card"
truncate -s 96M "$work/card.img"
mkfs.vfat -n EOS_DIGITAL "$work/card.img" >/dev/null || fail "mkfs.vfat failed"
insert() {
    fusefat -o rw+ "$work/card.img" "$card" >/dev/null 2>&1 || { echo "SKIP: FUSE is refused here"; exit 77; }
    mountpoint -q "$card" || { echo "SKIP: FUSE is refused here (nothing mounted)"; exit 77; }
}
pull() { fusermount -u "$card" 2>/dev/null || umount -l "$card" 2>/dev/null; }
before_cleanup=pull
insert
uid=$(id -u)
card_trash=$card/.Trash-$uid
home_trash=$work/home/.local/share/Trash

# 40 CR2 files, the JPGs of the last 20 kept; 5 sidecars of the first ones.
make_shoot() {
    mkdir -p "$1"
    for i in $(seq 1001 1040); do
        head -c $((3000 + i)) /dev/urandom >"$1/IMG_$i.CR2"
        [ "$i" -gt 1020 ] && echo jpg >"$1/IMG_$i.JPG"
    done
    for sidecar in IMG_1001.CR2.xmp IMG_1002.CR2.xmp IMG_1003.CR2.pp3 IMG_1004.CR2.dop IMG_1005.xmp; do
        head -c 500 /dev/urandom >"$1/$sidecar"
    done
}
# Each file of a folder: its name, size, modification time and contents.
snapshot() {
    (cd "$1" && LC_ALL=C join <(stat -c '%n %s %Y' -- * | LC_ALL=C sort) \
        <(sha256sum -- * | awk '{ print $2, $1 }' | LC_ALL=C sort))
}
# The same files with the same contents and, where `times`, times. fusefat
# gives a file moved to another folder the time of the move (as it does for
# any mv), and keeps no time set on a file: on it the times are not the
# program's to keep.
same_files() {
    LC_ALL=C join <(echo "$1") <(echo "$2") | awk -v expected="$(echo "$1" | wc -l)" -v times="$3" '
        { n++; if ($2 != $5 || $4 != $7 || (times && $3 != $6)) { print "differs: " $0; bad = 1 } }
        END { if (n != expected) { print n " of " expected " files"; bad = 1 } exit bad }'
}
count() { find "$1" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
# The .trashinfo files of a trash (fusefat leaves stray short names in info/).
records() { find "$1/info" -mindepth 1 -maxdepth 1 -name '*.trashinfo' 2>/dev/null | wc -l; }
listed() { trash_list "$card_trash" | grep -c "$1" || true; }
wait_count() { for _ in $(seq "${3:-300}"); do [ "$(count "$1")" -ge "$2" ] && return; sleep 0.1; done; }
settings() { printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$1" >"$work/bin/Vantorel.ini"; }
quit() {
    xdotool windowactivate --sync "$window" key alt+F4
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end when its window was closed"
    wait "$app_pid" 2>/dev/null
    app_pid=
}
# Ctrl+Z in the window, until the undo's report is up; Return closes it.
undo() {
    xdotool windowactivate --sync "$window" key ctrl+z
    dialog=
    for _ in $(seq 300); do
        dialog=$(windows | grep -v -x "$window" | head -n 1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "no report after Ctrl+Z"
    answer Return
}
remove_listed() {
    click 729 52 # " 删了哦！"
    confirmation
    answer Return
}

shoot=$card/DCIM/100CANON
make_shoot "$shoot"
pull && insert # read back from the card, not from what the kernel kept of the writes
before=$(snapshot "$shoot")
settings "$shoot"
start_x
start_app
remove_listed
wait_count "$card_trash/files" 25
[ "$(count "$card_trash/files")" -eq 25 ] || fail "$(count "$card_trash/files") of 25 files are in the card's trash"
[ "$(count "$shoot")" -eq 40 ] || fail "the card's folder holds $(count "$shoot") files, not 40"
quit

# 1. Started again, Ctrl+Z: the 20 RAW files and 5 sidecars are back as they were.
start_app
undo
same_files "$before" "$(snapshot "$shoot")" "" || fail "the files back are not the files removed"
[ "$(count "$card_trash/files")" -eq 0 ] || fail "the card's trash still holds $(count "$card_trash/files") files"
[ "$(records "$card_trash")" -eq 0 ] || fail "the card's trash still holds $(records "$card_trash") records"
[ "$(listed "$shoot/")" -eq 0 ] || fail "trash-list still lists $(listed "$shoot/") of the files"
echo "PASS: 25 files back from the card's trash after a restart"

# 2. A name taken again meanwhile: that file is left alone, its RAW and sidecar stay in the trash.
remove_listed
wait_count "$card_trash/files" 25
[ "$(count "$card_trash/files")" -eq 25 ] || fail "the second removal moved $(count "$card_trash/files") files"
echo "another picture" >"$shoot/IMG_1001.CR2"
undo
[ "$(cat "$shoot/IMG_1001.CR2")" = "another picture" ] || fail "the file made meanwhile was overwritten"
[ "$(files "$card_trash/files")" = '"IMG_1001.CR2" "IMG_1001.CR2.xmp" ' ] ||
    fail "the card's trash holds $(files "$card_trash/files")"
[ ! -e "$shoot/IMG_1001.CR2.xmp" ] || fail "the sidecar came back beside another picture"
[ "$(listed "$shoot/IMG_1001.CR2")" -eq 2 ] || fail "trash-list lists $(listed "$shoot/IMG_1001.CR2") of the 2 left"
[ "$(count "$shoot")" -eq 64 ] || fail "the card's folder holds $(count "$shoot") files, not 64"
echo "PASS: a name taken again is never overwritten, and its sidecar stays with its RAW"
quit

# 3. The home trash on the local disk, across a restart.
local=$work/local/shoot
make_shoot "$local"
before=$(snapshot "$local")
settings "$local"
start_app
remove_listed
wait_count "$home_trash/files" 25
[ "$(count "$home_trash/files")" -eq 25 ] || fail "$(count "$home_trash/files") of 25 files are in the home trash"
quit
start_app
undo
same_files "$before" "$(snapshot "$local")" 1 || fail "the files back from the home trash are not the files removed"
[ "$(count "$home_trash/files")" -eq 0 ] || fail "the home trash still holds $(count "$home_trash/files") files"
[ "$(listed "$local/")" -eq 0 ] || fail "trash-list still lists files of the shoot"
echo "PASS: 25 files back from the home trash after a restart"
quit

# 4. Killed during a removal of 2,000 files (on the local disk: fusefat
# takes minutes to make as many; each move slowed by a millisecond, as on a
# slow card): the next start leaves each file in the trash with its record
# and no record without its file, and Ctrl+Z brings all of them back.
big=$work/local/big
mkdir -p "$big"
(cd "$big" && for i in $(seq 10001 12000); do echo "raw $i" >"IMG_$i.CR2"; done)
echo jpg >"$big/IMG_99999.JPG"
before=$(snapshot "$big")
rm -rf "$home_trash"
settings "$big"
app_env=(LD_PRELOAD="$slowmoves" VANTOREL_RENAME_DELAY_US=1000)
start_app
app_env=()
click 729 52
confirmation
# Killed as soon as the moves are under way: on a local disk they are quick.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Return
for _ in $(seq 200000); do
    [ "$(ls -f "$home_trash/files" 2>/dev/null | wc -l)" -gt 300 ] && break
done
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=
moved=$(count "$home_trash/files")
[ "$moved" -lt 2000 ] || fail "the removal ended before the kill"
[ $((moved + $(count "$big"))) -eq 2001 ] || fail "$moved in the trash and $(count "$big") left of 2,001"
start_app
for _ in $(seq 100); do [ "$(records "$home_trash")" -eq "$moved" ] && break; sleep 0.1; done
[ "$(records "$home_trash")" -eq "$moved" ] || fail "$(records "$home_trash") records for $moved files in the trash"
[ "$(listed "$big/")" -eq "$moved" ] || fail "trash-list lists $(listed "$big/") of the $moved files in the trash"
undo
same_files "$before" "$(snapshot "$big")" 1 || fail "the files back after the kill are not the files removed"
[ "$(count "$home_trash/files")" -eq 0 ] || fail "the home trash still holds $(count "$home_trash/files") files"
echo "PASS: killed after $moved of 2,000 files, tidied at the start and all brought back"
echo "4 passed, 0 failed"
