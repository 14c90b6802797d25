#!/usr/bin/python3
# Builds QR and Micro QR symbols with segno, one per input line, and prints each module
# matrix as rows of 0 and 1 followed by an empty line (a failure prints "ERROR <text>").
# Input line: kind(qr|micro) version error(L|M|Q|H|-) mask mode(byte|numeric|alphanumeric)
# text|bytes hexdata. "text" data is UTF-8 text with an ECI header; "bytes" is raw bytes.
import sys

import segno

for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    kind, version, error, mask, mode, form = parts[:6]
    data = bytes.fromhex(parts[6]) if len(parts) > 6 else b""
    try:
        if kind == "qr":
            if form == "text":
                q = segno.make_qr(data.decode("utf-8"), version=int(version), error=error,
                                  mask=int(mask), mode="byte", encoding="utf-8", eci=True,
                                  boost_error=False)
            else:
                q = segno.make_qr(data, version=int(version), error=error, mask=int(mask),
                                  mode="byte", boost_error=False)
        else:
            payload = data if mode == "byte" else data.decode("ascii")
            q = segno.make_micro(payload, version=version, error=None if error == "-" else error,
                                 mask=int(mask), mode=mode, boost_error=False)
        for row in q.matrix:
            print("".join("1" if v else "0" for v in row))
    except Exception as e:  # reported to the test, which fails on it
        print("ERROR", e)
    print()
