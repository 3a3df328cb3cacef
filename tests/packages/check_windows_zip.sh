#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Unpacks the Windows zip as a user would and checks it: one folder holding
# shumezimi.exe, LICENSE.txt (the licence), README.txt and
# THIRD-PARTY-NOTICES.txt, all plain ASCII text with CR LF line ends; the
# README in Albanian and English, saying what to do when SmartScreen warns,
# where the releases are and how to check the zip against SHA256SUMS;
# the notices naming exactly the parts of the compiler's runtime that the
# linker's map file shows in the exe; the exe stripped of symbols and debug
# information. Then it runs the exe from there under Wine, in a fresh Wine
# prefix, for a whole session piped in.
# Usage: check_windows_zip.sh UNZIP WINE WINESERVER OBJDUMP ZIP LICENSE MAP WORK
set -eu
unzip=$1
wine=$2
wineserver=$3
objdump=$4
zip=$5
licence=$6
map=$7
work=$8
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/prefix"
timeout 30 "$unzip" -q "$zip" -d "$work/unpacked"

folder=$(basename "$zip" .zip)
listing=$(cd "$work/unpacked" && find . -type f | sort | tr '\n' ' ')
expected="./$folder/LICENSE.txt ./$folder/README.txt ./$folder/THIRD-PARTY-NOTICES.txt ./$folder/shumezimi.exe "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing; expected: $expected"
cr=$(printf '\r')
for text in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt; do
    file=$work/unpacked/$folder/$text
    lines=$(wc -l <"$file")
    crlf=$(grep -c "$cr\$" "$file" || true)
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "$text: $crlf of $lines lines end with CR LF"
    ! LC_ALL=C grep -n '[^[:print:][:space:]]' "$file" || fail "$text is not plain ASCII text (lines above)"
done
tr -d '\r' <"$work/unpacked/$folder/LICENSE.txt" | cmp - "$licence" || fail "LICENSE.txt is not the licence"

readme=$work/unpacked/$folder/README.txt
head -n 1 "$readme" | grep -q "^shumezimi .* per Windows / for Windows$cr\$" ||
    fail "README.txt does not open with its title: $(head -n 1 "$readme")"
head -n 1 "$work/unpacked/$folder/THIRD-PARTY-NOTICES.txt" | grep -q "^Third-party notices for shumezimi.exe " ||
    fail "THIRD-PARTY-NOTICES.txt does not open with its title"
for line in SHQIP "Si ta nisesh" "Si ta mbyllesh" "Kur Windows paralajmeron" "Ku gjendet" \
            "Si ta kontrollosh shkarkimin" ENGLISH "Starting it" "Leaving it" "When Windows warns" \
            "Where to get it" "Checking the download"; do
    grep -q "^$line$cr\$" "$readme" || fail "README.txt lacks the heading \"$line\""
done
for words in SmartScreen '"More info"' '"Run anyway"' THIRD-PARTY-NOTICES.txt '(Releases' \
             SHA256SUMS "certutil -hashfile $folder.zip SHA256" "Get-FileHash $folder.zip" \
             'sha256sum -c --ignore-missing SHA256SUMS'; do
    [ "$(grep -c -F "$words" "$readme")" -ge 2 ] || fail "README.txt does not name $words in both languages"
done

# The runtime's parts in the exe, as "archive(member)" or "object", from the
# map: the objects loaded by name (the start-up code) and the archive members
# pulled in, leaving out the program's own objects and the import stubs of
# Windows' DLLs (members named libNAMEh.o, libNAMEt.o and libNAMEsNNNNN.o).
# The members' names lose the library's build prefix (lib32_libmingwex_a-).
tr -d '\r' <"$work/unpacked/$folder/THIRD-PARTY-NOTICES.txt" >"$work/notices.txt"
{
    sed -n 's#^LOAD .*/\([^/]*\.o\)$#\1#p' "$map"
    sed -n 's#^/[^ ]*/\(lib[^/ ]*\.a\)(\([^)]*\.o\))$#\1(\2)#p' "$map" |
        grep -v -E '\(lib[A-Za-z0-9_]*(h|t|s[0-9]+)\.o\)$' |
        sed 's#(lib32_[A-Za-z0-9_]*_a-#(#'
} | sort -u >"$work/linked.txt"
[ -s "$work/linked.txt" ] || fail "no runtime parts found in the map $map"
grep -o -E '[A-Za-z0-9_]+\.a\([A-Za-z0-9_.-]+\.o\)|^ +[A-Za-z0-9_]+\.o ' "$work/notices.txt" |
    tr -d ' ' | sort -u >"$work/named.txt"
diff "$work/linked.txt" "$work/named.txt" >"$work/notices.diff" ||
    fail "THIRD-PARTY-NOTICES.txt does not name what the exe links (< linked only, > named only):
$(cat "$work/notices.diff")"
for notice in "Zope Public License" "Lucent Technologies" "Keith Marshall" "GCC RUNTIME LIBRARY EXCEPTION"; do
    grep -q "$notice" "$work/notices.txt" || fail "THIRD-PARTY-NOTICES.txt lacks the notice of $notice"
done

flags=$(timeout 20 "$objdump" -f "$work/unpacked/$folder/shumezimi.exe")
case $flags in
    *HAS_SYMS*|*HAS_DEBUG*) fail "the exe is not stripped: $flags" ;;
esac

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
