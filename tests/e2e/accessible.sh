#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window in a real X server with openbox, read through AT-SPI as a screen
# reader reads it (atspi.py): a frame whose controls all have plain names;
# the scan button, reached with Tab and pressed with Space before a type is
# chosen, makes the status say so, and the change is announced.
set -uo pipefail
program=${1:?usage: accessible.sh path/to/Vantorel}
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of its own, which the accessibility bus is found through.
if [ -z "${VANTOREL_OWN_SESSION_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null ||
        { echo "SKIP: dbus-run-session is not installed (scripts/setup.sh test installs dbus)"; exit 77; }
    VANTOREL_OWN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] ||
    { echo "SKIP: $launcher is not installed (scripts/setup.sh test installs at-spi2-core)"; exit 77; }
# Debian's own Python, which python3-pyatspi is installed for.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] ||
    { echo "SKIP: pyatspi is not installed (scripts/setup.sh test installs python3-pyatspi)"; exit 77; }

. "$here/lib.sh"

"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
bus_pid=$!
stop_bus() { kill "$bus_pid" 2>/dev/null; }
before_wait=stop_bus
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done

mkdir -p "$work/shoot/RAW"
# No type chosen: the scan button only says to choose one.
printf '[Setting]\npath1=%s\n' "$work/shoot" >"$work/bin/Vantorel.ini"
start_x
app_env=(QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
start_app
"$python" "$here/atspi.py" 状态 请先选择RAW类型 " 删了哦！" space
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "see above"
exit "$status"
