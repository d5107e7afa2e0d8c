#!/usr/bin/env python3
"""Writes the tree of failures: one directory r of 5,000 empty files and 5,000
empty subdirectories of mode 0000, which an unprivileged user cannot read. The
same tree every time."""
import os
import sys

top = os.path.join(sys.argv[1], "r")
os.makedirs(top)
for i in range(5000):
    open(os.path.join(top, f"f{i}"), "wb").close()
    os.mkdir(os.path.join(top, f"d{i}"))
    os.chmod(os.path.join(top, f"d{i}"), 0)
