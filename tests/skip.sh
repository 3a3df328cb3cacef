#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Stands for a test that cannot run here: says why, and exits with the code
# CTest counts as skipped.
# Usage: skip.sh REASON
echo "skipped: $1"
exit 77
