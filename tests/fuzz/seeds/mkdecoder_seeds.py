#!/usr/bin/env python3
"""Writes the seeds of the png_decoder and jpeg_decoder fuzz targets.

usage: mkdecoder_seeds.py SEEDS_DIR     (SEEDS_DIR/png_decoder and SEEDS_DIR/jpeg_decoder)

PNG: small 8-bit RGB and RGBA pictures (every filter type, the deflate stream in small IDAT
chunks, one interlaced) and hostile forms: chunks after the image data (tRNS, PLTE, IHDR,
an unknown critical chunk, an empty IDAT, IEND with data), a bad CRC, a bad Adler sum, extra
image data, a missing IEND, a truncated file. JPEG: small ImageMagick pictures in
several samplings, progressive and greyscale, ffmpeg's with restart markers, and damaged
copies of that one (cut in the scan, an early end marker, a restart marker out of turn,
garbage after the scan).
Needs python3, ImageMagick's convert and ffmpeg.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib


def chunk(kind, body, crc_delta=0):
    crc = (zlib.crc32(kind + body) + crc_delta) & 0xFFFFFFFF
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', crc)


def rows(w, h, ch, seed):
    rnd = random.Random(seed)
    out = bytearray()
    for y in range(h):
        out.append(y % 5)  # each filter type in turn; the bytes are arbitrary residues
        out += bytes(rnd.randrange(256) for _ in range(w * ch))
    return bytes(out)


def png(w, h, ch, tail=None, crc_delta=0, adler_delta=0, extra=b'', seed=1):
    z = bytearray(zlib.compress(rows(w, h, ch, seed) + extra, 6))
    if adler_delta:
        z[-1] = (z[-1] + adler_delta) & 255
    colour = 2 if ch == 3 else 6
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, colour, 0, 0, 0))
    for i in range(0, len(z), 16):
        last = i + 16 >= len(z)
        data += chunk(b'IDAT', bytes(z[i:i + 16]), crc_delta if last else 0)
    return data + (chunk(b'IEND', b'') if tail is None else tail)


def png_seeds(folder, scratch):
    iend = chunk(b'IEND', b'')
    text = chunk(b'tEXt', b'Comment\0after the pixels')
    seeds = {
        'rgb.png': png(7, 5, 3),
        'rgba.png': png(6, 4, 4, seed=2),
        'rgb_1x1.png': png(1, 1, 3),
        'after_idat_trns.png': png(5, 3, 3, tail=chunk(b'tRNS', b'\0\1\0\2\0\3') + iend),
        'after_idat_plte.png': png(5, 3, 3, tail=chunk(b'PLTE', b'abcdef') + iend),
        'after_idat_ihdr.png': png(5, 3, 3, tail=chunk(b'IHDR', struct.pack('>IIBBBBB', 5, 3, 8, 2, 0, 0, 0)) + iend),
        'after_idat_critical.png': png(5, 3, 4, tail=chunk(b'AbCd', b'critical') + iend),
        'after_idat_ancillary.png': png(5, 3, 4, tail=chunk(b'abCd', b'ancillary') + iend),
        'after_idat_empty_idat.png': png(5, 3, 3, tail=text + chunk(b'IDAT', b'') + iend),
        'after_idat_iend_data.png': png(5, 3, 3, tail=chunk(b'IEND', b'x')),
        'after_iend_bytes.png': png(5, 3, 3, tail=iend + b'trailing bytes'),
        'no_iend.png': png(5, 3, 3, tail=b''),
        'bad_crc.png': png(5, 3, 3, crc_delta=1),
        'bad_adler.png': png(5, 3, 3, adler_delta=1),
        'extra_row.png': png(5, 3, 3, extra=b'\0' + bytes(15)),
        'truncated.png': png(9, 6, 4)[:-40],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    subprocess.run(['convert', '-size', '9x7', 'plasma:', '-depth', '8', '-interlace', 'PNG',
                    'PNG24:' + os.path.join(folder, 'interlaced.png')], check=True)


def magick_jpeg(path, *options, size='24x16'):
    subprocess.run(['convert', '-size', size, '-seed', '3', 'plasma:fractal', *options, path], check=True)


def jpeg_seeds(folder, scratch):
    made = {
        '444.jpg': ['-sampling-factor', '4:4:4', '-quality', '80'],
        '420.jpg': ['-sampling-factor', '4:2:0', '-quality', '50'],
        '422.jpg': ['-sampling-factor', '4:2:2', '-quality', '90'],
        'gray.jpg': ['-colorspace', 'Gray', '-quality', '70'],
        'progressive.jpg': ['-interlace', 'JPEG', '-quality', '60'],
    }
    for name, options in made.items():
        magick_jpeg(os.path.join(folder, name), *options)
    # ffmpeg's encoder ends each slice with a restart marker (ImageMagick here writes none).
    restart = os.path.join(folder, 'restart.jpg')
    subprocess.run(['ffmpeg', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=32x32',
                    '-frames:v', '1', '-pix_fmt', 'yuvj420p', '-slices', '4', '-threads', '4', '-c:v', 'mjpeg',
                    restart], check=True)
    base = open(restart, 'rb').read()
    sos = base.index(b'\xff\xda')
    scan = sos + 2 + struct.unpack('>H', base[sos + 2:sos + 4])[0]
    rst = base.index(b'\xff\xd0', scan)
    damaged = {
        'cut_in_scan.jpg': base[:scan + (len(base) - scan) // 2],
        'early_eoi.jpg': base[:scan + 8] + b'\xff\xd9',
        'restart_out_of_turn.jpg': base[:rst] + b'\xff\xd5' + base[rst + 2:],
        'garbage_after_scan.jpg': base[:-2] + b'\x12\x34\xff\x00garbage\xff\xd9',
    }
    for name, data in damaged.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def main():
    root = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        png_seeds(os.path.join(root, 'png_decoder'), scratch)
        jpeg_seeds(os.path.join(root, 'jpeg_decoder'), scratch)


main()
