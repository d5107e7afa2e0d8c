#!/usr/bin/env python3
"""The benchmark's cases and its report. `plan` lists the cases: dirpeek,
bfs -L, GNU find -L, fd -u -L and the floor on each tree, the first three
printing the same columns (fd prints bare paths, and reads no sizes or times),
each command both unpinned and pinned to one CPU (taskset -c 0); on a tenth of
the benchmark tree dirpeek alone, for the memory goal; and dirpeek '/usr/**'
whole and piped to head -1, for the time to the first row. bench/run.sh times
them from the shell, taking turns in every round; Python is no ancestor of what
is timed, since on this machine a waiting Python parent slows its descendants,
threaded ones most. `report` prints the medians over the rounds (wall time,
user+system CPU time and peak resident set, from /usr/bin/time), a table per
tree, and the goals, each a median of the rounds' own ratios or differences."""
import argparse
import os
import shlex
import statistics
import subprocess

ROW = r"%-32p %10s \t%TY-%Tm-%Td %TH:%TM:%TS\n"

# Per tree: the jobs, each a dirpeek pattern and the suffix the others match.
JOBS = {
    "bench": [("**.txt", ".txt"), ("**", None)],
    "bench-20k": [("**", None)],
    "linux": [("**", None), ("**.c", ".c")],
    "usr-share": [("**", None)],
    "usr": [("/usr/**", None)],
    "many-dirs": [("r/**", None)],
    "big-dirs": [("r/**.zzz", ".zzz")],
}
FIRST_ROW = "dirpeek, head -1"
TOOLS = {
    "bench-20k": ["dirpeek"],
    "usr": ["dirpeek", FIRST_ROW],
    "many-dirs": ["dirpeek", "bfs -L"],
    "big-dirs": ["dirpeek", "bfs -L"],
}
ALL_TOOLS = ["dirpeek", "bfs -L", "find -L", "fd -u -L", "floor"]
# (tree, pattern, the other command, bound of dirpeek / other, unpinned wall time)
TARGETS = [("bench", "**.txt", "bfs -L", 0.10), ("bench", "**", "bfs -L", 0.10),
           ("linux", "**", "bfs -L", 0.18), ("linux", "**.c", "bfs -L", 0.5),
           ("usr-share", "**", "bfs -L", 0.6), ("usr-share", "**", "fd -u -L", 0.8)]
MIB = 1024  # /usr/bin/time gives KiB


def commands(dirpeek, floor, pattern, suffix):
    match = ["-iname", "*" + suffix] if suffix else []
    return {
        "dirpeek": [dirpeek, pattern],
        FIRST_ROW: ["sh", "-c", f"{shlex.quote(dirpeek)} {shlex.quote(pattern)} | head -1"],
        "bfs -L": ["bfs", "-L", ".", "-nohidden", "-type", "f"] + match + ["-printf", ROW],
        "find -L": ["find", "-L", ".", "-type", "f"] + match +
                   ["-not", "-path", "*/.*", "-printf", ROW],
        "fd -u -L": ["fdfind", "-u", "-L", "-t", "f"] + (["-e", suffix[1:]] if suffix else []) +
                    [".", "."],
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
            every = commands(dirpeek, floor, pattern, suffix)
            for tool in TOOLS.get(tree, ALL_TOOLS):
                for pinned in (False, True):
                    full = (["taskset", "-c", "0"] if pinned else []) + every[tool]
                    name = "|".join([tree, pattern, tool, "pinned" if pinned else "free"])
                    print(f"{name}\t{os.path.abspath(path)}\t{shlex.join(full)}")


def report(args):
    """Reads the plan and the measurements (name, start, end, user, system and
    peak KiB per line) and prints the tables and the goals."""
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
            for tool in TOOLS.get(tree, ALL_TOOLS):
                cells = []
                for pinned in (False, True):
                    key = (tree, pattern, tool, pinned)
                    cells += [f"{median(key, 0) * 1000:.0f} ms", f"{median(key, 1) * 1000:.0f} ms",
                              f"{median(key, 2) / MIB:.1f} MiB"]
                print(f"| {tool} | " + " | ".join(cells) + " |")
            print()

    print("| goal | measured | bound | met |")
    print("|---|---:|---:|---|")

    def pairwise(first, second, combine, index=0):
        """The median over the rounds of combine(first's, second's) in each."""
        return statistics.median(combine(a[index], b[index])
                                 for a, b in zip(results[first], results[second]))

    def ratio(first, second, index=0):
        return pairwise(first, second, lambda a, b: a / b, index)

    checks = [(f"{tree} '{pattern}' / {other}",
               ratio((tree, pattern, "dirpeek", False), (tree, pattern, other, False)), bound)
              for tree, pattern, other, bound in TARGETS if tree in paths]
    if "bench" in paths:
        checks.append(("bench '**.txt' / floor, pinned",
                       ratio(("bench", "**.txt", "dirpeek", True), ("bench", "**.txt", "floor", True)),
                       1.05))
        checks.append(("bench '**' peak RSS, MiB", median(("bench", "**", "dirpeek", False), 2) /
                       MIB, 28.0))
    if "bench" in paths and "bench-20k" in paths:
        for pinned in (False, True):
            checks.append((f"bench '**' peak RSS - bench-20k '**', MiB{', pinned' if pinned else ''}",
                           pairwise(("bench", "**", "dirpeek", pinned),
                                    ("bench-20k", "**", "dirpeek", pinned),
                                    lambda a, b: (a - b) / MIB, 2), 2.0))
    for tree in ("many-dirs", "big-dirs"):
        if tree in paths:
            pattern = JOBS[tree][0][0]
            for pinned in (False, True):
                checks.append((f"{tree} '{pattern}' peak RSS, MiB{', pinned' if pinned else ''}",
                               median((tree, pattern, "dirpeek", pinned), 2) / MIB, 24.0))
    if "usr" in paths:
        checks.append(("'/usr/**' | head -1 / '/usr/**'",
                       ratio(("usr", "/usr/**", FIRST_ROW, False), ("usr", "/usr/**", "dirpeek", False)),
                       0.10))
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
