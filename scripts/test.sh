#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   clang + ASan/UBSan build in build-sanitize/, with fuzz smoke runs
# Window tests need a display: without one, the tests run inside Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=$(scripts/build.sh "$@" | tail -n 1)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0}

run_ctest() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest --test-dir "$dir" --output-on-failure --timeout 600 "$@"
  else
    ctest --test-dir "$dir" --output-on-failure --timeout 600 "$@"
  fi
}

# Tests that drive real windows and real servers can lose a race on a busy
# machine; a failed test gets one more run on its own, and is named when it
# needed it, so a one-off stays visible without hiding a test that always fails.
if ! run_ctest -j "$(nproc)"; then
  failed=$(sed -n 's/^[0-9]*:\(.*\)$/\1/p' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ')
  echo "Running again on their own: $failed"
  run_ctest --rerun-failed
  echo "Passed only on a second run (flaky): $failed"
fi
