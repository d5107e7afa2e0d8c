#!/usr/bin/env bash
# Builds the release binary and the floor, makes the benchmark tree once, and
# compares dirpeek with bfs, GNU find and the floor on it: wall time and peak
# memory, medians over alternating runs (11 by default). Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v bfs >/dev/null || missing+=(bfs)
[ -x /usr/bin/time ] || missing+=(time)
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DDIRPEEK_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j 8 --target dirpeek dirpeek_floor >/dev/null

tree=build/bench-tree
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/make_tree.py "$tree"
  touch "$tree/.complete"
fi

python3 bench/compare.py --dirpeek build/bench/dirpeek --floor build/bench/bench/dirpeek_floor \
  --tree "$tree" --runs "${1:-11}"
