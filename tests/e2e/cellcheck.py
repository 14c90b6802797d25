#!/usr/bin/python3
"""Independent check of pelvox's cell choice: reads an 80 x 50 reduced picture (PNG) and a
tape file, recomputes every cell's character code and attribute by the MZ-700 rules (colour
code from the lowest bit of each channel, bit-count distance, first best candidate in BG-then-FG
order) and compares them with the 1000 + 1000 bytes after the 22-byte loader.
Usage: cellcheck.py reduced.png atb.mzf   (exit 0 when all 1000 cells agree)"""
import struct
import sys
import zlib


def read_png_rgba(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), "only 8-bit RGB/RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = 4 if ctype == 6 else 3
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows


def code_at(img, x, y):
    w, h, bpp, rows = img
    if x >= w or y >= h:
        return None  # outside the picture: NULL channels
    r, g, b = rows[y][x * bpp:x * bpp + 3]
    return (b & 1) | ((r & 1) << 1) | ((g & 1) << 2)


def dist(a, b):
    return bin(a ^ b).count("1")


def cell(codes):
    best = (999999, 0, 0, 0)  # err, fg, bg, mask
    if any(c is None for c in codes):
        return 240, 0
    for bg in range(8):
        for fg in range(8):
            err, mask = 0, 0
            for i, c in enumerate(codes):
                dbg, dfg = dist(c, bg), dist(c, fg)
                if dfg < dbg:
                    err += dfg
                    mask |= 1 << i
                else:
                    err += dbg
            if err < best[0]:
                best = (err, fg, bg, mask)
    return 240 + best[3], best[2] | (best[1] << 4)


def main():
    img = read_png_rgba(sys.argv[1])
    tape = open(sys.argv[2], "rb").read()
    body = tape[128 + 22:]
    assert len(body) == 2000, "tape body is %d bytes" % len(body)
    bad = 0
    for y in range(25):
        for x in range(40):
            codes = [code_at(img, 2 * x, 2 * y), code_at(img, 2 * x + 1, 2 * y),
                     code_at(img, 2 * x, 2 * y + 1), code_at(img, 2 * x + 1, 2 * y + 1)]
            ch, at = cell(codes)
            k = y * 40 + x
            if (body[k], body[1000 + k]) != (ch, at):
                if bad < 10:
                    print("cell %d,%d: tape %d/%d, expected %d/%d" % (x, y, body[k], body[1000 + k], ch, at))
                bad += 1
    print("%d cells differ" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
