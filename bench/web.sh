#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
#
# Measures the web page against the page as it was at commit afd14de (the
# drill in a terminal emulator, xterm.js), side by side in one run: the size
# of each one file, as it is and compressed with gzip -9, and in headless
# Chromium, unthrottled and with the CPU throttled 4x, the time from the
# start of navigation to the first question on screen, and the time from a
# digit typed as soon as the question shows to its echo on screen, the two
# pages loaded in turn from file:// (web_first_question.js): medians and
# ranges of LOADS loads each. Then, of the page now alone, the time from a
# paste of 100,000 digits at the first question to the frame after the one
# that draws them (web_paste.js), LOADS loads at each speed.
#
# Usage: bench/web.sh [LOADS]   (20 loads unless told)
# Builds the page into build-web/ (or $BENCH_WEB_DIR) with emscripten, and
# the page of afd14de from `git archive` into a scratch folder with its own
# `npm ci` (which downloads its xterm.js). Needs git, emscripten, npm,
# chromium, gzip, and `npm ci` done in web/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_WEB_DIR:-$root/build-web}
loads=${1:-20}
baseline=afd14de

for tool in git emcmake node npm chromium gzip; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" >/dev/null
page=$out/shumezimi.html

# The page of the baseline commit, built as its own README said.
mkdir "$scratch/then"
git -C "$root" archive "$baseline" | tar -x -C "$scratch/then"
(cd "$scratch/then/web" && npm ci --no-audit --no-fund >/dev/null)
emcmake cmake -S "$scratch/then" -B "$scratch/then/build-web" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/then/build-web" >/dev/null
then_page=$scratch/then/build-web/site/index.html

kib() { awk -v bytes="$1" 'BEGIN { printf "%.1f KiB", bytes / 1024 }'; }
for which in "page of $baseline:$then_page" "page now:$page"; do
    name=${which%%:*}
    file=${which#*:}
    size=$(wc -c <"$file")
    gzipped=$(gzip -9 -c "$file" | wc -c)
    echo "$name: $size bytes ($(kib "$size")), gzip -9: $gzipped bytes ($(kib "$gzipped"))"
done
echo "of the page now, the drill with its WebAssembly: $(wc -c <"$out/drill.js") bytes"

node "$root/bench/web_first_question.js" "$then_page" "$page" "$(command -v chromium)" "$loads"
node "$root/bench/web_paste.js" "$page" "$(command -v chromium)" "$loads" 100000
