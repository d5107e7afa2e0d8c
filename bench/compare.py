#!/usr/bin/env python3
"""The benchmark's cases and its report. `plan` lists the cases: dirpeek,
bfs -L, GNU find -L and the floor on each tree, printing the same columns,
each command both unpinned and pinned to one CPU (taskset -c 0). bench/run.sh
times them from the shell, taking turns in every round; Python is no ancestor
of what is timed, since on this machine a waiting Python parent slows its
descendants, threaded ones most. `report` prints the medians over the rounds
(wall time, user+system CPU time and peak resident set, from /usr/bin/time),
a table per tree, and the ratios the targets name."""
import argparse
import os
import shlex
import statistics
import subprocess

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


def plan(args):
    """Prints one line per case: its name, its directory and its command, quoted
    for the shell, tab-separated."""
    dirpeek = os.path.abspath(args.dirpeek)
    floor = os.path.abspath(args.floor)
    for entry in args.tree:
        tree, path = entry.split("=", 1)
        for pattern, suffix in JOBS[tree]:
            for tool, command in commands(dirpeek, floor, pattern, suffix).items():
                for pinned in (False, True):
                    full = (["taskset", "-c", "0"] if pinned else []) + command
                    name = "|".join([tree, pattern, tool, "pinned" if pinned else "free"])
                    print(f"{name}\t{os.path.abspath(path)}\t{shlex.join(full)}")


def report(args):
    """Reads the plan and the measurements (name, start, end, user, system and
    peak KiB per line) and prints the tables and the targets."""
    cases = [line.rstrip("\n").split("\t") for line in open(args.plan)]
    paths = {}
    results = {}
    for name, path, _ in cases:
        tree, pattern, tool, pinned = name.split("|")
        paths[tree] = path
        results[(tree, pattern, tool, pinned == "pinned")] = []
    for line in open(args.results):
        name, start, end, user, system, peak = line.split()
        tree, pattern, tool, pinned = name.replace("_", " ").split("|")
        results[(tree, pattern, tool, pinned == "pinned")].append(
            (float(end) - float(start), float(user) + float(system), int(peak)))
    dirpeek = os.path.abspath(args.dirpeek)

    def median(key, index):
        return statistics.median(m[index] for m in results[key])

    rounds = len(next(iter(results.values())))
    print(f"{len(os.sched_getaffinity(0))} CPUs; {rounds} rounds; medians\n")
    for tree, path in paths.items():
        for pattern, _ in JOBS[tree]:
            listed = subprocess.run([dirpeek, pattern], cwd=path, capture_output=True,
                                    check=True).stdout.count(b"\n")
            print(f"{tree}, '{pattern}': {listed} rows\n")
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
              for tree, pattern, bound in TARGETS if tree in paths]
    if "bench" in paths:
        checks.append(("bench '**.txt' / floor, pinned",
                       ratio("bench", "**.txt", "dirpeek", "floor", True), 1.05))
        checks.append(("bench '**' peak RSS, MiB", median(("bench", "**", "dirpeek", False), 2) /
                       1024, 28.0))
    for name, value, bound in checks:
        print(f"| {name} | {value:.2f} | {bound:.2f} | {'yes' if value <= bound else 'NO'} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["plan", "report"])
    parser.add_argument("--dirpeek", required=True)
    parser.add_argument("--floor")
    parser.add_argument("--tree", action="append", help="NAME=PATH")
    parser.add_argument("--plan")
    parser.add_argument("--results")
    args = parser.parse_args()
    plan(args) if args.step == "plan" else report(args)


if __name__ == "__main__":
    main()
