#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Checks the packages cmake/build-packages.sh made: that the folder holds
# exactly the downloads named (nothing left from an earlier run, nor cpack's
# scratch folder) and SHA256SUMS, which lists each of them with its right
# checksum; that the zip holds the exe and the page is the drill's page,
# naming no manifest and no worker, while the site's zip holds the site's
# files in one folder in name order, with fixed modes and the packages'
# time, its index.html the page that registers its worker; the
# Debian package's name, version, section and computed dependencies; its
# files in Debian's places (the program in /usr/games, the manual page gzipped and naming
# the package's folders, the copyright
# file and the changelog, the menu entry and the icon); modes 0755 for folders and 0644/0755 for files,
# owned by root, in the data and the control parts alike; Installed-Size
# counted from the files' sizes; the same program in the .tar.gz, whose doc
# folder holds LICENSE alone, where the Debian package's holds its copyright
# file instead; that every member of each .tar.gz among the downloads (the
# installed tree's and the source's) is owned by 0:0 and names no owner;
# and that the packaged program plays a session.
# Usage: check_packages.sh PACKAGE_DIR VERSION WORK DOWNLOAD...
set -eu
dir=$1
version=$2
work=$3
shift 3
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"

made=$(cd "$dir" && ls -A | LC_ALL=C sort)
expected=$(printf '%s\n' "$@" SHA256SUMS | LC_ALL=C sort)
[ "$made" = "$expected" ] || fail "packages/ holds:
$made
expected:
$expected"
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort)
[ "$listed" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] || fail "SHA256SUMS lists: $listed"
(cd "$dir" && sha256sum --check --quiet SHA256SUMS) || fail "a checksum in SHA256SUMS is wrong"
zip=$dir/shumezimi-$version-win32.zip
if [ -f "$zip" ]; then
    unzip -l "$zip" | grep -q " shumezimi-$version-win32/shumezimi\.exe\$" || fail "no exe in the zip: $(unzip -l "$zip")"
fi
# The drill's page, and the site's, carry the drill's WebAssembly as a
# base64 string, which opens with AGFzbQ ("\0asm"); the names of the
# page's script are minified away.
drill_wasm='"AGFzbQ'
page=$dir/shumezimi-$version.html
if [ -f "$page" ]; then
    grep -q '<title>' "$page" && grep -q "$drill_wasm" "$page" || fail "$(basename "$page") is not the drill's page"
fi
site=$dir/shumezimi-$version-site.zip
if [ -f "$site" ]; then
    unzip -tq "$site" >/dev/null || fail "$(basename "$site") does not unpack: $(unzip -t "$site")"
    members=$(unzip -Z1 "$site")
    [ "$members" = "$(printf 'shumezimi/%s\n' '' icon-192.png icon-512.png icon-maskable-512.png index.html \
        manifest.webmanifest service-worker.js)" ] || fail "the site's zip holds, in this order:
$members"
    unzip -Z -l "$site" | awk 'NR > 1 && /^[d-]/ && !(/^drwxr-xr-x / || /^-rw-r--r-- /) { print; bad = 1 }
        END { exit bad }' || fail "wrong modes in the site's zip"
    # Every entry dated as the Debian package's files (SOURCE_DATE_EPOCH), in UTC, to the minute.
    when=$(TZ=UTC dpkg-deb -c "$dir/shumezimi_${version}_$(dpkg --print-architecture).deb" |
        awk '$6 == "./usr/games/shumezimi" { t = $4 $5; gsub(/[-:]/, "", t); print t }')
    dates=$(unzip -Z -T "$site" | awk 'NR > 2 && /^[d-]/ { t = $7; sub(/\./, "", t); print substr(t, 1, 12) }' | sort -u)
    [ -n "$when" ] && [ "$dates" = "$when" ] || fail "the site's zip is not dated as the packages ($when): $dates"
    unzip -p "$site" shumezimi/index.html >"$work/site-index.html"
    grep -q "$drill_wasm" "$work/site-index.html" && grep -q "serviceWorker.register('service-worker.js')" \
        "$work/site-index.html" || fail "the site's index.html is not the drill's page with its worker"
    grep -q 'serviceWorker\|manifest' "$page" && fail "$(basename "$page") names the site's manifest or worker"
fi

