#!/usr/bin/env python3
"""The benchmark's cases and its report. `plan` lists the cases: dirpeek,
bfs -L, GNU find -L, fd -u -L, the floor and the parallel floor on each tree,
the first three printing the same columns (fd prints bare paths, and reads no
sizes or times), each command both unpinned and pinned to one CPU (taskset -c
0); on a tenth of the benchmark tree dirpeek alone, for the memory goal; and
dirpeek '/usr/**' whole and piped to head -1, for the time to the first row;
on the deep tree of chains dirpeek, the floor and the parallel floor, and on
the flat directory of a million files dirpeek, the floor and the flat floor
(its names read, then stat'ed on every CPU); on the tree of failures dirpeek
alone, as an unprivileged user (nobody, where the benchmark runs as root), on
every CPU against one.
bench/run.sh times them from the shell, taking turns in every round; Python is
no ancestor of what is timed, since on this machine a waiting Python parent
slows its descendants, threaded ones most. `report` prints the medians over the
rounds (wall time, user+system CPU time and peak resident set, from
/usr/bin/time), a table per tree with the rows that dirpeek and the parallel
floor list, and the goals, each a median of the rounds' own ratios or
differences. `cold-plan` and `cold-report` do the same for dirpeek '**', fd
-u -L -t f -S -1000000000000b (which stats every file) and the parallel floor
on /usr/share with cold caches, each command run after its own drop of the
caches."""
import argparse
import os
import shlex
import statistics
import subprocess

ROW = r"%-32p %10s \t%TY-%Tm-%Td %TH:%TM:%TS\n"

# The final components that the matcher answers in full, on the benchmark
# tree, each against the pattern of its shortcut that lists the same rows
# (none, the .txt files, the .dat files), and the bound of their ratio pinned
# to one CPU: (pattern, the shortcut's pattern, bound).
MATCHED = [("**file????.t?z", "**.zzz", 1.10), ("**a*b*c*d.*", "**.zzz", 1.10),
           ("**f?l?????.t?t", "**.txt", 1.05), ("**f?l?????.d?t", "**.dat", 1.05)]
MATCHED_JOBS = ["**.zzz", "**.dat"] + [pattern for pattern, _, _ in MATCHED]

# Per tree: the jobs, each a dirpeek pattern and the suffix the others match.
JOBS = {
    "bench": [("**.txt", ".txt"), ("**", None)] + [(pattern, None) for pattern in MATCHED_JOBS],
    "bench-20k": [("**", None)],
    "linux": [("**", None), ("**.c", ".c")],
    "usr-share": [("**", None)],
    "usr": [("/usr/**", None)],
    "many-dirs": [("r/**", None)],
    "big-dirs": [("r/**.zzz", ".zzz"), ("r/**", None)],
    "deep": [("r/**", None)],
    "flat": [("**", None)],
    "failures": [("r/**", None)],
}
FIRST_ROW = "dirpeek, head -1"
TOOLS = {
    "bench-20k": ["dirpeek"],
    "usr": ["dirpeek", FIRST_ROW],
    "many-dirs": ["dirpeek", "bfs -L"],
    "big-dirs": ["dirpeek", "bfs -L"],
    "deep": ["dirpeek", "floor", "parallel floor"],
    "flat": ["dirpeek", "floor", "flat floor"],
    "failures": ["dirpeek"],
    # The first row of twelve huge directories, on many CPUs against one.
    ("big-dirs", "r/**"): [FIRST_ROW],
}
TOOLS.update({("bench", pattern): ["dirpeek"] for pattern in MATCHED_JOBS})
PARALLEL_FLOOR = "parallel floor"
FLAT_FLOOR = "flat floor"
ALL_TOOLS = ["dirpeek", "bfs -L", "find -L", "fd -u -L", "floor", PARALLEL_FLOOR]
# (tree, pattern, the other command, bound of dirpeek / other, unpinned wall time)
TARGETS = [("bench", "**.txt", "bfs -L", 0.10), ("bench", "**", "bfs -L", 0.10),
           ("linux", "**", "bfs -L", 0.18), ("linux", "**.c", "bfs -L", 0.5),
           ("usr-share", "**", "bfs -L", 0.6), ("usr-share", "**", "fd -u -L", 0.6),
           ("bench", "**", PARALLEL_FLOOR, 1.3), ("linux", "**", PARALLEL_FLOOR, 1.3),
           ("usr-share", "**", PARALLEL_FLOOR, 1.3), ("deep", "r/**", PARALLEL_FLOOR, 1.2),
           ("flat", "**", FLAT_FLOOR, 1.3)]
