#!/bin/sh
# The rose of bench/curves_bench.cpp (r = 450 cos 5t about 500,500 on 1000 x 1000, every
# quarter degree, pen 3) drawn by rsvg-convert and by ImageMagick's -draw polyline (the primitive given on the command line: Debian's
# ImageMagick policy refuses "@file" arguments), both
# antialiased, each called by its installed path. Prints time and peak memory per peer.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import math, sys
work = sys.argv[1]
pts = []
th = 0.0
while th <= 360 + 0.125:
    t = 3.141592653589793 * th / 180
    r = 450 * math.cos(5 * t)
    p = (math.floor(500 + r * math.cos(t) + 0.5), math.floor(500 - r * math.sin(t) + 0.5))
    if not pts or pts[-1] != p:
        pts.append(p)
    th += 0.25
text = " ".join("%d,%d" % p for p in pts)
with open(work + "/rose.svg", "w") as f:
    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">'
            '<rect width="1000" height="1000" fill="white"/>'
            '<polyline fill="none" stroke="black" stroke-width="3" points="%s"/></svg>' % text)
with open(work + "/rose.mvg", "w") as f:
    f.write("fill none stroke black stroke-width 3 polyline %s\n" % text)
PY
/usr/bin/time -f "rsvg-convert %e s %M KiB" /usr/bin/rsvg-convert "$work/rose.svg" -o "$work/rsvg.png"
/usr/bin/time -f "ImageMagick %e s %M KiB" /usr/bin/convert -size 1000x1000 xc:white \
  -draw "$(cat "$work/rose.mvg")" "$work/magick.png"
