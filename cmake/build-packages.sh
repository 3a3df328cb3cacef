#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes every download of a release, in BUILD_DIR/packages/ and nothing else
# there:
#  - the Debian package and the .tar.gz of the installed tree, built the way
#    Debian builds its own packages: with the flags dpkg-buildflags gives with
#    all hardening on (fortify, stack protector, relro, bind-now), no build
#    path left in the program, and the program in /usr/games, as Debian's
#    games are;
#  - the source .tar.gz (the files git tracks, or those of the unpacked
#    source package it runs in);
#  - the Windows zip, where MinGW-w64 and zip are installed;
#  - the web page as shumezimi-VERSION.html, and the site around it (the
#    same page as its index.html, with its manifest, service worker and
#    icons) as shumezimi-VERSION-site.zip, where emscripten and rsvg-convert
#    (for the site's icons) are installed;
#  - SHA256SUMS over them.
# cmake/downloads.txt names them all, each with the part that makes it
# (linux, windows, web): what is left out is named from there, and a run
# that makes other files than the list's for the parts it built fails.
# Reproducibly: the time stamps are those of the last commit
# (SOURCE_DATE_EPOCH, unless it is set already; in an unpacked source
# package, the time its .source-date-epoch says it was made from, so that it
# gives the same downloads as the checkout did; elsewhere, the Debian
# changelog's date), every archive cpack makes is packed again in a fixed
# order by cmake/PackagePostBuild.cmake, and everything
# is made under umask 022 and in the C locale, so that neither the builder's
# umask nor language shows (cpack packs in UTC by itself, for the zip's local
# times: cmake/PackagePreBuild.cmake).
# Each run builds afresh, in BUILD_DIR/linux, windows and web, so that nothing
# of an earlier run reaches the downloads. No build takes CFLAGS, CXXFLAGS,
# CPPFLAGS or LDFLAGS from the environment: the Debian package's come from
# dpkg-buildflags here, and the cross-builds take none.
# Usage: cmake/build-packages.sh [BUILD_DIR]   (default: build-package)
# A published package names its maintainer, and may name where its source
# is and the project's home address: set SHUMEZIMI_MAINTAINER ("Name
# <address>"), SHUMEZIMI_SOURCE_URL and SHUMEZIMI_HOMEPAGE_URL in the
# environment, and they reach the build's cache variables of those names
# (the zip's README.txt names the home address too).
# Where MinGW-w64, zip, emscripten or rsvg-convert is missing, it says so in one
# line, naming the download it leaves out, and makes the others. So it does
# where one is turned off: SHUMEZIMI_WINDOWS_ZIP=OFF in the environment
# leaves out the Windows zip, SHUMEZIMI_WEB_PAGE=OFF the page and its site,
# and then neither MinGW-w64 nor emscripten is started, installed or not
# (the test suite's switches for the Windows and web tests set these).
# Needs cmake, g++, dpkg-dev (and git); MinGW-w64 and zip for the zip; emscripten
# and librsvg2-bin for the page and its site.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-package}
mkdir -p "$build"
build=$(cd "$build" && pwd)
packages=$build/packages
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
# Its builds are its own, outside any make that runs it (a Makefile's recipe,
# dh's `make -jN test`): that make's jobserver does not reach them.
unset MAKEFLAGS MFLAGS MAKELEVEL
umask 022
export LC_ALL=C

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ -e "$src/.git" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
    elif [ -f "$src/.source-date-epoch" ]; then
        SOURCE_DATE_EPOCH=$(cat "$src/.source-date-epoch")
    else
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/cmake/debian-changelog" -S Timestamp)
    fi
    export SOURCE_DATE_EPOCH
fi

rm -rf "$packages" "$build/linux" "$build/windows" "$build/web"
mkdir -p "$packages"

# Removes the scratch folder cpack leaves beside the packages it makes.
drop_cpack_scratch() {
    rm -rf "$packages/_CPack_Packages"
}

# The Debian package, the installed tree and the source. Both folders are
# mapped to "." in debug information and macros (after the source folder,
# so that the build folder's own mapping wins where it lies inside the
# source); dpkg-buildflags' own mapping of the folder it runs in is left out
# for them, and the paths are quoted, so that they may hold a space.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
linux=$build/linux
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags="$cxxflags -ffile-prefix-map='$src'=. -ffile-prefix-map='$linux'=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
set --
if [ -n "${SHUMEZIMI_MAINTAINER:-}" ]; then
    set -- "$@" "-DSHUMEZIMI_MAINTAINER=$SHUMEZIMI_MAINTAINER"
