#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# The suite's skipped tests.
#  - skip.sh REASON: stands for a test that cannot run here: says why, and
#    exits with the code CTest counts as skipped.
#  - skip.sh --list TITLE RECORDS: the list of the skipped tests, grouped by
#    their reason, from RECORDS, which holds a line "TEST<tab>REASON" for
#    each: TITLE, then one line for each reason, in the order they first
#    came, "  TEST, TEST (REASON)". A reason is kept whole on its line,
#    whatever it holds ("; " and commas among them). Nothing when RECORDS is
#    empty. The configure note and the list after `ctest` are both this.
set -eu
if [ "${1-}" != --list ]; then
    echo "skipped: $1"
    exit 77
fi
title=$2
records=$3
[ -s "$records" ] || exit 0
printf '%s\n' "$title"
awk -F '	' '
    !($2 in tests) { order[++reasons] = $2; tests[$2] = $1; next }
    { tests[$2] = tests[$2] ", " $1 }
    END { for (i = 1; i <= reasons; i++) printf "  %s (%s)\n", tests[order[i]], order[i] }
' "$records"
