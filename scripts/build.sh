#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [--sanitize] [extra cmake arguments...]
# Plain build: build/ with the system compiler. --sanitize: build-sanitize/ with
# clang, AddressSanitizer, UndefinedBehaviorSanitizer and the libFuzzer targets.
# Prints the build folder's name as its last line of standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir=build-sanitize
  args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUERRIN_FUZZ=ON)
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "${args[@]}" "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
# Progress and compiler messages go to standard error, so callers that take
# the folder name from standard output still show them.
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
