#!/usr/bin/python3
"""Peer of bench/shapes_aa_bench.cpp: pycairo strokes the same shapes at width 3 with its
default antialiasing on a white SIDE x SIDE ARGB32 surface and prints milliseconds per
shape, best of five after a warm-up. Run one job per process so /usr/bin/time -f %M
measures it alone.

  shapes_aa_peers.py circle|roundrect|arc SIDE      (SIDE 1000 or 3000; shapes scale with it)
  shapes_aa_peers.py circle_wide 1000               (width 10, radius 400)
  shapes_aa_peers.py rect|ellipse 1000              (the 900 x 900 box; the 900 x 700 oval)
"""
import math
import sys
import time

import cairo


def main():
    job, side = sys.argv[1], int(sys.argv[2])
    k = side // 1000
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_antialias(cairo.ANTIALIAS_DEFAULT)
    ctx.set_line_width(3)
    ctx.set_source_rgb(0, 0, 0)

    def circle():
        ctx.arc(500 * k + 0.5, 500 * k + 0.5, 450 * k, 0, 2 * math.pi)
        ctx.stroke()

    def circle_wide():
        ctx.set_line_width(10)
        ctx.arc(500.5, 500.5, 400, 0, 2 * math.pi)
        ctx.stroke()

    def roundrect():
        x, y, w, h, r = 50 * k + 0.5, 50 * k + 0.5, 900 * k - 1, 900 * k - 1, 100 * k
        ctx.new_sub_path()
        ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
        ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
        ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
        ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
        ctx.close_path()
        ctx.stroke()

    def arc():
        ctx.arc(500 * k + 0.5, 500 * k + 0.5, 450 * k, 0, 1.5 * math.pi)
        ctx.stroke()

    def rect():
        ctx.rectangle(50.5, 50.5, 899, 899)
        ctx.stroke()

    def ellipse():
        ctx.save()
        ctx.translate(500, 400)
        ctx.scale(449.5, 349.5)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.stroke()

    run = {"circle": circle, "circle_wide": circle_wide, "roundrect": roundrect, "arc": arc,
           "rect": rect, "ellipse": ellipse}[job]
    run()
    best = float("inf")
    for _ in range(5):
        t = time.perf_counter()
        run()
        surface.flush()
        best = min(best, time.perf_counter() - t)
    print("%.3f" % (best * 1000))


if __name__ == "__main__":
    main()
