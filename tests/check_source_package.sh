#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the source package with cpack from a clone of the last commit that
# also holds files git does not track (a stray file, a stray folder, and the
# build folder itself, inside the clone), and checks that it is one .tar.gz
# holding exactly the files git tracks, under one top folder: no build
# folder, no .git, no untracked file.
# Usage: check_source_package.sh CMAKE CPACK GIT SOURCE_DIR WORK VERSION
set -eu
cmake=$1
cpack=$2
git=$3
src=$4
work=$5
version=$6
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
clone=$work/clone
timeout 60 "$git" clone -q "$src" "$clone"
echo "not to be packed" >"$clone/notes.txt"
mkdir "$clone/scratch"
echo "not to be packed" >"$clone/scratch/draft.cpp"
timeout 60 "$cmake" -S "$clone" -B "$clone/out" -DBUILD_TESTING=OFF >/dev/null
(cd "$clone/out" && timeout 100 "$cpack" --config CPackSourceConfig.cmake -B "$work/packages" >/dev/null)

made=$(cd "$work/packages" && ls -p | grep -v /) || true
[ "$made" = "shumezimi-$version-Source.tar.gz" ] || fail "made other than one .tar.gz: $made"
top=shumezimi-$version-Source/
tar -tzf "$work/packages/$made" | grep -v '/$' | sed "s|^$top||" | sort >"$work/packed.txt"
"$git" -C "$clone" -c core.quotePath=false ls-files | sort >"$work/tracked.txt"
diff "$work/tracked.txt" "$work/packed.txt" || fail "the source package is not the tracked files (diff: tracked, packed)"
[ "$(wc -l <"$work/packed.txt")" -gt 10 ] || fail "too few files packed"
