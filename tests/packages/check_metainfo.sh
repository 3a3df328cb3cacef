#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Checks the Debian package's AppStream metainfo, which Linux software centres
# list the drill by: `appstreamcli validate --pedantic` on the packaged file
# and `validate-tree` on the unpacked package report nothing but that the id
# is not a reverse domain name (the project has no domain of its own yet);
# validate-tree finds the launchable desktop entry, as it fails to when the
# entry is gone; the file holds the program's name, Shumezimi, a summary
# and a description in English and Albanian, the developer's name, the OARS
# rating, the licences, and the release of the package's version dated as
# the changelog's newest entry, and with no home address no homepage and no
# screenshot. Then it configures SOURCE_DIR with a home address: that
# metainfo is as valid, its homepage is the address, and its screenshots are
# the two of docs/, each under the address with its size in pixels and a
# caption in English and in Albanian.
# Usage: check_metainfo.sh APPSTREAMCLI PACKAGE_DIR VERSION WORK CMAKE SOURCE_DIR
set -eu
appstreamcli=$1
dir=$2
version=$3
work=$4
cmake=$5
src=$6
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
dpkg-deb -x "$(ls "$dir"/shumezimi_*.deb)" "$work/root"
metainfo=$work/root/usr/share/metainfo/shumezimi.metainfo.xml
[ -f "$metainfo" ] || fail "no /usr/share/metainfo/shumezimi.metainfo.xml in the package: $(ls -R "$work/root/usr/share")"

# The issues appstreamcli reports, one per line as "SEVERITY tag details",
# without the file's name and line.
issues() {
    sed -n 's/^ *\([EWIP]\): [^:]*:[^:]*: /\1 /p' "$1"
}
# Runs appstreamcli COMMAND on TARGET into OUTPUT (under WORK), and fails
# unless its issues are exactly the lines given in EXPECTED.
expect_issues() {
    command=$1
    target=$2
    output=$work/$3
    expected=$4
    status=0
    timeout 30 "$appstreamcli" "$command" --no-net --pedantic "$target" >"$output" 2>&1 || status=$?
    [ "$(issues "$output")" = "$expected" ] ||
        fail "appstreamcli $command $(basename "$target") (status $status) reports:
$(cat "$output")
expected exactly:
$expected"
    # Status 3 is "warnings found"; anything else is a failure to validate.
    [ "$status" -eq 3 ] || fail "appstreamcli $command ended with status $status: $(cat "$output")"
}
not_rdns="W cid-desktopapp-is-not-rdns shumezimi"
expect_issues validate "$metainfo" validate.txt "$not_rdns"
expect_issues validate-tree "$work/root" validate-tree.txt "$not_rdns"

# The launchable entry, as the package installs it; without it,
# validate-tree must say that it is not found.
launchable=$(sed -n 's#^ *<launchable type="desktop-id">\(.*\)</launchable>$#\1#p' "$metainfo")
[ "$launchable" = shumezimi.desktop ] || fail "the launchable is \"$launchable\", not shumezimi.desktop"
[ -f "$work/root/usr/share/applications/$launchable" ] || fail "no /usr/share/applications/$launchable"
mkdir -p "$work/no-entry"
cp -R "$work/root/usr" "$work/no-entry/"
rm "$work/no-entry/usr/share/applications/$launchable"
expect_issues validate-tree "$work/no-entry" validate-tree-no-entry.txt "$not_rdns
W desktop-file-not-found"

# What a software centre shows, in both languages.
for element in '<id>shumezimi</id>' '<metadata_license>FSFAP</metadata_license>' \
               '<project_license>BSD-2-Clause</project_license>' '<content_rating type="oars-1.1"/>' \
               '<category>Education</category>' '<binary>shumezimi</binary>' \
               '<component type="desktop-application">'; do
    grep -q -F "$element" "$metainfo" || fail "the metainfo lacks $element"
done
grep -q -x -F '  <name>Shumezimi</name>' "$metainfo" ||
    fail "the metainfo's name is not the program's, Shumezimi: $(grep '<name' "$metainfo")"
grep -q -x '  <developer_name>[^<][^<]*</developer_name>' "$metainfo" || fail "the metainfo names no developer"
for element in summary p; do
    grep -q "<$element>" "$metainfo" || fail "the metainfo has no English <$element>"
    grep -q "<$element xml:lang=\"sq\">" "$metainfo" || fail "the metainfo has no Albanian <$element>"
done
! grep -n '<url type="homepage"\|<screenshot' "$metainfo" || fail "the metainfo has a homepage or screenshots with no home address (lines above)"
! LC_ALL=C grep -n '[^ -~]' "$metainfo" || fail "the metainfo is not plain ASCII (lines above)"

# The release: the package's version, on the day of the changelog's newest
# entry, as dpkg reads it from the packaged changelog.
gzip -dc "$work/root/usr/share/doc/shumezimi/changelog.gz" >"$work/changelog"
day=$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%Y-%m-%d)
release="<release version=\"$version\" date=\"$day\"/>"
[ "$(grep -c '<release ' "$metainfo")" -eq 1 ] && grep -q -F "$release" "$metainfo" ||
    fail "the metainfo's release is not $release: $(grep '<release' "$metainfo")"
echo "metainfo: valid but for its id, launchable $launchable, release $version of $day"

# With a home address: a homepage, and the screenshots under it.
home=https://example.org/shumezimi
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
timeout 120 "$cmake" -S "$src" -B "$work/home" -DBUILD_TESTING=OFF "-DSHUMEZIMI_HOMEPAGE_URL=$home/" \
    >"$work/home.log" 2>&1 || fail "configuring with a home address failed: $(cat "$work/home.log")"
metainfo=$work/home/shumezimi.metainfo.xml
expect_issues validate "$metainfo" validate-home.txt "$not_rdns"
grep -q -x -F "  <url type=\"homepage\">$home/</url>" "$metainfo" || fail "the homepage is not $home/: $(cat "$metainfo")"
shots=0
for shot in screenshot screenshot-phone; do
    # A PNG's width and height are the big-endian numbers at bytes 16 to 23.
    size=$(od -An -tu1 -j 16 -N 8 "$src/docs/$shot.png" |
        awk '{ printf "width=\"%d\" height=\"%d\"", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }')
    image="<image type=\"source\" $size>$home/docs/$shot.png</image>"
    # The screenshot element that holds the image, from its start to its end.
    element=$(awk -v image="$image" '/<screenshot[ >]/ { text = "" } { text = text $0 "\n" }
        /<\/screenshot>/ && index(text, image) { printf "%s", text }' "$metainfo")
    [ -n "$element" ] || fail "no screenshot with $image: $(cat "$metainfo")"
    printf '%s' "$element" | grep -q '<caption>[^<][^<]*</caption>' || fail "$shot.png has no English caption: $element"
    printf '%s' "$element" | grep -q '<caption xml:lang="sq">[^<][^<]*</caption>' ||
        fail "$shot.png has no Albanian caption: $element"
    shots=$((shots + 1))
done
[ "$(grep -c '<screenshot[ >]' "$metainfo")" -eq "$shots" ] && [ "$(grep -c '<screenshot type="default">' "$metainfo")" -eq 1 ] ||
    fail "the metainfo has not exactly $shots screenshots, one the default: $(cat "$metainfo")"
echo "metainfo with a home address: valid but for its id, homepage $home/, $shots screenshots"
