#!/usr/bin/env python3
"""Draws the 27 tool box icons and writes them as XPM data.

Each icon is painted at four times its size with anti-aliased shapes, scaled
down to 40 x 40 and reduced to exactly the number of colours the tool table
allows (median cut, then a few rounds of k-means).  Output:

  src/resources/ToolIcons.h, src/resources/ToolIcons.cc   (the XPM arrays)
  --preview FILE.png                                     (a contact sheet)

Run from the top of the source tree:  scripts/gen-tool-icons.py
"""

import math
import os
import random
import struct
import sys
import zlib

SIZE = 40
SS = 4                     # supersampling factor
N = SIZE * SS

# ---------------------------------------------------------------- canvas


class Canvas:
    def __init__(self, bg):
        self.px = [[0.0, 0.0, 0.0] for _ in range(N * N)]
        self.fill(bg)

    def _paint(self, i, x, y, col, a=1.0):
        c = col(x, y) if callable(col) else col
        p = self.px[i]
        if a >= 1.0:
            p[0], p[1], p[2] = c[0], c[1], c[2]
        else:
            p[0] += (c[0] - p[0]) * a
            p[1] += (c[1] - p[1]) * a
            p[2] += (c[2] - p[2]) * a

    def region(self, inside, box, col, a=1.0):
        """Paints every sample whose centre (icon units) satisfies inside()."""
        x0, y0, x1, y1 = box
        sx0 = max(0, int(math.floor(x0 * SS)) - 1)
        sy0 = max(0, int(math.floor(y0 * SS)) - 1)
        sx1 = min(N, int(math.ceil(x1 * SS)) + 1)
        sy1 = min(N, int(math.ceil(y1 * SS)) + 1)
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SS
            row = sy * N
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    self._paint(row + sx, x, y, col, a)

    def fill(self, col):
        self.region(lambda x, y: True, (0, 0, SIZE, SIZE), col)

    def rect(self, x0, y0, x1, y1, col, a=1.0):
        self.region(lambda x, y: x0 <= x < x1 and y0 <= y < y1,
                    (x0, y0, x1, y1), col, a)

    def rect_outline(self, x0, y0, x1, y1, w, col):
        self.polyline([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], w, col)

    def poly(self, pts, col, a=1.0):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        n = len(pts)

        def inside(x, y):
            c = False
            j = n - 1
            for i in range(n):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y):
                    if x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                        c = not c
                j = i
            return c
        self.region(inside, (min(xs), min(ys), max(xs), max(ys)), col, a)

    def line(self, p0, p1, w, col, a=1.0):
        (ax, ay), (bx, by) = p0, p1
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9
        r = w / 2.0

        def inside(x, y):
            t = ((x - ax) * dx + (y - ay) * dy) / ll
            t = 0 if t < 0 else 1 if t > 1 else t
            ex, ey = ax + t * dx - x, ay + t * dy - y
            return ex * ex + ey * ey <= r * r
        self.region(inside, (min(ax, bx) - r, min(ay, by) - r,
                             max(ax, bx) + r, max(ay, by) + r), col, a)

    def polyline(self, pts, w, col, a=1.0):
        for i in range(len(pts) - 1):
            self.line(pts[i], pts[i + 1], w, col, a)

    def dashed(self, pts, w, on, off, col, col2=None):
        """Marching-ants line: alternating runs of col and col2 (or nothing)."""
        pos = 0.0
        for i in range(len(pts) - 1):
            (ax, ay), (bx, by) = pts[i], pts[i + 1]
            seg = math.hypot(bx - ax, by - ay)
            t = 0.0
            while t < seg:
                phase = pos % (on + off)
                if phase < on:
                    run, c = on - phase, col
                else:
                    run, c = on + off - phase, col2
                t1 = min(seg, t + max(run, 1e-3))
                if c is not None:
                    f0, f1 = t / seg, t1 / seg
                    self.line((ax + (bx - ax) * f0, ay + (by - ay) * f0),
                              (ax + (bx - ax) * f1, ay + (by - ay) * f1), w, c)
                pos += t1 - t
                t = t1

    def ellipse(self, cx, cy, rx, ry, col, a=1.0):
        self.region(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
                    (cx - rx, cy - ry, cx + rx, cy + ry), col, a)

    def ellipse_outline(self, cx, cy, rx, ry, w, col):
        h = w / 2.0

        def inside(x, y):
            o = ((x - cx) / (rx + h)) ** 2 + ((y - cy) / (ry + h)) ** 2 <= 1
            i = ((x - cx) / (rx - h)) ** 2 + ((y - cy) / (ry - h)) ** 2 <= 1
            return o and not i
        self.region(inside, (cx - rx - h, cy - ry - h, cx + rx + h, cy + ry + h), col)

    def disk(self, cx, cy, r, col, a=1.0):
        self.ellipse(cx, cy, r, r, col, a)

    def downsample(self):
        out = []
        inv = 1.0 / (SS * SS)
        for y in range(SIZE):
            for x in range(SIZE):
                r = g = b = 0.0
                for j in range(SS):
                    row = (y * SS + j) * N + x * SS
                    for i in range(SS):
                        p = self.px[row + i]
                        r += p[0]
                        g += p[1]
                        b += p[2]
                out.append((r * inv, g * inv, b * inv))
        return out


