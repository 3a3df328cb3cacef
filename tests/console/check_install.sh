#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a fresh folder and checks the layout, in the
# folders the build's GNUInstallDirs name (bin, share/man, share/doc/shumezimi
# and share unless set otherwise, such as games for Debian): the program in
# BINDIR, runnable; the manual page, gzipped, in MANDIR/man6; LICENSE, as it
# is, in DOCDIR, and nothing of the Debian package's own there (no Debian
# copyright file, no Debian changelog); the menu entry in
# DATADIR/applications and the icon in DATADIR/icons/hicolor.
# Usage: check_install.sh CMAKE BUILD_DIR ROOT CONFIG BINDIR MANDIR DOCDIR DATADIR
set -eu
cmake=$1
build=$2
root=$3
config=$4
bindir=$5
mandir=$6
docdir=$7
datadir=$8
fail() { echo "$*"; exit 1; }
rm -rf "$root"
timeout 50 "$cmake" --install "$build" --config "$config" --prefix "$root" >/dev/null

[ -x "$root/$bindir/shumezimi" ] || fail "no program at $bindir/shumezimi; installed: $(cd "$root" && find . -type f)"
page=$root/$mandir/man6/shumezimi.6.gz
[ -f "$page" ] || fail "no manual page at $mandir/man6/shumezimi.6.gz"
gzip -dc "$page" | cmp - "$build/shumezimi.6" || fail "the installed manual page differs from the built one"
doc=$(cd "$root/$docdir" && ls -A)
[ "$doc" = LICENSE ] || fail "$docdir holds other than LICENSE: $doc"
cmp "$root/$docdir/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the installed LICENSE is not the source's"
for file in applications/shumezimi.desktop icons/hicolor/scalable/apps/shumezimi.svg \
            icons/hicolor/16x16/apps/shumezimi.png icons/hicolor/256x256/apps/shumezimi.png; do
    [ -f "$root/$datadir/$file" ] || fail "no $datadir/$file"
done

farewell=$(echo 0 0 0 0 0 0 0 0 0 0 1 | timeout 10 "$root/$bindir/shumezimi" | tail -n 1)
[ "$farewell" = "Faliminderit!" ] || fail "the installed program did not end with the farewell: $farewell"
