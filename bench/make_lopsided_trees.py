#!/usr/bin/env python3
"""Writes the two lopsided trees. DEEP, the deep narrow tree: 20 levels below
its top directory r, each directory with 2 empty files; 3 subdirectories in
each directory of the first 8 levels, then chains of one (88,573 directories,
177,146 files), where each directory of a chain can be begun only once its
parent has been read. FLAT, one directory r of 1,000,000 empty files. The
same trees every time."""
import os
import sys

deep, flat = sys.argv[1], sys.argv[2]
BRANCHING_LEVELS = 8
LEVELS = 20


def make(path, level):
    os.makedirs(path, exist_ok=True)
    for i in range(2):
        open(os.path.join(path, f"f{i}"), "wb").close()
    if level == LEVELS:
        return
    for i in range(3 if level < BRANCHING_LEVELS else 1):
        make(os.path.join(path, f"d{i}"), level + 1)


make(os.path.join(deep, "r"), 0)
os.makedirs(os.path.join(flat, "r"))
for i in range(1000000):
    open(os.path.join(flat, "r", f"f{i}"), "wb").close()
