# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that give a process a /dev of its own (debian-root-run.sh and the tests'
# run-with-private-dev.sh), in a mount namespace they made.

# mount_private_dev DIR: a tmpfs at DIR with the basic devices, /dev/shm and /dev/pts. Device
# nodes made there later stay there.
mount_private_dev() {
    local dev=$1 name major minor
    mount -t tmpfs -o nosuid,mode=0755 dev "$dev"
    while read -r name major minor; do
        mknod -m 0666 "$dev/$name" c "$major" "$minor"
    done <<'DEVICES'
null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
DEVICES
    ln -s /proc/self/fd "$dev/fd"
    ln -s /proc/self/fd/0 "$dev/stdin"
    ln -s /proc/self/fd/1 "$dev/stdout"
    ln -s /proc/self/fd/2 "$dev/stderr"
    mkdir "$dev/shm" "$dev/pts"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec devpts "$dev/pts"
    ln -s pts/ptmx "$dev/ptmx"
}
