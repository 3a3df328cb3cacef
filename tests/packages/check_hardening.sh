#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Checks the program in the Debian package with hardening-check: PIE, stack
# protector, fortified functions, relro and bind-now must all be there; and
# that no build path is left in it.
# Usage: check_hardening.sh HARDENING_CHECK PACKAGE_DIR WORK
set -eu
hardening_check=$1
dir=$2
work=$3
rm -rf "$work"
dpkg-deb -x "$(ls "$dir"/shumezimi_*.deb)" "$work"
program=$work/usr/games/shumezimi
[ -f "$program" ] || { echo "no /usr/games/shumezimi in the package"; exit 1; }
# Control flow protection is not among the flags dpkg-buildflags gives on
# Debian 12, so it is not required (stack clash protection only shows as
# "unknown", which does not fail).
timeout 30 "$hardening_check" --nocfprotection "$program"
grep -q -e "$(dirname "$dir")" "$program" && { echo "the build folder's path is in the program"; exit 1; }
exit 0
