#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   clang + ASan/UBSan build in build-sanitize/, with fuzz smoke runs
# (further arguments go to scripts/build.sh, which says how the generator is chosen
# and reads QUERRIN_JOBS, also the number of tests ctest runs at once).
# The build folder is always configured with the tests on and built whole
# first, whatever an earlier build.sh left, so no test program of an older
# build runs.
# First ctest runs every test in a process of its own; then every test program
# runs once more whole, as one process, in random order and twice over
# (--gtest_shuffle --gtest_repeat=2), so no test leans on a fresh process;
# QUERRIN_WHOLE_RUNS=no leaves these out (CI has them in one build only).
# Window tests need a display: without one, they run inside Xvfb.
#
# Second runs: a failed ctest test labelled xserver or network (it drives a
# real X server or a real network peer, which a starved machine can make miss
# its time) runs once more on its own, and is named in <build>/second-runs.txt
# and at the end of the output. No other test gets a second run: its failure
# fails the run.
#
# Skips: a test that skips itself (GTEST_SKIP, as the tests reading the shared
# real-world inputs do when these are missing) is named with its notice in
# <build>/skipped-tests.txt and at the end of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
SECONDS=0
dir=$(scripts/build.sh "$@" -DQUERRIN_TESTS=ON | tail -n 1)
echo "test.sh: building $dir took $SECONDS s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0}

xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
on_display() {
  if [ -z "${DISPLAY:-}" ]; then "${xvfb[@]}" "$@"; else "$@"; fi
}
run_ctest() {
  on_display ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 600 "$@"
}

failed_list="$dir/Testing/Temporary/LastTestsFailed.log"
test_log="$dir/Testing/Temporary/LastTest.log"
second_runs="$dir/second-runs.txt"
skipped="$dir/skipped-tests.txt"
: >"$second_runs"
: >"$skipped"
# Lists left by an earlier run must not pass for this run's.
rm -f "$failed_list" "$test_log"

# "name: notice" for each test of ctest's last run that GoogleTest skipped; the
# notice is the line after GoogleTest's "file:line: Skipped".
list_skipped() {
  [ -f "$test_log" ] || return 0
  awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; next }
       /: Skipped$/ && name != "" { notice = ""; getline notice; print name ": " notice; name = "" }' "$test_log"
}

status=0
SECONDS=0
ctest_status=0
run_ctest -j "${QUERRIN_JOBS:-$(nproc)}" || ctest_status=$?
list_skipped >"$skipped"
if [ "$ctest_status" -ne 0 ]; then
  if [ ! -s "$failed_list" ]; then
    echo "test.sh: ctest failed but left no list of failed tests ($failed_list); stopping" >&2
    exit 1
  fi
  mapfile -t failed < <(sed -n 's/^[0-9]*:\(.*\)$/\1/p' "$failed_list")
  mapfile -t may_retry < <(ctest --test-dir "$dir" -N -L '^(xserver|network)$' |
    sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p')
  again=()
  for test in "${failed[@]}"; do
    if printf '%s\n' "${may_retry[@]}" | grep -qxF -- "$test"; then
      again+=("$test")
    else
      echo "test.sh: FAILED (no second run, it drives no real X server or network peer): $test" >&2
      status=1
    fi
  done
  if [ ${#again[@]} -gt 0 ]; then
    echo "Running again on their own (they drive a real X server or network peer): ${again[*]}"
    pattern=$(printf '%s\n' "${again[@]}" | sed 's/[][\.^$*+?(){}|]/\\&/g' | paste -sd '|')
    if run_ctest -R "^($pattern)\$"; then
      printf '%s\n' "${again[@]}" >"$second_runs"
      echo "Passed only on a second run: ${again[*]}"
    else
      status=1
    fi
  fi
fi

echo "test.sh: ctest in $dir took $SECONDS s"

# Every program once more, whole, shuffled and twice; the seed is printed so
# a failing order can be run again.
SECONDS=0
seed=$(( $(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 ))
[ "${QUERRIN_WHOLE_RUNS:-yes}" = no ] && programs=/dev/null || programs="$dir/unit-test-programs.txt"
while read -r kind program; do
  [ -n "$program" ] || continue
  name=$(basename "$program")
  echo "Whole run: $name --gtest_shuffle --gtest_random_seed=$seed --gtest_repeat=2"
  run=(timeout --kill-after=10 900 "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat=2 --gtest_brief=1)
  if [ "$kind" = display ]; then run=(on_display "${run[@]}"); fi
  # Its input is not the list being read: a program reading standard input
  # would swallow the programs after it, and their whole runs would not happen.
  if ! "${run[@]}" </dev/null; then
    echo "test.sh: FAILED whole run of $name (seed $seed)" >&2
    status=1
  fi
done <"$programs"
[ "$programs" = /dev/null ] || echo "test.sh: whole runs in $dir took $SECONDS s"

if [ -s "$skipped" ]; then
  echo "Skipped, each with its notice ($(wc -l <"$skipped") tests):"
  sed 's/^/  /' "$skipped"
fi
if [ -s "$second_runs" ]; then
  echo "Passed only on a second run: $(paste -sd ' ' "$second_runs")"
fi
exit "$status"