# The cold case: on /usr/share, each command after its own drop of the caches.
COLD_TREE = "usr-share"
FD_STAT = "fd -u -L -t f -S -1000000000000b"
COLD_TOOLS = ["dirpeek", FD_STAT, PARALLEL_FLOOR]
# (the other command, bound of dirpeek / other, wall time)
COLD_TARGETS = [(FD_STAT, 0.8), (PARALLEL_FLOOR, 1.3)]
MIB = 1024  # /usr/bin/time gives KiB
# Trees whose commands run as a user who cannot read what the tree denies.
UNPRIVILEGED = {"failures"}
AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def commands(dirpeek, floor, parallel_floor, pattern, suffix, flat_floor=None):
    match = ["-iname", "*" + suffix] if suffix else []
    return {
        "dirpeek": [dirpeek, pattern],
        FIRST_ROW: ["sh", "-c", f"{shlex.quote(dirpeek)} {shlex.quote(pattern)} | head -1"],
        "bfs -L": ["bfs", "-L", ".", "-nohidden", "-type", "f"] + match + ["-printf", ROW],
        "find -L": ["find", "-L", ".", "-type", "f"] + match +
                   ["-not", "-path", "*/.*", "-printf", ROW],
        "fd -u -L": ["fdfind", "-u", "-L", "-t", "f"] + (["-e", suffix[1:]] if suffix else []) +
                    [".", "."],
        FD_STAT: ["fdfind", "-u", "-L", "-t", "f", "-S", "-1000000000000b", "."],
        "floor": [floor] + ([suffix] if suffix else []),
        PARALLEL_FLOOR: [parallel_floor] + ([suffix] if suffix else []),
        FLAT_FLOOR: [flat_floor],
    }


def plan(args):
    """Prints one line per case: its name, its directory and its command, quoted
    for the shell, tab-separated."""
    dirpeek = os.path.abspath(args.dirpeek)
    floor = os.path.abspath(args.floor)
    parallel_floor = os.path.abspath(args.parallel_floor)
    flat_floor = os.path.abspath(args.flat_floor) if args.flat_floor else None
    for entry in args.tree:
        tree, path = entry.split("=", 1)
        for pattern, suffix in JOBS[tree]:
            every = commands(dirpeek, floor, parallel_floor, pattern, suffix, flat_floor)
            for tool in TOOLS.get((tree, pattern), TOOLS.get(tree, ALL_TOOLS)):
                for pinned in (False, True):
                    user = AS_NOBODY if tree in UNPRIVILEGED and os.geteuid() == 0 else []
                    full = (["taskset", "-c", "0"] if pinned else []) + user + every[tool]
                    name = "|".join([tree, pattern, tool, "pinned" if pinned else "free"])
                    print(f"{name}\t{os.path.abspath(path)}\t{shlex.join(full)}")


def cold_plan(args):
    """Prints the cold cases, one line each as `plan` does."""
    dirpeek = os.path.abspath(args.dirpeek)
    parallel_floor = os.path.abspath(args.parallel_floor)
    every = commands(dirpeek, None, parallel_floor, "**", None)
    path = dict(entry.split("=", 1) for entry in args.tree)[COLD_TREE]
    for tool in COLD_TOOLS:
        print(f"{COLD_TREE}|**|{tool}|cold\t{os.path.abspath(path)}\t{shlex.join(every[tool])}")


def measurements(args):
    """Reads the plan and the measurements (name, start, end, user, system and
    peak KiB per line): each tree's directory, each case's command, and each
    case's (wall, CPU, peak KiB) per round."""
    cases = [line.rstrip("\n").split("\t") for line in open(args.plan)]
    paths = {}
    argvs = {}
    results = {}
    for name, path, command in cases:
        tree, pattern, tool, pinned = name.split("|")
        paths[tree] = path
        argvs[(tree, pattern, tool, pinned == "pinned")] = shlex.split(command)
        results[(tree, pattern, tool, pinned == "pinned")] = []
    for line in open(args.results):
        name, start, end, user, system, peak = line.split()
        tree, pattern, tool, pinned = name.replace("_", " ").split("|")
        results[(tree, pattern, tool, pinned == "pinned")].append(
            (float(end) - float(start), float(user) + float(system), int(peak)))
    return paths, argvs, results


