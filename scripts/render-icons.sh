#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the hicolor PNG icons that the install rules ship from resources/icons/app-icon.svg.
# Run it after the artwork changes and commit the result: builds use the PNGs in the tree, so a
# machine without librsvg's tool still installs every size.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v rsvg-convert >/dev/null || { echo "render-icons: needs rsvg-convert (librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
    out=$root/resources/icons/hicolor/${size}x${size}/apps
    mkdir -p "$out"
    rsvg-convert --width "$size" --height "$size" --output "$out/com.brelnor.Lumivia.png" \
        "$root/resources/icons/app-icon.svg"
done
