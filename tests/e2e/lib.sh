# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts: a real X server with openbox, the program
# started in a folder of its own with a home of its own, and the mouse and
# keyboard as a user has them. Source it after setting `program`.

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
# Extra clean-up a script needs (unmounting), run before the work folder goes.
before_cleanup=:
# What lets the processes end at all (a stopped server let go on), run first.
before_wait=:
cleanup() {
    $before_wait
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    $before_cleanup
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
mkdir -p "$work/home" "$work/bin"
# The session's runtime folder is the test's own too: Qt would make one under
# TMPDIR and leave it, and a real session's (its bus) is not the test's.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
cp "$program" "$work/bin/Vantorel"

start_x() {
    # A display number drawn at random from a wide range, so that tests run
    # side by side do not race for one. -noreset: by default the server
    # starts over when its last client leaves (the probe below), and a client
    # connecting meanwhile is refused.
    local n tries
    for tries in $(seq 10); do
        n=$((100 + RANDOM % 800))
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        # A chroot has a /tmp of its own but shares the host's abstract sockets,
        # which clients try first: a number held there is another server's.
        grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
        Xvfb ":$n" -noreset -screen 0 "${SCREEN:-1440x960}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        export DISPLAY=:$n
        for _ in $(seq 50); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            xdotool getmouselocation >/dev/null 2>&1 && break
            sleep 0.1
        done
        kill -0 "$xvfb_pid" 2>/dev/null && xdotool getmouselocation >/dev/null 2>&1 && break
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    [ -n "$xvfb_pid" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
    # A real window manager, as on a desktop: frames, focus, resizing.
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.1
    done
    # openbox names itself before it manages windows: a window mapped in
    # between stays unmapped for good. Map probes until one is framed.
    local probe framed=
    for _ in $(seq 10); do
        xclock -geometry 20x20+0+0 >/dev/null 2>&1 &
        probe=$!
        for _ in $(seq 20); do
            xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "# 0x" && { framed=1; break; }
            sleep 0.1
        done
        kill "$probe" 2>/dev/null
        wait "$probe" 2>/dev/null
        [ -n "$framed" ] && break
    done
    [ -n "$framed" ] || { echo "SKIP: openbox manages no window"; cat "$work/openbox.log"; exit 77; }
}

# Starts the program (with the arguments given) and waits for its window (in $window).
# Variables for the program alone (NAME=VALUE…), not for the tools around it.
app_env=()
start_app() {
    unset QT_QPA_PLATFORM
    env "${app_env[@]}" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_STATE_HOME="$work/home/.local/state" QT_QPA_PLATFORM=xcb \
        "$work/bin/Vantorel" "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=
    # A first start on a loaded machine (fonts, a fresh home) can take seconds.
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named Vantorel appeared in 30 s"
    sleep 0.5
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
windows() { xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null; }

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
# Without a window manager the keyboard follows the pointer. With one, the
# question is made the active window first: a click of the loop above that
# came after the question opened fell on the main window, which the window
# manager may have focused then, and the keys would go there.
answer() {
    timeout 5 xdotool windowactivate --sync "$dialog" 2>/dev/null
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    # shellcheck disable=SC2086 # several keys, one after the other
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key $1
    for _ in $(seq 150); do [ -z "$(windows | grep -v -x "$window")" ] && break; sleep 0.1; done
}
# The trash as trash-list sees it, in the test's home. trash-cli 0.24 (Debian
# 13) looks only at the volumes psutil calls disks, never a FUSE card, so there
# the card's trash folders given are named to it beside the home's; older
# trash-cli finds them itself and has no such option.
trash_list() { # [CARD_TRASH...]
    local dirs=() dir
    if env -u XDG_DATA_HOME HOME="$work/home" trash-list --help 2>/dev/null | grep -q -- --trash-dir; then
        dirs=(--trash-dir "$work/home/.local/share/Trash")
        for dir in "$@"; do dirs+=(--trash-dir "$dir"); done
    fi
    env -u XDG_DATA_HOME HOME="$work/home" trash-list "${dirs[@]}" 2>/dev/null
}
files() { (cd "$1" 2>/dev/null && LC_ALL=C ls -1 --quoting-style=c | LC_ALL=C sort | tr '\n' ' '); }

# A FAT card image of SIZE with LABEL, served through FUSE at $card.
fat_card() {
    card=$work/card
    mkdir -p "$card"
    truncate -s "$1" "$work/card.img"
    mkfs.vfat -n "$2" "$work/card.img" >/dev/null || fail "mkfs.vfat failed"
    fusefat -o rw+ "$work/card.img" "$card" >/dev/null 2>&1 || { echo "SKIP: FUSE is refused here"; exit 77; }
    # fusefat says yes even where /dev/fuse is not ours to open (an ordinary
    # user without the fuse group): only the mount table tells.
    mountpoint -q "$card" || { echo "SKIP: FUSE is refused here (nothing mounted)"; exit 77; }
}
