#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Measures shumezimi side by side with the same drill written in plain C
# (bench/drill.c), on one full session and on a long typed-ahead stream:
# instructions (callgrind), medians of cpu and wall time (hyperfine, one run
# at a time), and the median peak resident memory (GNU time's %M, with
# address randomisation off).
#
# Usage: bench/console.sh [--quick]
#   --quick  fewer runs and a shorter stream, to see that the benchmark works.
# Builds into build-bench/ (or $BENCH_DIR). Needs cmake, g++, gcc, valgrind,
# hyperfine, time (/usr/bin/time) and setarch (util-linux).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_DIR:-$root/build-bench}
runs=11
attempts=20000
if [ "${1:-}" = "--quick" ]; then
    runs=3
    attempts=2000
fi
questions=$((attempts * 10))

for tool in cmake g++ gcc valgrind hyperfine setarch /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

# Builds: shumezimi as its default release build, the C drill with the same
# optimisation (-O3) and linked the usual way, and the clock pin from the tests.
mkdir -p "$out"
cmake -S "$root" -B "$out/shumezimi" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/shumezimi" >/dev/null
gcc -std=c99 -O3 -Wall -Wextra -Wpedantic -o "$out/drill-c" "$root/bench/drill.c"
g++ -std=c++17 -O2 -shared -fPIC -o "$out/fixed_clock.so" "$root/tests/console/fixed_clock.cpp"
cxx_prog=$out/shumezimi/shumezimi
c_prog=$out/drill-c

# Inputs: ten answers of 0 and a reply of 1; and streams of whole attempts,
# every answer 0, every reply 0 but the last, which is 1.
printf '0 0 0 0 0 0 0 0 0 0\n1\n' >"$out/session.txt"
make_stream() {
    local count=$1
    awk -v n="$count" 'BEGIN { for (i = 1; i <= n; i++) printf "0 0 0 0 0 0 0 0 0 0\n%d\n", (i == n) }'
}
make_stream 200 >"$out/stream-small.txt"
make_stream "$attempts" >"$out/stream.txt"

# Both must write the same transcript, byte for byte, for the comparison to
# mean anything; the clock is pinned so that both ask the same questions.
for input in session stream-small stream; do
    for prog in "$cxx_prog" "$c_prog"; do
        LD_PRELOAD=$out/fixed_clock.so SHUMEZIMI_TEST_TIME=1700000000 "$prog" <"$out/$input.txt" >"$out/$(basename "$prog").$input.out"
    done
    cmp -s "$out/shumezimi.$input.out" "$out/drill-c.$input.out" ||
        { echo "bench: the two programs' transcripts differ on $input" >&2; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$2" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# One hyperfine run of a program on an input: "cpu wall" in seconds, cpu
# being user plus system time.
one_run() {
    local json=$out/run.json
    hyperfine --style none --runs 1 --export-json "$json" "'$1' < '$2'" >/dev/null 2>&1
    awk -F'[:,]' '/"user"|"system"/ { s += $2 } END { printf "%.6f ", s }' "$json"
    tr -d ' \n' <"$json" | sed -n 's/.*"times":\[\([0-9.e-]*\)\].*/\1/p' | awk '{ printf "%.6f\n", $1 }'
}

# Medians of cpu and wall time of both programs, run in turn so that a change
# in the machine's load or clock falls on both alike: four lines, shumezimi's
# cpu and wall, then the C program's.
times() {
    local input=$1 i
    for ((i = 0; i < runs; i++)); do
        one_run "$cxx_prog" "$input" >>"$out/times.cxx"
        one_run "$c_prog" "$input" >>"$out/times.c"
    done
    for file in "$out/times.cxx" "$out/times.c"; do
        awk '{ print $1 }' "$file" | median
        awk '{ print $2 }' "$file" | median
        rm -f "$file"
    done
}

# Median peak resident memory in KiB. Address randomisation is off (setarch
# -R): where the shared libraries land decides how many of their pages each
# page fault maps in, which makes the figure wander from run to run.
peak_kib() {
    local i
    for ((i = 0; i < runs; i++)); do
        setarch "$(uname -m)" -R /usr/bin/time -f %M "$1" <"$2" 2>&1 >/dev/null
    done | median
}

row() { awk -v name="$1" -v a="$2" -v b="$3" -v unit="$4" \
    'BEGIN { printf "  %-24s %14s %14s %7.3f  %s\n", name, a, b, (b > 0 ? a / b : 0), unit }'; }

report() {
    local title=$1 input=$2 t
    echo "$title"
    printf '  %-24s %14s %14s %7s\n' "" shumezimi "plain C" ratio
    row instructions "$(instructions "$cxx_prog" "$input")" "$(instructions "$c_prog" "$input")" ""
    mapfile -t t < <(times "$input")
    row "cpu, median" "${t[0]}" "${t[2]}" s
    row "wall, median" "${t[1]}" "${t[3]}" s
    row "peak memory, median" "$(peak_kib "$cxx_prog" "$input")" "$(peak_kib "$c_prog" "$input")" KiB
}

echo "shumezimi against plain C, $runs runs each ($(uname -m), $(nproc) cores)"
report "One full session (ten answers, reply 1):" "$out/session.txt"
report "Typed-ahead stream of $questions questions ($attempts attempts):" "$out/stream.txt"
small=$(peak_kib "$cxx_prog" "$out/stream-small.txt")
large=$(peak_kib "$cxx_prog" "$out/stream.txt")
awk -v s="$small" -v l="$large" -v q="$questions" \
    'BEGIN { printf "Peak memory of shumezimi, median: %d KiB at 2,000 questions, %d KiB at %d (ratio %.3f)\n", s, l, q, l / s }'
