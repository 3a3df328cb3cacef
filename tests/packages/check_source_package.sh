#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes the source package with cpack from a clone of the last commit, cloned
# and packed under umask 002, that also holds what git does not track: a
# stray file, a stray folder, an empty folder, web/node_modules as `npm ci`
# leaves it (nested folders, some empty) and the build folder itself, inside
# the clone. Checks that it is one .tar.gz holding exactly the files git
# tracks and the folders that hold them, under one top folder (no build
# folder, no .git, no untracked file, no empty folder), with folders 0755 and
# files 0644 or 0755.
# Usage: check_source_package.sh CMAKE CPACK GIT SOURCE_DIR WORK VERSION
set -eu
unset SOURCE_DATE_EPOCH
cmake=$1
cpack=$2
git=$3
src=$4
work=$5
version=$6
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
umask 002
clone=$work/clone
timeout 60 "$git" clone -q "$src" "$clone"
echo "not to be packed" >"$clone/notes.txt"
mkdir "$clone/scratch" "$clone/empty"
echo "not to be packed" >"$clone/scratch/draft.cpp"
mkdir -p "$clone/web/node_modules/@puppeteer/browsers/lib" "$clone/web/node_modules/.bin" "$clone/web/node_modules/puppeteer-core/empty"
echo "{}" >"$clone/web/node_modules/@puppeteer/browsers/package.json"
timeout 60 "$cmake" -S "$clone" -B "$clone/out" -DBUILD_TESTING=OFF >/dev/null
(cd "$clone/out" && timeout 100 "$cpack" --config CPackSourceConfig.cmake -B "$work/packages" >/dev/null)

made=$(cd "$work/packages" && ls -p | grep -v /) || true
[ "$made" = "shumezimi-$version.tar.gz" ] || fail "made other than one .tar.gz: $made"
tarball=$work/packages/$made
top=shumezimi-$version/

# Files, then folders (with a / at the end), each as its path in the source.
tar -tzf "$tarball" | grep -v '/$' | sed "s|^$top||" | LC_ALL=C sort >"$work/packed.txt"
{ "$git" -C "$clone" -c core.quotePath=false ls-files && printf '.source-files\n.source-date-epoch\n'; } |
    LC_ALL=C sort >"$work/tracked.txt"
diff "$work/tracked.txt" "$work/packed.txt" ||
    fail "the source package is not the tracked files and its own two (diff: tracked, packed)"
tar -xzOf "$tarball" "${top}.source-files" | diff "$work/packed.txt" - ||
    fail "its .source-files is not the list of its files (diff: packed, listed)"
epoch=$(tar -xzOf "$tarball" "${top}.source-date-epoch")
[ "$epoch" = "$("$git" -C "$clone" log -1 --format=%ct)" ] || fail "its .source-date-epoch is $epoch, not the last commit's time"
[ "$(wc -l <"$work/packed.txt")" -gt 10 ] || fail "too few files packed"
tar -tzf "$work/packages/$made" | grep '/$' | sed "s|^$top||" | grep -v '^$' | LC_ALL=C sort >"$work/packed-folders.txt"
awk -F/ '{ path = ""; for (i = 1; i < NF; i++) { path = path $i "/"; print path } }' "$work/tracked.txt" |
    LC_ALL=C sort -u >"$work/holding-folders.txt"
diff "$work/holding-folders.txt" "$work/packed-folders.txt" ||
    fail "the source package's folders are not those that hold tracked files (diff: holding, packed)"

tar -tvzf "$tarball" | awk '
    /^d/ && $1 != "drwxr-xr-x" { print "folder mode: " $0; bad = 1 }
    /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print "file mode: " $0; bad = 1 }
    END { exit bad }' || fail "wrong modes in the source package"
