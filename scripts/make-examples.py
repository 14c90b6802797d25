#!/usr/bin/python3
"""Draws the pictures in examples/: palette700.png (the eight MZ-700 colours in colour-code
order, 8 x 1 pixels, channels 0 or 255) and example.png (640 x 480: gradients, shapes and
text), so the quick start needs nothing downloaded. Needs numpy and OpenCV (python3-opencv)."""
import math
import os
import sys

import cv2
import numpy as np

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def palette():
    # Colour code: bit 0 blue, bit 1 red, bit 2 green.
    rgb = [(255 * ((c >> 1) & 1), 255 * ((c >> 2) & 1), 255 * (c & 1)) for c in range(8)]
    img = np.array([[(b, g, r) for (r, g, b) in rgb]], dtype=np.uint8)  # OpenCV is BGR
    cv2.imwrite(os.path.join(here, "palette700.png"), img)


def example():
    w, h = 640, 480
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    # Sky: a vertical gradient from deep blue to pale cyan.
    t = y / h
    img = np.zeros((h, w, 3), np.float32)
    img[..., 0] = 200 + 55 * t          # B
    img[..., 1] = 60 + 170 * t          # G
    img[..., 2] = 20 + 80 * t           # R
    # Ground: a green-to-yellow horizontal gradient in the lower third.
    ground = y > h * 0.68
    img[ground, 0] = 30
    img[ground, 1] = 140 + 100 * (x[ground] / w)
    img[ground, 2] = 40 + 200 * (x[ground] / w)
    img = img.clip(0, 255).astype(np.uint8)
    # Sun with a radial glow.
    cx, cy = 500, 110
    d = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
    glow = np.clip(1 - d / 160, 0, 1)[..., None]
    img = (img * (1 - glow) + np.array([80, 230, 255]) * glow).astype(np.uint8)
    cv2.circle(img, (cx, cy), 55, (40, 220, 255), -1, cv2.LINE_AA)
    # A red house with a white door and a magenta roof.
    cv2.rectangle(img, (90, 230), (270, 360), (40, 40, 220), -1)
    roof = np.array([[70, 235], [180, 140], [290, 235]], np.int32)
    cv2.fillPoly(img, [roof], (200, 40, 200), cv2.LINE_AA)
    cv2.rectangle(img, (160, 280), (205, 360), (250, 250, 250), -1)
    cv2.rectangle(img, (105, 255), (145, 295), (255, 220, 120), -1)
    # A tree.
    cv2.rectangle(img, (380, 260), (405, 360), (30, 60, 110), -1)
    cv2.circle(img, (392, 230), 60, (40, 170, 40), -1, cv2.LINE_AA)
    # Stripes of the eight pure colours along the bottom edge.
    for i in range(8):
        c = (255 * (i & 1), 255 * ((i >> 2) & 1), 255 * ((i >> 1) & 1))
        cv2.rectangle(img, (i * 80, 440), (i * 80 + 79, 479), c, -1)
    # Title text.
    cv2.putText(img, "MZ-700", (40, 90), cv2.FONT_HERSHEY_DUPLEX, 2.6, (0, 0, 0), 12, cv2.LINE_AA)
    cv2.putText(img, "MZ-700", (40, 90), cv2.FONT_HERSHEY_DUPLEX, 2.6, (255, 255, 255), 5, cv2.LINE_AA)
    cv2.imwrite(os.path.join(here, "example.png"), img)


if __name__ == "__main__":
    os.makedirs(here, exist_ok=True)
    palette()
    example()
    sys.exit(0)
