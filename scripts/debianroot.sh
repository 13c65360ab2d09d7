# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build and test in a Debian root: commands run
# in the root at $root (read when each is called) and the mounts they need.
# What mount_root and mount_in_root mount is listed in `mounted`, in order;
# unmount_root takes it all down again, last first.

# Each command in a mount namespace of its own: the window watches the mount
# table, and a chroot alone would show it every mount made on the host (the
# other roots' cards among them) as a card come or gone.
in_root() {
    unshare --mount --propagation private chroot "$root" /usr/bin/env -i \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
        DEBIAN_FRONTEND=noninteractive \
        ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} "$@"
}

mounted=()
mount_in_root() { # SOURCE TARGET [mount options…]
    mkdir -p "$root$2"
    mount "${@:3}" "$1" "$root$2"
    mounted+=("$root$2")
}

unmount_root() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
}

# What a system needs mounted to run the suite: /proc, /dev, /sys and /run.
mount_root() {
    # The root a mount point of its own, as / is: unshare's private mounts and
    # the volume a path is on are told from the mount table, which a bare
    # chroot leaves without one.
    mount --bind "$root" "$root"
    mounted+=("$root")
    mount_in_root proc /proc -t proc
    mount_in_root /dev /dev --bind
    # What the bind of /dev alone leaves out: terminals for the X tools, and a
    # /dev/shm of its own, the second volume of the trash tests.
    mount_in_root devpts /dev/pts -t devpts -o newinstance,ptmxmode=0666
    mount_in_root tmpfs /dev/shm -t tmpfs -o mode=1777
    mount_in_root /sys /sys --bind
    mount_in_root tmpfs /run -t tmpfs -o mode=755
}
