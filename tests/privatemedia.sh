#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test with a /media of its own: a tmpfs over it in a mount namespace
# of the test's, so that the cards it mounts where a desktop mounts them
# never reach the real /media, and nothing is left there. Without root or
# mount namespaces the test cannot run: a skip (77).
set -uo pipefail
if [ -z "${VANTOREL_PRIVATE_MEDIA:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: a /media of the test's own needs root"; exit 77; }
    unshare --mount --propagation private true 2>/dev/null ||
        { echo "SKIP: mount namespaces are refused here"; exit 77; }
    exec env VANTOREL_PRIVATE_MEDIA=1 unshare --mount --propagation private "$0" "$@"
fi
# /media is never made: a system without one has nothing to cover.
[ -d /media ] || { echo "SKIP: no /media here"; exit 77; }
mount -t tmpfs -o mode=755 vantorel-media /media ||
    { echo "SKIP: no tmpfs over /media here"; exit 77; }
exec "$@"
