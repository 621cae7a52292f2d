#!/usr/bin/env bash
# Usage: scripts/test-debian13.sh [COMMAND...] (as root; `make test-debian13`)
#
# The Debian 13 row: Qt 6.8 with its FFmpeg backend. Copies this source tree (tracked files and
# untracked ones that git does not ignore, so uncommitted work is tested too) into a Debian 13
# root under build-debian13/ and runs `make test` there, which installs the dependencies with
# scripts/install-deps.sh, builds and runs the suite. The root and its build folders stay between
# runs, so a rerun only rebuilds what changed; `make clean` removes them. A COMMAND runs there
# instead of `make test` (`make bench-debian13` gives `make bench`), with the host's BENCH_*
# variables.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
root=$top/build-debian13/root
inside_source=/lumivia
source scripts/timing.sh

if [ -f /etc/lumivia-debian-root ]; then
    echo "test-debian13: already inside a Debian root; run it from the host" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "test-debian13: needs root to make and enter the Debian 13 root (sudo make test-debian13)" >&2
    exit 1
fi

echo "== Debian 13 row (Qt 6.8, FFmpeg backend) in $root"
# One row at a time per work tree: they would share the root and its build folder.
mkdir -p "$(dirname "$root")"
exec 8>"$(dirname "$root")/lock"
if ! flock -n 8; then
    echo "test-debian13: waiting for the other run in $root" >&2
    flock 8
fi
trap print_timings EXIT
timed "Debian 13 root" scripts/debian-root.sh trixie "$root"

copy_source() {
    local target=$root$inside_source staging=$root$inside_source.new
    rm -rf "$staging" && mkdir -p "$target" "$staging" || return
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            # A tracked file deleted in the work tree is not copied.
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done |
        tar --null --no-recursion -T - -cf - | tar -xf - -C "$staging" || return
    # Only files whose content changed are replaced, stamped with the time of the copy: a file
    # edited while an earlier copy was being built is then still newer than its objects.
    (cd "$staging" && find . -type f -o -type l) | while IFS= read -r file; do
        if ! cmp -s "$staging/$file" "$target/$file"; then
            mkdir -p "$(dirname "$target/$file")" && cp -P "$staging/$file" "$target/$file" &&
                touch -h "$target/$file"
        fi
    done || return
    # Files deleted here go there too; the build folders stay.
    (cd "$target" && find . -path './build*' -prune -o \( -type f -o -type l \) -print) |
        while IFS= read -r file; do
            [ -e "$staging/$file" ] || [ -L "$staging/$file" ] || rm -f "$target/$file"
        done
    rm -rf "$staging"
}
timed "Debian 13 source copy" copy_source

run_inside() {
    scripts/debian-root-run.sh "$root" -- bash -c "cd $inside_source && $*"
}
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(make test)
settings=
while IFS= read -r name; do
    settings+="$name=$(printf '%q' "${!name}") "
done < <(compgen -v BENCH_ || true)
# A new root has no make yet: the script that make deps runs comes first.
timed "Debian 13 install-deps" run_inside scripts/install-deps.sh test
timed "Debian 13 ${command[*]}" run_inside "$settings${command[*]}"
