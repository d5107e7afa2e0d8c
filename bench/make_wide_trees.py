#!/usr/bin/env python3
"""Writes the two trees that test the read-ahead's bounds: MANY, one directory
of 200,000 empty subdirectories; BIG, 12 directories of 100,000 empty files
each. The same trees every time."""
import os
import sys

many, big = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(many, "r"))
for i in range(200000):
    os.mkdir(os.path.join(many, "r", f"d{i}"))
for d in range(12):
    directory = os.path.join(big, "r", f"d{d:02d}")
    os.makedirs(directory)
    for i in range(100000):
        open(os.path.join(directory, f"f{i}"), "wb").close()
