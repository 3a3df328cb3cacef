#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a fresh folder and checks the layout: the program
# in bin/, runnable, and the manual page in share/man/man6/.
# Usage: check_install.sh CMAKE BUILD_DIR ROOT
set -eu
cmake=$1
build=$2
root=$3
rm -rf "$root"
timeout 50 "$cmake" --install "$build" --prefix "$root" >/dev/null

[ -x "$root/bin/shumezimi" ] || { echo "no program at bin/shumezimi"; exit 1; }
cmp "$build/shumezimi.6" "$root/share/man/man6/shumezimi.6"

farewell=$(echo 0 0 0 0 0 0 0 0 0 0 1 | timeout 10 "$root/bin/shumezimi" | tail -n 1)
[ "$farewell" = "Faliminderit!" ] || { echo "the installed program did not end with the farewell: $farewell"; exit 1; }