def mix(c0, c1, t):
    t = 0 if t < 0 else 1 if t > 1 else t
    return tuple(c0[k] + (c1[k] - c0[k]) * t for k in range(3))


def vgrad(y0, y1, c0, c1):
    return lambda x, y: mix(c0, c1, (y - y0) / (y1 - y0))


def hgrad(x0, x1, c0, c1):
    return lambda x, y: mix(c0, c1, (x - x0) / (x1 - x0))


def hsv(h, s, v):
    h = (h % 1.0) * 6
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    c = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]
    return (c[0] * 255, c[1] * 255, c[2] * 255)


def hex3(s):
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))

# ---------------------------------------------------------------- quantizer


def quantize(pixels, count):
    """Reduces to exactly `count` colours when the picture has that many."""
    ints = [tuple(int(round(max(0, min(255, c)))) for c in p) for p in pixels]
    hist = {}
    for p in ints:
        hist[p] = hist.get(p, 0) + 1
    colours = list(hist.items())
    if len(colours) <= count:
        return ints, sorted(hist)
    boxes = [colours]
    while len(boxes) < count:
        best, bi, bc = -1, -1, 0
        for i, b in enumerate(boxes):
            if len(b) < 2:
                continue
            for ch in range(3):
                vals = [c[0][ch] for c in b]
                rng = (max(vals) - min(vals)) * (sum(c[1] for c in b) ** 0.5)
                if rng > best:
                    best, bi, bc = rng, i, ch
        if bi < 0:
            break
        b = sorted(boxes.pop(bi), key=lambda c: c[0][bc])
        total = sum(c[1] for c in b)
        acc, cut = 0, 1
        for k, c in enumerate(b):
            acc += c[1]
            if acc * 2 >= total:
                cut = max(1, min(len(b) - 1, k + 1))
                break
        boxes.append(b[:cut])
        boxes.append(b[cut:])
    # Every box becomes its most frequent colour: exact count, and the
    # anti-aliased edges of few-colour icons snap to their solid colours.
    mapping = {}
    for b in boxes:
        top = max(b, key=lambda c: c[1])[0]
        for c in b:
            mapping[c[0]] = top
    out = [mapping[p] for p in ints]
    return out, sorted(set(out))

# ---------------------------------------------------------------- icons

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
PAPER = (250, 250, 244)


def paper_bg(c):
    c.fill(vgrad(0, 40, (252, 252, 248), (226, 230, 236)))


