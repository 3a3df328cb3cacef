#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Static checks of main.cpp: clang-tidy with the checks in .clang-tidy, and
# cppcheck with its warning, style, performance and portability checks, for
# the POSIX, the Windows and the web page's branch (tests/cppcheck.cfg adds what
# cppcheck must know of the C library). Any finding of either fails.
# Usage: tests/lint.sh [BUILD_DIR]   (default: build-lint; only configured)
# Needs cmake, clang-tidy, cppcheck.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-lint}

# clang-tidy takes the compile command from the build's compilation database.
cmake -S "$src" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF >/dev/null
echo "clang-tidy: $(clang-tidy --version | sed -n 's/.*LLVM version //p')"
timeout 300 clang-tidy --quiet -p "$build" "$src/main.cpp"
echo "clang-tidy: no findings"

echo "cppcheck: $(cppcheck --version)"
check() {
    timeout 300 cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
        --inconclusive --std=c++17 --language=c++ --library="$src/tests/cppcheck.cfg" "$@" "$src/main.cpp"
}
check -U_WIN32 -U__EMSCRIPTEN__
# On Windows and in the web page some platform functions answer a constant
# (there is no input that is merely not ready yet), which makes the shared
# code's tests of them constant in those configurations alone; that one check
# is left out there.
check -D_WIN32 --suppress=knownConditionTrueFalse
check -U_WIN32 -D__EMSCRIPTEN__ --suppress=knownConditionTrueFalse
echo "cppcheck: no findings, in the POSIX, the Windows and the web page's configuration"
