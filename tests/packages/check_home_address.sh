#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Configures the tree twice, with the project's home address set
# (SHUMEZIMI_HOMEPAGE_URL) and without, and checks the text FILE the build
# makes from it: with the address, FILE names it COUNT times, as itself or as
# the start of an address below it (ADDRESS/...), and names no other
# address; without it, FILE names no address at all. An & in the address
# must reach an XML file escaped.
# Usage: check_home_address.sh CMAKE SOURCE_DIR WORK FILE COUNT [CMAKE_ARG...]
set -eu
cmake=$1
src=$2
work=$3
file=$4
count=$5
shift 5
fail() { echo "$*"; exit 1; }
# Flags for this machine's compiler (such as dpkg-buildflags exports) would
# break the cross-compiler's checks.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
rm -rf "$work"
address='https://example.org/games&drills/shumezimi'
case $file in
    *.xml) written='https://example.org/games&amp;drills/shumezimi' ;;
    *) written=$address ;;
esac
timeout 120 "$cmake" -S "$src" -B "$work/with" -DBUILD_TESTING=OFF "-DSHUMEZIMI_HOMEPAGE_URL=$address" "$@" \
    >"$work.log" 2>&1 || fail "configuring with the address failed: $(cat "$work.log")"
timeout 120 "$cmake" -S "$src" -B "$work/without" -DBUILD_TESTING=OFF "$@" \
    >"$work.log" 2>&1 || fail "configuring without the address failed: $(cat "$work.log")"
rm -f "$work.log"
found=$(grep -o -F "$written" "$work/with/$file" | wc -l)
[ "$found" -eq "$count" ] || fail "$file names $written $found times, not $count:
$(cat "$work/with/$file")"
others=$(tr -d '\r' <"$work/with/$file" | grep -o '[a-z]*://[^ <"]*' |
    awk -v home="$written" '$0 != home && index($0, home "/") != 1' || true)
[ -z "$others" ] || fail "$file names other addresses: $others"
! grep -n '://' "$work/without/$file" || fail "$file names an address although none was set (lines above)"
echo "$file: the address $count times when set, none when not"
rm -rf "$work"
