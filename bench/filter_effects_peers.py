#!/usr/bin/python3
"""Peers of bench/filter_effects_bench.cpp on the same 4000 x 3000 picture, as float64:
cv2.GaussianBlur (kernel 2R+1, sigma R/2, replicated border) for R = 20 and 50; cv2.remap
with INTER_CUBIC over the SPHERIZE and TWIRL maps (the maps built beforehand, not timed, and
again with the map worked out by numpy inside the timed run, as our filters work out theirs);
TVNOISE and FILMNOISE (DUST) as vectorised numpy passes of the same position hash;
cv2.Sobel plus cv2.magnitude on the luminance (FIND_EDGES), a cv2.cvtColor YCrCb round trip
on float32 (NTSCCOLOR) and cv2.GaussianBlur with sigma 20 (the yardstick of BACKLIGHT).
Best of three, milliseconds. With --one-thread OpenCV runs on one thread (cv2.setNumThreads(1)),
beside our split route forced to one thread.
Usage: /usr/bin/python3 bench/filter_effects_peers.py [--one-thread]"""
import sys
import time

import cv2
import numpy as np

if "--one-thread" in sys.argv[1:]:
    cv2.setNumThreads(1)

W, H = 4000, 3000


def picture():
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    base = 127.5 + 90 * np.sin(x * 0.0031 + y * 0.0017)
    rgb = [np.floor(np.clip(base + 30 * np.cos(x * 0.05 * (c + 1) + y * 0.03)
                            + ((x * 7 + y * 13 + c) % 17), 0, 255)) for c in range(3)]
    return np.dstack(rgb + [np.full((H, W), 255.0)])


def best(f):
    t_best = 1e9
    for _ in range(3):
        t = time.perf_counter()
        f()
        t_best = min(t_best, time.perf_counter() - t)
    return t_best * 1000


img = picture()
yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
cx, cy = (W - 1) / 2, (H - 1) / 2
nx, ny = (xx - cx) / (W / 2), (yy - cy) / (H / 2)
k = np.clip(1 - (nx * nx + ny * ny), 0, None)
sph_x = (xx - nx * 0.6 * k * (W / 2)).astype(np.float32)
sph_y = (yy - ny * 0.6 * k * (H / 2)).astype(np.float32)
dx, dy = xx - cx, yy - cy
d = np.sqrt(dx * dx + dy * dy)
radius = min(W, H) * 0.5
t = np.clip(1 - d / radius, 0, None)
th = np.arctan2(dy, dx) - np.radians(120) * t
tw_x = (np.cos(th) * d + cx).astype(np.float32)
tw_y = (np.sin(th) * d + cy).astype(np.float32)


def spherize_with_map():
    # The map worked out in the timed run, as our SPHERIZE works out its sample positions.
    nx, ny = (xx - cx) / (W / 2), (yy - cy) / (H / 2)
    k = np.clip(1 - (nx * nx + ny * ny), 0, None)
    mx = (xx - nx * 0.6 * k * (W / 2)).astype(np.float32)
    my = (yy - ny * 0.6 * k * (H / 2)).astype(np.float32)
    return cv2.remap(img, mx, my, cv2.INTER_CUBIC)


def twirl_with_map():
    dx, dy = xx - cx, yy - cy
    d = np.sqrt(dx * dx + dy * dy)
    th = np.arctan2(dy, dx) - np.radians(120) * np.clip(1 - d / radius, 0, None)
    mx = (np.cos(th) * d + cx).astype(np.float32)
    my = (np.sin(th) * d + cy).astype(np.float32)
    return cv2.remap(img, mx, my, cv2.INTER_CUBIC)


xi = np.mgrid[0:H, 0:W][1].astype(np.uint32)
yi = np.mgrid[0:H, 0:W][0].astype(np.uint32)


def hxy(x, y, seed):
    with np.errstate(over='ignore'):
        h = np.uint32(seed ^ 0x85EBCA6B) ^ (x * np.uint32(668265261))
        h = (h << np.uint32(13)) | (h >> np.uint32(19))
        h = (y * np.uint32(374761393)) ^ h
        h = h * np.uint32(0x85EBCA6B)
        h ^= h >> np.uint32(13)
        h = h * np.uint32(0xC2B2AE35)
        h ^= h >> np.uint32(16)
    return (h & np.uint32(0xFFFFFF)) / 16777215.0


