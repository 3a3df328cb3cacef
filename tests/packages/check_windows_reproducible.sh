#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Builds the Windows zip twice, as a release is built (SOURCE_DATE_EPOCH the
# last commit's time), from two clones of the last commit in two folders of
# different depth: the second on a filesystem of another type
# (tests/packages/other_filesystem.sh; skipped, saying so, where there is none),
# cloned and built under umask 077, in another time zone and later. The two
# zips must be byte for byte the same, the exe's
# PE time stamp must be SOURCE_DATE_EPOCH, and every entry's time its date and
# time in UTC. (Uncommitted changes are not in the clones.)
# Usage: check_windows_reproducible.sh CMAKE CPACK GIT UNZIP SOURCE_DIR WORK VERSION
set -eu
. "$(dirname "$0")/other_filesystem.sh"
cmake=$1
cpack=$2
git=$3
unzip=$4
src=$5
work=$6
version=$7
fail() { echo "$*"; exit 1; }
# The cross build takes none of the host's flags.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
SOURCE_DATE_EPOCH=$("$git" -C "$src" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"

# Clones the source into CLONE and builds the zip there, in time zone TZ.
build_zip() {
    clone=$1
    export TZ="$2"
    timeout 60 "$git" clone -q "$src" "$clone"
    timeout 120 "$cmake" -S "$clone" -B "$clone/build" --toolchain "$clone/cmake/mingw-w64-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    timeout 200 "$cmake" --build "$clone/build" >/dev/null
    (cd "$clone/build" && timeout 60 "$cpack" -G ZIP -B "$clone/build/packages" >/dev/null)
}
one=$work/one
other_filesystem "$work"
trap drop_other_filesystem EXIT
two=$other/somewhere/else/two
(umask 022 && build_zip "$one" UTC)
sleep 2
(umask 077 && mkdir -p "$(dirname "$two")" && build_zip "$two" Pacific/Kiritimati)

zip=shumezimi-$version-win32.zip
cmp "$one/build/packages/$zip" "$two/build/packages/$zip" || fail "the two builds' $zip differ"
echo "same: $zip"

exe=$one/build/shumezimi.exe
pe=$(od -An -tu4 --endian=little -j 60 -N 4 "$exe" | tr -d ' ')
stamp=$(od -An -tu4 --endian=little -j $((pe + 8)) -N 4 "$exe" | tr -d ' ')
[ "$stamp" = "$SOURCE_DATE_EPOCH" ] || fail "PE time stamp: $stamp, expected SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
echo "PE time stamp: $stamp"

# A zip keeps times to even seconds.
expected=$(LC_ALL=C date -u -d "@$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))" '+%Y %b %-d %H:%M:%S')
times=$("$unzip" -Z -v "$one/build/packages/$zip" | sed -n 's/^ *file last modified on (DOS date\/time): *//p')
[ "$(echo "$times" | wc -l)" -eq 4 ] || fail "not four entries' times: $times"
[ -z "$(echo "$times" | grep -v -x -F "$expected")" ] || fail "entry times: $times; expected $expected (UTC)"
echo "entry times: $expected (UTC)"
drop_other_filesystem
rm -rf "$work"
