#!/usr/bin/env python3
"""Peer of bench/curve_figures_bench.cpp: pycairo strokes the same point lists (width 1,
antialias DEFAULT, every point + 0.5 so the line runs through pixel centres) on a white
ARGB32 ImageSurface of the same size. Prints milliseconds per stroke, best of five after one
warm-up run; the points are built before the clock starts. One figure per process, so
/usr/bin/time -f %M measures it alone.

  hilbert   level 12 over (0, 0, 4095, 4095) on 4096 x 4096
  peano     level 6 over (0, 0, 728, 728) on 729 x 729
  gosper    level 7 at (1500, 1500), size 1000, on 3000 x 3000
"""
import math
import sys
import time


def hilbert(level, x, y, w, h):
    n = 1 << level
    pts = []
    for d in range(n * n):
        hx = hy = 0
        t = d
        s = 1
        while s < n:
            rx = (t // 2) & 1
            ry = (t ^ rx) & 1
            if ry == 0:
                if rx == 1:
                    hx, hy = s - 1 - hx, s - 1 - hy
                hx, hy = hy, hx
            hx += s * rx
            hy += s * ry
            t //= 4
            s *= 2
        pts.append((x + w * hx / (n - 1), y + h * hy / (n - 1)))
    return pts


def peano(level, x, y, w, h):
    n = 3 ** level
    pts = []
    for r in range(n):
        cols = range(n) if r % 2 == 0 else range(n - 1, -1, -1)
        for c in cols:
            pts.append((x + w * c / (n - 1), y + h * r / (n - 1)))
    return pts


def gosper(level, x, y, size):
    steps = [(1, 0), (0.5, -math.sqrt(3) / 2), (-0.5, -math.sqrt(3) / 2), (-1, 0),
             (-0.5, math.sqrt(3) / 2), (0.5, math.sqrt(3) / 2)]
    rules = {"A": "A-B--B+A++AA+B-", "B": "+A-BB--B-A++A+B"}
    text = "A"
    for _ in range(level):
        text = "".join(rules.get(ch, ch) for ch in text)
    px = py = 0.0
    direction = 0
    raw = [(0.0, 0.0)]
    for ch in text:
        if ch in "AB":
            px += steps[direction][0]
            py += steps[direction][1]
            raw.append((px, py))
        elif ch == "+":
            direction = (direction + 1) % 6
        else:
            direction = (direction + 5) % 6
    xs = [p[0] for p in raw]
    ys = [p[1] for p in raw]
    k = size / max(max(xs) - min(xs), max(ys) - min(ys))
    return [(p[0] * k + x, p[1] * k + y) for p in raw]


def stroke_job(side, pts):
    import cairo
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_antialias(cairo.ANTIALIAS_DEFAULT)
    ctx.set_line_width(1)
    ctx.set_source_rgb(0, 0, 0)
    pts = [(round(px) + 0.5, round(py) + 0.5) for px, py in pts]

    def run():
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.stroke()
        surface.flush()
    return run


def main():
    figure = sys.argv[1]
    if figure == "hilbert":
        job = stroke_job(4096, hilbert(12, 0, 0, 4095, 4095))
    elif figure == "peano":
        job = stroke_job(729, peano(6, 0, 0, 728, 728))
    else:
        job = stroke_job(3000, gosper(7, 1500, 1500, 1000))
    job()
    best = math.inf
    for _ in range(5):
        start = time.perf_counter()
        job()
        best = min(best, time.perf_counter() - start)
    print("%s %.3f ms" % (figure, best * 1000))


if __name__ == "__main__":
    main()
