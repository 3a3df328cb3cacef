#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Checks the Debian package's menu entry and icon: desktop-file-validate has
# nothing to say about /usr/share/applications/shumezimi.desktop; the entry
# opens the packaged program in a terminal, under Education with Math beside
# it, named Shumezimi, as the program is, with the generic name "Multiplication
# drill" and an Albanian generic name and comment beside the English ones, and the
# hicolor theme's icon shumezimi; that icon is there as the SVG and as PNGs,
# each of the size its folder names, 16x16, 48x48 and 256x256 among them.
# Usage: check_desktop_entry.sh DESKTOP_FILE_VALIDATE PACKAGE_DIR WORK
set -eu
validate=$1
dir=$2
work=$3
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
dpkg-deb -x "$(ls "$dir"/shumezimi_*.deb)" "$work/root"

entry=$work/root/usr/share/applications/shumezimi.desktop
[ -f "$entry" ] || fail "no /usr/share/applications/shumezimi.desktop in the package"
status=0
timeout 20 "$validate" "$entry" >"$work/validate.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/validate.txt" ] ||
    fail "desktop-file-validate ended with status $status: $(cat "$work/validate.txt")"
for line in Type=Application Terminal=true 'Categories=Education;Math;' Icon=shumezimi \
            Name=Shumezimi 'GenericName=Multiplication drill'; do
    grep -q -x -F "$line" "$entry" || fail "the entry lacks the line $line; it holds:
$(cat "$entry")"
done
for key in 'GenericName\[sq\]' Comment 'Comment\[sq\]'; do
    grep -q "^$key=." "$entry" || fail "the entry has no $key"
done
! LC_ALL=C grep -n '[^ -~]' "$entry" || fail "the entry is not plain ASCII (lines above)"
program=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$work/root/usr/games/$program" ] || fail "Exec=$program is not a program in /usr/games"

icons=$work/root/usr/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/shumezimi.svg" || fail "no SVG icon in scalable/apps"
for size in 16 48 256; do
    [ -f "$icons/${size}x$size/apps/shumezimi.png" ] || fail "no ${size}x$size icon"
done
for png in "$icons"/*x*/apps/shumezimi.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    # A PNG's width and height are the big-endian numbers at bytes 16 to 23.
    pixels=$(od -An -tu1 -j 16 -N 8 "$png" |
        awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }')
    [ "$pixels" = "$folder" ] || fail "the icon in $folder is $pixels pixels"
    echo "icon $folder: $pixels"
done
