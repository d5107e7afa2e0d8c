#!/usr/bin/env python3
"""Prints the ranges of src/listing/character_width.cc: the code points that a
terminal shows in no column (combining and enclosing marks, format characters,
the medial and final Hangul jamo) and those it shows in two (East Asian wide and
fullwidth), from the Unicode database of this Python, with the few exceptions
that the C library's wcwidth makes too. Neighbouring ranges are joined over code
points that are not assigned, which keeps the table small.

Usage: python3 scripts/character_widths.py > ranges.txt
"""
import unicodedata

# Format characters that are shown, as a sign before the digits they govern.
PREPENDED = {0x600, 0x601, 0x602, 0x603, 0x604, 0x605, 0x6DD, 0x70F, 0x890, 0x891, 0x8E2,
             0x110BD, 0x110CD}


def assigned(cp):
    return unicodedata.category(chr(cp)) != 'Cn'


def zero(cp):
    category = unicodedata.category(chr(cp))
    if category in ('Mn', 'Me'):
        return True
    if category == 'Cf':
        return cp != 0xAD and cp not in PREPENDED
    return 0x1160 <= cp <= 0x11FF or 0xD7B0 <= cp <= 0xD7FF


def wide(cp):
    if 0x3248 <= cp <= 0x324F or 0x4DC0 <= cp <= 0x4DFF:
        return True
    if assigned(cp):
        return unicodedata.east_asian_width(chr(cp)) in ('W', 'F')
    # Unassigned code points of the ideographic planes and blocks are wide.
    return (0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF or
            0x20000 <= cp <= 0x2FFFD or 0x30000 <= cp <= 0x3FFFD)


def ranges(holds):
    found = []
    start = None
    for cp in range(0x110001):
        if cp <= 0x10FFFF and holds(cp):
            if start is None:
                start = cp
        elif start is not None:
            if found and not any(assigned(c) for c in range(found[-1][1] + 1, start)):
                found[-1] = (found[-1][0], cp - 1)
            else:
                found.append((start, cp - 1))
            start = None
    return found


def main():
    print('// Unicode %s' % unicodedata.unidata_version)
    for name, holds in (('kNoColumn', zero), ('kTwoColumns', wide)):
        found = ranges(holds)
        print('constexpr Range %s[] = {' % name)
        line = '   '
        for first, last in found:
            item = ' {0x%X, 0x%X},' % (first, last)
            if len(line) + len(item) > 100:
                print(line)
                line = '   '
            line += item
        print(line)
        print('};')


main()
