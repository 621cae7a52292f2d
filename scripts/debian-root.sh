#!/usr/bin/env bash
# Usage: scripts/debian-root.sh SUITE DIR [PACKAGE...]
#
# Makes DIR a root file system of Debian SUITE (bookworm or trixie): the minimal base with apt,
# plus the PACKAGEs given, straight from Debian's archive (mmdebstrap). Each root is kept as a
# tarball under /var/cache/lumivia/, named by suite and package list, so only a new combination
# costs the minutes of a bootstrap; a DIR already made from the same combination is left as it is,
# with whatever was built or installed in it since. Run it as root; enter the root with
# scripts/debian-root-run.sh.
#
# The packages come from the Debian mirrors that this machine's apt sources name (see
# scripts/debian-mirrors.sh); LUMIVIA_DEBIAN_MIRROR and LUMIVIA_DEBIAN_SECURITY_MIRROR choose
# others, and must be set on a machine that is not Debian.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/debian-mirrors.sh"

usage() {
    echo "usage: $0 SUITE DIR [PACKAGE...]   (SUITE: bookworm or trixie)" >&2
    exit 2
}
[ $# -ge 2 ] || usage
suite=$1
dir=$2
shift 2
case "$suite" in
bookworm | trixie) ;;
*) echo "debian-root: unknown suite '$suite'" >&2; usage ;;
esac
for package in "$@"; do
    [[ "$package" =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || { echo "debian-root: bad package name '$package'" >&2; exit 2; }
done
if [ "$(id -u)" -ne 0 ]; then
    echo "debian-root: needs root (the root's files belong to root and its devices are made in it)" >&2
    exit 1
fi

mirrors=$(debian_mirrors) || exit 1
read -r mirror security_mirror <<<"$mirrors"
cache_dir=/var/cache/lumivia
# Bump when the way a root is made changes, so older tarballs are not taken for new ones.
recipe=1

packages=$(printf '%s\n' "$@" | sort -u | paste -sd, -)
key=$(printf 'recipe %s\nsuite %s\nmirror %s %s\npackages %s\n' \
    "$recipe" "$suite" "$mirror" "$security_mirror" "$packages" | sha256sum | cut -c1-16)
tarball=$cache_dir/debian-$suite-$key.tar
# The root's own record of what it was made from; also tells scripts that they run inside one.
marker=etc/lumivia-debian-root
stamp="$suite $key ${packages:--}"

if [ -f "$dir/$marker" ] && [ "$(cat "$dir/$marker")" = "$stamp" ]; then
    echo "debian-root: $dir is ready ($suite, reused)" >&2
    exit 0
fi
# Never wipe a folder that we did not make.
if [ -e "$dir" ] && [ ! -f "$dir/$marker" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "debian-root: $dir exists and is not a root made by this script; not touching it" >&2
    exit 1
fi

mkdir -p "$cache_dir"
# One bootstrap per tarball, also when several runs ask for the same root at once.
exec 9>"$tarball.lock"
flock 9
if [ ! -f "$tarball" ]; then
    if ! command -v mmdebstrap >/dev/null; then
        "$(dirname "$0")/install-deps.sh" debian-root
    fi
    echo "debian-root: bootstrapping $suite${packages:+ with $packages} into $tarball" >&2
    rm -f "$tarball.part"
    # mmdebstrap hands apt the shell command `cat >&N` for a pipe it opens, and dash reads only
    # one digit there: with our lock and whatever the caller left open, N reached 10 and the
    # bootstrap stopped on "Bad fd number". It starts with nothing open beyond 0, 1 and 2.
    (
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            [[ ! "$fd" =~ ^[0-9]+$ ]] || [ "$fd" -le 2 ] || eval "exec $fd>&-"
        done
        exec mmdebstrap --variant=minbase --mode=root --format=tar ${packages:+--include="$packages"} \
            "$suite" "$tarball.part" \
            "deb $mirror $suite main" \
            "deb $mirror $suite-updates main" \
            "deb $security_mirror $suite-security main"
    )
    mv "$tarball.part" "$tarball"
fi

rm -rf --one-file-system "$dir"
# Marked as ours before the files come, so an interrupted unpacking is redone next time.
mkdir -p "$dir/etc"
echo incomplete >"$dir/$marker"
tar --numeric-owner -xpf "$tarball" -C "$dir"
printf '%s\n' "$stamp" >"$dir/$marker"
flock -u 9
echo "debian-root: $dir is ready ($suite, from $tarball)" >&2
