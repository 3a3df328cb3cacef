#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Reads the resources back from the Windows exe (windres reads a PE file's
# resources) and checks them: the version resource carries the project's
# version, in the numbers and in the strings the Properties window shows,
# with the product name and the licence; the icon is there, as a group of
# its sizes; and the application manifest (resource 1 of type 24) asks for
# the rights of whoever starts it (asInvoker) and names the Windows versions
# it supports, from Vista to 10 and 11.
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

echo "$resources" | grep -q '^1 14 /\* RT_GROUP_ICON \*/$' || fail "no icon group"
[ "$(echo "$resources" | grep -c ' 3 /\* RT_ICON \*/$')" -ge 4 ] || fail "fewer than four icon sizes"
manifest=$(echo "$resources" | sed -n '/^1 24 \/\* RT_MANIFEST \*\/$/,/^END$/p')
[ -n "$manifest" ] || fail "no application manifest (resource 1 of type 24)"
echo "$manifest" | grep -q 'requestedExecutionLevel level=""asInvoker""' || fail "the manifest does not ask for asInvoker"
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
          4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
          8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    echo "$manifest" | grep -q "supportedOS Id=\"\"{$os}\"\"" || fail "the manifest does not name the Windows of {$os}"
done
