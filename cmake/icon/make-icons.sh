#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes the icon's bitmap forms from its source, shumezimi.svg:
#  - shumezimi-N.png for the sizes of the desktop's icon theme (hicolor);
#  - shumezimi.ico, the Windows exe's icon: 16, 32 and 48 pixels as bitmaps,
#    which every Windows reads, and 256 as PNG, which Explorer shows large.
# The forms are committed beside the SVG; run this again after changing it
# (a test makes them anew in a folder of its own and compares).
# The sizes stand only here: the install rules install every shumezimi-N.png
# they find into share/icons/hicolor/NxN/apps/.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
# Usage: cmake/icon/make-icons.sh [FOLDER]   (default: beside the SVG)
set -eu
svg=$(cd "$(dirname "$0")" && pwd)/shumezimi.svg
cd "${1:-$(dirname "$0")}"
for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "shumezimi-$size.png" "$svg"
done
icotool --create --output shumezimi.ico \
    shumezimi-16.png shumezimi-32.png shumezimi-48.png --raw=shumezimi-256.png
icotool --list shumezimi.ico
