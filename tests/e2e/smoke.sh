#!/usr/bin/env bash
# The program a user starts, in a real X server: choose a type, scan and
# delete with mouse and keyboard where the layout puts the controls, then check
# that exactly the orphan RAW files went to the trash and the rest stayed.
set -uo pipefail
program=${1:?usage: smoke.sh path/to/Vantorel path/to/make_rawfixture}
make_rawfixture=${2:?usage: smoke.sh path/to/Vantorel path/to/make_rawfixture}

for tool in Xvfb xdotool xprop openbox xwd xwdtopnm pamcut; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh test installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$work/app.log" ] && cat "$work/app.log"
    if [ -n "${VANTOREL_SCREENSHOTS:-}" ] && [ -n "${DISPLAY:-}" ]; then
        xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/failed.png"
    fi
    exit 1
}

# A shoot, a home of our own, and the program in a folder of its own so that
# its Vantorel.ini lands there and nowhere else.
mkdir -p "$work/home" "$work/bin" "$work/shoot/RAW"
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
cp "$program" "$work/bin/Vantorel"
printf '[Setting]\npath1=%s\nFileType1=\n' "$work/shoot" >"$work/bin/Vantorel.ini"

display=
for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "SKIP: no free X display number"; exit 77; }
Xvfb "$display" -screen 0 1440x960x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || { echo "SKIP: Xvfb did not start"; exit 77; }
# A real window manager, as on a desktop: frames, focus, resizing.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

unset QT_QPA_PLATFORM
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=xcb \
    "$work/bin/Vantorel" >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window named Vantorel appeared"
sleep 0.5
# The program's icon is in the title bar and the taskbar.
xprop -id "$window" _NET_WM_ICON | grep -q "CARDINAL" || fail "the window has no icon"
# Its inside holds the whole stored layout, whatever frame the window manager adds.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -ge 1008 ] && [ "$HEIGHT" -ge 662 ] || fail "window is ${WIDTH}x$HEIGHT"
if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
    xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/stored.png"
fi

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
windows() { xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null; }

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

# Button2 "删 吧", until its confirmation (a second window titled Vantorel) is up.
confirmation() {
    dialog=
    for _ in $(seq 60); do
        click 917 52
        dialog=$(windows | grep -v -x "$window" | head -n 1)
        [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] || fail "no confirmation appeared"
}
# Without a window manager the keyboard follows the pointer.
answer() {
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key "$1"
    for _ in $(seq 150); do [ -z "$(windows | grep -v -x "$window")" ] && break; sleep 0.1; done
}
files() { (cd "$1" 2>/dev/null && LC_ALL=C ls -1 --quoting-style=c | LC_ALL=C sort | tr '\n' ' '); }

# Esc is 否: nothing changes, no trash folder is made, and the button stays armed.
confirmation
answer Escape
[ ! -e "$work/home/.local" ] || fail "a refusal left $(find "$work/home/.local")"
# Still armed: the same button asks again. Enter is 是.
confirmation
answer Return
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
