#!/usr/bin/env python3
"""Writes the benchmark tree: 20 top directories x 10 subdirectories x 1000
files, a quarter of them .txt, sizes varied, and per top directory one hidden
directory with a .txt inside. The same tree every time. With a second
argument TOPS, only the first TOPS top directories of it (2: 20,000 files in
directories of the same size, for the memory goal)."""
import os
import random
import sys

root = sys.argv[1]
tops = int(sys.argv[2]) if len(sys.argv) > 2 else 20
rng = random.Random(20261222)
extensions = [".txt", ".log", ".dat", ".c"]
stamp = 1709802303
for top in range(tops):
    top_dir = os.path.join(root, f"top{top:02d}")
    hidden = os.path.join(top_dir, ".cache")
    os.makedirs(hidden, exist_ok=True)
    with open(os.path.join(hidden, "skip.txt"), "wb") as f:
        f.write(b"x")
    for sub in range(10):
        sub_dir = os.path.join(top_dir, f"sub{sub}")
        os.makedirs(sub_dir, exist_ok=True)
        for i in range(1000):
            name = f"file{i:04d}{extensions[i % 4]}"
            path = os.path.join(sub_dir, name)
            with open(path, "wb") as f:
                f.truncate(rng.randrange(0, 1 << 20))
            t = stamp + rng.randrange(0, 1 << 25)
            os.utime(path, ns=(t * 10**9, t * 10**9 + rng.randrange(10**9)))
