#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Runs lintian with every tag on (-I --pedantic) on the Debian package; any
# tag it reports fails the test.
# Usage: check_lintian.sh LINTIAN PACKAGE_DIR
set -eu
lintian=$1
dir=$2
deb=$(ls "$dir"/shumezimi_*.deb)
# Status 2 means tags of the --fail-on kinds were found; they are shown below.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
tags=$(timeout 100 "$lintian" -I --pedantic "$deb" 2>"$errors") || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || { echo "lintian failed: $(cat "$errors")"; exit 1; }
echo "$tags"
left=$(echo "$tags" | grep -E '^[EWIPXON]: ' || true)
[ -z "$left" ] || { echo "lintian reports tags"; exit 1; }
echo "lintian -I --pedantic: no tags"
