#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Makes the icon's PNG and ICO forms anew from the SVG with
# cmake/icon/make-icons.sh, in a folder of its own, and fails unless each is
# byte for byte the committed one, and no committed form is left that the
# script no longer makes: the committed forms are those of the SVG as it is.
# Usage: check_icons.sh ICON_DIR WORK
set -eu
icons=$1
work=$2
fail() { echo "$*"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
timeout 60 sh "$icons/make-icons.sh" "$work" >/dev/null
made=$(cd "$work" && ls)
committed=$(cd "$icons" && ls shumezimi-*.png shumezimi.ico)
[ "$made" = "$committed" ] || fail "make-icons.sh makes: $made; committed: $committed"
for form in $made; do
    cmp "$work/$form" "$icons/$form" ||
        fail "$form is not what make-icons.sh makes of the SVG now: run cmake/icon/make-icons.sh and commit"
done
echo "the committed forms are the SVG's: $made" | tr '\n' ' '
echo
rm -rf "$work"