def picture_bg(c):
    """A small landscape for the selection tools to select from."""
    c.fill(vgrad(0, 26, (120, 170, 235), (215, 235, 255)))
    c.disk(30, 9, 4.5, (255, 215, 60))
    c.poly([(0, 28), (9, 16), (17, 25), (25, 14), (40, 30), (40, 40), (0, 40)],
           vgrad(14, 40, (110, 140, 90), (40, 90, 40)))
    c.rect(0, 33, 40, 40, vgrad(33, 40, (70, 150, 60), (30, 100, 30)))


def draw_pencil(c, tip, angle, length=30, width=7, body=(250, 200, 40)):
    """A wooden pencil whose point lies at tip, pointing down-left at angle."""
    ux, uy = math.cos(angle), math.sin(angle)     # from tip towards eraser
    nx, ny = -uy, ux
    hw = width / 2.0

    def at(t, s):
        return (tip[0] + ux * t + nx * s, tip[1] + uy * t + ny * s)
    cone = 7.0
    c.poly([at(0, 0), at(cone, -hw), at(cone, hw)], (235, 200, 150))
    c.poly([at(0, 0), at(cone * 0.35, -hw * 0.35), at(cone * 0.35, hw * 0.35)], (40, 40, 40))
    c.poly([at(cone, -hw), at(length - 6, -hw), at(length - 6, hw), at(cone, hw)], body)
    dark = tuple(v * 0.75 for v in body)
    c.poly([at(cone, hw * 0.3), at(length - 6, hw * 0.3), at(length - 6, hw), at(cone, hw)], dark)
    c.poly([at(length - 6, -hw), at(length - 3, -hw), at(length - 3, hw), at(length - 6, hw)],
           (170, 170, 175))
    c.poly([at(length - 3, -hw), at(length, -hw), at(length, hw), at(length - 3, hw)],
           (235, 120, 140))


def icon_brush(c):
    paper_bg(c)
    c.polyline([(4, 34), (9, 30), (14, 32), (19, 28), (22, 29)], 3.2, (200, 30, 40))
    ux, uy = math.cos(-0.8), math.sin(-0.8)
    nx, ny = -uy, ux

    def at(t, s):
        return (20 + ux * t + nx * s, 27 + uy * t + ny * s)
    c.poly([at(0, 0), at(3, -3.2), at(9, -3.6), at(9, 3.6), at(3, 3.2)],
           lambda x, y: mix((200, 30, 40), (60, 40, 30), (math.hypot(x - 20, y - 27)) / 9))
    c.poly([at(9, -3.8), at(14, -3.8), at(14, 3.8), at(9, 3.8)],
           hgrad(24, 31, (210, 210, 220), (120, 120, 135)))
    c.poly([at(14, -2.6), at(28, -1.6), at(28, 1.6), at(14, 2.6)],
           hgrad(28, 40, (190, 110, 50), (120, 60, 25)))
    c.disk(*at(28, 0), 1.6, (120, 60, 25))


def icon_erase(c):
    paper_bg(c)
    # a pencil scribble with an erased band through it
    for i in range(4):
        y = 9 + i * 6
        c.polyline([(3, y + 3), (9, y), (15, y + 3), (21, y), (27, y + 3), (33, y), (37, y + 2)],
                   1.4, (60, 60, 70))
    c.poly([(4, 23), (22, 23), (28, 35), (10, 35)], vgrad(23, 35, (248, 248, 244), (236, 238, 240)))
    # the eraser block in perspective
    top = [(13, 10), (29, 10), (36, 17), (20, 17)]
    front = [(20, 17), (36, 17), (36, 27), (20, 27)]
    side = [(13, 10), (20, 17), (20, 27), (13, 20)]
    c.poly(top, hgrad(13, 36, (255, 190, 200), (240, 150, 170)))
    c.poly(front, vgrad(17, 27, (235, 110, 135), (190, 70, 100)))
    c.poly(side, vgrad(10, 27, (215, 90, 120), (160, 50, 80)))
    c.rect(20, 17, 27, 27, vgrad(17, 27, (90, 110, 200), (50, 70, 150)), 0.85)
    c.polyline(top + [top[0]], 0.7, (120, 40, 60))
    c.polyline([(20, 17), (20, 27), (36, 27), (36, 17)], 0.7, (120, 40, 60))
    c.polyline([(13, 10), (13, 20), (20, 27)], 0.7, (120, 40, 60))
    for k, (x, y) in enumerate([(12, 30), (16, 32), (24, 31), (19, 34)]):
        c.disk(x, y, 0.8, (220, 130, 150))


