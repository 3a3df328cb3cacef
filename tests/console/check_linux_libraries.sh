#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Fails unless the program loads the C library alone at start: loading the
# shared C++ runtime would cost it ten times the work before its first question.
# Usage: check_linux_libraries.sh READELF PROGRAM
set -eu
readelf=$1
program=$2
needed=$(timeout 20 "$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "no shared libraries listed in $program"; exit 1; }
status=0
for library in $needed; do
    case $library in
        libc.so.*) echo "needed: $library" ;;
        *) echo "loads more than the C library: $library"; status=1 ;;
    esac
done
exit $status
