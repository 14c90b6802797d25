#!/usr/bin/python3
"""Peers of bench/color_tone_bench.cpp on the same 4000 x 3000 picture: cv2.cvtColor on
float32 in 0..1 (RGB to HSV, HLS and Lab), the HUE and SATURATION adjustments done the same
way (to HSV, shift the hue or scale the saturation, back to RGB) on float32, and
cv2.equalizeHist on each uint8 channel. Best of three, milliseconds.
Usage: /usr/bin/python3 bench/color_tone_peers.py"""
import time

import cv2
import numpy as np


def picture(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    base = 127.5 + 90 * np.sin(x * 0.0031 + y * 0.0017)
    return np.dstack([np.floor(np.clip(base + 30 * np.cos(x * 0.05 * (c + 1) + y * 0.03)
                                       + ((x * 7 + y * 13 + c) % 17), 0, 255))
                      for c in range(3)])


def best(f):
    t_best = 1e9
    for _ in range(3):
        t = time.perf_counter()
        f()
        t_best = min(t_best, time.perf_counter() - t)
    return t_best * 1000


rgb8 = picture(4000, 3000).astype(np.uint8)
rgb = rgb8.astype(np.float32) / 255


def hue():
    hsv = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV)
    hsv[:, :, 0] = (hsv[:, :, 0] + 40) % 360
    return cv2.cvtColor(hsv, cv2.COLOR_HSV2RGB)


def saturation():
    hsv = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV)
    s = hsv[:, :, 1]
    hsv[:, :, 1] = s + (1 - s) * 0.3
    return cv2.cvtColor(hsv, cv2.COLOR_HSV2RGB)


rows = [
    ("cv2.cvtColor RGB2HSV float32", lambda: cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV)),
    ("cv2.cvtColor RGB2HLS float32", lambda: cv2.cvtColor(rgb, cv2.COLOR_RGB2HLS)),
    ("cv2.cvtColor RGB2Lab float32", lambda: cv2.cvtColor(rgb, cv2.COLOR_RGB2Lab)),
    ("HUE +40 via cv2 HSV float32", hue),
    ("SATURATION +30 via cv2 HSV float32", saturation),
    ("cv2.equalizeHist x3 uint8", lambda: [cv2.equalizeHist(np.ascontiguousarray(rgb8[:, :, c]))
                                           for c in range(3)]),
]
for name, f in rows:
    print(f"{name}: {best(f):.1f} ms")
