#!/usr/bin/env bash
# Installs what is missing, builds both builds of dirpeek and runs every test,
# in stages, each under a banner:
#   the Windows build, its unit tests and its ZIP under Wine;
#   the POSIX port (the native preset): unit, end-to-end (also on one CPU) and
#     package tests;
#   the POSIX port with the readdir reader, which other POSIX systems build, in
#     place of getdents64 (build/readdir): its unit and end-to-end tests;
#   the end-to-end suite against dirpeek.exe under Wine, and the two programs
#     side by side, from a build directory of its own (build/wine-e2e), so that
#     build/native stays as its preset makes it;
#   the POSIX suite again in a plain Release build made as a packager makes it
#     (no preset, the compiler's own flags);
#   the Release preset, hardened as the packages are made, and clang, built
#     with warnings as errors: the POSIX suite again with the release preset's
#     flags, whose package test also runs lintian at every level and
#     hardening-check;
#   the POSIX suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
#     under ThreadSanitizer;
#   a short run of each fuzzer (DIRPEEK_FUZZ_SECONDS, 60 by default).
# The last line says what ran and passed, and how long it took; CTest's logs
# are kept in build/test-all.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests that mount a failing file system through FUSE fail, rather than
# skip, where it cannot be mounted on a machine that has the kernel's FUSE
# device and runs them as root. A machine without the device cannot run them
# at all: they skip there, and the last line says so.
# DIRPEEK_REQUIRE_FUSE=0 or 1 decides it by hand.
if [ -z "${DIRPEEK_REQUIRE_FUSE-}" ]; then
  if [ -c /dev/fuse ] && [ "$(id -u)" -eq 0 ]; then
    DIRPEEK_REQUIRE_FUSE=1
  else
    DIRPEEK_REQUIRE_FUSE=0
  fi
fi
export DIRPEEK_REQUIRE_FUSE

stages=(
  "dependencies"
  "Windows build, its unit tests and ZIP under Wine"
  "POSIX port: unit, end-to-end and package tests"
  "POSIX port with the readdir reader: unit and end-to-end tests"
  "end-to-end suite against dirpeek.exe under Wine, and side by side"
  "plain Release build, as a packager makes it"
  "Release preset (the packages, hardened) and clang, warnings as errors"
  "AddressSanitizer and UndefinedBehaviorSanitizer"
  "ThreadSanitizer"
  "fuzzers"
)
stage=0
tests=0
suites=()
started=$SECONDS
logs=build/test-all
elapsed() {
  local seconds=$((SECONDS - started))
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}
next_stage() {
  stage=$((stage + 1))
  printf '\n==== test-all: stage %d of %d: %s ====\n\n' "$stage" "${#stages[@]}" "${stages[stage - 1]}"
}
trap 'status=$?; [ "$status" -eq 0 ] ||
  echo "test-all: FAILED in stage $stage of ${#stages[@]} (${stages[stage - 1]}) after $(elapsed)" >&2' EXIT

# Runs ctest with the arguments given, keeps its log under a name, and counts
# the tests that passed.
run_ctest() {
  local name=$1
  shift
  ctest "$@" --output-log "$logs/$name.log"
  local passed
  passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$logs/$name.log")
  tests=$((tests + ${passed:-0}))
  suites+=("$name ${passed:-0}")
}

next_stage
bash scripts/install-deps.sh
mkdir -p "$logs"

next_stage
cmake --preset win32
cmake --build --preset win32
file build/win32/dirpeek.exe | grep -q 'PE32 executable (console) Intel 80386' ||
  { echo "test-all: build/win32/dirpeek.exe is no PE32 i386 console program" >&2; exit 1; }
run_ctest win32 --preset win32

next_stage
# As the preset makes it, even where an earlier version of this script ran the
# Wine tests from build/native.
cmake --preset native -UDIRPEEK_WIN32_EXE
cmake --build --preset native
run_ctest native --preset native

next_stage
# The reader that every POSIX system but Linux builds, on Linux: the layer's
# unit tests and the end-to-end suite; not the search's (over the in-memory
# platform) nor the packages, which the reader does not change.
cmake --preset native -B build/readdir -DDIRPEEK_DIRECTORY_READER=readdir \
  -DDIRPEEK_BUILD_BENCHMARKS=OFF -UDIRPEEK_WIN32_EXE
cmake --build build/readdir --target dirpeek dirpeek_unit_tests dirpeek_e2e_tests --parallel 8
run_ctest readdir --test-dir build/readdir --output-on-failure --parallel 8 --timeout 600 \
  -R '^(posix\.|posix_one_cpu\.)|^[A-Za-z0-9_]+\.[A-Za-z0-9_]+$'

next_stage
cmake --preset native -B build/wine-e2e -DDIRPEEK_WIN32_EXE="$PWD/build/win32/dirpeek.exe"
cmake --build build/wine-e2e --target dirpeek dirpeek_e2e_tests --parallel 8
run_ctest wine-e2e --test-dir build/wine-e2e -L wine --output-on-failure --parallel 8 --timeout 600

next_stage
cmake -S . -B build/plain-release -DCMAKE_BUILD_TYPE=Release
cmake --build build/plain-release --parallel 8
run_ctest plain-release --test-dir build/plain-release --output-on-failure --parallel 8 --timeout 600

next_stage
# The preset that makes the packages leaves warnings as warnings, so that a
# newer compiler still builds them; here they are errors.
cmake --preset release -DDIRPEEK_WARNINGS_AS_ERRORS=ON
cmake --build --preset release
run_ctest release --preset release
CXX=clang++ cmake -S . -B build/clang-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDIRPEEK_WARNINGS_AS_ERRORS=ON
cmake --build build/clang-release

next_stage
cmake --preset asan
cmake --build --preset asan
run_ctest asan --preset asan

next_stage
cmake --preset tsan
cmake --build --preset tsan
run_ctest tsan --preset tsan

next_stage
cmake --preset fuzz -DDIRPEEK_FUZZ_SECONDS="${DIRPEEK_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
run_ctest fuzz --preset fuzz

summary=$(printf ', %s' "${suites[@]}")
echo
if [ "$DIRPEEK_REQUIRE_FUSE" = 0 ]; then
  echo "test-all: NOTE: the failing file system's tests were not required to run (no /dev/fuse," \
    "or not root): the faults that only FUSE shows were not tried here" >&2
fi
echo "test-all: all ${#stages[@]} stages passed in $(elapsed): $tests tests (${summary#, }; each" \
  "fuzzer ${DIRPEEK_FUZZ_SECONDS:-60} s), and the Release and clang builds without a warning"
