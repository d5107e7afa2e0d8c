#!/usr/bin/env bash
# Installs what is missing, builds both builds of dirpeek and runs every test:
# the Windows build's unit tests under Wine; the POSIX port's unit tests and
# the end-to-end suite against both programs (the port also on one CPU), and
# the two side by side; the POSIX suite again in a plain Release build made as
# a packager makes it (no preset, the compiler's own flags), under
# AddressSanitizer and UndefinedBehaviorSanitizer, and under ThreadSanitizer;
# and a short run of each fuzzer (DIRPEEK_FUZZ_SECONDS, 60 by default). The
# Release preset and clang build everything too, with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset win32
cmake --build --preset win32
file build/win32/dirpeek.exe | grep -q 'PE32 executable (console) Intel 80386' ||
  { echo "test-all: build/win32/dirpeek.exe is no PE32 i386 console program" >&2; exit 1; }
ctest --preset win32

cmake --preset native -DDIRPEEK_BUILD_TESTS=ON -DDIRPEEK_WIN32_EXE="$PWD/build/win32/dirpeek.exe"
cmake --build --preset native
ctest --preset native

# As a packager builds it: no preset, default flags, warnings not fatal.
cmake -S . -B build/plain-release -DCMAKE_BUILD_TYPE=Release
cmake --build build/plain-release --parallel 8
ctest --test-dir build/plain-release --output-on-failure --parallel 8 --timeout 600

# Release and clang: built, tests included, with no warning at all.
cmake --preset release
cmake --build --preset release
CXX=clang++ cmake -S . -B build/clang-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDIRPEEK_WARNINGS_AS_ERRORS=ON
cmake --build build/clang-release

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

cmake --preset fuzz -DDIRPEEK_FUZZ_SECONDS="${DIRPEEK_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
ctest --preset fuzz
