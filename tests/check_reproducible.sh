#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Builds the packages twice with cmake/build-packages.sh, from two clones
# of the last commit in two folders of different depth, the second cloned and
# built under umask 077, with SOURCE_DATE_EPOCH left to the script (the last
# commit's time): the Debian package, the .tar.gz and the source .tar.gz must
# be byte for byte the same. (Uncommitted changes are not in the clones.)
# Usage: check_reproducible.sh GIT SOURCE_DIR WORK VERSION
set -eu
git=$1
src=$2
work=$3
version=$4
unset SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"
one=$work/one
two=$work/somewhere/else/two
(umask 022 && timeout 60 "$git" clone -q "$src" "$one" &&
    timeout 200 sh "$one/cmake/build-packages.sh" "$one/build" >/dev/null)
(umask 077 && mkdir -p "$(dirname "$two")" && timeout 60 "$git" clone -q "$src" "$two" &&
    timeout 200 sh "$two/cmake/build-packages.sh" "$two/build" >/dev/null)

status=0
for package in "shumezimi_${version}_$(dpkg --print-architecture).deb" \
               "shumezimi-${version}-Linux.tar.gz" "shumezimi-${version}-Source.tar.gz"; do
    if cmp "$one/build/packages/$package" "$two/build/packages/$package"; then
        echo "same: $package"
    else
        status=1
    fi
done
# Two empty packages would be the same too.
packages=$one/build/packages
dpkg-deb -c "$packages/shumezimi_${version}_$(dpkg --print-architecture).deb" | grep -q ' \./usr/games/shumezimi$' ||
    { echo "no program in the Debian package"; status=1; }
tar -tzf "$packages/shumezimi-${version}-Linux.tar.gz" | grep -q '/games/shumezimi$' ||
    { echo "no program in the .tar.gz"; status=1; }
tar -tzf "$packages/shumezimi-${version}-Source.tar.gz" | grep -q '/main\.cpp$' ||
    { echo "no main.cpp in the source .tar.gz"; status=1; }
[ "$status" -eq 0 ] && rm -rf "$work"
exit $status
