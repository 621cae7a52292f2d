#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: tests/support/run-with-private-dev.sh COMMAND...
#
# Runs COMMAND, a test that plugs V4L2 virtual cameras, as root in a mount namespace of its own:
# a private /dev and a private folder for the camera library's node records. Its nodes are then
# no hot-plug event for any other process's backend and it sees no one else's, so such tests run
# side by side. The mounts, with any node the test leaves behind, go with the namespace.
# Without root COMMAND runs as it is: it can make no nodes, and skips what needs them.
# Exits with COMMAND's status, or 1 when the namespace cannot be made.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
elif [ "${1-}" != --inside ]; then
    exec unshare --mount --propagation private -- "$BASH" "$0" --inside "$@"
fi
shift
source "$(dirname "$0")/../../scripts/private-dev.sh"
mount_private_dev /dev
# The library's records folder (virtualv4l2nodes.cpp); root can always write /run.
records=/run/lumivia-virtual-v4l2
mkdir -p "$records"
mount -t tmpfs -o nosuid,nodev,mode=0755 records "$records"
exec "$@"
