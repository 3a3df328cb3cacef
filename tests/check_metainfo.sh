#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Checks the Debian package's AppStream metainfo, which Linux software centres
# list the drill by: `appstreamcli validate --pedantic` on the packaged file
# and `validate-tree` on the unpacked package report nothing but that the id
# is not a reverse domain name (the project has no domain of its own yet);
# validate-tree finds the launchable desktop entry, as it fails to when the
# entry is gone; the file holds the name, summary and description in English
# and Albanian, the OARS rating, the licences, and the release of the
# package's version dated as the changelog's newest entry.
# Usage: check_metainfo.sh APPSTREAMCLI PACKAGE_DIR VERSION WORK
set -eu
appstreamcli=$1
dir=$2
version=$3
work=$4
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
for element in name summary p; do
    grep -q "<$element>" "$metainfo" || fail "the metainfo has no English <$element>"
    grep -q "<$element xml:lang=\"sq\">" "$metainfo" || fail "the metainfo has no Albanian <$element>"
done
! LC_ALL=C grep -n '[^ -~]' "$metainfo" || fail "the metainfo is not plain ASCII (lines above)"

# The release: the package's version, on the day of the changelog's newest
# entry, as dpkg reads it from the packaged changelog.
gzip -dc "$work/root/usr/share/doc/shumezimi/changelog.gz" >"$work/changelog"
day=$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%Y-%m-%d)
release="<release version=\"$version\" date=\"$day\"/>"
[ "$(grep -c '<release ' "$metainfo")" -eq 1 ] && grep -q -F "$release" "$metainfo" ||
    fail "the metainfo's release is not $release: $(grep '<release' "$metainfo")"
echo "metainfo: valid but for its id, launchable $launchable, release $version of $day"