fi
if [ -n "${SHUMEZIMI_SOURCE_URL:-}" ]; then
    set -- "$@" "-DSHUMEZIMI_SOURCE_URL=$SHUMEZIMI_SOURCE_URL"
fi
homepage=
if [ -n "${SHUMEZIMI_HOMEPAGE_URL:-}" ]; then
    homepage=-DSHUMEZIMI_HOMEPAGE_URL=$SHUMEZIMI_HOMEPAGE_URL
    set -- "$@" "$homepage"
fi
cmake -S "$src" -B "$linux" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_BINDIR=games "$@" \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$linux" >/dev/null
(cd "$linux" && cpack -B "$packages" >/dev/null &&
    cpack --config CPackSourceConfig.cmake -B "$packages" >/dev/null)
drop_cpack_scratch
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
architecture=$(dpkg --print-architecture)

# The downloads of the parts named (linux, windows, web), as
# cmake/downloads.txt names them for this version and architecture, one a
# line.
downloads() {
    for part in "$@"; do
        sed -n "s/^$part \(shumezimi[^:]*\): .*/\1/p" "$src/cmake/downloads.txt"
    done | sed "s/VERSION/$version/g; s/ARCH/$architecture/g"
}
made=linux
windows=$(downloads windows)
page=$(downloads web | grep '\.html$' || true)
site=$(downloads web | grep '\.zip$' || true)
if [ -z "$windows" ] || [ -z "$page" ] || [ -z "$site" ]; then
    echo "cmake/downloads.txt names no Windows zip, page (.html) or site (.zip)" >&2
    exit 1
fi

# The Windows zip, cross-built with MinGW-w64.
zip="the Windows zip $windows"
if [ "${SHUMEZIMI_WINDOWS_ZIP:-ON}" = OFF ]; then
    echo "The Windows zip is turned off (SHUMEZIMI_WINDOWS_ZIP=OFF): leaving out $windows"
elif ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
    echo "MinGW-w64 is not installed (package g++-mingw-w64-i686-posix): leaving out $zip"
elif ! command -v zip >/dev/null; then
    echo "zip is not installed (package zip): leaving out $zip"
else
    cmake -S "$src" -B "$build/windows" --toolchain "$src/cmake/mingw-w64-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ${homepage:+"$homepage"} >/dev/null
    cmake --build "$build/windows" >/dev/null
    (cd "$build/windows" && cpack -G ZIP -B "$packages" >/dev/null)
    drop_cpack_scratch
    made="$made windows"
fi

# The web page and its site, compiled with emscripten, the page's script
# bundled by the esbuild that `npm ci` installs in web/, at the version
# web/package-lock.json pins (not another on the PATH); the site's zip is
# made by node, which emscripten runs on.
web="the web page $page and its site $site"
esbuild=$src/web/node_modules/.bin/esbuild
if [ "${SHUMEZIMI_WEB_PAGE:-ON}" = OFF ]; then
    echo "The web page is turned off (SHUMEZIMI_WEB_PAGE=OFF): leaving out $web"
elif ! command -v emcmake >/dev/null; then
    echo "emscripten is not installed (package emscripten): leaving out $web"
elif ! command -v rsvg-convert >/dev/null; then
    echo "rsvg-convert is not installed (package librsvg2-bin): leaving out $web"
elif [ ! -x "$esbuild" ]; then
    echo "esbuild at the version web/package-lock.json pins is not installed (npm ci in web/): leaving out $web"
else
    emcmake cmake -S "$src" -B "$build/web" -DCMAKE_BUILD_TYPE=Release -DESBUILD="$esbuild" >/dev/null
    cmake --build "$build/web" >/dev/null
    cp "$build/web/shumezimi.html" "$packages/$page"
    node=$(sed -n 's/^NODE_PROGRAM:FILEPATH=//p' "$build/web/CMakeCache.txt")
    "$node" "$src/web/zip_site.js" "$build/web/site" "$packages/$site" shumezimi
    made="$made web"
fi

cd "$packages"
# What was made, and what cmake/downloads.txt says the parts built make:
# the same names, or the list and the build no longer agree.
# shellcheck disable=SC2086 # $made is a list of words
expected=$(downloads $made | LC_ALL=C sort)
if [ "$(ls -A | LC_ALL=C sort)" != "$expected" ]; then
    echo "The downloads made are not those cmake/downloads.txt names for the parts built ($made):" >&2
    ls -A >&2
    echo "cmake/downloads.txt names:" >&2
    echo "$expected" >&2
    exit 1
fi
sha256sum -- shumezimi* >SHA256SUMS
ls "$packages"/*
