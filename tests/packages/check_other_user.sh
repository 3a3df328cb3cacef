#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# The downloads a builder who is not root makes are the same bytes as
# root's: the Debian package and both .tar.gz (the Windows zip and the page
# left out, as their bytes take nothing from the builder's user), made by
# cmake/build-packages.sh from two clones of the last commit at once, one
# as root and one as the user nobody, who owns its clone, its HOME and its
# TMPDIR and nothing else. The two SHA256SUMS must be the same, and
# nobody's packages pass check_packages.sh, which sees every member owned
# by root (0:0 and no names in the .tar.gz): a repacking that left the
# builder's own user in a member shows there by name. Run as any user but
# root, no other user can be switched to, and the test is skipped.
# Usage: check_other_user.sh GIT SOURCE_DIR WORK CHECK_PACKAGES VERSION DOWNLOAD...
set -eu
git=$1
src=$2
work=$3
check_packages=$4
version=$5
shift 5
fail() { echo "$*"; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
    exec sh "$(dirname "$0")/../skip.sh" "needs root to switch to another user"
fi
uid=$(id -u nobody) || fail "no user nobody to build as"
gid=$(id -g nobody)
unset SOURCE_DATE_EPOCH
export SHUMEZIMI_WINDOWS_ZIP=OFF SHUMEZIMI_WEB_PAGE=OFF
rm -rf "$work"
mkdir -p "$work"
# Runs the command given as nobody, with no group of root's, in its HOME.
as_nobody() {
    setpriv --reuid="$uid" --regid="$gid" --clear-groups \
        env HOME="$home" TMPDIR="$home/tmp" USER=nobody LOGNAME=nobody "$@"
}

# nobody's folder lies in WORK where nobody can reach it, else in a folder
# of the system's temporary place (a build folder under /root, say, is not
# open to others).
other=$work/nobody
home=$other/home
mkdir -p "$home/tmp"
chown -R "$uid:$gid" "$other"
scratch=""
if ! as_nobody test -w "$home"; then
    scratch=$(mktemp -d)
    chmod 755 "$scratch"
    trap 'rm -rf "$scratch"' EXIT
    other=$scratch/nobody
    home=$other/home
    mkdir -p "$home/tmp"
    chown -R "$uid:$gid" "$other"
    as_nobody test -w "$home" || fail "no folder that the user nobody can write to"
fi

timeout 60 "$git" clone -q "$src" "$work/root"
timeout 60 "$git" clone -q "$src" "$other/tree"
chown -R "$uid:$gid" "$other/tree"
timeout 280 sh "$work/root/cmake/build-packages.sh" "$work/root/build" >"$work/root.log" 2>&1 &
root_build=$!
status=0
as_nobody timeout 280 sh "$other/tree/cmake/build-packages.sh" "$other/tree/build" >"$work/nobody.log" 2>&1 ||
    status=$?
wait "$root_build" || fail "the build as root failed: $(cat "$work/root.log")"
[ "$status" -eq 0 ] || fail "the build as nobody failed ($status): $(cat "$work/nobody.log")"

nobody_packages=$other/tree/build/packages
sh "$check_packages" "$nobody_packages" "$version" "$work/contents" "$@" ||
    fail "the packages nobody made fail their checks (above)"
diff "$work/root/build/packages/SHA256SUMS" "$nobody_packages/SHA256SUMS" ||
    fail "nobody made other downloads than root (diff: root, nobody)"
echo "the same downloads as root and as nobody:"
cat "$nobody_packages/SHA256SUMS"
rm -rf "$work" ${scratch:+"$scratch"}
