#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Reads the version resource back from the Windows exe (windres reads a PE
# file's resources) and checks that it carries the project's version, in the
# numbers and in the strings the Properties window shows, with the product
# name and the licence.
# Usage: check_windows_version.sh WINDRES EXE VERSION
set -eu
windres=$1
exe=$2
version=$3
fail() { echo "$*"; exit 1; }
resources=$(timeout 20 "$windres" -J coff -O rc -i "$exe")
echo "$resources"
numbers=$(echo "$version" | sed 's/\./, /g')
echo "$resources" | grep -q "^ FILEVERSION $numbers, 0\$" || fail "no FILEVERSION $version"
echo "$resources" | grep -q "^ PRODUCTVERSION $numbers, 0\$" || fail "no PRODUCTVERSION $version"
for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
             '"ProductName", "shumezimi"' '"FileDescription", "shumezimi - ' \
             '"LegalCopyright", "Copyright (c) 2026 The shumezimi authors. BSD 2-Clause licence."'; do
    echo "$resources" | grep -q -F "VALUE $value" || fail "no VALUE $value"
done
