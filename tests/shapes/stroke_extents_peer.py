#!/usr/bin/python3
"""Stroke extents of polylines by pycairo, the peer of the bounding-box measurer.

Reads one polyline per line of the file named first:
    line_width cap join miter_limit closed count x0 y0 x1 y1 ...
(cap 0 butt, 1 round, 2 square; join 0 miter, 1 round, 2 bevel) and prints
"x0 y0 x1 y1" of Context.stroke_extents() for each, with the tolerance at 0.001.
"""
import sys

import cairo

CAPS = [cairo.LINE_CAP_BUTT, cairo.LINE_CAP_ROUND, cairo.LINE_CAP_SQUARE]
JOINS = [cairo.LINE_JOIN_MITER, cairo.LINE_JOIN_ROUND, cairo.LINE_JOIN_BEVEL]


def main():
    surface = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, None)
    with open(sys.argv[1]) as cases:
        for line in cases:
            f = line.split()
            if not f:
                continue
            width, cap, join, limit, closed, count = (float(f[0]), int(f[1]), int(f[2]),
                                                      float(f[3]), int(f[4]), int(f[5]))
            xy = [float(v) for v in f[6:6 + 2 * count]]
            ctx = cairo.Context(surface)
            ctx.set_tolerance(0.001)
            ctx.set_line_width(width)
            ctx.set_line_cap(CAPS[cap])
            ctx.set_line_join(JOINS[join])
            ctx.set_miter_limit(limit)
            ctx.move_to(xy[0], xy[1])
            for i in range(1, count):
                ctx.line_to(xy[2 * i], xy[2 * i + 1])
            if closed:
                ctx.close_path()
            print("%.9f %.9f %.9f %.9f" % ctx.stroke_extents())


if __name__ == "__main__":
    main()
