#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Runs cmake/build-packages.sh into a fresh BUILD_DIR as the package tests
# need it, after leaving in its packages/ what an earlier run could have
# left there (a stray file, cpack's scratch folder), which must not stay.
# Usage: make_packages.sh BUILD_PACKAGES BUILD_DIR
set -eu
script=$1
build=$2
rm -rf "$build"
mkdir -p "$build/packages/_CPack_Packages"
echo "left from an earlier run" >"$build/packages/stale.txt"
timeout 280 sh "$script" "$build"