deb=$dir/shumezimi_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package named $(basename "$deb"); made: $(ls "$dir")"
[ "$(dpkg-deb -f "$deb" Package)" = shumezimi ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "wrong section"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "dependencies not computed: $(dpkg-deb -f "$deb" Depends)"

# "MODE OWNER SIZE DATE TIME PATH" lines of the data and of the control part.
dpkg-deb -c "$deb" >"$work/data.txt"
dpkg-deb --ctrl-tarfile "$deb" | tar -tv >"$work/control.txt"
for file in ./usr/games/shumezimi ./usr/share/man/man6/shumezimi.6.gz \
            ./usr/share/doc/shumezimi/copyright ./usr/share/doc/shumezimi/changelog.gz \
            ./usr/share/applications/shumezimi.desktop ./usr/share/icons/hicolor/scalable/apps/shumezimi.svg \
            ./usr/share/icons/hicolor/48x48/apps/shumezimi.png; do
    grep -q " $file\$" "$work/data.txt" || fail "no $file in the package"
done
grep -q ' \./usr/bin/' "$work/data.txt" && fail "the package has /usr/bin; games go in /usr/games"
for listing in "$work/data.txt" "$work/control.txt"; do
    awk '$2 != "root/root" { print "not owned by root: " $0; bad = 1 }
         /^d/ && $1 != "drwxr-xr-x" { print "folder mode: " $0; bad = 1 }
         /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print "file mode: " $0; bad = 1 }
         END { exit bad }' "$listing" || fail "wrong owner or mode in $(basename "$listing" .txt)"
done
grep -q '^-rwxr-xr-x .* \./usr/games/shumezimi$' "$work/data.txt" || fail "the program is not executable"
# Installed-Size as dpkg-gencontrol counts it: each file by its size in KiB,
# rounded up, and 1 for every other entry ("./" and the folders).
counted=$(awk '/^-/ { size += int(($3 + 1023) / 1024); next } { size += 1 } END { print size }' "$work/data.txt")
[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$counted" ] ||
    fail "Installed-Size: $(dpkg-deb -f "$deb" Installed-Size), counted from the files: $counted"

dpkg-deb -x "$deb" "$work/root"
gzip -t "$work/root/usr/share/man/man6/shumezimi.6.gz" || fail "the manual page is not gzipped"
# The manual page names the menu entry where the package puts it, not where cpack staged it.
gzip -dc "$work/root/usr/share/man/man6/shumezimi.6.gz" | grep -q -x '\.I "/usr/share/applications/shumezimi\.desktop"' ||
    fail "the Debian package's manual page does not name /usr/share/applications/shumezimi.desktop"
farewell=$(echo 0 0 0 0 0 0 0 0 0 0 1 | timeout 10 "$work/root/usr/games/shumezimi" | tail -n 1)
[ "$farewell" = "Faliminderit!" ] || fail "the packaged program did not end with the farewell: $farewell"

tarball=$dir/shumezimi-${version}-Linux.tar.gz
[ -f "$tarball" ] || fail "no tarball named $(basename "$tarball")"
mkdir "$work/tarball"
tar -xzf "$tarball" -C "$work/tarball"
cmp "$work/tarball/shumezimi-${version}-Linux/games/shumezimi" "$work/root/usr/games/shumezimi" ||
    fail "the tarball's program is not the Debian package's"
[ -f "$work/tarball/shumezimi-${version}-Linux/share/man/man6/shumezimi.6.gz" ] || fail "no manual page in the tarball"
# Unpacked anywhere, the tree's page names its files from the tree's top.
gzip -dc "$work/tarball/shumezimi-${version}-Linux/share/man/man6/shumezimi.6.gz" |
    grep -q -x '\.I "share/applications/shumezimi\.desktop"' || fail "the tarball's manual page does not name share/applications/shumezimi.desktop"
[ -f "$work/tarball/shumezimi-${version}-Linux/share/applications/shumezimi.desktop" ] || fail "no menu entry in the tarball"
# The Debian package's doc folder has its copyright file in place of
# LICENSE; the tarball, a plain install, LICENSE alone.
[ ! -e "$work/root/usr/share/doc/shumezimi/LICENSE" ] || fail "the Debian package has LICENSE beside its copyright file"
[ "$(ls -A "$work/tarball/shumezimi-${version}-Linux/share/doc/shumezimi")" = LICENSE ] ||
    fail "the tarball's doc folder holds: $(ls -A "$work/tarball/shumezimi-${version}-Linux/share/doc/shumezimi")"

# Every member of each .tar.gz owned by 0:0 by number, and with no user or
# group name stored, which tar then lists as the numbers too. Run as root,
# tar given no owner options still stores 0:0, but names them "root": the
# second listing sees that; the ids of a builder who is not root, the first.
for download in "$@"; do
    case $download in *.tar.gz) ;; *) continue ;; esac
    for numbers in --numeric-owner ""; do
        tar ${numbers:+"$numbers"} -tvzf "$dir/$download" | awk -v how="${numbers:-by name}" '
            $2 != "0/0" { print "owner " $2 " (" how "): " $0; bad = 1 } END { exit bad }' ||
            fail "$download has members not owned by 0/0 with no names"
    done
done
