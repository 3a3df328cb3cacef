#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Unpacks the Windows zip as a user would and checks it: one folder holding
# shumezimi.exe, LICENSE.txt (the licence) and README.txt, both text files
# with CR LF line ends; then runs the exe from there under Wine, in a fresh
# Wine prefix, for a whole session piped in.
# Usage: check_windows_zip.sh UNZIP WINE WINESERVER ZIP LICENSE WORK
set -eu
unzip=$1
wine=$2
wineserver=$3
zip=$4
licence=$5
work=$6
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/prefix"
timeout 30 "$unzip" -q "$zip" -d "$work/unpacked"

folder=$(basename "$zip" .zip)
listing=$(cd "$work/unpacked" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./$folder/LICENSE.txt ./$folder/README.txt ./$folder/shumezimi.exe " ] ||
    fail "the zip holds: $listing"
cr=$(printf '\r')
for text in LICENSE.txt README.txt; do
    file=$work/unpacked/$folder/$text
    lines=$(wc -l <"$file")
    crlf=$(grep -c "$cr\$" "$file" || true)
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "$text: $crlf of $lines lines end with CR LF"
done
tr -d '\r' <"$work/unpacked/$folder/LICENSE.txt" | cmp - "$licence" || fail "LICENSE.txt is not the licence"
grep -q "^shumezimi .* for Windows$cr\$" "$work/unpacked/$folder/README.txt" || fail "README.txt lacks its title"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
trap 'timeout 30 "$wineserver" -k 2>/dev/null || true' EXIT
timeout 120 "$wine" wineboot --init >/dev/null 2>&1 || fail "Wine did not set up its prefix"
status=0
printf '0 0 0 0 0 0 0 0 0 0\r\n1\r\n' |
    timeout 120 "$wine" "$work/unpacked/$folder/shumezimi.exe" >"$work/transcript.txt" 2>"$work/errors.txt" ||
    status=$?
[ "$status" -eq 0 ] || fail "the exe ended with status $status: $(cat "$work/errors.txt")"
[ "$(grep -c "^Zgjidhe :$cr\$" "$work/transcript.txt")" -eq 10 ] || fail "not ten questions: $(cat "$work/transcript.txt")"
grep -q "^[0-9]* prej 10 [1-5]" "$work/transcript.txt" || fail "no score line"
grep -q "^Faliminderit!$cr\$" "$work/transcript.txt" || fail "no farewell"
