#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A camera folder whose reading fails part-way, as a failing card's does, in
# a real X server: the scan lists nothing and 删 吧 asks nothing; a listing
# that fails at the click moves nothing; read whole, exactly the orphans go.
# The fault is injected into the program alone (faults/readdirfault.cpp).
set -uo pipefail
program=${1:?usage: partiallisting.sh path/to/Vantorel path/to/libreaddirfault.so}
injector=${2:?usage: partiallisting.sh path/to/Vantorel path/to/libreaddirfault.so}

. "$(dirname "$0")/lib.sh"

shoot=$work/DCIM/100CANON
mkdir -p "$shoot"
for i in $(seq 1001 1900); do
    echo "raw $i" >"$shoot/IMG_$i.CR2"
    # Three culled: their RAW files are the only orphans.
    case $i in 1100 | 1500 | 1900) ;; *) echo jpg >"$shoot/IMG_$i.JPG" ;; esac
done
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$shoot" >"$work/bin/Vantorel.ini"
fault=$work/fault-on
app_env=(LD_PRELOAD="$injector" VANTOREL_READDIR_FAIL_IN="$(realpath "$shoot")"
    VANTOREL_READDIR_FAIL_AFTER=300 VANTOREL_READDIR_FAIL_WHILE="$fault")
trash=$work/home/.local/share/Trash
count() { ls "$shoot" | grep -c '\.CR2$'; }
no_dialog() { # presses 删 吧 a few times: nothing may ask
    for _ in 1 2 3; do click 917 52; done
    [ -z "$(windows | grep -v -x "$window")" ] || fail "删 吧 asked after $1"
}

start_x
start_app # the remembered folder opens, read whole
touch "$fault"
click 729 52 # Button1 " 删了哦！": the folder fails after 300 entries
sleep 1
no_dialog "a scan that read the folder part-way"
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/partial.png"
fi
[ ! -e "$trash" ] && [ "$(count)" -eq 900 ] || fail "a partial listing moved files"

# Read whole: the three orphans are listed (the scan arms the button again).
rm "$fault"
click 729 52
sleep 1
# The folder fails again at the click: the twin check refuses every file, and
# the report (a dialog of its own) says so; nothing moves.
touch "$fault"
confirmation
answer Return
[ ! -e "$trash/files" ] || [ -z "$(ls "$trash/files")" ] || fail "a partial listing at the click moved files"
[ "$(count)" -eq 900 ] || fail "$(count) CR2 files are left, not 900"

# Read whole at last: exactly the three go.
rm "$fault"
click 729 52
sleep 1
confirmation
answer Return
for _ in $(seq 100); do [ "$(ls "$trash/files" 2>/dev/null | wc -l)" -ge 3 ] && break; sleep 0.1; done
[ "$(files "$trash/files")" = '"IMG_1100.CR2" "IMG_1500.CR2" "IMG_1900.CR2" ' ] ||
    fail "the trash holds $(files "$trash/files")"
[ "$(count)" -eq 897 ] || fail "$(count) CR2 files are left, not 897"
echo "PASS: a partial listing lists and moves nothing; a whole one moves exactly the orphans"
