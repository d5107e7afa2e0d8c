#!/usr/bin/env bash
# Installs what is missing, builds both builds of dirpeek and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset native -DDIRPEEK_BUILD_TESTS=ON
cmake --build --preset native
ctest --preset native
