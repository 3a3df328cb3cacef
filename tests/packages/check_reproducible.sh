#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes every download twice with cmake/build-packages.sh, from two clones of
# the last commit in two folders of different depth (the second with a space
# in its path), the second on a filesystem of another type (tmpfs, whose
# folders list their entries in another order and have other sizes than a
# disk's: tests/packages/other_filesystem.sh), cloned and built under umask 002, in
# another time zone and locale, a while later, with SOURCE_DATE_EPOCH left to
# the script (the last commit's time): the two SHA256SUMS must be the same,
# and list the downloads named. web/node_modules, which no clone has, is lent
# to both. (Uncommitted changes are not in the clones.) Where no other
# filesystem can be had, the test is skipped, saying so.
# Usage: check_reproducible.sh GIT SOURCE_DIR WORK DOWNLOAD...
set -eu
. "$(dirname "$0")/other_filesystem.sh"
git=$1
src=$2
work=$3
shift 3
unset SOURCE_DATE_EPOCH
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
other_filesystem "$work"
trap drop_other_filesystem EXIT
one=$work/one
two="$other/somewhere else/two"

# Clones SOURCE_DIR to FOLDER and makes the downloads there, in FOLDER/build.
make_downloads() {
    timeout 60 "$git" clone -q "$src" "$1"
    if [ -d "$src/web/node_modules" ]; then
        ln -s "$src/web/node_modules" "$1/web/node_modules"
    fi
    timeout 280 sh "$1/cmake/build-packages.sh" "$1/build" >/dev/null
}
(umask 022 && export TZ=UTC LANG=C.UTF-8 && make_downloads "$one")
sleep 2
(umask 002 && mkdir -p "$(dirname "$two")" && export TZ=Asia/Tokyo LANG=sq_AL.UTF-8 LC_ALL=sq_AL.UTF-8 &&
    make_downloads "$two")

sums=$one/build/packages/SHA256SUMS
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$sums" | LC_ALL=C sort)
[ "$listed" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] || fail "SHA256SUMS lists: $listed"
echo "first on $(stat -f -c %T "$work"), second on $(stat -f -c %T "$other")"
diff "$sums" "$two/build/packages/SHA256SUMS" || fail "the two runs made different downloads (diff: first, second)"
# Two empty packages would be the same too.
packages=$one/build/packages
dpkg-deb -c "$packages"/shumezimi_*.deb | grep -q ' \./usr/games/shumezimi$' || fail "no program in the Debian package"
tar -tzf "$packages"/shumezimi-*-Linux.tar.gz | grep -q '/games/shumezimi$' || fail "no program in the .tar.gz"
tar -tzf "$packages"/shumezimi-[0-9]*[0-9].tar.gz | grep -q '^shumezimi-[0-9.]*[0-9]/main\.cpp$' || fail "no shumezimi-VERSION/main.cpp in the source .tar.gz"
echo "the same downloads from both runs:"
cat "$sums"
drop_other_filesystem
rm -rf "$work"