def tvnoise():
    mask = hxy(xi, yi, 7) < 0.4
    v = (2 * hxy(xi + np.uint32(101), yi + np.uint32(211), 7 ^ 0x9E3779B9) - 1) * 0.45 * 0.6 * 255
    out = img.copy()
    out[:, :, :3] += np.where(mask, v, 0)[:, :, None]
    return out


def filmnoise():
    s, S = 0.6, 7
    a = (2 * hxy(xi, yi, S ^ 0x31415926) - 1) * (0.18 * s + 0.02) * 255 * 0.35
    b = (2 * hxy(xi // 2, yi // 2, S ^ 0x27182818) - 1) * (0.1 * s + 0.01) * 255 * 1.75
    e = np.where(hxy(xi, yi, S ^ 0xA55AA55A) < 0.055 * s + 0.004,
                 np.where(hxy(xi + np.uint32(11), yi + np.uint32(17), S ^ 0x10293847) < 0.72, 1, -1)
                 * (0.78 * s + 0.2) * 255, 0)
    e += np.where(hxy(xi // 3, yi // 3, S ^ 0x55667788) < 0.05 * s + 0.006,
                  np.where(hxy(xi // 5 + np.uint32(31), yi // 5 + np.uint32(47), S ^ 0x88776655) < 0.7, 1, -1)
                  * (0.45 * s + 0.1) * 255, 0)
    f = (2 * hxy(np.uint32(2**32 - 17), yi[:, :1], S ^ 0x13579BDF) - 1) * (0.07 * s + 0.01)
    g = 1 + f * 1.15
    out = img.copy()
    out[:, :, :3] = out[:, :, :3] * g[:, :, None] + (a + b + e)[:, :, None]
    return out


def sobel_edges():
    c = np.clip(img[:, :, :3] / 255.0, 0.0, 1.0)
    luma = 0.299 * c[:, :, 0] + 0.587 * c[:, :, 1] + 0.114 * c[:, :, 2]
    gx = cv2.Sobel(luma, cv2.CV_64F, 1, 0, ksize=3, borderType=cv2.BORDER_REPLICATE)
    gy = cv2.Sobel(luma, cv2.CV_64F, 0, 1, ksize=3, borderType=cv2.BORDER_REPLICATE)
    return cv2.magnitude(gx, gy)


rgb32 = np.ascontiguousarray(img[:, :, :3] / 255.0, dtype=np.float32)


def ycrcb_round_trip():
    return cv2.cvtColor(cv2.cvtColor(rgb32, cv2.COLOR_RGB2YCrCb), cv2.COLOR_YCrCb2RGB)


rows = [
    ("cv2.GaussianBlur R=20 float64", lambda: cv2.GaussianBlur(img, (41, 41), sigmaX=10, borderType=cv2.BORDER_REPLICATE)),
    ("cv2.GaussianBlur R=50 float64", lambda: cv2.GaussianBlur(img, (101, 101), sigmaX=25, borderType=cv2.BORDER_REPLICATE)),
    ("cv2.remap INTER_CUBIC spherize float64", lambda: cv2.remap(img, sph_x, sph_y, cv2.INTER_CUBIC)),
    ("cv2.remap INTER_CUBIC twirl float64", lambda: cv2.remap(img, tw_x, tw_y, cv2.INTER_CUBIC)),
    ("numpy map + cv2.remap INTER_CUBIC spherize float64 (the map timed)", spherize_with_map),
    ("numpy map + cv2.remap INTER_CUBIC twirl float64 (the map timed)", twirl_with_map),
    ("numpy TVNOISE pass", tvnoise),
    ("numpy FILMNOISE DUST pass", filmnoise),
    ("cv2.Sobel x2 + cv2.magnitude float64 (FIND_EDGES)", sobel_edges),
    ("cv2.cvtColor YCrCb round trip float32 (NTSCCOLOR)", ycrcb_round_trip),
    ("cv2.GaussianBlur sigma 20 float64 (BACKLIGHT yardstick)",
     lambda: cv2.GaussianBlur(img, (0, 0), sigmaX=20, borderType=cv2.BORDER_REPLICATE)),
]
for name, fn in rows:
    print(f"{name}: {best(fn):.1f} ms")
