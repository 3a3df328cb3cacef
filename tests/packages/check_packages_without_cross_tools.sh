#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Runs cmake/build-packages.sh without the Windows zip and the page, in two
# ways: where neither MinGW-w64 nor emscripten can be found (a PATH of every
# other program), and where both are turned off (SHUMEZIMI_WINDOWS_ZIP=OFF,
# SHUMEZIMI_WEB_PAGE=OFF) while stand-ins for their programs, which note
# each start, come first on the PATH: none may be started. Each time it must
# say why in one line each, naming the download it leaves out, write nothing
# else but the list of what it made on its standard output (cpack's own
# notes go to standard error), and make the Linux downloads and SHA256SUMS
# over them alone. The names are those of cmake/downloads.txt, beside
# build-packages.sh, which the script reads too.
# Usage: check_packages_without_cross_tools.sh BUILD_PACKAGES WORK VERSION DEB_ARCHITECTURE
set -eu
script=$1
work=$2
version=$3
architecture=$4
fail() { echo "$*"; exit 1; }
# The downloads of a part (linux, windows, web) as cmake/downloads.txt
# names them, one a line.
downloads() {
    sed -n "s/^$1 \(shumezimi[^:]*\): .*/\1/p" "$(dirname "$script")/downloads.txt" |
        sed "s/VERSION/$version/g; s/ARCH/$architecture/g"
}
linux=$(downloads linux | LC_ALL=C sort)
[ -n "$linux" ] || fail "cmake/downloads.txt names no Linux download"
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

# Makes the packages in WORK/CASE/build with the PATH and switches given
# and checks what it says and makes against the two notes expected.
# Usage: check_case CASE PATH WINDOWS_ZIP WEB_PAGE NOTE NOTE
check_case() {
    out=$work/$1
    mkdir -p "$out"
    status=0
    PATH=$2 SHUMEZIMI_WINDOWS_ZIP=$3 SHUMEZIMI_WEB_PAGE=$4 timeout 280 sh "$script" "$out/build" \
        >"$out/output.txt" 2>"$out/errors.txt" || status=$?
    [ "$status" -eq 0 ] || fail "$1: build-packages.sh failed with status $status: $(cat "$out/output.txt" "$out/errors.txt")"
    notes=$(grep -v "^$out/build/packages/" "$out/output.txt" || true)
    expected=$(printf '%s\n' "$5" "$6")
    [ "$notes" = "$expected" ] || fail "$1: build-packages.sh said:
$notes
expected:
$expected"
    made=$(cd "$out/build/packages" && ls -A | LC_ALL=C sort)
    [ "$made" = "$(printf '%s\nSHA256SUMS\n' "$linux" | LC_ALL=C sort)" ] || fail "$1: packages/ holds:
$made"
    [ "$(sed 's/^[0-9a-f]\{64\}  //' "$out/build/packages/SHA256SUMS" | LC_ALL=C sort)" = "$linux" ] ||
        fail "$1: SHA256SUMS lists: $(cat "$out/build/packages/SHA256SUMS")"
    echo "$1:"
    echo "$notes"
}

zip=$(downloads windows)
page=$(downloads web | grep '\.html$' || true)
site=$(downloads web | grep '\.zip$' || true)
[ -n "$zip" ] && [ -n "$page" ] && [ -n "$site" ] || fail "cmake/downloads.txt names no Windows zip, page or site"
web="the web page $page and its site $site"
check_case missing "$bin" ON ON \
    "MinGW-w64 is not installed (package g++-mingw-w64-i686-posix): leaving out the Windows zip $zip" \
    "emscripten is not installed (package emscripten): leaving out $web"

# Stand-ins for the cross-compilers, emscripten and Wine, first on the PATH.
mkdir "$work/stand-ins"
for name in i686-w64-mingw32-g++-posix i686-w64-mingw32-windres i686-w64-mingw32-objdump \
        emcmake emcc em++ wine wineserver; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$name" "$work/started.txt" >"$work/stand-ins/$name"
    chmod +x "$work/stand-ins/$name"
done
check_case turned-off "$work/stand-ins:$PATH" OFF OFF \
    "The Windows zip is turned off (SHUMEZIMI_WINDOWS_ZIP=OFF): leaving out $zip" \
    "The web page is turned off (SHUMEZIMI_WEB_PAGE=OFF): leaving out $web"
[ ! -e "$work/started.txt" ] || fail "turned off, yet started: $(cat "$work/started.txt")"
rm -rf "$work"
