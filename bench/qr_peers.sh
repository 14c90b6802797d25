#!/bin/sh
# The peers of bench/qr_bench.cpp: qrencode's version 40-H symbol at scale 8 (as PNG, its
# only picture output, and as text), and segno making the same symbol and 10,000 "Hello"
# symbols in one Python process (matrices only, no picture). Called by installed paths.
set -e
text=$(/usr/bin/python3 -c "print(''.join(chr(33 + (i * 7) % 90) for i in range(1272)), end='')")
/usr/bin/time -f "qrencode 40-H PNG scale 8: %e s %M KiB" \
  /usr/bin/qrencode -v 40 -l H -s 8 -m 4 -8 -o /dev/null -- "$text"
/usr/bin/time -f "qrencode 40-H text: %e s %M KiB" \
  /usr/bin/qrencode -v 40 -l H -8 -t ASCII -o /dev/null -- "$text"
/usr/bin/python3 - "$text" <<'PY'
import sys, time
import segno
text = sys.argv[1]
t = time.perf_counter()
segno.make_qr(text, version=40, error="H", mode="byte", encoding="utf-8", eci=True, boost_error=False)
print("segno 40-H matrix: %.1f ms" % ((time.perf_counter() - t) * 1000))
t = time.perf_counter()
for _ in range(10000):
    segno.make_qr("Hello", error="M", mode="byte", encoding="utf-8", eci=True, boost_error=False)
print("segno 10000 Hello: %.1f ms" % ((time.perf_counter() - t) * 1000))
PY
