#!/usr/bin/env bash
# The program a user starts, in a real X server: choose a type, scan and
# delete with mouse and keyboard where the layout puts the controls, then check
# that exactly the orphan RAW files went to the trash and the rest stayed.
set -uo pipefail
program=${1:?usage: smoke.sh path/to/Vantorel}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh test installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && cat "$work/app.log"; exit 1; }

# A shoot, a home of our own, and the program in a folder of its own so that
# its Vantorel.ini lands there and nowhere else.
mkdir -p "$work/home" "$work/bin" "$work/shoot/RAW"
for i in 1 3 5; do echo jpg >"$work/shoot/IMG_$i.JPG"; done
for i in 1 2 3 4 5 6; do echo "raw $i" >"$work/shoot/RAW/IMG_$i.CR2"; done
echo nef >"$work/shoot/RAW/IMG_2.NEF"
cp "$program" "$work/bin/Vantorel"
printf '[Setting]\npath1=%s\nFileType1=\n' "$work/shoot" >"$work/bin/Vantorel.ini"

display=
for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "SKIP: no free X display number"; exit 77; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || { echo "SKIP: Xvfb did not start"; exit 77; }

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
size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$size" = "1024x700" ] || fail "window size is $size, not 1024x700"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
windows() { xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null; }

click 675 124   # 佳能 *.CR2: Panel1 (649,112) + RadioButton1 (8,6)
for _ in $(seq 50); do grep -q "^FileType1=CR2$" "$work/bin/Vantorel.ini" && break; sleep 0.1; done
click 729 52    # Button1 " 删了哦！"
# Button2 "删 吧", until its confirmation (a second window titled Vantorel) is up.
dialog=
for _ in $(seq 20); do
    click 917 52
    dialog=$(windows | grep -v -x "$window" | head -n 1)
    [ -n "$dialog" ] && break
done
[ -n "$dialog" ] || fail "no confirmation appeared"
# Without a window manager the keyboard follows the pointer: Enter on the dialog means "是".
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Return
for _ in $(seq 50); do
    [ "$(ls "$work/home/.local/share/Trash/files" 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 0.1
done

trashed=$(ls "$work/home/.local/share/Trash/files" 2>/dev/null | tr '\n' ' ')
kept=$(ls "$work/shoot/RAW" | tr '\n' ' ')
[ "$trashed" = "IMG_2.CR2 IMG_4.CR2 IMG_6.CR2 " ] || fail "trash holds: '$trashed'"
[ "$kept" = "IMG_1.CR2 IMG_2.NEF IMG_3.CR2 IMG_5.CR2 " ] || fail "RAW folder holds: '$kept'"
grep -q "^FileType1=CR2$" "$work/bin/Vantorel.ini" || fail "the type choice was not saved"
grep -q "^Path=$work/shoot/RAW/IMG_4.CR2$" "$work/home/.local/share/Trash/info/IMG_4.CR2.trashinfo" ||
    fail "info file does not name the original path"
echo "1 passed, 0 failed"
