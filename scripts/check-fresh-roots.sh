#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Before a release: the README's two commands on fresh Debian 12 and 13
# systems. For each release, a minimal root made with debootstrap under
# $VANTOREL_FRESH_DIR (default /var/tmp/vantorel-fresh), with a clean clone of
# this repository's current branch in /src, and in it:
#   - the set-up as an ordinary user without sudo: it must say what to run as
#     root and stop, with no shell error;
#   - the start command as root, in an Xvfb of its own, until its window is
#     shown (then closed);
#   - the test command as root;
#   - what the test command left on disk.
# The releases run at once, each into $VANTOREL_FRESH_DIR/RELEASE.log; each root
# is removed at the end unless --keep is given. Root only; not run by CI.
# Usage: scripts/check-fresh-roots.sh [--keep] [bookworm] [trixie]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
base=${VANTOREL_FRESH_DIR:-/var/tmp/vantorel-fresh}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
keep=
[ "${1:-}" = --keep ] && { keep=1; shift; }
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-roots.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
branch=$(git -C "$source_dir" rev-parse --abbrev-ref HEAD)
# shellcheck source=scripts/debianroot.sh
. "$source_dir/scripts/debianroot.sh"

one_root() { # RELEASE
    # mounted is no local: the trap that empties it runs after the return.
    local release=$1 root=$base/$1 t0 t status=0
    mounted=()
    trap unmount_root EXIT
    if [ ! -x "$root/usr/bin/apt-get" ]; then
        t0=$(date +%s)
        debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
            { tail -n 5 "$root.debootstrap.log"; echo "FAIL: debootstrap $release"; return 1; }
        echo "debootstrap: $(($(date +%s) - t0)) s"
    fi
    mount_root
    mount_in_root tmpfs /tmp -t tmpfs -o mode=1777
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    rm -rf "$root/src"
    git clone -q --branch "$branch" "$source_dir" "$root/src"
    echo "$release: $(cat "$root/etc/debian_version"), $branch at $(git -C "$root/src" rev-parse --short HEAD)"

    # An ordinary user without sudo, before anything is installed.
    id -u tester >/dev/null 2>&1 || in_root useradd -m tester
    local out rc command
    for command in start test; do
        rc=0
        out=$(in_root runuser -u tester -- /bin/sh -c "cd /src && scripts/$command.sh" 2>&1) || rc=$?
        echo "$out" | sed "s/^/  $command.sh as tester: /"
        if [ "$rc" -eq 0 ] || ! echo "$out" | grep -q 'apt-get install' || echo "$out" | grep -q 'not found'; then
            echo "FAIL: the $command command as an ordinary user without sudo (exit $rc)"
            status=1
        else
            echo "PASS: the $command command as an ordinary user without sudo says what to run as root (exit $rc)"
        fi
    done

    # The start command, with a virtual display (xvfb and xdotool are no part of it).
    in_root apt-get install -y -qq --no-install-recommends xvfb xdotool >/dev/null
    # A display of its own: the roots share the host's abstract X sockets, so a
    # number another server holds there would lead to that server's windows.
    local display='' n
    for n in $(seq 300 399); do
        [ -e "$root/tmp/.X$n-lock" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix || { display=$n; break; }
    done
    in_root /bin/sh -c "Xvfb :$display -screen 0 1600x1000x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & echo \$! >/tmp/xvfb.pid"
    for _ in $(seq 30); do
        in_root env DISPLAY=":$display" xdotool getmouselocation >/dev/null 2>&1 && break
        sleep 1
    done
    in_root env DISPLAY=":$display" xdotool getmouselocation >/dev/null 2>&1 ||
        { echo "FAIL: Xvfb did not start"; cat "$root/tmp/xvfb.log"; return 1; }
    t0=$(date +%s)
    # start.sh ends by exec'ing the program: the shell's process becomes the window's.
    in_root /bin/sh -c "cd /src && echo \$\$ >/tmp/start.pid && DISPLAY=:$display exec scripts/start.sh \
        >/tmp/start.log 2>&1" &
    local start_job=$! window=
    while kill -0 "$start_job" 2>/dev/null; do
        window=$(in_root env DISPLAY=":$display" xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null |
            head -n 1) || true
        [ -n "$window" ] && break
        sleep 2
    done
    t=$(($(date +%s) - t0))
    sed 's/^/  start: /' "$root/tmp/start.log" | grep -v '^  start: \[' | tail -n 20
    sed -n 's|^\[[0-9]*/\([0-9]*\)\].*|\1|p' "$root/tmp/start.log" | sort -n | tail -n 1 |
        sed 's/^/  start: ninja steps: /'
    if [ -n "$window" ]; then
        echo "PASS: the start command showed its window after $t s"
        kill "$(cat "$root/tmp/start.pid")" 2>/dev/null || true
    else
        echo "FAIL: the start command ended after $t s with no window"
        status=1
    fi
    wait "$start_job" 2>/dev/null || true
    kill "$(cat "$root/tmp/xvfb.pid")" 2>/dev/null || true

    t0=$(date +%s)
    rc=0
    in_root /bin/sh -c 'cd /src && scripts/test.sh' >"$root.test.log" 2>&1 || rc=$?
    t=$(($(date +%s) - t0))
    tail -n 40 "$root.test.log" | sed 's/^/  test: /'
    if [ "$rc" -eq 0 ]; then echo "PASS: the test command, $t s"; else
        echo "FAIL: the test command exited $rc after $t s (log: $root.test.log)"
        status=1
    fi
    echo "left on disk:"
    # Some are not there (no Debian 13 root on Debian 13): du's status says nothing.
    (cd "$root" && du -sxh src/build src/build-tests src/build-asan src/build-fuzz root/.cache/vantorel 2>/dev/null ||
        true) | sed 's/^/  /'
    unmount_root
    [ -n "$keep" ] || rm -rf --one-file-system "$root"
    return "$status"
}

mkdir -p "$base"
pids=()
for release in "${releases[@]}"; do
    (one_root "$release") >"$base/$release.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!releases[@]}"; do
    if wait "${pids[i]}"; then echo "${releases[i]}: all passed"; else
        echo "${releases[i]}: FAILED"
        status=1
    fi
    grep -E '^(PASS|FAIL|SKIP)|ninja steps|left on disk|^  [0-9.]+[KMG]' "$base/${releases[i]}.log" | sed 's/^/  /'
done
exit "$status"
