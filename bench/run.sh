#!/usr/bin/env bash
# Builds the release binary and the floors, makes the benchmark trees once, and
# compares dirpeek with bfs -L, GNU find -L, fd -u -L, the floor and the
# parallel floor on them, unpinned and pinned to one CPU: wall time, CPU time
# and peak memory, medians over rounds in which the commands take turns (11 by
# default). The trees: the generated benchmark tree and a tenth of it (for the
# memory goal), the Linux 6.1 sources of Debian's linux-source-6.1 package
# (unpacked once under build/), this machine's /usr/share, one directory of
# 200,000 subdirectories and 12 of 100,000 files (for the read-ahead's bounds),
# a deep tree of chains of single subdirectories and one directory of 1,000,000
# files (against the parallel floor and the flat floor); a directory of 5,000
# files and 5,000 subdirectories that cannot be read, searched as an
# unprivileged user (every CPU against one);
# dirpeek '/usr/**' whole against the same piped to head -1. Then, where the
# caches can be dropped, dirpeek '**' on /usr/share with cold caches against
# fd -u -L -t f -S -1000000000000b and the parallel floor, each command after
# its own drop, in up to 5 rounds. Last, the walk over a simulated share; and,
# where Wine and mingw-w64 are installed, the Windows build on the Linux
# sources under Wine, free against pinned.
# Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v bfs >/dev/null || missing+=(bfs)
command -v fdfind >/dev/null || missing+=(fd-find)
[ -x /usr/bin/time ] || missing+=(time)
command -v xz >/dev/null || missing+=(xz-utils)
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DDIRPEEK_BUILD_TESTS=OFF \
  -DDIRPEEK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench -j 8 \
  --target dirpeek dirpeek_floor dirpeek_parallel_floor dirpeek_flat_floor dirpeek_share_bench \
  >/dev/null

tree=build/bench-tree
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/make_tree.py "$tree"
  touch "$tree/.complete"
fi
small=build/bench-tree-20k
if [ ! -f "$small/.complete" ]; then
  rm -rf "$small"
  python3 bench/make_tree.py "$small" 2
  touch "$small/.complete"
fi

many=build/bench-many-dirs
big=build/bench-big-dirs
if [ ! -f "$many/.complete" ] || [ ! -f "$big/.complete" ]; then
  rm -rf "$many" "$big"
  python3 bench/make_wide_trees.py "$many" "$big"
  touch "$many/.complete" "$big/.complete"
fi

deep=build/bench-deep
flat=build/bench-flat
if [ ! -f "$deep/.complete" ] || [ ! -f "$flat/.complete" ]; then
  rm -rf "$deep" "$flat"
  python3 bench/make_lopsided_trees.py "$deep" "$flat"
  touch "$deep/.complete" "$flat/.complete"
fi

failures=build/bench-failures
if [ ! -f "$failures/.complete" ]; then
  rm -rf "$failures"
  python3 bench/make_failures_tree.py "$failures"
  touch "$failures/.complete"
fi

linux=build/linux-source
if [ ! -f "$linux/.complete" ]; then
  rm -rf "$linux" && mkdir -p "$linux/package"
  (cd "$linux/package" && apt-get download linux-source-6.1 >/dev/null 2>&1)
  dpkg-deb -x "$linux"/package/linux-source-6.1_*.deb "$linux/package"
  tar -xf "$linux"/package/usr/src/linux-source-6.1.tar.xz -C "$linux"
  rm -rf "$linux/package"
  touch "$linux/.complete"
fi

trees=(--tree bench="$tree" --tree bench-20k="$small" --tree linux="$linux/linux-source-6.1"
  --tree usr-share=/usr/share --tree usr=/usr --tree many-dirs="$many" --tree big-dirs="$big"
  --tree deep="$deep" --tree flat="$flat/r" --tree failures="$failures")
plan=build/bench-plan.tsv
results=build/bench-results.tsv
floors=(--floor build/bench/bench/dirpeek_floor
  --parallel-floor build/bench/bench/dirpeek_parallel_floor
  --flat-floor build/bench/bench/dirpeek_flat_floor)
