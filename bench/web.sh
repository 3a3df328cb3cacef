#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
#
# Measures the web page: the size of the one file, as it is and compressed
# with gzip -9, and in headless Chromium, unthrottled and with the CPU
# throttled 4x, the time from the start of navigation to the first animation
# frame that shows the first question, for the page and for a static page of
# the same first screen, loaded in turn from file:// (web_first_question.js):
# medians and ranges of LOADS loads each, and the ratio page / static.
#
# Usage: bench/web.sh [LOADS]   (20 loads unless told)
# Builds the page into build-web/ (or $BENCH_WEB_DIR) with emscripten. Needs
# emscripten, chromium, gzip, and `npm ci` done in web/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_WEB_DIR:-$root/build-web}
loads=${1:-20}

for tool in emcmake node chromium gzip; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" >/dev/null
page=$out/site/index.html

size=$(wc -c <"$page")
gzipped=$(gzip -9 -c "$page" | wc -c)
drill=$(wc -c <"$out/drill.js")
kib() { awk -v bytes="$1" 'BEGIN { printf "%.1f KiB", bytes / 1024 }'; }
echo "one file: $size bytes ($(kib "$size")), gzip -9: $gzipped bytes ($(kib "$gzipped"))"
echo "of it the drill with its WebAssembly: $drill bytes"

node "$root/bench/web_first_question.js" "$page" "$(command -v chromium)" "$loads"
