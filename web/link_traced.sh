#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Runs the drill's link, COMMAND, with its standard output, where the
# linker's --trace names every object it takes in, kept in TRACE instead: the
# page's notices are checked against that list. TRACE is replaced only when
# the link succeeds.
# Usage: link_traced.sh TRACE COMMAND...
set -eu
trace=$1
shift
"$@" >"$trace.new"
mv "$trace.new" "$trace"
