#!/usr/bin/env python3
"""Draws the program icon and writes it as XPM data to
src/resources/ProgramIcon.cc: rows of coloured tiles on a floor receding
towards the top of the icon, on black, with a white paint brush lying at the
lower left.  Run it from anywhere."""

import math
import os

WIDTH, HEIGHT = 58, 50

# Character and colour, 16 bits per channel; the blank is the background.
COLORS = [
    (" ", "#000000000000"),
    (".", "#0000FFFFFFFF"),
    ("X", "#79E7FFFFFFFF"),
    ("o", "#FFFFFFFFFFFF"),
    ("O", "#0000FFFF8617"),
    ("+", "#9658FFFF9658"),
    ("@", "#FFFFFFFF8617"),
    ("#", "#0000FFFF0000"),
    ("$", "#FFFF8617FFFF"),
    ("%", "#FFFF86178E38"),
    ("&", "#69A669A60000"),
    ("*", "#000079E70820"),
    ("=", "#FFFF0000FFFF"),
    ("-", "#0000FBEEC71B"),
    (";", "#FFFF00008617"),
    (":", "#FFFF00000000"),
    (">", "#79E704100000"),
]

# Two colours per row of tiles, far row (dim) first, alternating along the row.
ROW_COLORS = [
    ("*", "&"),
    ("=", "$"),
    (";", "%"),
    (":", "@"),
    ("O", "+"),
    ("#", "-"),
    (".", "X"),
    ("$", "="),
]

# The floor: rows of tiles between these screen rows, nearer rows taller;
# the seams between columns run towards a vanishing point above the icon.
ROW_TOPS = [4, 6, 9, 13, 18, 24, 31, 40, 50]
VANISH_X, VANISH_Y = 29.0, -16.0
COLUMN_STEP = 10.0   # width of a tile column at the bottom edge


def tile_at(x, y):
    """(row, column) of the floor tile under a screen point, or None."""
    for row in range(len(ROW_TOPS) - 1):
        if ROW_TOPS[row] <= y < ROW_TOPS[row + 1]:
            break
    else:
        return None
    # Where the point's seam line meets the bottom edge.
    scale = (HEIGHT - VANISH_Y) / (y - VANISH_Y)
    bottom_x = VANISH_X + (x - VANISH_X) * scale
    col = math.floor((bottom_x - VANISH_X) / COLUMN_STEP + 0.5)
    return row, col


def floor_pixel(x, y):
    here = tile_at(x + 0.5, y + 0.5)
    if here is None:
        return " "
    # The top line of each row and the last pixel of each tile are grout.
    if int(y) in ROW_TOPS or tile_at(x + 1.5, y + 0.5) != here:
        return " "
    row, col = here
    pair = ROW_COLORS[row]
    return pair[col % 2]


# The brush: an axis from the bristle tip to the handle's end, with a width
# profile along it.
TIP = (3.0, 47.0)
END = (29.0, 19.0)


def brush_part(px, py):
    """'bristle', 'paint', 'ferrule', 'handle' or None at a point."""
    ax, ay = END[0] - TIP[0], END[1] - TIP[1]
    length = math.hypot(ax, ay)
    ux, uy = ax / length, ay / length
    dx, dy = px - TIP[0], py - TIP[1]
    t = (dx * ux + dy * uy) / length      # 0 at the tip, 1 at the end
    d = abs(-dx * uy + dy * ux)           # distance from the axis
    if t < 0.0 or t > 1.0:
        return None
    if t < 0.30:                          # bristles fanning out from the tip
        half = 0.6 + 2.6 * math.sqrt(t / 0.30)
        if d > half:
            return None
        return "paint" if t < 0.08 else "bristle"
    if t < 0.40:                          # the metal band
        return "ferrule" if d <= 2.9 else None
    half = 2.0 - 0.7 * (t - 0.40) / 0.60  # handle tapers to its end
    if t > 0.97:                          # rounded end
        half *= math.sqrt(max(0.0, 1.0 - ((t - 0.97) / 0.03) ** 2))
    return "handle" if d <= half else None


PART_CHAR = {"bristle": "o", "paint": ":", "ferrule": "@", "handle": "o"}


def brush_pixel(x, y):
    """The brush colour at a pixel, by majority of 4 x 4 samples, or None."""
    votes = {}
    for sy in range(4):
        for sx in range(4):
            part = brush_part(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
            if part:
                votes[part] = votes.get(part, 0) + 1
    if sum(votes.values()) < 8:
        return None
    return PART_CHAR[max(votes, key=votes.get)]


def draw():
    rows = [[floor_pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    brush = [[brush_pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    # A black outline keeps the white brush apart from the tiles under it.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if brush[y][x] is None and any(
                    0 <= y + j < HEIGHT and 0 <= x + i < WIDTH and brush[y + j][x + i]
                    for j in (-1, 0, 1) for i in (-1, 0, 1)):
                rows[y][x] = " "
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if brush[y][x]:
                rows[y][x] = brush[y][x]
    return ["".join(r) for r in rows]


def main():
    rows = draw()
    known = {c for c, _ in COLORS}
    assert len(rows) == HEIGHT and all(len(r) == WIDTH for r in rows)
    assert all(ch in known for r in rows for ch in r)
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "src", "resources", "ProgramIcon.cc")
    with open(out, "w") as f:
        f.write("// Written by scripts/gen-program-icon.py; edit the script, not this file.\n")
        f.write('#include "resources/ProgramIcon.h"\n\n')
        f.write("const char* programIconXpm[1 + PROGRAM_ICON_COLORS + PROGRAM_ICON_HEIGHT] = {\n")
        f.write('    "%d %d %d 1",\n' % (WIDTH, HEIGHT, len(COLORS)))
        for ch, color in COLORS:
            f.write('    "%s c %s",\n' % (ch, color))
        for r in rows:
            f.write('    "%s",\n' % r)
        f.write("};\n")


if __name__ == "__main__":
    main()
