#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program a user starts, in a real X server: choose a type, scan and
# delete with mouse and keyboard where the layout puts the controls, then check
# that exactly the orphan RAW files went to the trash and the rest stayed.
set -uo pipefail
program=${1:?usage: smoke.sh path/to/Vantorel path/to/make_rawfixture}
make_rawfixture=${2:?usage: smoke.sh path/to/Vantorel path/to/make_rawfixture}

. "$(dirname "$0")/lib.sh"

# A shoot, a home of our own, and the program in a folder of its own so that
# its Vantorel.ini lands there and nowhere else.
mkdir -p "$work/shoot/RAW"
for i in 1 3 5; do echo jpg >"$work/shoot/IMG_$i.JPG"; done
for i in 1 2 3 4 5 6; do echo "raw $i" >"$work/shoot/RAW/IMG_$i.CR2"; done
# Two with the camera's preview inside: the picture panel shows them.
"$make_rawfixture" "$work/shoot/RAW/IMG_4.CR2" '#ff0000' 6 || exit 1
"$make_rawfixture" "$work/shoot/RAW/IMG_6.CR2" '#00ff00' || exit 1
echo nef >"$work/shoot/RAW/IMG_2.NEF"
# Names a text box would change, beside files whose twins are there, and case twins.
echo junk >"$work/shoot/RAW/junk"$'\n'"IMG_1.CR2"
echo jpg >"$work/shoot/IMG 7.JPG"
echo kept >"$work/shoot/RAW/IMG 7.CR2"
echo nbsp >"$work/shoot/RAW/IMG"$'\xc2\xa0'"7.CR2"
echo upper >"$work/shoot/RAW/IMG_8.CR2"
echo lower >"$work/shoot/RAW/IMG_8.cr2"
# A HEIF twin keeps its RAW file; sidecars go with theirs.
echo heif >"$work/shoot/IMG_10.HIF"
echo kept >"$work/shoot/RAW/IMG_10.CR2"
echo xmp >"$work/shoot/RAW/IMG_4.CR2.xmp"
echo xmp >"$work/shoot/RAW/IMG_6.xmp"
# Its JPG is there, so only a typed line sends it.
echo jpg >"$work/shoot/IMG_9.JPG"
echo typed >"$work/shoot/RAW/IMG_9.CR2"
printf '[Setting]\npath1=%s\nFileType1=\n' "$work/shoot" >"$work/bin/Vantorel.ini"

start_x
start_app
# The program's icon is in the title bar and the taskbar.
xprop -id "$window" _NET_WM_ICON | grep -q "CARDINAL" || fail "the window has no icon"
# Its inside holds the whole stored layout, whatever frame the window manager adds.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -ge 1008 ] && [ "$HEIGHT" -ge 662 ] || fail "window is ${WIDTH}x$HEIGHT"
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/stored.png"
fi

click 675 124   # 佳能 *.CR2: Panel1 (649,112) + RadioButton1 (8,6)
for _ in $(seq 50); do grep -q "^FileType1=CR2$" "$work/bin/Vantorel.ini" && break; sleep 0.1; done
click 729 52    # Button1 " 删了哦！"

# The picture panel (Panel2 at 683,389, 265 x 265) shows the file of the
# cursor's line: the first line's file has no preview, IMG_4.CR2 is red and
# IMG_6.CR2 green, two and three lines down.
pixel() { # X Y: the window's pixel there, as "R G B"
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null |
        pamcut -left "$1" -top "$2" -width 1 -height 1 -plain | tail -n 1 | xargs
}
panel_shows() { # NAME "R G B" of the panel's centre, within a few steps
    local seen
    for _ in $(seq 50); do
        seen=$(pixel 815 521)
        awk -v s="$seen" -v w="$2" 'BEGIN { split(s, a); split(w, b);
            for (i = 1; i <= 3; i++) if (a[i] - b[i] > 40 || b[i] - a[i] > 40) exit 1 }' && return 0
        sleep 0.1
    done
    fail "the picture panel does not show $1: its centre is '$seen', not '$2'"
}
stored=$(pixel 815 521)
click 560 48
xdotool key ctrl+Home
sleep 0.3
[ "$(pixel 815 521)" = "$stored" ] || fail "a file without preview changed the picture"
xdotool key Down Down
panel_shows IMG_4.CR2 "255 0 0"
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/preview.png"
fi
xdotool key Down
panel_shows IMG_6.CR2 "0 255 0"
xdotool key ctrl+Home
panel_shows "the stored picture" "$stored"
# A padded line typed at the end of the pending list (Memo_del at 474,40).
click 560 590
xdotool key ctrl+End Return type --delay 20 "  IMG_9.CR2 "
sleep 0.3

# Esc is 否: nothing changes, no trash folder is made, and the button stays armed.
confirmation
answer Escape
[ ! -e "$work/home/.local" ] || fail "a refusal left $(find "$work/home/.local")"
# Still armed: the same button asks again. A typed line names a file whose
# JPG is there, so Enter is 否 this time, and nothing moves either.
confirmation
answer Return
[ ! -e "$work/home/.local" ] || fail "Enter moved files although a typed one still has its JPG"
# 是, chosen with the keyboard.
confirmation
answer "shift+Tab space"
for _ in $(seq 200); do
    [ "$(ls "$work/home/.local/share/Trash/files" 2>/dev/null | wc -l)" -ge 10 ] && break
    sleep 0.1
done

trashed=$(files "$work/home/.local/share/Trash/files")
kept=$(files "$work/shoot/RAW")
expected='"IMG\302\2407.CR2" "IMG_2.CR2" "IMG_4.CR2" "IMG_4.CR2.xmp" "IMG_6.CR2" "IMG_6.xmp" "IMG_8.CR2" "IMG_8.cr2" "IMG_9.CR2" "junk\nIMG_1.CR2" '
[ "$trashed" = "$expected" ] || fail "trash holds: '$trashed'"
[ "$kept" = '"IMG 7.CR2" "IMG_1.CR2" "IMG_10.CR2" "IMG_2.NEF" "IMG_3.CR2" "IMG_5.CR2" ' ] ||
    fail "RAW folder holds: '$kept'"
[ "$(cat "$work/home/.local/share/Trash/files/IMG_8.cr2")" = lower ] || fail "IMG_8.cr2 is not its own file"
grep -q "^FileType1=CR2$" "$work/bin/Vantorel.ini" || fail "the type choice was not saved"

# Enlarged, the lists take the room and the buttons keep to the right edge.
xdotool windowsize "$window" 1400 900
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1400 ] && [ "$HEIGHT" = 900 ] || fail "resized to ${WIDTH}x$HEIGHT, not 1400x900"
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/1400x900.png"
fi
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xdotool windowsize "$window" 1366 700
    sleep 0.5
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/1366x700.png"
fi
grep -q "^Path=$work/shoot/RAW/IMG_4.CR2$" "$work/home/.local/share/Trash/info/IMG_4.CR2.trashinfo" ||
    fail "info file does not name the original path"
echo "1 passed, 0 failed"