def icon_smear(c):
    paper_bg(c)
    stripes = [(220, 30, 40), (250, 200, 30), (40, 160, 70), (40, 90, 220)]
    for k, col in enumerate(stripes):
        y0 = 6 + k * 7
        # each stripe is crisp at the left and smeared towards the right
        for i in range(60):
            x = 4 + i * 0.55
            spread = max(0.0, (x - 14) / 20.0)
            a = 1.0 - 0.75 * spread
            wob = math.sin(x * 0.45 + k) * spread * 2.5
            lo = y0 - spread * 3 + wob
            hi = y0 + 5 + spread * 3 + wob
            c.rect(x, lo, x + 0.6, hi,
                   lambda xx, yy, col=col, lo=lo, hi=hi, s=spread:
                   mix(col, (250, 250, 245), s * abs((yy - (lo + hi) / 2) / ((hi - lo) / 2 + 1e-9))),
                   a)
    # the finger doing the smearing, coming in from the lower right
    skin = lambda x, y: mix((252, 220, 190), (205, 150, 120), (y - 14) / 26.0)
    c.poly([(27, 40), (25, 24), (27, 18), (31, 16), (35, 18), (37, 24), (40, 40)], skin)
    c.ellipse(31, 20, 5, 4.5, skin)
    c.ellipse(31, 19.5, 2.6, 2.8, (255, 236, 225))
    c.ellipse_outline(31, 19.5, 2.6, 2.8, 0.6, (190, 130, 110))
    c.polyline([(25.6, 40), (25.6, 24), (27, 17.5), (31, 15.2), (35, 17.5), (36.6, 24), (38.6, 40)],
               0.8, (150, 90, 70))
    c.line((28, 31), (33, 31), 0.6, (190, 130, 110))


def icon_pencil(c):
    c.fill(WHITE)
    c.polyline([(4, 33), (7, 27), (11, 30), (14, 24), (9, 20), (5, 22)], 1.3, BLACK)
    draw_pencil(c, (17, 25), -0.75)


def icon_line(c):
    c.fill(WHITE)
    c.line((5, 34), (34, 6), 2.0, BLACK)
    c.disk(5, 34, 2.6, (200, 30, 30))
    c.disk(34, 6, 2.6, (200, 30, 30))


def icon_dotpencil(c):
    c.fill(WHITE)
    for (x, y) in [(4, 35), (6, 30), (9, 27), (12, 29), (14, 25), (12, 21), (9, 20)]:
        c.rect(x, y, x + 1.6, y + 1.6, BLACK)
    draw_pencil(c, (18, 24), -0.75)


def icon_ray(c):
    paper_bg(c)
    cx, cy = 8, 32
    for k in range(9):
        a = -math.pi / 2 + k * (math.pi / 2) / 8
        ex, ey = cx + math.cos(a) * 30, cy + math.sin(a) * 30
        c.line((cx, cy), (ex, ey), 1.6, hsv(k / 10.0, 0.9, 0.85))
    c.disk(cx, cy, 2.5, BLACK)


def icon_arc(c):
    paper_bg(c)
    c.polyline([(6, 34), (6, 6)], 0.8, (170, 170, 190))
    c.polyline([(6, 34), (34, 34)], 0.8, (170, 170, 190))
    pts = [(6 + 28 * math.sin(t / 20 * math.pi / 2), 34 - 28 * math.cos(t / 20 * math.pi / 2))
           for t in range(21)]
    c.polyline(pts, 2.6, lambda x, y: mix((30, 60, 200), (200, 30, 60), (x - 6) / 28))


