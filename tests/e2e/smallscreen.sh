#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Laptop screens in a real X server with openbox: 1920×1080 at 150 % and
# 2560×1440 at 200 % (both 1280×720 logical). The whole window, its frame
# included, is on the screen ($VANTOREL_SCREENSHOTS: a picture of each).
set -uo pipefail
program=${1:?usage: smallscreen.sh path/to/Vantorel}
. "$(dirname "$0")/lib.sh"

mkdir -p "$work/shoot/RAW"
echo raw >"$work/shoot/RAW/IMG_1.CR2"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$work/shoot" >"$work/bin/Vantorel.ini"

check() { # WIDTH HEIGHT SCALE
    SCREEN=${1}x$2
    export QT_SCALE_FACTOR=$3
    start_x
    start_app
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local left right top bottom
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)/\1 \2 \3 \4/p')
    [ -n "$top" ] || fail "openbox set no frame extents"
    [ $((X - left)) -ge 0 ] && [ $((Y - top)) -ge 0 ] &&
        [ $((X + WIDTH + right)) -le "$1" ] && [ $((Y + HEIGHT + bottom)) -le "$2" ] ||
        fail "at ${1}x$2 and $3: the frame spans $((X - left)),$((Y - top)) to $((X + WIDTH + right)),$((Y + HEIGHT + bottom))"
    if [ -n "${VANTOREL_SCREENSHOTS:-}" ]; then
        xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$VANTOREL_SCREENSHOTS/${1}x$2.png"
    fi
    echo "at ${1}x$2 and $3: the window ${WIDTH}x$HEIGHT at $X,$Y, frame $left $right $top $bottom"
    kill "$app_pid" "$wm_pid" "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    app_pid= wm_pid= xvfb_pid=
}
check 1920 1080 1.5
check 2560 1440 2.0
echo "1 passed, 0 failed"
