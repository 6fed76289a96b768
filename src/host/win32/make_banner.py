#!/usr/bin/env python3
"""Draws the window's banner picture (614 x 110, 24-bit BMP) into the file named on the command line.

A blue band that lightens to the left, behind the title, and deepens to the right, behind the version;
three faint arcs on the upper right and a dark rule along the bottom edge. The title and the version
are labels with a solid background, so the picture is exactly their colour where they stand: #3C98F1
up to x = 160 and #0A74DE from x = 500 on, below the arcs.
"""
import math
import struct
import sys

WIDTH, HEIGHT = 614, 110
LEFT, RIGHT = (0x3C, 0x98, 0xF1), (0x0A, 0x74, 0xDE)
RAMP_START, RAMP_END = 160, 500
ARC_CENTRE, ARC_RADII, ARC_LOWEST = (650.0, -110.0), (150.0, 172.0, 194.0), 78
RULE = (0x06, 0x4F, 0x9E)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def base(x):
    if x <= RAMP_START:
        return LEFT
    if x >= RAMP_END:
        return RIGHT
    t = (x - RAMP_START) / (RAMP_END - RAMP_START)
    return mix(LEFT, RIGHT, t * t * (3 - 2 * t))


def arc_light(x, y):
    """How much white a pixel takes from the arcs: a soft line 1.5 px wide, none below ARC_LOWEST."""
    if y >= ARC_LOWEST:
        return 0.0
    distance = math.hypot(x + 0.5 - ARC_CENTRE[0], y + 0.5 - ARC_CENTRE[1])
    light = max(max(0.0, 1.0 - abs(distance - r) / 1.5) for r in ARC_RADII)
    fade = min(1.0, (ARC_LOWEST - y) / 16.0)
    return 0.16 * light * fade


def pixel(x, y):
    if y >= HEIGHT - 2:
        return RULE
    return mix(base(x), (0xFF, 0xFF, 0xFF), arc_light(x, y))


def bmp():
    stride = (WIDTH * 3 + 3) & ~3
    rows = []
    for y in reversed(range(HEIGHT)):  # bottom-up
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    return header + info + image


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_banner.py OUTPUT.bmp")
    with open(sys.argv[1], "wb") as out:
        out.write(bmp())
