#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window in a real X server with openbox, read through AT-SPI as a screen
# reader reads it (atspi.py): a frame whose controls all have plain names;
# the scan button, reached with Tab and pressed with Space before a type is
# chosen, makes the status say so, and the change is announced.
set -uo pipefail
program=${1:?usage: accessible.sh path/to/Vantorel}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/atspi.sh"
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

mkdir -p "$work/shoot/RAW"
# No type chosen: the scan button only says to choose one.
printf '[Setting]\npath1=%s\n' "$work/shoot" >"$work/bin/Vantorel.ini"
start_atspi
start_x
app_env=("${atspi_env[@]}")
start_app
"$python" "$here/atspi.py" 状态 请先选择RAW类型 " 删了哦！" space
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "see above"
exit "$status"
