#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the source package with cpack and checks that it is one .tar.gz that
# holds exactly the files git tracks, under one top folder, and no build
# folder, no .git and no file git does not track.
# Usage: check_source_package.sh CPACK GIT SOURCE_DIR BUILD_DIR OUT_DIR VERSION
set -eu
cpack=$1
git=$2
src=$3
build=$4
out=$5
version=$6
fail() { echo "$*"; exit 1; }
rm -rf "$out"
(cd "$build" && timeout 100 "$cpack" --config CPackSourceConfig.cmake -B "$out" >/dev/null)

made=$(cd "$out" && ls -p | grep -v /) || true
[ "$made" = "shumezimi-$version-Source.tar.gz" ] || fail "made other than one .tar.gz: $made"
top=shumezimi-$version-Source/
tar -tzf "$out/$made" | grep -v '/$' | sed "s|^$top||" | sort >"$out/packed.txt"
"$git" -C "$src" -c core.quotePath=false ls-files | sort >"$out/tracked.txt"
# A tracked file deleted in the working tree cannot be packed.
while read -r file; do
    [ -e "$src/$file" ] && echo "$file"
done <"$out/tracked.txt" >"$out/present.txt"
diff "$out/present.txt" "$out/packed.txt" || fail "the source package is not the tracked files (diff: tracked, packed)"
[ "$(wc -l <"$out/packed.txt")" -gt 10 ] || fail "too few files packed"