def icon_box(c):
    c.fill(WHITE)
    c.rect(9, 11, 36, 35, (190, 190, 190))
    c.rect(10.5, 12.5, 33.5, 32.5, WHITE)
    c.rect_outline(6, 8, 32, 31, 2.4, BLACK)
    c.rect(30, 29, 34, 33, (200, 30, 30))


def icon_fbox(c):
    c.fill(WHITE)
    c.rect(9, 11, 36, 35, (185, 185, 190))

    def checks(x, y):
        t = (x + y - 14) / 50.0
        if (int(x / 3) + int(y / 3)) % 2:
            return mix((90, 140, 230), (40, 70, 160), t)
        return mix((190, 215, 250), (120, 160, 225), t)
    c.rect(6, 8, 32, 31, checks)
    c.rect_outline(6, 8, 32, 31, 2.0, BLACK)


def icon_oval(c):
    c.fill(WHITE)
    c.ellipse_outline(20, 20, 15, 10, 2.4, BLACK)
    c.line((20, 20), (35, 20), 0.7, (80, 80, 200))
    c.line((20, 20), (20, 10), 0.7, (80, 80, 200))


def icon_foval(c):
    c.fill(WHITE)
    c.ellipse(21.5, 22, 15, 10.5, (190, 190, 195))
    c.ellipse(20, 20, 15, 10.5, lambda x, y: mix((250, 230, 110), (220, 120, 20),
                                               math.hypot((x - 15) / 15, (y - 15) / 10.5) / 1.6))
    c.ellipse_outline(20, 20, 15, 10.5, 2.0, BLACK)


POLY = [(5, 30), (12, 6), (22, 16), (34, 8), (35, 33), (18, 26)]


def icon_polygon(c):
    paper_bg(c)
    c.polyline(POLY + [POLY[0]], 2.0, (20, 20, 60))
    for x, y in POLY:
        c.disk(x, y, 2.0, (210, 40, 40))
        c.disk(x - 0.5, y - 0.5, 0.8, (255, 170, 170))


def icon_fpolygon(c):
    paper_bg(c)
    c.poly(POLY, lambda x, y: hsv(0.55 + (x + y) / 200.0, 0.7, 0.95 - y / 90.0))
    c.polyline(POLY + [POLY[0]], 1.6, (20, 20, 60))
    for x, y in POLY:
        c.disk(x, y, 1.6, (210, 40, 40))


BLOB = [(20 + (13 + 3 * math.sin(3 * t) + 2 * math.cos(5 * t)) * math.cos(t),
         20 + (11 + 3 * math.sin(3 * t) + 2 * math.cos(5 * t)) * math.sin(t))
        for t in [i * 2 * math.pi / 48 for i in range(48)]]


def icon_ffreehand(c):
    c.fill(WHITE)
    c.poly(BLOB, (120, 120, 120))
    c.polyline(BLOB + [BLOB[0]], 1.8, BLACK)


def icon_cline(c):
    c.fill(WHITE)
    pts = [(4, 32), (12, 10), (19, 28), (27, 8), (35, 30)]
    c.polyline(pts, 2.0, BLACK)
    for x, y in pts:
        c.rect(x - 1.8, y - 1.8, x + 1.8, y + 1.8, BLACK)


def icon_freehand(c):
    c.fill(WHITE)
    c.polyline(BLOB + [BLOB[0]], 2.0, BLACK)


