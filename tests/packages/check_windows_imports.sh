#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Fails unless the Windows exe imports Windows' own DLLs only, so that it runs
# on a stock Windows without the compiler's runtime DLLs beside it.
# Usage: check_windows_imports.sh OBJDUMP EXE
set -eu
objdump=$1
exe=$2
dlls=$(timeout 20 "$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imported DLLs found in $exe"; exit 1; }
status=0
for dll in $dlls; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|shell32.dll|ws2_32.dll) echo "system DLL: $dll" ;;
        *) echo "not a Windows system DLL: $dll"; status=1 ;;
    esac
done
exit $status
