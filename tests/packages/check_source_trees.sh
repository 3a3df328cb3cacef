#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes the source package, with cpack, from the trees a packager starts
# from where there is no git (a git on the PATH that fails): the forge's own
# tarball of the last commit (`git archive`, with no .source-files), and the
# source package made from that, unpacked. Each tree holds what a build and a
# distribution add to it: the build itself in obj-<triplet>/, rpm's
# redhat-linux-build/, another build*/, a build folder deeper down, each with
# its CMakeCache.txt, and debian/. Each package must be
# shumezimi-VERSION.tar.gz with shumezimi-VERSION/ at its top, holding the
# files of the last commit and its own two (.source-files, which lists them
# all, and .source-date-epoch) and nothing of those builds; every member has
# the time its .source-date-epoch says: SOURCE_DATE_EPOCH where that is set,
# else the time of the tree it was made from.
# Usage: check_source_trees.sh CMAKE CPACK GIT SOURCE_DIR WORK VERSION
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
mkdir -p "$work/bin" "$work/forge" "$work/unpacked"
cat >"$work/bin/git" <<'GIT'
#!/bin/sh
echo "git $*" >>"$(dirname "$0")/../git-calls.txt"
exit 1
GIT
chmod +x "$work/bin/git"
touch "$work/git-calls.txt"
top=shumezimi-$version
build=obj-$(uname -m)-linux-gnu
first=1700000000
second=1710000000

timeout 60 "$git" -C "$src" archive --format=tar "--prefix=$top/" HEAD | tar -xf - -C "$work/forge"
timeout 60 "$git" -C "$src" -c core.quotePath=false ls-tree -r --name-only HEAD >"$work/archived.txt"
[ ! -e "$work/forge/$top/.source-files" ] || fail "the forge's tarball holds a .source-files"

# Adds to TREE what a packager's builds and debian/ leave there, and builds it
# in its obj-<triplet>/ without git.
dress() {
    mkdir -p "$1/debian" "$1/redhat-linux-build" "$1/build-x" "$1/tests/scratch-build"
    printf '#!/usr/bin/make -f\n%%:\n\tdh $@ --buildsystem=cmake\n' >"$1/debian/rules"
    for folder in redhat-linux-build build-x tests/scratch-build; do
        echo "# a build's cache" >"$1/$folder/CMakeCache.txt"
        echo "made by a build" >"$1/$folder/made.txt"
    done
    PATH="$work/bin:$PATH" timeout 120 "$cmake" -S "$1" -B "$1/$build" -DBUILD_TESTING=OFF >"$work/configure.txt" 2>&1 ||
        fail "configuring $1 failed: $(cat "$work/configure.txt")"
    PATH="$work/bin:$PATH" timeout 120 "$cmake" --build "$1/$build" -j 2 >"$work/build.txt" 2>&1 ||
        fail "building $1 failed: $(tail -n 30 "$work/build.txt")"
}

# Packs TREE into OUT with SOURCE_DATE_EPOCH set to EPOCH, or unset where it
# is "-"; then checks the package against the last commit's files, with its
# own .source-date-epoch and every member's time EXPECTED ("-": none).
pack() {
    tree=$1 out=$2 epoch=$3 expected=$4
    (cd "$tree/$build" && if [ "$epoch" = - ]; then unset SOURCE_DATE_EPOCH; else export SOURCE_DATE_EPOCH="$epoch"; fi &&
        PATH="$work/bin:$PATH" timeout 100 "$cpack" --config CPackSourceConfig.cmake -B "$out" >"$work/cpack.txt" 2>&1) ||
        fail "cpack failed in $tree: $(cat "$work/cpack.txt")"
    made=$(cd "$out" && ls -p | grep -v /) || true
    [ "$made" = "$top.tar.gz" ] || fail "made other than $top.tar.gz from $tree: $made"
    tarball=$out/$made
    tar -tzf "$tarball" | grep -v "^$top/" && fail "members outside $top/ in $tarball"
    tar -tzf "$tarball" | grep -v '/$' | sed "s|^$top/||" | LC_ALL=C sort >"$work/packed.txt"
    { cat "$work/archived.txt"; echo .source-files; [ "$expected" = - ] || echo .source-date-epoch; } |
        LC_ALL=C sort >"$work/expected.txt"
    diff "$work/expected.txt" "$work/packed.txt" ||
        fail "the package from $tree (SOURCE_DATE_EPOCH $epoch) is not the commit's files and its own (diff: expected, packed)"
    tar -xzOf "$tarball" "$top/.source-files" | diff "$work/packed.txt" - ||
        fail "its .source-files is not the list of its files (diff: packed, listed)"
    if [ "$expected" != - ]; then
        listed=$(tar -xzOf "$tarball" "$top/.source-date-epoch")
        [ "$listed" = "$expected" ] || fail "its .source-date-epoch is $listed, not $expected"
        time=$(TZ=UTC date -d "@$expected" '+%Y-%m-%d %H:%M:%S')
        TZ=UTC tar --full-time -tvzf "$tarball" | awk -v time="$time" '$4 " " $5 != time { print; bad = 1 } END { exit bad }' ||
            fail "members of the package from $tree not of the time $time"
    fi
    echo "from $(basename "$tree") with SOURCE_DATE_EPOCH $epoch: $(wc -l <"$work/packed.txt") files, time $expected"
}

dress "$work/forge/$top"
# The tree, SOURCE_DATE_EPOCH, the time of the package made there.
pack "$work/forge/$top" "$work/from-forge" "$first" "$first"
pack "$work/forge/$top" "$work/from-forge-untimed" - -
tar -xzf "$work/from-forge/$top.tar.gz" -C "$work/unpacked"
dress "$work/unpacked/$top"
pack "$work/unpacked/$top" "$work/from-unpacked" "$second" "$second"
pack "$work/unpacked/$top" "$work/from-unpacked-untimed" - "$first"

calls=$(grep -v -x 'git --version' "$work/git-calls.txt" || true)
[ -z "$calls" ] || fail "git was called: $calls"
rm -rf "$work"
