#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [--sanitize] [extra cmake arguments...]
# Plain build: build/ with the system compiler. --sanitize: build-sanitize/ with
# clang, AddressSanitizer, UndefinedBehaviorSanitizer and the libFuzzer targets.
# The generator is CMake's own choice when CMAKE_GENERATOR is set (CI builds
# once with CMake's default, "Unix Makefiles", and once with Ninja), otherwise
# Ninja where it is installed. A folder made with another generator than the
# one CMAKE_GENERATOR asks for is configured afresh.
# QUERRIN_JOBS: how many compiler jobs at once (default: one per core).
# QUERRIN_BUILD_TARGET: build only that target (default: everything the
# configuration has).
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
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
if [ -f "$dir/CMakeCache.txt" ] && [ -n "${CMAKE_GENERATOR:-}" ]; then
  made_with=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
  if [ "$made_with" != "$CMAKE_GENERATOR" ]; then
    echo "build.sh: $dir was made with \"$made_with\"; configuring it afresh for \"$CMAKE_GENERATOR\"" >&2
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "${args[@]}" "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
# Progress and compiler messages go to standard error, so callers that take
# the folder name from standard output still show them.
target=()
[ -n "${QUERRIN_BUILD_TARGET:-}" ] && target=(--target "$QUERRIN_BUILD_TARGET")
cmake --build "$dir" -j "${QUERRIN_JOBS:-$(nproc)}" "${target[@]}" >&2
echo "$dir"
