#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Qt Test program in a real X server with the accessibility bus, where Qt
# sends the events a screen reader hears (offscreen it sends none). The
# program is told so by VANTOREL_ACCESSIBILITY_BUS, and fails where none
# is sent after all.
set -uo pipefail
program=${1:?usage: underatspi.sh path/to/test [test function...]}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/atspi.sh"
. "$here/lib.sh"
start_atspi
start_x
env "${atspi_env[@]}" VANTOREL_ACCESSIBILITY_BUS=1 QT_QPA_PLATFORM=xcb \
    "$here/../runqtest.sh" "$@"
