#!/usr/bin/env python3
"""Independent reference of the MOVIE transitions, written with numpy from the rules.

usage: transition_reference.py NAME W H N EXTRA SRC DST OUT
       transition_reference.py --jobs FILE   (one "NAME W H N EXTRA SRC DST OUT" per line)
SRC and DST hold W*H*4 RGBA bytes; OUT receives the N frames one after another. EXTRA is
the count of the counted transitions, the easing of PUSH/SLIDE, or the direction/corner
code 1..4 for WIPE and DIAGONAL_WIPE (for PUSH/SLIDE the direction is EXTRA // 100 and
the easing EXTRA % 100 / 10)."""
import math
import sys

import numpy as np


def rnd(x):
    """Half away from zero, elementwise."""
    x = np.asarray(x, dtype=np.float64)
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def rnd1(x):
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def reference(args):
    name, w, h, n, extra = args[0], int(args[1]), int(args[2]), int(args[3]), float(args[4])
    src = np.fromfile(args[5], dtype=np.uint8).reshape(h, w, 4)
    dst = np.fromfile(args[6], dtype=np.uint8).reshape(h, w, 4)
    ys, xs = np.mgrid[0:h, 0:w]
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0
    d = np.sqrt((xs - cx) ** 2 + (ys - cy) ** 2)
    R = math.sqrt(cx * cx + cy * cy)
    a3 = np.arctan2(ys - cy, xs - cx)
    a3 = np.where(a3 < 0, a3 + 2 * math.pi, a3)
    a12 = np.arctan2(xs - cx, cy - ys)
    a12 = np.where(a12 < 0, a12 + 2 * math.pi, a12)
    c = int(extra)
    frames = []

    def pick(mask):
        return np.where(mask[..., None], dst, src)

    def mosaic(img, block):
        out = np.empty_like(img)
        for y0 in range(0, h, block):
            for x0 in range(0, w, block):
                sy, sx = min(y0 + block // 2, h - 1), min(x0 + block // 2, w - 1)
                out[y0:y0 + block, x0:x0 + block] = img[sy, sx]
        return out

    def lerp(a, b, t):
        a = a.astype(np.float64)
        b = b.astype(np.float64)
        return rnd((b - a) * t + a).astype(np.uint8)

    def scaled(bg, pic, scale):
        out = bg.copy().astype(np.int64)
        sx = (xs - cx) / scale + cx
        sy = (ys - cy) / scale + cy
        inside = (sx >= 0) & (sy >= 0) & (sx <= w - 1) & (sy <= h - 1)
        px = np.clip(rnd(sx), 0, w - 1).astype(np.int64)
        py = np.clip(rnd(sy), 0, h - 1).astype(np.int64)
        p = pic[py, px].astype(np.int64)
        A = p[..., 3:4]
        mixed = out.copy()
        mixed[..., :3] = (p[..., :3] * A + out[..., :3] * (255 - A) + 127) // 255
        mixed[..., 3] = 255
        res = np.where((A == 255), p, np.where(A == 0, out, mixed))
        return np.where(inside[..., None], res, out).astype(np.uint8)

    for i in range(1, n + 1):
        t = i / n
        if name == "fade":
            f = np.clip(rnd(src.astype(np.float64) * (1 - t) + dst.astype(np.float64) * t), 0, 255).astype(np.uint8)
        elif name == "wipe":
            dx, dy = min(max(rnd1(w * t), 0), w), min(max(rnd1(h * t), 0), h)
            m = [xs < dx, xs >= w - dx, ys < dy, ys >= h - dy][c - 1]
            f = pick(m)
        elif name in ("push", "slide"):
            direction, p = int(extra) // 100, (int(extra) % 100) / 10.0
            e = t ** p
            dx, dy = min(max(rnd1(w * e), 0), w), min(max(rnd1(h * e), 0), h)
            f = src.copy()
            if name == "push":
                if direction == 1:
                    f = np.concatenate([src[:, dx:], dst[:, :dx]], axis=1)
                elif direction == 2:
                    f = np.concatenate([dst[:, w - dx:], src[:, :w - dx]], axis=1)
                elif direction == 3:
                    f = np.concatenate([src[dy:], dst[:dy]], axis=0)
                else:
                    f = np.concatenate([dst[h - dy:], src[:h - dy]], axis=0)
            else:
                if direction == 1 and dx:
                    f[:, w - dx:] = dst[:, :dx]
                elif direction == 2 and dx:
                    f[:, :dx] = dst[:, w - dx:]
                elif direction == 3 and dy:
                    f[h - dy:] = dst[:dy]
                elif direction == 4 and dy:
                    f[:dy] = dst[h - dy:]
        elif name == "diagonal":
            fx = (w - 1 - xs) if c in (2, 4) else xs
            fy = (h - 1 - ys) if c in (3, 4) else ys
            f = pick((fx + fy).astype(np.float64) <= (w + h - 2) * t)
        elif name in ("box_out", "box_in"):
            ft = t if name == "box_out" else 1 - t
            bw, bh = min(max(rnd1(w * ft), 0), w), min(max(rnd1(h * ft), 0), h)
            x0, y0 = (w - bw) // 2, (h - bh) // 2
            inside = (xs >= x0) & (xs < x0 + bw) & (ys >= y0) & (ys < y0 + bh)
            f = pick(inside if name == "box_out" else ~inside)
        elif name == "dissolve":
            j = (ys * w + xs).astype(np.uint64)
            j ^= j >> np.uint64(16)
            j = (j * np.uint64(0x7FEB352D)) & np.uint64(0xFFFFFFFF)
            j ^= j >> np.uint64(15)
            j = (j * np.uint64(0x846CA68B)) & np.uint64(0xFFFFFFFF)
            j ^= j >> np.uint64(16)
            f = pick(j <= np.uint64(rnd1(t * 4294967295)))
        elif name == "blinds_h":
            h1 = (h + c - 1) // c
            f = pick(ys % h1 < min(max(rnd1(h1 * t), 0), h1))
        elif name == "blinds_v":
            w1 = (w + c - 1) // c
            f = pick(xs % w1 < min(max(rnd1(w1 * t), 0), w1))
        elif name == "checker":
            cw, ch = (w + c - 1) // c, (h + c - 1) // c
            m = np.zeros((h, w), dtype=bool)
            for jj in range(0, (h + ch - 1) // ch):
                for ii in range(0, (w + cw - 1) // cw):
                    fr = 2 * t - ((ii + jj) % 2)
                    if fr <= 0:
                        continue
                    fr = min(fr, 1.0)
                    gw, gh = min(max(rnd1(cw * fr), 1), cw), min(max(rnd1(ch * fr), 1), ch)
                    x0, y0 = ii * cw + (cw - gw) // 2, jj * ch + (ch - gh) // 2
                    m[y0:y0 + gh, x0:x0 + gw] = True
            f = pick(m)
        elif name == "iris_out":
            f = pick(d <= R * t)
        elif name == "iris_in":
            f = pick(~(d <= R * (1 - t)))
        elif name == "clock":
            f = pick(a3 <= 2 * math.pi * t)
        elif name == "clock_top":
            f = pick(a12 <= 2 * math.pi * t)
        elif name == "band_down":
            b = (h + 11) // 12
            f = pick(ys // 12 < min(max(rnd1(b * t), 0), b))
        elif name == "band_right":
            b = (w + 11) // 12
            f = pick(xs // 12 < min(max(rnd1(b * t), 0), b))
        elif name == "fan":
            f = pick(np.fmod(a3, math.pi / 6) <= (math.pi / 6) * t)
        elif name in ("spiral", "spiral_rev"):
            r = d / R if R > 0 else np.zeros_like(d)
            v = 6 * math.pi * r + a12
            f = pick(v <= 8 * math.pi * t if name == "spiral" else 8 * math.pi - v <= 8 * math.pi * t)
        elif name == "zoom_in":
            f = scaled(src, dst, 2 - t)
        elif name == "zoom_out":
            f = scaled(src, dst, 0.2 + 0.8 * t)
        elif name in ("pix_in", "pix_out"):
            p = max(4, max(w, h) // 8)
            if name == "pix_in":
                f = lerp(src, mosaic(dst, rnd1(p * (1 - t)) + 1), t)
            else:
                f = lerp(mosaic(src, rnd1(p * t) + 1), dst, t)
        elif name == "pinwheel":
            s = 2 * math.pi / c
            f = pick(np.fmod(a12, s) <= s * t)
        elif name in ("venetian_h", "venetian_v"):
            P = max(4, (h if name == "venetian_h" else w) // c)
            m = np.fmod((ys if name == "venetian_h" else xs) + 0.5, P)
            f = pick(np.abs(m - P / 2) <= (P / 2) * t)
        else:
            raise SystemExit("unknown transition " + name)
        frames.append(np.ascontiguousarray(f, dtype=np.uint8).tobytes())
    with open(args[7], "wb") as out:
        out.write(b"".join(frames))


def main():
    if sys.argv[1] == "--jobs":
        with open(sys.argv[2]) as jobs:
            for line in jobs:
                if line.strip():
                    reference(line.split())
    else:
        reference(sys.argv[1:9])


if __name__ == "__main__":
    main()