def icon_quill(c):
    c.fill(WHITE)
    # a calligraphic stroke: its width follows the fixed nib angle
    for i in range(60):
        t = i / 59.0
        x = 3 + t * 22
        y = 31 - 9 * math.sin(t * math.pi * 1.7)
        c.line((x - 1.7, y + 1.7), (x + 1.7, y - 1.7), 0.9, BLACK)
    # the feather: a white vane outlined in black, spine and barbs
    vane = [(24, 31), (25, 22), (28, 13), (33, 5), (38, 1), (37.5, 8), (35, 16), (30, 24)]
    c.poly(vane, BLACK)
    shrunk = [(x + (31 - x) * 0.18, y + (16 - y) * 0.12) for x, y in vane]
    c.poly(shrunk, WHITE)
    c.line((24, 32), (37, 3), 1.1, BLACK)
    for k in range(7):
        f = 0.2 + k * 0.1
        x, y = 24 + 13 * f, 32 - 29 * f
        c.line((x, y), (x - 2.5, y - 1.2), 0.7, BLACK)
        c.line((x, y), (x + 2.8, y + 0.6), 0.7, BLACK)


def icon_selectbox(c):
    picture_bg(c)
    c.rect(9, 9, 31, 29, WHITE, 0.25)
    c.dashed([(9, 9), (31, 9), (31, 29), (9, 29), (9, 9)], 1.3, 2.5, 2.5, BLACK, WHITE)


def icon_lasso(c):
    picture_bg(c)
    loop = [(21 + 12 * math.cos(t) + 2 * math.sin(2 * t), 15 + 8 * math.sin(t))
            for t in [i * 2 * math.pi / 40 for i in range(41)]]
    c.dashed(loop, 1.3, 2.2, 2.2, BLACK, WHITE)
    c.polyline([(12, 21), (9, 27), (6, 33), (4, 38)], 1.6, (150, 100, 50))
    c.disk(4, 38, 1.8, (200, 150, 100))


def icon_selectpoly(c):
    picture_bg(c)
    pts = [(6, 26), (10, 7), (23, 13), (34, 5), (33, 30), (17, 33), (6, 26)]
    c.dashed(pts, 1.3, 2.4, 2.4, BLACK, WHITE)
    for x, y in pts[:-1]:
        c.rect(x - 1.3, y - 1.3, x + 1.3, y + 1.3, (250, 250, 250))


def icon_spray(c):
    c.fill(WHITE)
    can = (210, 40, 40)
    c.rect(22, 16, 34, 37, can)
    c.ellipse(28, 16, 6, 2, can)
    c.rect(26, 10, 30, 15, can)
    c.rect(25, 8, 31, 11, BLACK)
    c.rect(22, 20, 34, 22, BLACK)
    rnd = random.Random(5)
    for _ in range(70):
        a = rnd.uniform(math.pi * 0.85, math.pi * 1.25)
        r = abs(rnd.gauss(0, 7)) + 2
        x, y = 24 + math.cos(a) * r, 9 + math.sin(a) * r * 0.9 + 4
        if 0 < x < 40 and 0 < y < 40:
            c.rect(x, y, x + 1, y + 1, BLACK)


def draw_bucket(c, outline=BLACK, body=WHITE):
    pts = [(14, 6), (30, 14), (25, 31), (7, 22)]
    c.poly(pts, body)
    c.polyline(pts + [pts[0]], 1.8, outline)
    c.line((14, 6), (20, 2), 1.4, outline)
    c.line((20, 2), (30, 14), 1.4, outline)


def icon_fill(c):
    c.fill(WHITE)
    col = (40, 90, 220)
    c.poly([(27, 16), (31, 15), (35, 24), (37, 32), (33, 35), (30, 30)], col)
    c.rect(2, 34, 38, 39, col)
    draw_bucket(c)
    c.poly([(26, 14), (30, 14), (29, 17)], col)


def icon_tfill(c):
    c.fill(WHITE)
    grad = hgrad(2, 38, (250, 230, 40), (220, 30, 90))
    c.rect(2, 31, 38, 39, grad)
    c.poly([(27, 16), (31, 15), (35, 24), (36, 31), (31, 31), (30, 27)], grad)
    draw_bucket(c, body=(245, 245, 245))


