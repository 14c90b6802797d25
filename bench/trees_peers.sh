#!/bin/sh
# ImageMagick drawing the segments bench/trees_bench.cpp strokes: the fractal tree of level 16
# and the CLASSIC L-system of depth 6, their rounded end points written as MVG line
# primitives by Debian's python3, drawn aliased at width 1 on a white 1000 x 1000 image into
# the null image. Called by its installed path; run in a scratch directory.
set -e
/usr/bin/python3 - <<'PY'
import math
def rnd(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))
rad = math.pi / 180
with open("tree.mvg", "w") as f:
    f.write("stroke #6e4820 stroke-width 1 fill none\n")
    stack = [(500.0, 990.0, 240.0, 90.0, 16)]
    while stack:
        x, y, length, angle, level = stack.pop()
        tx, ty = x + math.cos(angle * rad) * length, y - math.sin(angle * rad) * length
        f.write("line %d,%d %d,%d\n" % (rnd(x), rnd(y), rnd(tx), rnd(ty)))
        if level > 1:
            stack.append((tx, ty, length * 0.72, angle - 25, level - 1))
            stack.append((tx, ty, length * 0.72, angle + 25, level - 1))
rule = "F[+F]F[-F]F"
with open("lsystem.mvg", "w") as f:
    f.write("stroke #6e4820 stroke-width 1 fill none\n")
    def read(text, depth, t):
        saved = []
        for ch in text:
            if ch == "F":
                if depth > 0:
                    child = [t[0], t[1], t[2], t[3] * 0.5]
                    read(rule, depth - 1, child)
                    t[:] = child
                else:
                    ex, ey = t[0] + math.cos(t[2] * rad) * t[3], t[1] - math.sin(t[2] * rad) * t[3]
                    f.write("line %d,%d %d,%d\n" % (rnd(t[0]), rnd(t[1]), rnd(ex), rnd(ey)))
                    t[0], t[1] = ex, ey
            elif ch == "+":
                t[2] += 22.5
            elif ch == "-":
                t[2] -= 22.5
            elif ch == "[":
                saved.append(list(t))
            elif ch == "]":
                t[:] = saved.pop()
    read("F", 6, [500.0, 990.0, 90.0, 2000.0])
PY
# Debian's ImageMagick policy refuses "-draw @file", so each MVG file becomes a whole MVG
# picture: the 1000 x 1000 white canvas first, then the segments.
for mvg in tree.mvg lsystem.mvg; do
  { printf 'viewbox 0 0 1000 1000\npush graphic-context\nfill white\nrectangle 0,0 999,999\npop graphic-context\n'
    cat "$mvg"; } >"picture-$mvg"
  /usr/bin/time -f "$mvg %e s %M KiB" /usr/bin/convert +antialias "mvg:picture-$mvg" null:
done
