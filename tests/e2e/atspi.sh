# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts that read the window through AT-SPI: a session bus of
# their own, with the accessibility bus on it. Source it first: it starts the
# script again inside that session. After lib.sh, start_atspi starts the bus.

if [ -z "${VANTOREL_OWN_SESSION_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null ||
        { echo "SKIP: dbus-run-session is not installed (scripts/setup.sh test installs dbus)"; exit 77; }
    VANTOREL_OWN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
atspi_launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$atspi_launcher" ] ||
    { echo "SKIP: $atspi_launcher is not installed (scripts/setup.sh test installs at-spi2-core)"; exit 77; }

atspi_pid=
stop_atspi() { [ -n "$atspi_pid" ] && kill "$atspi_pid" 2>/dev/null; }
start_atspi() {
    # The bus's socket goes in the runtime folder lib.sh made (else in
    # ~/.cache/at-spi): the test's own, never the real home's, nor another run's.
    "$atspi_launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
    atspi_pid=$!
    before_wait=stop_atspi
    local _
    for _ in $(seq 50); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1 && return
        sleep 0.1
    done
    echo "SKIP: the accessibility bus did not start"
    cat "$work/atspi.log"
    exit 77
}
# Qt talks to the accessibility bus only when asked to, or when a screen
# reader says it is running.
atspi_env=(QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
