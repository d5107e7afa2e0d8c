#!/usr/bin/env python3
"""Times each command on the benchmark tree, the commands taking turns in every
round after a warm-up round, and prints medians of wall time and peak memory
(from /usr/bin/time: the child's own maximum resident set) with the ratios the
targets name."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

ROW = r"%-32p %10s \t%TY-%Tm-%Td %TH:%TM:%TS\n"


def run(command, tree):
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=tree,
                       stdout=sink, check=True)
        elapsed = time.perf_counter() - start
        return elapsed, int(report.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dirpeek", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    dirpeek = os.path.abspath(args.dirpeek)
    floor = os.path.abspath(args.floor)

    commands = {
        "dirpeek '**.txt'": [dirpeek, "**.txt"],
        "bfs *.txt": ["bfs", ".", "-nohidden", "-type", "f", "-iname", "*.txt", "-printf", ROW],
        "find *.txt": ["find", ".", "-iname", "*.txt", "-type", "f", "-not", "-path", "*/.*",
                       "-printf", ROW],
        "floor *.txt": [floor, ".txt"],
        "dirpeek '**'": [dirpeek, "**"],
        "bfs all": ["bfs", ".", "-nohidden", "-type", "f", "-printf", ROW],
        "find all": ["find", ".", "-type", "f", "-not", "-path", "*/.*", "-printf", ROW],
        "floor all": [floor],
        "dirpeek baseline": [dirpeek, "no-such-file"],
    }
    times = {name: [] for name in commands}
    memory = {name: [] for name in commands}
    for round_number in range(args.runs + 1):
        for name, command in commands.items():
            elapsed, peak = run(command, args.tree)
            if round_number > 0:  # the first round only warms the cache
                times[name].append(elapsed)
                memory[name].append(peak)

    listing = subprocess.run([dirpeek, "**"], cwd=args.tree, capture_output=True, check=True).stdout
    rows = listing.splitlines()
    path_bytes = sum(len(row.split(b" ", 1)[0]) for row in rows) / len(rows)

    median = {name: statistics.median(values) for name, values in times.items()}
    peak = {name: statistics.median(values) for name, values in memory.items()}
    print(f"{os.cpu_count()} cores; {len(rows)} files listed by '**'; {args.runs} runs each\n")
    print("| command | median wall time | peak RSS |")
    print("|---|---:|---:|")
    for name in commands:
        print(f"| {name} | {median[name] * 1000:.0f} ms | {peak[name] / 1024:.1f} MiB |")
    per_file = (peak["dirpeek '**'"] - peak["dirpeek baseline"]) * 1024 / len(rows)
    print()
    print("| target | measured | bound | met |")
    print("|---|---:|---:|---|")
    checks = [
        ("'**.txt' / bfs", median["dirpeek '**.txt'"] / median["bfs *.txt"], 0.75),
        ("'**.txt' / floor", median["dirpeek '**.txt'"] / median["floor *.txt"], 1.15),
        ("'**' memory above baseline, bytes per file", per_file, path_bytes + 40),
    ]
    for name, value, bound in checks:
        print(f"| {name} | {value:.2f} | {bound:.2f} | {'yes' if value <= bound else 'NO'} |")
    print()
    star = median["dirpeek '**'"]
    txt = median["dirpeek '**.txt'"]
    print(f"other ratios: '**' / bfs all {star / median['bfs all']:.2f}, "
          f"'**' / floor all {star / median['floor all']:.2f}, "
          f"'**.txt' / find {txt / median['find *.txt']:.2f}")

if __name__ == "__main__":
    main()
