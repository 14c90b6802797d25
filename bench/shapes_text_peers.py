#!/usr/bin/env python3
"""Peers of bench/shapes_text_bench.cpp: prints milliseconds per operation, best of five
(after one warm-up run). Run one job per process so /usr/bin/time -f %M measures it alone.

  curve [R]  pycairo: the same 2,000-point closed Lissajous list (radius R, default 450) stroked width 3, antialias
          DEFAULT, on a 1000 x 1000 ARGB32 ImageSurface painted white
  labels  Pillow: 1,000 ImageDraw.text labels "Label 0000".."Label 0999" in the font file
          fc-match gives for "DejaVu Sans" at 16 pixels, on a 1000 x 1000 RGBA image
"""
import math
import subprocess
import sys
import time


def lissajous(r):
    pts = []
    for i in range(2000):
        t = 2 * math.pi * i / 2000
        pts.append((round(500 + r * math.sin(3 * t + math.pi / 2)),
                    round(500 + r * math.sin(4 * t))))
    pts.append(pts[0])
    return pts


def curve():
    import cairo
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1000, 1000)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_antialias(cairo.ANTIALIAS_DEFAULT)
    ctx.set_line_width(3)
    ctx.set_source_rgb(0, 0, 0)
    pts = lissajous(float(sys.argv[2]) if len(sys.argv) > 2 else 450)

    def run():
        ctx.move_to(pts[0][0] + 0.5, pts[0][1] + 0.5)
        for x, y in pts[1:]:
            ctx.line_to(x + 0.5, y + 0.5)
        ctx.stroke()
        surface.flush()
    return run


def labels():
    from PIL import Image, ImageDraw, ImageFont
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], capture_output=True,
                          text=True, check=True).stdout
    font = ImageFont.truetype(path, 16)
    image = Image.new("RGBA", (1000, 1000), (255, 255, 255, 255))
    draw = ImageDraw.Draw(image)

    def run():
        for i in range(1000):
            draw.text(((i % 10) * 100, (i // 10) * 10), "Label %04d" % i, font=font,
                      fill=(0, 0, 0, 255))
    return run


def main():
    job = {"curve": curve, "labels": labels}[sys.argv[1]]()
    job()
    best = math.inf
    for _ in range(5):
        start = time.perf_counter()
        job()
        best = min(best, time.perf_counter() - start)
    print("%s %.3f ms" % (" ".join(sys.argv[1:]), best * 1000))


if __name__ == "__main__":
    main()