def rows(command, path):
    """How many rows a command prints in a directory."""
    return subprocess.run(command, cwd=path, capture_output=True,
                          check=True).stdout.count(b"\n")


def rows_and_floor(listed, argvs, key, path):
    """dirpeek's row count, and the parallel floor's where it runs (which
    should be the same)."""
    if key not in argvs:
        return f"{listed} rows"
    floor = rows(argvs[key], path)
    return f"{listed} rows, parallel floor {floor}{'' if floor == listed else ' (NOT the same)'}"


def report(args):
    """Prints the tables and the goals of the warm cases."""
    paths, argvs, results = measurements(args)
    dirpeek = os.path.abspath(args.dirpeek)

    def median(key, index):
        return statistics.median(m[index] for m in results[key])

    rounds = len(next(iter(results.values())))
    print(f"{len(os.sched_getaffinity(0))} CPUs; {rounds} rounds; medians\n")
    for tree, path in paths.items():
        for pattern, _ in JOBS[tree]:
            if tree == "bench" and pattern in MATCHED_JOBS:
                continue  # in the table of the matched patterns below
            listed = rows([dirpeek, pattern], path)
            counts = rows_and_floor(listed, argvs, (tree, pattern, PARALLEL_FLOOR, False), path)
            print(f"{tree}, '{pattern}': {counts}\n")
            print("| command | wall | CPU | peak RSS | pinned wall | pinned CPU | pinned RSS |")
            print("|---|---:|---:|---:|---:|---:|---:|")
            for tool in TOOLS.get((tree, pattern), TOOLS.get(tree, ALL_TOOLS)):
                cells = []
                for pinned in (False, True):
                    key = (tree, pattern, tool, pinned)
                    cells += [f"{median(key, 0) * 1000:.0f} ms", f"{median(key, 1) * 1000:.0f} ms",
                              f"{median(key, 2) / MIB:.1f} MiB"]
                print(f"| {tool} | " + " | ".join(cells) + " |")
            print()

    def pairwise(first, second, combine, index=0):
        """The median over the rounds of combine(first's, second's) in each."""
        return statistics.median(combine(a[index], b[index])
                                 for a, b in zip(results[first], results[second]))

    def ratio(first, second, index=0):
        return pairwise(first, second, lambda a, b: a / b, index)

    if "bench" in paths:
        print("bench, patterns matched in full, dirpeek alone, each against the pattern of its "
              "shortcut with the same rows (wall time, the median of the rounds' ratios)\n")
        print("| pattern | rows | wall | pinned wall | against | wall ratio | pinned wall ratio |")
        print("|---|---:|---:|---:|---|---:|---:|")
        for pattern, fast, _ in MATCHED:
            keys = [("bench", pattern, "dirpeek", pinned) for pinned in (False, True)]
            fast_keys = [("bench", fast, "dirpeek", pinned) for pinned in (False, True)]
            listed = rows([dirpeek, pattern], paths["bench"])
            walls = [f"{median(key, 0) * 1000:.0f} ms" for key in keys]
            ratios = [f"{ratio(key, fast_key):.2f}" for key, fast_key in zip(keys, fast_keys)]
            print(f"| `{pattern}` | {listed} | " + " | ".join(walls) + f" | `{fast}` | " +
                  " | ".join(ratios) + " |")
        print()

    print("| goal | measured | bound | met |")
    print("|---|---:|---:|---|")

    checks = [(f"{tree} '{pattern}' / {other}",
               ratio((tree, pattern, "dirpeek", False), (tree, pattern, other, False)), bound)
              for tree, pattern, other, bound in TARGETS if tree in paths]
    if "bench" in paths:
        checks.append(("bench '**.txt' / floor, pinned",
                       ratio(("bench", "**.txt", "dirpeek", True), ("bench", "**.txt", "floor", True)),
                       1.05))
    if "deep" in paths:
        checks.append(("deep 'r/**' / floor, pinned",
                       ratio(("deep", "r/**", "dirpeek", True), ("deep", "r/**", "floor", True)),
                       1.05))
    if "bench" in paths:
        checks += [(f"bench '{pattern}' / '{fast}', pinned",
                    ratio(("bench", pattern, "dirpeek", True), ("bench", fast, "dirpeek", True)),
                    bound) for pattern, fast, bound in MATCHED]
        checks.append(("bench '**' peak RSS, MiB", median(("bench", "**", "dirpeek", False), 2) /
                       MIB, 28.0))
    if "bench" in paths and "bench-20k" in paths:
        for pinned in (False, True):
            checks.append((f"bench '**' peak RSS - bench-20k '**', MiB{', pinned' if pinned else ''}",
                           pairwise(("bench", "**", "dirpeek", pinned),
                                    ("bench-20k", "**", "dirpeek", pinned),
                                    lambda a, b: (a - b) / MIB, 2), 2.0))
    for tree in ("many-dirs", "big-dirs", "deep", "flat"):
        if tree in paths:
            # Every pattern: on big-dirs 'r/**' the rows are read ahead too.
            for pattern, _ in JOBS[tree]:
                for pinned in (False, True):
                    checks.append((f"{tree} '{pattern}' peak RSS, MiB{', pinned' if pinned else ''}",
                                   median((tree, pattern, "dirpeek", pinned), 2) / MIB, 24.0))
    if "failures" in paths:
        failures = ("failures", "r/**", "dirpeek")
        checks.append(("failures 'r/**' / the same, pinned",
                       ratio(failures + (False,), failures + (True,)), 1.0))
        checks.append(("failures 'r/**' CPU / the same, pinned",
                       ratio(failures + (False,), failures + (True,), 1), 2.0))
    if "usr" in paths:
        checks.append(("'/usr/**' | head -1 / '/usr/**'",
                       ratio(("usr", "/usr/**", FIRST_ROW, False), ("usr", "/usr/**", "dirpeek", False)),
                       0.10))
    if "big-dirs" in paths:
        first = ("big-dirs", "r/**", FIRST_ROW)
        checks.append(("big-dirs 'r/**' | head -1 / the same, pinned",
                       ratio(first + (False,), first + (True,)), 2.0))
    print_checks(checks)


