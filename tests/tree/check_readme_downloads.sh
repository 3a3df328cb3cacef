#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# The README names the downloads as cmake/downloads.txt has them: every
# download of the list stands in it by name (VERSION as the list has it,
# ARCH as amd64, the architecture the README speaks of), and every name of
# the form shumezimi-VERSION... or shumezimi_VERSION... in it is one of the
# list's (a folder, NAME/, aside), so that a renamed or a new download
# cannot leave the README behind.
# Usage: check_readme_downloads.sh DOWNLOADS_LIST README
set -eu
list=$1
readme=$2
fail() { echo "$*"; exit 1; }
names=$(sed -n 's/^[a-z]* \(shumezimi[^:]*\): .*/\1/p' "$list" | sed 's/ARCH/amd64/g')
[ -n "$names" ] || fail "$list names no download"
missing=
for name in $names; do
    grep -q -F "\`$name\`" "$readme" || grep -q -F " $name\`" "$readme" || missing="$missing $name"
done
[ -z "$missing" ] || fail "the README does not name these downloads of $list:$missing"
stale=
for name in $(grep -o 'shumezimi[-_]VERSION[A-Za-z0-9._-]*/\?' "$readme" | sed 's/\.*$//' | grep -v '/$' | LC_ALL=C sort -u); do
    printf '%s\n' "$names" | grep -q -x -F "$name" || stale="$stale $name"
done
[ -z "$stale" ] || fail "the README names downloads that $list does not:$stale"
echo "the README names the $(printf '%s\n' "$names" | wc -l) downloads of $list, and no other"