def icon_ffill(c):
    # a plasma fractal: the fractal fill at work
    rnd = random.Random(11)
    n = 33
    h = [[0.0] * n for _ in range(n)]
    h[0][0], h[0][n - 1], h[n - 1][0], h[n - 1][n - 1] = 0.2, 0.7, 0.5, 0.9
    step, amp = n - 1, 0.5
    while step > 1:
        half = step // 2
        for y in range(half, n, step):
            for x in range(half, n, step):
                h[y][x] = (h[y - half][x - half] + h[y - half][x + half] +
                           h[y + half][x - half] + h[y + half][x + half]) / 4 + rnd.uniform(-amp, amp)
        for y in range(0, n, half):
            for x in range((y + half) % step, n, step):
                s, k = 0, 0
                for dx, dy in ((-half, 0), (half, 0), (0, -half), (0, half)):
                    if 0 <= x + dx < n and 0 <= y + dy < n:
                        s += h[y + dy][x + dx]
                        k += 1
                h[y][x] = s / k + rnd.uniform(-amp, amp)
        step, amp = half, amp * 0.55

    def plasma(x, y):
        v = h[min(n - 1, int(y / 40 * (n - 1)))][min(n - 1, int(x / 40 * (n - 1)))]
        return hsv(v * 0.8, 0.75, 0.95)
    c.fill(plasma)
    pts = [(14, 6), (30, 14), (25, 31), (7, 22)]
    c.poly(pts, (250, 250, 250))
    c.polyline(pts + [pts[0]], 1.8, BLACK)
    c.line((14, 6), (20, 2), 1.4, BLACK)
    c.line((20, 2), (30, 14), 1.4, BLACK)


def icon_text(c):
    c.fill(WHITE)
    # "A"
    c.polyline([(4, 32), (11, 8), (18, 32)], 3.0, BLACK)
    c.line((7.5, 23), (14.5, 23), 2.6, BLACK)
    # "b"
    c.line((22, 10), (22, 32), 2.6, BLACK)
    c.ellipse_outline(26.5, 26, 4.3, 5.5, 2.4, BLACK)
    # caret
    c.line((35, 10), (35, 33), 1.6, (210, 30, 30))
    c.line((33, 10), (37, 10), 1.2, (210, 30, 30))
    c.line((33, 33), (37, 33), 1.2, (210, 30, 30))


def icon_dynpencil(c):
    c.fill(WHITE)
    # the stroke the heavy pencil leaves: smooth, overshooting
    pts = [(3 + i, 30 - 14 * math.sin(i / 34 * math.pi) + 3 * math.sin(i / 5.0)) for i in range(0, 22)]
    c.polyline(pts, 1.6, BLACK)
    # the bungee from the hand (top right) to the pencil
    coil = [(36 - i * 0.35 + 2.2 * math.sin(i * 1.3), 3 + i * 0.45) for i in range(30)]
    c.polyline(coil, 1.0, (40, 120, 220))
    draw_pencil(c, (24, 24), -0.95, length=24, width=6)
    c.disk(36, 3, 2, (40, 120, 220))


# name, draw procedure, colours, characters per pixel
ICONS = [
    ("brush", icon_brush, 21, 1),
    ("erase", icon_erase, 47, 1),
    ("smear", icon_smear, 329, 2),
    ("pencil", icon_pencil, 7, 1),
    ("line", icon_line, 7, 1),
    ("dotPencil", icon_dotpencil, 7, 1),
    ("ray", icon_ray, 30, 1),
    ("arc", icon_arc, 18, 1),
    ("box", icon_box, 4, 1),
    ("fBox", icon_fbox, 12, 1),
    ("oval", icon_oval, 10, 1),
    ("fOval", icon_foval, 12, 1),
    ("polygon", icon_polygon, 65, 1),
    ("fPolygon", icon_fpolygon, 65, 1),
    ("fFreehand", icon_ffreehand, 3, 1),
    ("cLine", icon_cline, 2, 1),
    ("freehand", icon_freehand, 2, 1),
    ("quill", icon_quill, 2, 1),
    ("selectBox", icon_selectbox, 69, 1),
    ("lasso", icon_lasso, 76, 1),
    ("selectPoly", icon_selectpoly, 66, 1),
    ("spray", icon_spray, 3, 1),
    ("fill", icon_fill, 3, 1),
    ("tfill", icon_tfill, 28, 1),
    ("ffill", icon_ffill, 64, 1),
    ("text", icon_text, 3, 1),
    ("dynpencil", icon_dynpencil, 6, 1),
]

