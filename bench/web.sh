#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
#
# Measures the web page against the page as it was at commit 58136ff (the
# rooms concatenated by hand, the scripts unminified, Asyncify and dlmalloc
# throughout the drill), side by side in one run: the size of each page, the
# site's index.html, as it is and compressed with gzip -9, and in headless
# Chromium, unthrottled and with the CPU throttled 4x, the time from the
# start of navigation to the first question on screen, and the time from a
# digit typed as soon as the question shows to its echo on screen, the two
# pages loaded in turn from file:// (web_first_question.js); then the time
# from a paste of 100,000 digits at the first question to the frame after
# the one that draws them (web_paste.js), the two pages in turn again:
# medians and ranges of LOADS loads each, and the page now's medians as a
# share of the old page's, which they may exceed by at most 10 %.
#
# Usage: bench/web.sh [LOADS]   (20 loads unless told)
# Builds the page into build-web/ (or $BENCH_WEB_DIR) with emscripten, and
# the page of 58136ff in a scratch git worktree, removed at the end. Needs
# git, emscripten, chromium, gzip, and `npm ci` done in web/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_WEB_DIR:-$root/build-web}
loads=${1:-20}
baseline=58136ff

for tool in git emcmake node chromium gzip; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d)
then_dir=$scratch/then
trap 'git -C "$root" worktree remove --force "$then_dir" 2>/dev/null || true; rm -rf "$scratch"; git -C "$root" worktree prune' EXIT

emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" >/dev/null
page=$out/site/index.html

# The page of the baseline commit, built as its own README said: it needs
# nothing from npm.
git -C "$root" worktree add --detach "$then_dir" "$baseline" >/dev/null
emcmake cmake -S "$then_dir" -B "$then_dir/build-web" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$then_dir/build-web" >/dev/null
then_page=$then_dir/build-web/site/index.html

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
node "$root/bench/web_paste.js" "$then_page" "$page" "$(command -v chromium)" "$loads" 100000
