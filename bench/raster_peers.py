#!/usr/bin/env python3
"""cairo (python3-cairo, image surface, antialias NONE) on the geometry of
bench/raster_bench.cpp: prints milliseconds per operation, best of five.

  fill_curve   FILL of a 4096-segment curve path on 4000 x 4000
  fill_polygon FILL of a 10,000-vertex polygon on 4000 x 4000
  stroke       width-5 stroke of a 10,000-point polyline on 4000 x 4000
  aa_line      an antialiased width-3 line on 1000 x 1000 (antialias DEFAULT)
  solid_fill   a 1000 x 1000 solid fill at alpha 128
"""
import math
import sys
import time

import cairo


def wobbly(n, side):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = side * (0.3 + 0.15 * math.sin(a * 37))
        pts.append((int(side / 2 + r * math.cos(a)), int(side / 2 + r * math.sin(a))))
    return pts


def context(side, aa=cairo.ANTIALIAS_NONE):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
    ctx = cairo.Context(surface)
    ctx.set_antialias(aa)
    ctx.set_source_rgba(200 / 255, 40 / 255, 10 / 255, 1)
    return surface, ctx


def fill_curve():
    _, ctx = context(4000)
    p = wobbly(4096 * 3, 4000)
    def run():
        ctx.move_to(*p[0])
        for i in range(0, len(p) - 2, 3):
            ctx.curve_to(*p[i], *p[i + 1], *p[i + 2])
        ctx.fill()
    return run


def fill_polygon():
    _, ctx = context(4000)
    p = wobbly(10000, 4000)
    def run():
        ctx.move_to(*p[0])
        for q in p[1:]:
            ctx.line_to(*q)
        ctx.fill()
    return run


def stroke():
    _, ctx = context(4000)
    ctx.set_line_width(5)
    p = wobbly(10000, 4000)
    def run():
        ctx.move_to(*p[0])
        for q in p[1:]:
            ctx.line_to(*q)
        ctx.stroke()
    return run


def aa_line():
    _, ctx = context(1000, cairo.ANTIALIAS_DEFAULT)
    ctx.set_line_width(3)
    def run():
        ctx.move_to(100.5, 100.5)
        ctx.line_to(140.5, 120.5)
        ctx.stroke()
    return run


def solid_fill():
    _, ctx = context(1000)
    ctx.set_source_rgba(200 / 255, 40 / 255, 10 / 255, 128 / 255)
    def run():
        ctx.rectangle(0, 0, 1000, 1000)
        ctx.fill()
    return run


def main():
    names = sys.argv[1:] or ["fill_curve", "fill_polygon", "stroke", "aa_line", "solid_fill"]
    for name in names:
        run = globals()[name]()
        best = min(timed(run) for _ in range(5))
        print(f"{name} {best * 1000:.2f} ms")


def timed(run):
    t = time.perf_counter()
    run()
    return time.perf_counter() - t


main()
