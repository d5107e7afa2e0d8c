#!/usr/bin/env bash
# Installs what is missing, builds both builds of dirpeek and runs every test:
# the Windows build's unit tests under Wine; the POSIX port's unit tests and
# the end-to-end suite against both programs, and the two side by side; the
# POSIX suite again under AddressSanitizer and UndefinedBehaviorSanitizer; and
# a short run of each fuzzer (DIRPEEK_FUZZ_SECONDS, 60 by default).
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

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

cmake --preset fuzz -DDIRPEEK_FUZZ_SECONDS="${DIRPEEK_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
ctest --preset fuzz
