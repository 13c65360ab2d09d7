#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A camera folder in a real X server, driven by the keyboard and mouse: A and
# B shot as CR3+JPEG (B's JPG culled), C as CR3 alone, D with no note to read.
# 删 吧 and its default answer move B and D and keep C; the confirmation's own
# button for the files shot without a JPG moves C too. The CR3 files are a
# real Canon EOS R6 file and copies of it set to CR3+JPEG.
set -uo pipefail
usage="usage: rawonly.sh path/to/Vantorel path/to/make_rawfixture path/to/Canon-R6-pruned.CR3"
program=${1:?$usage}
fixture=${2:?$usage}
sample=${3:?$usage}

. "$(dirname "$0")/lib.sh"

shoot=$work/DCIM/100CANON
mkdir -p "$shoot"
"$fixture" --record-mode 13 "$sample" "$shoot/A.CR3" || fail "no CR3+JPEG copy"
cp "$shoot/A.CR3" "$shoot/B.CR3"
cp "$sample" "$shoot/C.CR3"
echo "no note" >"$shoot/D.CR3"
echo jpg >"$shoot/A.JPG"
printf '[Setting]\npath1=%s\nFileType1=CR3\n' "$shoot" >"$work/bin/Vantorel.ini"
trash=$work/home/.local/share/Trash
wait_trash() { for _ in $(seq 100); do [ "$(files "$trash/files")" = "$1" ] && return; sleep 0.1; done; }

start_x
start_app
click 729 52 # " 删了哦！": B, C and D are listed
sleep 1
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/rawonly.png"
fi
confirmation
answer Return # the default: the culled ones
wait_trash '"B.CR3" "D.CR3" '
[ "$(files "$trash/files")" = '"B.CR3" "D.CR3" ' ] || fail "the trash holds $(files "$trash/files")"
[ "$(files "$shoot")" = '"A.CR3" "A.JPG" "C.CR3" ' ] || fail "the folder holds $(files "$shoot")"

# Scanned again, C alone is listed; Enter keeps it (and leaves 删 吧 armed),
# the other button moves it.
click 729 52
sleep 1
confirmation
answer Return
[ "$(files "$trash/files")" = '"B.CR3" "D.CR3" ' ] || fail "Enter moved $(files "$trash/files")"
confirmation
answer "Tab space"
wait_trash '"B.CR3" "C.CR3" "D.CR3" '
[ "$(files "$trash/files")" = '"B.CR3" "C.CR3" "D.CR3" ' ] || fail "the trash holds $(files "$trash/files")"
cmp -s "$sample" "$trash/files/C.CR3" || fail "C.CR3 in the trash is not the file shot"
echo "PASS: the RAW-only shot stays by default and goes when asked for"
