#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# No nested build takes the jobserver of a make that runs the suite (dh's
# `make -jN test`) or build-packages.sh (a Makefile's recipe). Such a make
# hands its jobserver on in MAKEFLAGS (--jobserver-auth=R,W), and a make
# started below ctest finds R and W to be whatever those numbers are open as
# there: a log ctest writes, or nothing, so that whether it fails or only
# warns depends on the machine. Here both are made certain: this test is
# given MAKEFLAGS='-j8 --jobserver-auth=8,9', MFLAGS and MAKELEVEL (8 and 9,
# descriptors a shell can name), and runs each build twice, with 8 and 9
# open for writing only (a make that takes them fails reading its second
# job slot: "read jobs pipe: Bad file descriptor") and with them closed (a
# make that takes them says "jobserver unavailable" on its standard error,
# even one that builds a single thing). Each time
#  - a make that is given them fails or warns, or this check proves nothing
#    (skipped);
#  - a build started from this test, as a test starts its builds (every test
#    starts under the suite's wrapper, which drops them), passes and says
#    nothing of a jobserver;
#  - build-packages.sh, given them, does too.
# Usage: check_outside_jobserver.sh CMAKE BUILD_PACKAGES WORK
set -eu
cmake=$1
script=$2
work=$3
fail() { echo "$*"; exit 1; }
jobserver='-j8 --jobserver-auth=8,9'
# What make says when it takes a jobserver it cannot use.
said='jobserver unavailable|jobs pipe'
rm -rf "$work"
mkdir -p "$work/two-targets"

# Two targets, which a make of -j8 builds side by side: for the second it
# reads a job slot from the jobserver.
cat >"$work/two-targets/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.21)
project(two_targets NONE)
add_custom_target(one ALL COMMAND ${CMAKE_COMMAND} -E true)
add_custom_target(two ALL COMMAND ${CMAKE_COMMAND} -E true)
PROJECT

# Runs a command with descriptors 8 and 9 as DESCRIPTORS says: unreadable
# (open on /dev/null for writing) or closed.
# Usage: with_descriptors DESCRIPTORS COMMAND...
with_descriptors() {
    case $1 in
        unreadable) shift; "$@" 8>/dev/null 9>/dev/null ;;
        closed) shift; "$@" 8>&- 9>&- ;;
    esac
}

# Configures and builds the two targets with make, with the environment
# given (NAME=VALUE...) added to this test's; its output in $log, its status
# in $status.
# Usage: build_two_targets LOG [NAME=VALUE...]
build_two_targets() {
    log=$1
    shift
    rm -rf "$work/two-targets/build"
    status=0
    { env "$@" timeout 120 "$cmake" -G "Unix Makefiles" -S "$work/two-targets" -B "$work/two-targets/build" &&
        env "$@" timeout 120 "$cmake" --build "$work/two-targets/build"; } >"$log" 2>&1 || status=$?
}

for descriptors in unreadable closed; do
    with_descriptors "$descriptors" build_two_targets "$work/given-$descriptors.txt" \
        "MAKEFLAGS=$jobserver" MFLAGS=-j8 MAKELEVEL=1
    if [ "$status" -eq 0 ] && ! grep -q -E "$said" "$log"; then
        echo "make here neither fails nor warns with MAKEFLAGS='$jobserver' and 8 and 9 $descriptors: nothing to check"
        exit 77
    fi
    echo "$descriptors: a make given the outer jobserver: status $status, $(grep -m 1 -E "$said" "$log")"

    with_descriptors "$descriptors" build_two_targets "$work/in-this-test-$descriptors.txt"
    [ "$status" -eq 0 ] && ! grep -q -E "$said" "$log" ||
        fail "$descriptors: a build started from a test takes the outer make's jobserver (MAKEFLAGS=${MAKEFLAGS-}): status $status:
$(cat "$log")"
    echo "$descriptors: a build started from this test: passed, MAKEFLAGS ${MAKEFLAGS+reached the test}${MAKEFLAGS-dropped}"

    log=$work/build-packages-$descriptors.txt
    status=0
    MAKEFLAGS=$jobserver MFLAGS=-j8 MAKELEVEL=1 SHUMEZIMI_WINDOWS_ZIP=OFF SHUMEZIMI_WEB_PAGE=OFF \
        with_descriptors "$descriptors" timeout 280 sh "$script" "$work/packages" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && ! grep -q -E "$said" "$log" ||
        fail "$descriptors: build-packages.sh under the outer make's jobserver: status $status:
$(tail -n 30 "$log")"
    echo "$descriptors: build-packages.sh given the outer jobserver: passed"
done
rm -rf "$work"
