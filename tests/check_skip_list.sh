#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Checks the list of skipped tests that skip.sh --list makes, for the
# configure note and after `ctest`, on records of its own: each reason stands
# whole on one line with its tests, in the order the reasons first came,
# whatever it holds ("; " as the reasons joined for one test have, commas,
# quotes, a backslash, parentheses); no records, no list. And skip.sh REASON,
# a skipped test's stand-in, says its reason on one line and exits with 77.
# Then it configures a copy of SOURCE_DIR without web/node_modules and with
# every folder of the PATH hidden from CMake's search, so that the tools of
# most tests, and npm's packages, are missing: the configure note and the
# list `ctest` shows after a run must have one line for each reason, the
# browser tests' naming their browser and npm's packages whole.
# Usage: check_skip_list.sh SKIP_SH WORK CMAKE CTEST SOURCE_DIR GENERATOR MAKE_PROGRAM CXX
set -eu
skip=$1
work=$2
cmake=$3
ctest=$4
src=$5
generator=$6
make_program=$7
cxx=$8
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
npm='install chromium; puppeteer-core from npm, by `npm ci` in web/ (a build without npm skips this)'
odd='the source is not a git checkout; "quoted", a back\slash; install git'
tab=$(printf '\t')
cat >"$work/records" <<END
web_page_in_chromium$tab$npm
manual_page_renders_without_warnings${tab}turned off here with SHUMEZIMI_PACKAGE_TESTS=OFF
packages_are_reproducible$tab$odd
web_site_in_chromium$tab$npm
END
cat >"$work/expected" <<END
Skipped tests, and why:
  web_page_in_chromium, web_site_in_chromium ($npm)
  manual_page_renders_without_warnings (turned off here with SHUMEZIMI_PACKAGE_TESTS=OFF)
  packages_are_reproducible ($odd)
END
sh "$skip" --list "Skipped tests, and why:" "$work/records" >"$work/list" || fail "skip.sh --list failed"
diff -u "$work/expected" "$work/list" || fail "the list of skipped tests differs (above)"

: >"$work/empty"
sh "$skip" --list "Skipped tests, and why:" "$work/empty" >"$work/no-list" || fail "skip.sh --list failed on no records"
[ ! -s "$work/no-list" ] || fail "skip.sh --list wrote a list for no records: $(cat "$work/no-list")"

status=0
sh "$skip" "$odd" >"$work/skipped" || status=$?
[ "$status" -eq 77 ] || fail "skip.sh ended with $status, not 77"
[ "$(cat "$work/skipped")" = "skipped: $odd" ] || fail "skip.sh said: $(cat "$work/skipped")"

# A real configure, with most tools missing.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
# The source's own files and folders, not its build folders (one may hold
# WORK) nor web/node_modules.
mkdir "$work/source"
(cd "$src" && tar -cf - --exclude=web/node_modules $(find . -maxdepth 1 -type f) \
    $(for folder in cmake docs man tests web LICENSES; do [ ! -d "$folder" ] || echo "$folder"; done)) |
    (cd "$work/source" && tar -xf -)
hidden=$(printf '%s' "$PATH" | tr ':' ';')
timeout 120 "$cmake" -S "$work/source" -B "$work/tree" -G "$generator" "-DCMAKE_MAKE_PROGRAM=$make_program" \
    "-DCMAKE_CXX_COMPILER=$cxx" "-DGZIP=$(command -v gzip)" "-DCMAKE_IGNORE_PATH=$hidden" \
    >"$work/configure.txt" 2>&1 || fail "configuring with the tools hidden failed: $(cat "$work/configure.txt")"
# The note's lines: from its title to the next line of CMake's own.
sed -n '/^-- Skipped in the tests (what each needs, or why):$/,/^-- /p' "$work/configure.txt" | sed '1d;$d' >"$work/note"
timeout 60 "$ctest" --test-dir "$work/tree" -R '^manual_page_renders_without_warnings$' >"$work/ctest.txt" 2>&1 ||
    fail "ctest on the configured tree failed: $(cat "$work/ctest.txt")"
sed -n '/^Skipped tests, and why:$/,$p' "$work/ctest.txt" | sed '1d' >"$work/after-run"
reason=$(sed -n 's/^web_page_under_devtools_in_chromium	//p' "$work/tree/skipped-tests.txt" | head -n 1)
for list in note after-run; do
    [ -s "$work/$list" ] || fail "no $list list of skipped tests: $(cat "$work/configure.txt" "$work/ctest.txt")"
    ! grep -v -x '  [a-z_]*\(, [a-z_]*\)* (.*)' "$work/$list" ||
        fail "the $list list has lines that are not one reason with its tests (above)"
    # The line of the Chromium tests: their names, the site's among them,
    # then their reason whole.
    grep -x '  web_page_under_devtools_in_chromium, [a-z_, ]* (.*)' "$work/$list" | grep -F 'web_site_in_chromium' |
        grep -q -F "($reason)" ||
        fail "the $list list does not give the browser tests' reason whole: $(cat "$work/$list")"
done
cmp -s "$work/note" "$work/after-run" || fail "the configure note and the list after the run differ: $(diff "$work/note" "$work/after-run")"
for part in 'chromium' 'puppeteer-core' 'axe-core' 'npm ci` in web/' "a build without npm"; do
    case $reason in
        *"$part"*) ;;
        *) fail "the browser tests' reason does not say \"$part\": $reason" ;;
    esac
done
echo "skipped list: each reason whole on its line; the browser tests' is \"$reason\""
rm -rf "$work"
