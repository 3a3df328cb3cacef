#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the packages with cpack and checks them: the Debian package's name,
# version and computed dependencies, and that both packages hold the program
# and the manual page.
# Usage: check_packages.sh CPACK BUILD_DIR OUT_DIR VERSION
set -eu
cpack=$1
build=$2
out=$3
version=$4
fail() { echo "$*"; exit 1; }

rm -rf "$out"
(cd "$build" && timeout 100 "$cpack" -B "$out" >/dev/null)

deb="$out/shumezimi_${version}-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package named $(basename "$deb"); made: $(ls "$out")"
[ "$(dpkg-deb -f "$deb" Package)" = shumezimi ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "${version}-1" ] || fail "wrong version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "wrong section"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "dependencies not computed: $(dpkg-deb -f "$deb" Depends)"
contents=$(dpkg-deb -c "$deb")
echo "$contents" | grep -q ' \./usr/bin/shumezimi$' || fail "no /usr/bin/shumezimi in the package"
echo "$contents" | grep -q ' \./usr/share/man/man6/shumezimi\.6$' || fail "no manual page in the package"

tarball="$out/shumezimi-${version}-Linux.tar.gz"
[ -f "$tarball" ] || fail "no tarball named $(basename "$tarball")"
listing=$(tar -tzf "$tarball")
echo "$listing" | grep -q '/bin/shumezimi$' || fail "no bin/shumezimi in the tarball"
echo "$listing" | grep -q '/share/man/man6/shumezimi\.6$' || fail "no manual page in the tarball"
