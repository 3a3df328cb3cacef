#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs cmake/build-packages.sh where neither MinGW-w64 nor emscripten can be
# found (a PATH of every other program): it must say so in one line each,
# naming the download it leaves out, write nothing else but the list of what
# it made on its standard output (cpack's own notes go to standard error),
# and make the Linux downloads and SHA256SUMS over them alone.
# Usage: check_packages_without_cross_tools.sh BUILD_PACKAGES WORK VERSION DEB_ARCHITECTURE
set -eu
script=$1
work=$2
version=$3
architecture=$4
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# Every program on the PATH but the cross-compiler and emscripten's, in a
# folder of their own outside WORK, whose path may hold a space, which make
# cannot be started from.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
hidden='^(i686-w64-mingw32-.*|emcmake|emcc|em\+\+|emconfigure|emmake)$'
old_ifs=$IFS
IFS=:
for folder in $PATH; do
    [ -d "$folder" ] || continue
    for program in "$folder"/*; do
        name=${program##*/}
        [ -x "$program" ] && [ ! -d "$program" ] || continue
        [ -e "$bin/$name" ] && continue
        printf '%s\n' "$name" | grep -q -E "$hidden" && continue
        ln -s "$program" "$bin/$name"
    done
done
IFS=$old_ifs
for name in i686-w64-mingw32-g++-posix emcmake; do
    [ ! -e "$bin/$name" ] || fail "$name is still on the PATH"
done

status=0
PATH=$bin timeout 280 sh "$script" "$work/build" >"$work/output.txt" 2>"$work/errors.txt" || status=$?
[ "$status" -eq 0 ] || fail "build-packages.sh failed with status $status: $(cat "$work/output.txt" "$work/errors.txt")"
notes=$(grep -v "^$work/build/packages/" "$work/output.txt" || true)
expected="MinGW-w64 is not installed (package g++-mingw-w64-i686-posix): leaving out the Windows zip shumezimi-$version-win32.zip
emscripten is not installed (package emscripten): leaving out the web page shumezimi-$version.html and its site shumezimi-$version-site.zip"
[ "$notes" = "$expected" ] || fail "build-packages.sh said:
$notes
expected:
$expected"
made=$(cd "$work/build/packages" && ls -A | LC_ALL=C sort)
downloads="shumezimi-$version-Linux.tar.gz
shumezimi-$version-Source.tar.gz
shumezimi_${version}_$architecture.deb"
[ "$made" = "$(printf '%s\nSHA256SUMS\n' "$downloads" | LC_ALL=C sort)" ] || fail "packages/ holds:
$made"
[ "$(sed 's/^[0-9a-f]\{64\}  //' "$work/build/packages/SHA256SUMS" | LC_ALL=C sort)" = "$downloads" ] ||
    fail "SHA256SUMS lists: $(cat "$work/build/packages/SHA256SUMS")"
echo "$notes"
rm -rf "$work"
