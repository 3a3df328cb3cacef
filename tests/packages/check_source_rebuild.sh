#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Rebuilds every download from the source package, as someone who checks a
# release would: unpacked in a folder of its own, where there is no git (a
# git on the PATH that fails and notes each call) and no SOURCE_DATE_EPOCH,
# with a debian/ folder beside its files and the build in obj-<triplet>/
# inside it, as dh lays out a packager's build. cmake/build-packages.sh of
# the unpacked tree must make the same downloads, byte for byte, as those
# made from the checkout (SHA256SUMS alike), the source package among them,
# and git must not have been asked for anything but its version.
# web/node_modules, which the source package lacks, is lent to it.
# Usage: check_source_rebuild.sh PACKAGE_DIR SOURCE_DIR WORK VERSION
set -eu
packages=$1
src=$2
work=$3
version=$4
unset SOURCE_DATE_EPOCH
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/bin" "$work/un packed"
cat >"$work/bin/git" <<'GIT'
#!/bin/sh
echo "git $*" >>"$(dirname "$0")/../git-calls.txt"
exit 1
GIT
chmod +x "$work/bin/git"

tar -xzf "$packages/shumezimi-$version.tar.gz" -C "$work/un packed"
tree="$work/un packed/shumezimi-$version"
[ ! -e "$tree/.git" ] || fail "the source package holds .git"
mkdir "$tree/debian"
printf '#!/usr/bin/make -f\n%%:\n\tdh $@ --buildsystem=cmake\n' >"$tree/debian/rules"
if [ -d "$src/web/node_modules" ]; then
    ln -s "$src/web/node_modules" "$tree/web/node_modules"
fi
build="$tree/obj-$(uname -m)-linux-gnu"
PATH="$work/bin:$PATH" timeout 280 sh "$tree/cmake/build-packages.sh" "$build" >/dev/null

# find_package(Git) asks its version; nothing else may ask git.
touch "$work/git-calls.txt"
calls=$(grep -v -x 'git --version' "$work/git-calls.txt" || true)
[ -z "$calls" ] || fail "git was called: $calls"
diff "$packages/SHA256SUMS" "$build/packages/SHA256SUMS" ||
    fail "the downloads rebuilt from the source package differ (diff: from the checkout, rebuilt)"
echo "the same downloads from the source package:"
cat "$build/packages/SHA256SUMS"
rm -rf "$work"
