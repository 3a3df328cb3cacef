#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Builds the source package as a distribution's packager does, unpatched:
# unpacked, with a minimal debian/ (`dh $@ --buildsystem=cmake`, configured
# with the README's packager's line), configured and built by dh into its
# own obj-<triplet>/ inside the tree, with a changelog of its own of
# another date than upstream's. There the package, install and source tests
# (but this one) must pass side by side, twice, under `make -j4 test` and
# `make -j8 test` as dh_auto_test runs them: so that a test that packs the
# build folder or shares a folder with another shows, as does a nested build
# that takes make's jobserver or a download that keeps upstream's time.
# Usage: check_packager_build.sh PACKAGE_DIR WORK VERSION
set -eu
packages=$1
work=$2
version=$3
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
tar -xzf "$packages/shumezimi-$version.tar.gz" -C "$work"
tree=$work/shumezimi-$version
mkdir "$tree/debian"
# The distribution's own changelog, a day after upstream's: dpkg-buildpackage
# exports its date as SOURCE_DATE_EPOCH, which the downloads and the source
# package they are rebuilt from must then follow.
upstream=$(dpkg-parsechangelog -l "$tree/cmake/debian-changelog" -S Timestamp)
cat >"$tree/debian/changelog" <<CHANGELOG
shumezimi ($version-1) unstable; urgency=medium

  * Packaged for the distribution.

 -- A Packager <packager@example.org>  $(LC_ALL=C date -u -R -d "@$((upstream + 86400))")
CHANGELOG
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
cat >"$tree/debian/control" <<'CONTROL'
Source: shumezimi
Section: games
Priority: optional
Maintainer: A Packager <packager@example.org>
Build-Depends: debhelper-compat (= 13), cmake
Standards-Version: 4.6.2

Package: shumezimi
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}
Description: multiplication drill
 A drill of the multiplication table.
CONTROL
printf '%s\n' '#!/usr/bin/make -f' '%:' '	dh $@ --buildsystem=cmake' '' \
    'override_dh_auto_configure:' \
    '	dh_auto_configure -- -DSHUMEZIMI_WINDOWS_TESTS=OFF -DSHUMEZIMI_WEB_TESTS=OFF' >"$tree/debian/rules"
chmod +x "$tree/debian/rules"

(cd "$tree" && timeout 120 debian/rules override_dh_auto_configure >"$work/configure.txt" 2>&1) ||
    fail "dh_auto_configure failed: $(cat "$work/configure.txt")"
(cd "$tree" && timeout 300 dh_auto_build >"$work/build.txt" 2>&1) || fail "dh_auto_build failed: $(tail -n 30 "$work/build.txt")"
build=$(echo "$tree"/obj-*)
[ -f "$build/CMakeCache.txt" ] || fail "dh built elsewhere than obj-<triplet>/: $(ls "$tree")"
# As dh_auto_test runs them: under `make -jN test`, whose jobserver every
# test then inherits. ARGS reaches ctest through make and a shell: the
# pattern is quoted, its $ doubled for make.
for jobs in 4 8; do
    timeout 700 make -C "$build" -j"$jobs" test \
        ARGS="-R '^[a-z_]*(package|install|source)[a-z_]*\$\$' -E '^packager_build' -j$jobs --output-on-failure" \
        >"$work/ctest-$jobs.txt" 2>&1 || fail "the package tests failed at -j$jobs: $(cat "$work/ctest-$jobs.txt")"
    grep -E '^[0-9]+% tests passed' "$work/ctest-$jobs.txt"
    grep -q 'debian_package_builds .* Passed' "$work/ctest-$jobs.txt" ||
        fail "the Debian package was not built at -j$jobs: $(cat "$work/ctest-$jobs.txt")"
done
rm -rf "$work"
