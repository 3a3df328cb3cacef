#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# The tree is REUSE-compliant as a clean clone has it: the files git tracks,
# copied alone into an empty folder (so that no build folder, node_modules
# or worktree of this checkout counts, nor a packager's debian/ or obj-*/),
# pass `reuse lint`. The dep5 names just the files that cannot hold a
# comment, so reuse sees every other file without its own licence or
# copyright line; and each such file must carry its SPDX-License-Identifier
# in its first three lines, where the drill's sources have it. LICENSES/
# holds the licence's text as LICENSE has it.
# Usage: check_reuse.sh REUSE GIT SOURCE_DIR WORK
set -eu
reuse=$1
git=$2
source=$3
work=$4
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/tree"
(cd "$source" && "$git" ls-files -z | xargs -0 cp --parents -t "$work/tree")
cd "$work/tree"
status=0
timeout 120 "$reuse" lint >"$work/lint.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "reuse lint failed (status $status):
$(cat "$work/lint.txt")"
grep -q 'is compliant with version' "$work/lint.txt" || fail "reuse lint did not say compliant: $(cat "$work/lint.txt")"
# A file whose own licence line reuse cannot read is skipped by it and
# passes on the dep5's word alone.
! grep 'ERROR' "$work/lint.txt" || fail "reuse lint could not read every file (above)"
cmp LICENSE LICENSES/BSD-2-Clause.txt || fail "LICENSES/BSD-2-Clause.txt is not the text of LICENSE"

# The patterns of the dep5's Files paragraphs (Files: and its continuation
# lines): those of the files that cannot hold a comment.
patterns=$(awk 'BEGIN { RS = ""; FS = "\n" } {
    for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files:/) { sub(/^Files: */, "", $i); inside = 1 }
        else if ($i !~ /^ /) inside = 0
        if (inside) { gsub(/^ +/, "", $i); if ($i != "") print $i }
    }
}' .reuse/dep5)
[ -n "$patterns" ] || fail ".reuse/dep5 names no files that cannot hold a comment"
# Each file the dep5 names must lack the line, and every other file have it:
# a dep5 that named more (all files, say) would cover for a file whose
# licence line was forgotten.
set -f # the patterns are globs for case, not for the shell to expand
missing=""
named=""
for file in $(find . -type f ! -path './LICENSES/*' ! -path './.reuse/*' | sed 's#^\./##' | sort); do
    without_comment=no
    for pattern in $patterns; do
        # shellcheck disable=SC2254 # the dep5's patterns are globs
        case $file in $pattern) without_comment=yes ;; esac
    done
    # The tag searched for is no licence of this file's: reuse is told to
    # skip the line.
    # REUSE-IgnoreStart
    if head -n 3 "$file" | grep -q 'SPDX-License-Identifier: '; then
        [ "$without_comment" = no ] || named="$named $file"
    elif [ "$without_comment" = no ]; then
        missing="$missing $file"
    fi
    # REUSE-IgnoreEnd
done
[ -z "$missing" ] || fail "no SPDX-License-Identifier in the first lines of:$missing"
[ -z "$named" ] || fail ".reuse/dep5 names files that carry their own licence line:$named"
echo "reuse lint: compliant; every file names its licence"