python3 bench/compare.py plan --dirpeek build/bench/dirpeek "${floors[@]}" "${trees[@]}" >"$plan"
: >"$results"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# The commands take turns in each round; the first round only warms the caches.
for ((round = 0; round <= ${1:-11}; round++)); do
  while IFS=$'\t' read -r name directory command; do
    start=$EPOCHREALTIME
    (cd "$directory" && eval "/usr/bin/time -f '%U %S %M' -o '$report' $command" </dev/null >/dev/null 2>&1) || true
    end=$EPOCHREALTIME
    if ((round > 0)); then
      printf '%s %s %s %s\n' "${name// /_}" "$start" "$end" "$(cat "$report")" >>"$results"
    fi
  done <"$plan"
done
python3 bench/compare.py report --dirpeek build/bench/dirpeek --plan "$plan" --results "$results"

# Cold caches: before each command, sync and drop the page cache, dentries and
# inodes. Where that cannot be written (no root, a read-only /proc/sys in a
# container), the cold part is skipped.
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
if why=$( { drop_caches; } 2>&1); then
  cold_plan=build/bench-cold-plan.tsv
  cold_results=build/bench-cold-results.tsv
  python3 bench/compare.py cold-plan --dirpeek build/bench/dirpeek "${floors[@]}" "${trees[@]}" \
    >"$cold_plan"
  : >"$cold_results"
  cold_runs=${1:-11}
  ((cold_runs > 5)) && cold_runs=5
  for ((round = 1; round <= cold_runs; round++)); do
    while IFS=$'\t' read -r name directory command; do
      drop_caches
      start=$EPOCHREALTIME
      (cd "$directory" && eval "/usr/bin/time -f '%U %S %M' -o '$report' $command" </dev/null >/dev/null 2>&1) || true
      end=$EPOCHREALTIME
      printf '%s %s %s %s\n' "${name// /_}" "$start" "$end" "$(cat "$report")" >>"$cold_results"
    done <"$cold_plan"
  done
  python3 bench/compare.py cold-report --dirpeek build/bench/dirpeek --plan "$cold_plan" \
    --results "$cold_results"
else
  printf '\nCold caches: skipped, since they cannot be dropped here (echo 3 >/proc/sys/vm/drop_caches: %s)\n' \
    "${why##*: }"
fi
# The walk over a simulated share, where every search takes a millisecond.
build/bench/bench/dirpeek_share_bench

# The Windows build under Wine on the Linux sources: free and pinned take turns,
# and each round's two listings must be the same bytes.
if command -v wine >/dev/null && command -v i686-w64-mingw32-g++ >/dev/null; then
  cmake -S . -B build/bench-win32 -DCMAKE_BUILD_TYPE=Release -DDIRPEEK_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/i686-w64-mingw32.cmake" >/dev/null
  cmake --build build/bench-win32 -j 8 --target dirpeek >/dev/null
  export WINEPREFIX="$PWD/build/.wine-bench"
  exe="$PWD/build/bench-win32/dirpeek.exe" run="$PWD/cmake/wine-run.sh"
  out=$(mktemp -d)
  trap 'rm -f "$report"; rm -rf "$out"; cmake/wine-run.sh --stop' EXIT
  cmake/wine-run.sh --start
  times=()
  for ((round = 0; round <= ${1:-11}; round++)); do
    for mode in free pinned; do
      pin=() && [ "$mode" = pinned ] && pin=(taskset -c 0)
      start=$EPOCHREALTIME
      (cd "$linux/linux-source-6.1" && "${pin[@]}" "$run" "$exe" '**' >"$out/$mode" 2>"$out/$mode.err")
      end=$EPOCHREALTIME
      ((round > 0)) && times+=("$mode $start $end")
    done
    cmp -s "$out/free" "$out/pinned" || { echo "Wine: free and pinned listings differ" >&2; exit 1; }
  done
  rows=$(wc -l <"$out/free")
  printf '%s\n' "${times[@]}" | python3 -c '
import statistics, sys
free, pinned = [], []
for line in sys.stdin:
    mode, start, end = line.split()
    (free if mode == "free" else pinned).append(float(end) - float(start))
ratio = statistics.median(a / b for a, b in zip(free, pinned))
print(f"\nWindows build under Wine, linux \x27**\x27: {sys.argv[1]} rows, the same bytes free and pinned\n")
print("| walk | wall |\n|---|---:|")
print(f"| free | {statistics.median(free) * 1000:.0f} ms |")
print(f"| pinned | {statistics.median(pinned) * 1000:.0f} ms |")
print(f"| free / pinned | {ratio:.2f} |")' "$rows"
fi
