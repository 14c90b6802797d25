#!/usr/bin/python3
"""pycairo's Context.stroke_extents() on the path of bench/boundingbox_bench.cpp: a zigzag
of n LINETO segments (rows of 2000 points, 7 pixels apart), line width 4 (our pen width 5),
MITER joins, dash 10, 4, tolerance 0.1 (cairo's default). Prints milliseconds per call,
best of five, for n = 250,000, 500,000 and 1,000,000, and the extents of the last call.
"""
import time

import cairo


def zigzag(n):
    return [((i % 2000) * 2, 100 + (i // 2000) * 7 + (5 if i % 2 else 0)) for i in range(n + 1)]


def main():
    surface = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, None)
    for n in (250000, 500000, 1000000):
        points = zigzag(n)
        ctx = cairo.Context(surface)
        ctx.set_line_width(4)
        ctx.set_line_join(cairo.LINE_JOIN_MITER)
        ctx.set_dash([10, 4])
        ctx.move_to(*points[0])
        for p in points[1:]:
            ctx.line_to(*p)
        best = None
        extents = None
        for _ in range(5):
            start = time.perf_counter()
            extents = ctx.stroke_extents()
            elapsed = (time.perf_counter() - start) * 1000
            best = elapsed if best is None else min(best, elapsed)
        print("stroke_extents n=%d %.1f ms  extents %s" % (n, best, extents))


if __name__ == "__main__":
    main()
