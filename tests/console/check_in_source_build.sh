#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Configuring in the source folder must fail at once, say to build with
# -B build, and leave no build files behind but the two CMake always writes
# (CMakeCache.txt and CMakeFiles/), which the message names.
# Usage: check_in_source_build.sh CMAKE CMAKELISTS WORK
set -eu
cmake=$1
lists=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cp "$lists" "$work/CMakeLists.txt"
if output=$(cd "$work" && timeout 30 "$cmake" . 2>&1); then
    echo "configuring in the source folder succeeded:"
    echo "$output"
    exit 1
fi
echo "$output"
echo "$output" | grep -q -- '-B build' || { echo "the message does not say to use -B build"; exit 1; }
left=$(cd "$work" && ls -A | grep -v -x -e CMakeLists.txt -e CMakeCache.txt -e CMakeFiles || true)
[ -z "$left" ] || { echo "left in the source folder: $left"; exit 1; }
