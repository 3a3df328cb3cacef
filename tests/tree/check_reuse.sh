#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The tree is REUSE-compliant as a clean clone has it: the files git tracks,
# copied alone into an empty folder (so that no build folder, node_modules
# or worktree of this checkout counts), pass `reuse lint`. As the dep5 gives
# every file its copyright and licence, that alone would not see a file
# whose licence line was forgotten: so every file but those the dep5's
# second paragraph names, as files that cannot hold a comment, must carry
# its SPDX-License-Identifier in its first three lines. LICENSES/ holds the
# licence's text as LICENSE has it.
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

# The patterns of the dep5's second paragraph (Files: continuation lines).
patterns=$(awk 'BEGIN { RS = ""; FS = "\n" } NR == 3 {
    for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files:/) { sub(/^Files: */, "", $i); inside = 1 }
        else if ($i !~ /^ /) inside = 0
        if (inside) { gsub(/^ +/, "", $i); if ($i != "") print $i }
    }
}' .reuse/dep5)
[ -n "$patterns" ] || fail ".reuse/dep5 names no files that cannot hold a comment"
missing=""
for file in $(find . -type f ! -path './LICENSES/*' ! -path './.reuse/*' | sed 's#^\./##' | sort); do
    without_comment=no
    for pattern in $patterns; do
        # shellcheck disable=SC2254 # the dep5's patterns are globs
        case $file in $pattern) without_comment=yes ;; esac
    done
    [ "$without_comment" = yes ] && continue
    # The tag searched for is no licence of this file's: reuse is told to
    # skip the line.
    # REUSE-IgnoreStart
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: ' || missing="$missing $file"
    # REUSE-IgnoreEnd
done
[ -z "$missing" ] || fail "no SPDX-License-Identifier in the first lines of:$missing"
echo "reuse lint: compliant; every file names its licence"
