#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Builds the Debian package with a maintainer and a source address of its
# own, as whoever publishes packages would: the package's Maintainer field
# and the copyright file's Source field must be those. Without a source
# address the copyright file has no Source field, and a maintainer that is
# not "Name <address>" stops the configuration.
# Usage: check_package_metadata.sh CMAKE CPACK SOURCE_DIR WORK
set -eu
cmake=$1
cpack=$2
src=$3
work=$4
fail() { echo "$*"; exit 1; }
rm -rf "$work"
maintainer='Ana Hoxha <ana.hoxha@example.org>'
source_url=https://example.org/shumezimi
timeout 60 "$cmake" -S "$src" -B "$work/published" -DBUILD_TESTING=OFF \
    "-DSHUMEZIMI_MAINTAINER=$maintainer" "-DSHUMEZIMI_SOURCE_URL=$source_url" >/dev/null
timeout 120 "$cmake" --build "$work/published" >/dev/null
(cd "$work/published" && timeout 60 "$cpack" -G DEB -B "$work/published/packages" >/dev/null)
deb=$(ls "$work"/published/packages/shumezimi_*.deb)
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer); expected: $maintainer"
dpkg-deb -x "$deb" "$work/root"
copyright=$(cat "$work"/root/usr/share/doc/shumezimi/copyright)
[ "$(echo "$copyright" | sed -n 3p)" = "Source: $source_url" ] ||
    fail "the copyright file's third line is not \"Source: $source_url\":
$copyright"

timeout 60 "$cmake" -S "$src" -B "$work/unpublished" -DBUILD_TESTING=OFF >/dev/null
! grep -n '^Source:' "$work/unpublished/copyright" || fail "a Source field although none was set"

status=0
timeout 60 "$cmake" -S "$src" -B "$work/malformed" -DBUILD_TESTING=OFF -DSHUMEZIMI_MAINTAINER=nobody \
    >"$work/malformed.txt" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q 'SHUMEZIMI_MAINTAINER must be' "$work/malformed.txt" ||
    fail "a maintainer \"nobody\" was accepted (status $status): $(cat "$work/malformed.txt")"
rm -rf "$work"
