#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Installs the build twice, into a fresh folder given as --prefix (not the
# prefix configured) and with DESTDIR under the prefix configured, and
# checks the layout each time, in the folders the build's GNUInstallDirs
# name (bin, share/man and share unless set otherwise, such as games for
# Debian) and SHUMEZIMI_LICENSE_DIR (share/doc/shumezimi unless set): the
# program in BINDIR, runnable; the manual page, gzipped, in MANDIR/man6, the
# build's page but for its FILES, which name the menu entry and the icon
# where this install put them, as the prefix and DATADIR say; LICENSE, as
# it is, alone in LICENSE_DIR, and nothing of the Debian package's own
# there (no Debian copyright file, no Debian changelog); the menu entry in
# DATADIR/applications and the icon in DATADIR/icons/hicolor; and no
# LICENSE anywhere else in the install.
# With SOURCE_DIR and GENERATOR, BUILD_DIR is first made afresh from
# SOURCE_DIR, configured with GENERATOR, these folders (SHUMEZIMI_LICENSE_DIR
# as LICENSE_DIR) and each CACHE_SETTING (-DNAME=VALUE), and built: a
# packager's own build, such as one that puts the licence where Fedora or
# Arch keeps licences.
# Usage: check_install.sh CMAKE BUILD_DIR ROOT CONFIG BINDIR MANDIR LICENSE_DIR DATADIR PREFIX
#            [SOURCE_DIR GENERATOR [CACHE_SETTING...]]
set -eu
cmake=$1
build=$2
root=$3
config=$4
bindir=$5
mandir=$6
licence_dir=$7
datadir=$8
prefix=$9
shift 9
fail() { echo "$*"; exit 1; }
rm -rf "$root"
if [ $# -gt 0 ]; then
    source=$1
    generator=$2
    shift 2
    rm -rf "$build"
    timeout 120 "$cmake" -S "$source" -B "$build" -G "$generator" -DBUILD_TESTING=OFF \
        "-DCMAKE_INSTALL_BINDIR=$bindir" "-DCMAKE_INSTALL_MANDIR=$mandir" "-DCMAKE_INSTALL_DATADIR=$datadir" \
        "-DCMAKE_INSTALL_PREFIX=$prefix" "-DSHUMEZIMI_LICENSE_DIR=$licence_dir" "$@" >/dev/null
    timeout 240 "$cmake" --build "$build" --config "$config" >/dev/null
fi

# Checks the install below TOP, whose files the page names below PREFIX.
# Usage: check_tree CASE TOP PREFIX
check_tree() {
    install=$1
    top=$2
    [ -x "$top/$bindir/shumezimi" ] || fail "$install: no program at $bindir/shumezimi; installed: $(cd "$top" && find . -type f)"
    page=$top/$mandir/man6/shumezimi.6.gz
    [ -f "$page" ] || fail "$install: no manual page at $mandir/man6/shumezimi.6.gz"
    gzip -dc "$page" >"$root/$install.6" || fail "$install: the manual page is not gzipped"
    grep -v '^\.I "/' "$root/$install.6" | cmp - "$root/built.6" || fail "$install: the manual page differs from the built one"
    named=$(grep '^\.I "/' "$root/$install.6" | sed 's/^\.I "//; s/"$//')
    [ "$named" = "$3/$datadir/applications/shumezimi.desktop
$3/$datadir/icons/hicolor/*/apps/shumezimi.*" ] || fail "$install: the manual page names, not below $3/$datadir:
$named"
    # Each name, a glob for the icon, stands for files installed below the
    # folder that holds the prefix.
    base=${top%"$3"}
    # One name a line: a folder's name may hold a blank.
    printf '%s\n' "$named" | while IFS= read -r path; do
        glob=$(printf '%s' "$base$path" | sed 's/[][?\\]/\\&/g; s/ /?/g')
        set -- $glob
        [ -f "$1" ] || fail "$install: the manual page names $path, not installed"
    done || exit 1
    licences=$(cd "$top" && find . -name LICENSE)
    [ "$licences" = "./$licence_dir/LICENSE" ] || fail "$install: LICENSE installed as, not $licence_dir/LICENSE alone: $licences"
    doc=$(cd "$top/$licence_dir" && ls -A)
    [ "$doc" = LICENSE ] || fail "$install: $licence_dir holds other than LICENSE: $doc"
    cmp "$top/$licence_dir/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the installed LICENSE is not the source's"
    for file in applications/shumezimi.desktop icons/hicolor/scalable/apps/shumezimi.svg \
                icons/hicolor/16x16/apps/shumezimi.png icons/hicolor/256x256/apps/shumezimi.png; do
        [ -f "$top/$datadir/$file" ] || fail "no $datadir/$file"
    done
    farewell=$(echo 0 0 0 0 0 0 0 0 0 0 1 | timeout 10 "$top/$bindir/shumezimi" | tail -n 1)
    [ "$farewell" = "Faliminderit!" ] || fail "the installed program did not end with the farewell: $farewell"
}

mkdir -p "$root"
grep -v '^\.I "/' "$build/shumezimi.6" >"$root/built.6"
timeout 50 "$cmake" --install "$build" --config "$config" --prefix "$root/prefix" >/dev/null
check_tree prefix "$root/prefix" "$root/prefix"
DESTDIR=$root/destdir timeout 50 "$cmake" --install "$build" --config "$config" >/dev/null
check_tree destdir "$root/destdir$prefix" "$prefix"
echo "installed under --prefix and DESTDIR, the manual page naming each install's folders"
