#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Prints the line and branch coverage of main.cpp under the test suite, with
# gcovr: a report to read, not a gate (it fails only if it cannot be made).
# The signal handler's lines run in the signal tests but show as not run: the
# program dies by the re-raised signal before it can write its counts.
# The console, pause and tree tests make the whole report: the package,
# Windows and page tests add no line or branch of main.cpp to it (the same
# figures and the same lines missed with them as without), so they are
# neither built nor run here.
# Usage: tests/coverage.sh [BUILD_DIR]   (default: build-coverage)
# Needs cmake, g++, libgtest-dev, gcovr.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-coverage}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage \
    -DSHUMEZIMI_PACKAGE_TESTS=OFF -DSHUMEZIMI_WINDOWS_TESTS=OFF -DSHUMEZIMI_WEB_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
find "$build" -name '*.gcda' -delete
# Instrumented for coverage, the program needs the C++ runtime's unwinder too,
# so the check that it loads the C library alone is left out here.
ctest --test-dir "$build" -j "$jobs" -LE 'package|windows|web' -E '^program_loads_only_the_c_library$' >/dev/null ||
    echo "coverage: some tests failed; the figures are of what ran"
for report in --txt --branches; do
    [ "$report" = --txt ] && echo "Lines of main.cpp run by the suite:" || echo "Branches of main.cpp taken by the suite:"
    gcovr --root "$src" --filter "$src/main.cpp" --object-directory "$build" \
        "$build/CMakeFiles/shumezimi.dir" \
        --exclude-unreachable-branches --exclude-throw-branches $report
done
