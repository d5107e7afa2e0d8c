#!/usr/bin/env python3
"""Times dirpeek, bfs -L, GNU find -L and the floor on each tree, printing the
same columns, with every command run both unpinned and pinned to one CPU
(taskset -c 0). The commands take turns in every round after a warm-up round;
each figure is a median over the rounds: wall time, user+system CPU time and
peak resident set (from /usr/bin/time). Prints a table per tree and the ratios
the targets name."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

ROW = r"%-32p %10s \t%TY-%Tm-%Td %TH:%TM:%TS\n"

# Per tree: the jobs, each a dirpeek pattern and the suffix the others match.
JOBS = {
    "bench": [("**.txt", ".txt"), ("**", None)],
    "linux": [("**", None), ("**.c", ".c")],
    "usr-share": [("**", None)],
}
# (tree, pattern, bound of dirpeek / bfs unpinned)
TARGETS = [("bench", "**.txt", 0.30), ("bench", "**", 0.35), ("linux", "**", 0.5),
           ("linux", "**.c", 0.5), ("usr-share", "**", 0.6)]


def commands(dirpeek, floor, pattern, suffix):
    match = ["-iname", "*" + suffix] if suffix else []
    return {
        "dirpeek": [dirpeek, pattern],
        "bfs -L": ["bfs", "-L", ".", "-nohidden", "-type", "f"] + match + ["-printf", ROW],
        "find -L": ["find", "-L", ".", "-type", "f"] + match +
                   ["-not", "-path", "*/.*", "-printf", ROW],
        "floor": [floor] + ([suffix] if suffix else []),
    }


def run(command, tree):
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report.name] + command,
                       cwd=tree, stdout=sink, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        user, system, peak = report.read().split()[-3:]
        return elapsed, float(user) + float(system), int(peak)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dirpeek", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--tree", action="append", required=True, help="NAME=PATH")
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    dirpeek = os.path.abspath(args.dirpeek)
    floor = os.path.abspath(args.floor)
    trees = dict(entry.split("=", 1) for entry in args.tree)

    cases = []  # (tree, pattern, tool, pinned, command)
    for tree, path in trees.items():
        for pattern, suffix in JOBS[tree]:
            for tool, command in commands(dirpeek, floor, pattern, suffix).items():
                for pinned in (False, True):
                    cases.append((tree, pattern, tool, pinned,
                                  (["taskset", "-c", "0"] if pinned else []) + command))
    results = {case[:4]: [] for case in cases}
    for round_number in range(args.runs + 1):
        for tree, pattern, tool, pinned, command in cases:
            measured = run(command, trees[tree])
            if round_number > 0:  # the first round only warms the cache
                results[(tree, pattern, tool, pinned)].append(measured)

    def median(key, index):
        return statistics.median(m[index] for m in results[key])

    print(f"{len(os.sched_getaffinity(0))} CPUs; {args.runs} rounds; medians\n")
    for tree, path in trees.items():
        for pattern, _ in JOBS[tree]:
            listed = subprocess.run([dirpeek, pattern], cwd=path, capture_output=True,
                                    check=True).stdout.count(b"\n")
            print(f"{tree} ({path}), '{pattern}': {listed} rows\n")
            print("| command | wall | CPU | peak RSS | pinned wall | pinned CPU | pinned RSS |")
            print("|---|---:|---:|---:|---:|---:|---:|")
            for tool in ("dirpeek", "bfs -L", "find -L", "floor"):
                cells = []
                for pinned in (False, True):
                    key = (tree, pattern, tool, pinned)
                    cells += [f"{median(key, 0) * 1000:.0f} ms", f"{median(key, 1) * 1000:.0f} ms",
                              f"{median(key, 2) / 1024:.1f} MiB"]
                print(f"| {tool} | " + " | ".join(cells) + " |")
            print()

    print("| target | measured | bound | met |")
    print("|---|---:|---:|---|")

    def ratio(tree, pattern, tool, other, pinned=False):
        return median((tree, pattern, tool, pinned), 0) / median((tree, pattern, other, pinned), 0)

    checks = [(f"{tree} '{pattern}' / bfs -L", ratio(tree, pattern, "dirpeek", "bfs -L"), bound)
              for tree, pattern, bound in TARGETS if tree in trees]
    if "bench" in trees:
        checks.append(("bench '**.txt' / floor, pinned",
                       ratio("bench", "**.txt", "dirpeek", "floor", True), 1.05))
        checks.append(("bench '**' peak RSS, MiB", median(("bench", "**", "dirpeek", False), 2) /
                       1024, 28.0))
    for name, value, bound in checks:
        print(f"| {name} | {value:.2f} | {bound:.2f} | {'yes' if value <= bound else 'NO'} |")


if __name__ == "__main__":
    main()
