#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian package, the .tar.gz of the installed tree and the source
# .tar.gz the way Debian builds its own packages:
#  - with the flags dpkg-buildflags gives with all hardening on (fortify,
#    stack protector, relro, bind-now), and no build path left in the program;
#  - the program in /usr/games, as Debian's games are;
#  - reproducibly: the time stamps are those of the last commit
#    (SOURCE_DATE_EPOCH, unless it is set already; outside a git checkout,
#    such as an unpacked source package, the changelog's), and the packages are made
#    under umask 022, so that whatever the builder's umask, folders are 0755
#    and files 0644 or 0755.
# Usage: cmake/build-packages.sh [BUILD_DIR]   (default: build-package)
# The packages land in BUILD_DIR/packages/. Needs cmake, g++, dpkg-dev (and git).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-package}
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(stat -c %Y "$src/cmake/changelog")
    export SOURCE_DATE_EPOCH
fi

# dpkg-buildflags maps the folder it runs in to "." in debug information and
# macros; the build folder may lie elsewhere, so it is mapped too.
cd "$src"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$build=."
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_BINDIR=games \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" >/dev/null
umask 022
cd "$build"
rm -rf packages
cpack -B "$build/packages" >/dev/null
cpack --config CPackSourceConfig.cmake -B "$build/packages" >/dev/null
rm -rf packages/_CPack_Packages
ls "$build"/packages/*
