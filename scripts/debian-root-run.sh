#!/usr/bin/env bash
# Usage: scripts/debian-root-run.sh DIR [--bind HOST:INSIDE]... -- COMMAND...
#
# Runs COMMAND as root inside the root file system DIR (see scripts/debian-root.sh), in its own
# mount and pid namespaces: fresh /proc, read-only /sys, a private /dev on tmpfs (the basic
# devices, /dev/shm and /dev/pts; device nodes made there stay there), tmpfs on /tmp and /run, the
# host's resolv.conf so apt works, and CI passed through. Each --bind mounts a host file or folder
# at INSIDE. Every mount belongs to the namespace, so none is left behind when COMMAND ends, fails
# or is interrupted. Exits with COMMAND's status.
set -euo pipefail
source "$(dirname "$0")/private-dev.sh"

usage() {
    echo "usage: $0 DIR [--bind HOST:INSIDE]... -- COMMAND..." >&2
    exit 2
}
[ $# -ge 1 ] || usage
root=$1
shift
binds=()
while [ $# -gt 0 ]; do
    case "$1" in
    --bind)
        [ $# -ge 2 ] && [[ "$2" == *:/* ]] || usage
        binds+=("$2")
        shift 2
        ;;
    --bind=*:/*) binds+=("${1#--bind=}"); shift ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
[ $# -ge 1 ] || usage
if [ "$(id -u)" -ne 0 ]; then
    echo "debian-root-run: needs root" >&2
    exit 1
fi
root=$(realpath -e -- "$root")
if [ ! -x "$root/bin/sh" ] || [ "$root" = / ]; then
    echo "debian-root-run: $root is not a root file system (make one with scripts/debian-root.sh)" >&2
    exit 1
fi
for pair in "${binds[@]}"; do
    [ -e "${pair%%:*}" ] || { echo "debian-root-run: no such host path '${pair%%:*}'" >&2; exit 1; }
done

# Runs as process 1 of the new namespaces: mounts, then COMMAND. When it ends the kernel ends
# everything else in the namespace, and the mounts go with it.
inside() {
    set -euo pipefail
    local root=$1 nbinds=$2
    shift 2
    local binds=("${@:1:nbinds}")
    shift "$nbinds"

    # A mount of its own, so that a mount namespace made inside can make "/" private.
    mount --bind "$root" "$root"
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"

    mount_private_dev "$root/dev"

    mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
    mount -t tmpfs -o nosuid,nodev,mode=0755 run "$root/run"
    mkdir -m 1777 "$root/run/lock"

    # A symlink here would point into the root's own /run; replace it by a file to mount over.
    local resolv=$root/etc/resolv.conf
    if [ -L "$resolv" ] || [ ! -e "$resolv" ]; then
        rm -f "$resolv"
        : >"$resolv"
    fi
    mount --bind "$(realpath -e /etc/resolv.conf)" "$resolv"
    mount -o remount,bind,ro "$resolv"

    local pair host target
    for pair in "${binds[@]}"; do
        host=${pair%%:*}
        # Resolve INSIDE as the root sees it, so its symlinks cannot lead to the host's files.
        target=$root$(chroot "$root" realpath -m -- "${pair#*:}")
        if [ -d "$host" ]; then
            mkdir -p "$target"
        else
            mkdir -p "$(dirname "$target")"
            [ -e "$target" ] || : >"$target"
        fi
        mount --rbind "$host" "$target"
    done

    local environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}")
    [ -z "${CI+set}" ] || environment+=(CI="$CI")
    local status=0
    env -i "${environment[@]}" chroot "$root" "$@" || status=$?
    return "$status"
}

# unshare ignores SIGINT and SIGTERM while it waits, so this script takes them and ends the
# namespace itself: killing unshare takes its child, process 1 of the namespace, with it.
( trap - INT QUIT; exec unshare --mount --pid --fork --propagation private --kill-child -- \
    bash -c "$(declare -f mount_private_dev inside); inside \"\$@\"" inside "$root" "${#binds[@]}" "${binds[@]}" "$@" ) <&0 &
child=$!
stop() {
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
status=0
wait "$child" || status=$?
exit "$status"