def print_checks(checks):
    for name, value, bound in checks:
        print(f"| {name} | {value:.2f} | {bound:.2f} | {'yes' if value <= bound else 'NO'} |")


def cold_report(args):
    """Prints the table and the goals of the cold cases: wall and CPU time,
    medians over the rounds, and each goal the median of the rounds' own
    ratios."""
    paths, argvs, results = measurements(args)
    path = paths[COLD_TREE]
    key = {tool: (COLD_TREE, "**", tool, False) for tool in COLD_TOOLS}
    listed = rows([os.path.abspath(args.dirpeek), "**"], path)
    counts = rows_and_floor(listed, argvs, key[PARALLEL_FLOOR], path)
    fd = rows(argvs[key[FD_STAT]], path)
    rounds = len(results[key["dirpeek"]])
    print(f"\n{COLD_TREE}, '**', cold, each command after its own drop of the caches; "
          f"{rounds} rounds; medians\n")
    print(f"{counts}, fd {fd} (hidden files too)\n")
    print("| command | wall | CPU |")
    print("|---|---:|---:|")
    for tool in COLD_TOOLS:
        wall = statistics.median(m[0] for m in results[key[tool]])
        cpu = statistics.median(m[1] for m in results[key[tool]])
        print(f"| {tool} | {wall * 1000:.0f} ms | {cpu * 1000:.0f} ms |")
    print("\n| goal | measured | bound | met |")
    print("|---|---:|---:|---|")
    print_checks([(f"{COLD_TREE} '**' cold / {other}",
                   statistics.median(a[0] / b[0] for a, b in
                                     zip(results[key["dirpeek"]], results[key[other]])),
                   bound) for other, bound in COLD_TARGETS])


STEPS = {"plan": plan, "report": report, "cold-plan": cold_plan, "cold-report": cold_report}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=list(STEPS))
    parser.add_argument("--dirpeek", required=True)
    parser.add_argument("--floor")
    parser.add_argument("--parallel-floor")
    parser.add_argument("--flat-floor")
    parser.add_argument("--tree", action="append", help="NAME=PATH")
    parser.add_argument("--plan")
    parser.add_argument("--results")
    args = parser.parse_args()
    STEPS[args.step](args)


if __name__ == "__main__":
    main()
