#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a fresh folder and checks the layout: the program
# in bin/, runnable; the manual page, gzipped, in share/man/man6/; the
# copyright file and the changelog in share/doc/shumezimi/; the menu entry in
# share/applications/ and the icon in share/icons/hicolor/.
# Usage: check_install.sh CMAKE BUILD_DIR ROOT CONFIG
set -eu
cmake=$1
build=$2
root=$3
config=$4
fail() { echo "$*"; exit 1; }
rm -rf "$root"
timeout 50 "$cmake" --install "$build" --config "$config" --prefix "$root" >/dev/null

[ -x "$root/bin/shumezimi" ] || fail "no program at bin/shumezimi"
page=$root/share/man/man6/shumezimi.6.gz
[ -f "$page" ] || fail "no manual page at share/man/man6/shumezimi.6.gz"
gzip -dc "$page" | cmp - "$build/shumezimi.6" || fail "the installed manual page differs from the built one"
grep -q '^License: BSD-2-Clause$' "$root/share/doc/shumezimi/copyright" || fail "no BSD-2-Clause copyright file"
gzip -dc "$root/share/doc/shumezimi/changelog.gz" | head -n 1 | grep -q '^shumezimi (' || fail "no changelog"
for file in applications/shumezimi.desktop icons/hicolor/scalable/apps/shumezimi.svg \
            icons/hicolor/16x16/apps/shumezimi.png icons/hicolor/256x256/apps/shumezimi.png; do
    [ -f "$root/share/$file" ] || fail "no share/$file"
done

farewell=$(echo 0 0 0 0 0 0 0 0 0 0 1 | timeout 10 "$root/bin/shumezimi" | tail -n 1)
[ "$farewell" = "Faliminderit!" ] || fail "the installed program did not end with the farewell: $farewell"
