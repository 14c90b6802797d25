#!/usr/bin/env python3
"""numpy peers of bench/fractals_bench.cpp, timed in one process after the imports.

mandelbrot: the 1920 x 1080 Mandelbrot at maxIter 1000 (aa 1), vectorised over the whole
grid with the escaped samples frozen, CLASSIC colours averaged into a float64 RGBA array.
buddhabrot: 10^7 samples at maxIter 200 on 800 x 600, the orbits iterated in batches of
samples, the hits counted with numpy.add.at, then the log and gamma ramp.
"""
import sys
import time

import numpy as np


def mandelbrot(w=1920, h=1080, maxit=1000, cx=-0.5, cy=0.0, vw=3.0):
    vh = vw * h / w
    re = (np.arange(w) / (w - 1) - 0.5) * vw + cx
    im = (np.arange(h) / (h - 1) - 0.5) * vh + cy
    c = re[None, :] + 1j * im[:, None]
    z = np.zeros_like(c)
    m = np.zeros(c.shape, dtype=np.int64)
    going = np.ones(c.shape, dtype=bool)
    for _ in range(maxit):
        zg = z[going]
        out = zg.real * zg.real + zg.imag * zg.imag > 4
        idx = np.flatnonzero(going)
        going.flat[idx[out]] = False
        keep = idx[~out]
        zk = z.flat[keep]
        z.flat[keep] = zk * zk + c.flat[keep]
        m.flat[keep] += 1
        if keep.size == 0:
            break
    md = m.astype(float)
    s = 3.0 * md
    rgba = np.empty((h, w, 4))
    esc = m < maxit
    for ch, (k, f) in enumerate(((9, 1.0), (7, 0.75), (5, 0.5))):
        v = np.minimum(np.mod(k * md + f * s, 256.0), 255.0)
        rgba[..., ch] = np.where(esc, v, 0.0)
    rgba[..., 3] = 255.0
    return rgba


def buddhabrot(w=800, h=600, maxit=200, samples=10**7, batch=5 * 10**4):
    vw = 3.0
    vh = vw * h / w
    xmin, ymin = -0.5 - vw / 2, -vh / 2
    rng = np.random.default_rng(1)
    hits = np.zeros(w * h)
    for start in range(0, samples, batch):
        n = min(batch, samples - start)
        c = (xmin + rng.random(n) * vw) + 1j * (ymin + rng.random(n) * vh)
        z = np.zeros(n, dtype=complex)
        orbit = np.empty((maxit, n), dtype=complex)
        alive = np.ones(n, dtype=bool)
        steps = np.zeros(n, dtype=np.int64)
        for k in range(maxit):
            out = z.real * z.real + z.imag * z.imag > 4
            alive &= ~out
            z = np.where(alive, z * z + c, z)
            orbit[k] = z
            steps += alive
        esc = steps < maxit
        for k in range(maxit):
            sel = esc & (k < steps)
            if not sel.any():
                break
            pts = orbit[k, sel]
            fx = (pts.real - xmin) / vw * (w - 1)
            fy = (pts.imag - ymin) / vh * (h - 1)
            px = np.sign(fx) * np.floor(np.abs(fx) + 0.5)
            py = np.sign(fy) * np.floor(np.abs(fy) + 0.5)
            ok = (px >= 0) & (px < w) & (py >= 0) & (py < h)
            np.add.at(hits, (py[ok] * w + px[ok]).astype(np.int64), 1)
    mx = hits.max()
    d = np.log1p(hits) / np.log1p(mx) if mx > 0 else hits * 0
    v = 255 * d ** 0.9
    return np.stack([v, v, v, np.full_like(v, 255.0)], axis=-1)


def main():
    which = sys.argv[1:] or ["mandelbrot", "buddhabrot"]
    for name in which:
        t = time.perf_counter()
        globals()[name]()
        print(f"{name} numpy {time.perf_counter() - t:.2f} s")


if __name__ == "__main__":
    main()
