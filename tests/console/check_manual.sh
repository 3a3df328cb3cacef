#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Renders the manual page with every warning on; any warning fails.
# Usage: check_manual.sh GROFF PAGE
set -eu
groff=$1
page=$2
warnings=$(timeout 20 "$groff" -t -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
fi
# A page that lost its sections would render silently too.
for section in NAME SYNOPSIS DESCRIPTION INPUT 'EXIT STATUS' EXAMPLES; do
    grep -q "^\.SH $section\$" "$page" || { echo "missing section: $section"; exit 1; }
done
