#!/usr/bin/env python3
"""Exact point-in-polygon oracle for the fill tests.

Reads lines "width height x0 y0 x1 y1 ..." (an integer polygon, closed back to its first
point) and answers, for every pixel centre (x + 1/2, y + 1/2) row by row, two characters:
the non-zero winding answer and the crossing-parity answer ('1' inside, '0' outside), or
"??" when the centre lies exactly on an edge. Arithmetic is in fractions throughout.
"""
import sys
from fractions import Fraction


def on_segment(px, py, ax, ay, bx, by):
    cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
    if cross != 0:
        return False
    return min(ax, bx) <= px <= max(ax, bx) and min(ay, by) <= py <= max(ay, by)


def classify(px, py, pts):
    winding = 0
    crossings = 0
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        if on_segment(px, py, ax, ay, bx, by):
            return "??"
        if (ay <= py) != (by <= py):
            # x of the edge at height py, exactly
            x = ax + (py - ay) * (bx - ax) / (by - ay)
            if x > px:
                crossings += 1
                winding += 1 if by > ay else -1
    return ("1" if winding != 0 else "0") + ("1" if crossings % 2 else "0")


def main():
    for line in sys.stdin:
        nums = [int(v) for v in line.split()]
        if not nums:
            continue
        w, h, coords = nums[0], nums[1], nums[2:]
        pts = [(Fraction(coords[i]), Fraction(coords[i + 1])) for i in range(0, len(coords), 2)]
        out = []
        for y in range(h):
            for x in range(w):
                out.append(classify(Fraction(2 * x + 1, 2), Fraction(2 * y + 1, 2), pts))
        print("".join(out))


main()