# XPM pixel characters: printable, without the quote, the backslash and
# the question mark (no trigraphs in the C++ source).
CHARS = [chr(c) for c in range(35, 127) if chr(c) not in '"\\?'] + [' ', '!']


def xpm_lines(name, pixels, palette, cpp):
    codes = {}
    for i, col in enumerate(palette):
        if cpp == 1:
            codes[col] = CHARS[i]
        else:
            codes[col] = CHARS[i // len(CHARS)] + CHARS[i % len(CHARS)]
    lines = ["%d %d %d %d" % (SIZE, SIZE, len(palette), cpp)]
    for col in palette:
        lines.append("%s c #%02X%02X%02X" % (codes[col], col[0], col[1], col[2]))
    for y in range(SIZE):
        lines.append("".join(codes[pixels[y * SIZE + x]] for x in range(SIZE)))
    return lines


def ident(name):
    return name[0].lower() + name[1:] + "IconXpm"


def write_sources(results, outdir):
    h = os.path.join(outdir, "ToolIcons.h")
    cc = os.path.join(outdir, "ToolIcons.cc")
    with open(h, "w") as f:
        f.write("// The tool box icons: 40 x 40 XPM data, one array per tool.\n")
        f.write("// Generated by scripts/gen-tool-icons.py; edit the script, not this file.\n")
        f.write("#pragma once\n\n")
        f.write("constexpr int TOOL_ICON_SIZE = %d;\n\n" % SIZE)
        for name, _, _, _ in results:
            f.write("extern const char* const %s[];\n" % ident(name))
    with open(cc, "w") as f:
        f.write("// Generated by scripts/gen-tool-icons.py; edit the script, not this file.\n")
        f.write('#include "resources/ToolIcons.h"\n')
        for name, pixels, palette, cpp in results:
            lines = xpm_lines(name, pixels, palette, cpp)
            f.write("\nconst char* const %s[] = {\n" % ident(name))
            for ln in lines:
                f.write('    "%s",\n' % ln)
            f.write("};\n")


def write_png(path, results, scale=3, cols=9):
    gap = 6
    cell = SIZE * scale + gap
    rows = (len(results) + cols - 1) // cols
    w, h = cols * cell + gap, rows * cell + gap
    img = [[(90, 90, 100)] * w for _ in range(h)]
    for k, (_, pixels, _, _) in enumerate(results):
        ox = gap + (k % cols) * cell
        oy = gap + (k // cols) * cell
        for y in range(SIZE * scale):
            row = img[oy + y]
            for x in range(SIZE * scale):
                row[ox + x] = pixels[(y // scale) * SIZE + x // scale]
    raw = b"".join(b"\0" + bytes(v for p in r for v in p) for r in img)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    outdir = os.path.join(top, "src", "resources")
    preview = None
    if len(argv) > 2 and argv[1] == "--preview":
        preview = argv[2]
    results = []
    for name, proc, count, cpp in ICONS:
        c = Canvas(WHITE)
        proc(c)
        pixels, palette = quantize(c.downsample(), count)
        if len(palette) != count:
            sys.stderr.write("%s: %d colours, wanted %d\n" % (name, len(palette), count))
        results.append((name, pixels, palette, cpp))
    write_sources(results, outdir)
    if preview:
        write_png(preview, results)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
