#!/bin/sh
# Times the peers of bench/imageproc_bench.cpp on the same sizes and pictures:
#   cv2.resize INTER_LINEAR (uint8 and float64) of 4000x3000 to 80x60, 2000x1500 and 1000x750,
#   and INTER_CUBIC to 1000x750;
#   ImageMagick /usr/bin/convert on the same picture (decode time subtracted: "convert in null:"):
#   to 80x60 with pelvox's sampling (-interpolate bilinear -interpolative-resize) and with
#   -filter Triangle -resize (bilinear widened to the reduction), to 50% with -resize;
#   ImageMagick -remap to a 256-colour palette of a 2000x2000 picture, FloydSteinberg,
#   ordered (-ordered-dither is not a remap, so "+dither -remap" stands for NONE instead).
#   cv2.flip, cv2.warpAffine INTER_LINEAR and INTER_NEAREST and cv2.warpPerspective INTER_CUBIC
#   of 4000x3000;
# Usage: bench/imageproc_peers.sh [work dir]   (needs /usr/bin/python3 with cv2, /usr/bin/convert)
# CV_THREADS=n sets cv2.setNumThreads(n) first (1: OpenCV single-threaded, as ours).
set -eu
work=${1:-$(mktemp -d)}
cd "$work"
/usr/bin/python3 - <<'PY'
import numpy as np, cv2, os, time
if os.environ.get('CV_THREADS'):
    cv2.setNumThreads(int(os.environ['CV_THREADS']))
def picture(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    base = 127.5 + 90 * np.sin(x * 0.0031 + y * 0.0017)
    ch = [np.floor(np.clip(base + 30 * np.cos(x * 0.05 * (c + 1) + y * 0.03) + ((x * 7 + y * 13 + c) % 17), 0, 255)) for c in range(3)]
    return np.dstack(ch + [np.full((h, w), 255.0)])
big = picture(4000, 3000)
cv2.imwrite('big.png', big[:, :, 2::-1].astype(np.uint8))
cv2.imwrite('pic.png', picture(2000, 2000)[:, :, 2::-1].astype(np.uint8))
pal = np.zeros((1, 256, 3), np.uint8)
for i in range(256):
    pal[0, i] = [round((i & 3) * 255 / 3), round(((i >> 2) & 7) * 255 / 7), round(((i >> 5) & 7) * 255 / 7)]
cv2.imwrite('pal.png', pal)
for name, img in (('uint8', big.astype(np.uint8)), ('float64', big)):
    for size, flag, label in (((80, 60), cv2.INTER_LINEAR, ''), ((2000, 1500), cv2.INTER_LINEAR, ''),
                              ((1000, 750), cv2.INTER_LINEAR, ''), ((1000, 750), cv2.INTER_CUBIC, ' INTER_CUBIC')):
        best = 1e9
        for _ in range(3):
            t = time.perf_counter(); cv2.resize(img, size, interpolation=flag); best = min(best, time.perf_counter() - t)
        print(f"cv2.resize{label} {name} 4000x3000 -> {size[0]}x{size[1]}: {best * 1000:.1f} ms")
def best_of(f):
    best = 1e9
    for _ in range(3):
        t = time.perf_counter(); f(); best = min(best, time.perf_counter() - t)
    return best * 1000
for name, img in (('uint8', big.astype(np.uint8)), ('float64', big)):
    h, w = img.shape[:2]
    turn = cv2.getRotationMatrix2D(((w - 1) / 2, (h - 1) / 2), 30, 1.0)
    src = np.float32([[0, 0], [w - 1, 0], [0, h - 1], [w - 1, h - 1]])
    dst = np.float32([[200, 100], [3800, 0], [0, 2999], [3999, 2700]])
    warp = cv2.getPerspectiveTransform(src, dst)
    print(f"cv2.flip {name} 4000x3000: {best_of(lambda: cv2.flip(img, 1)):.1f} ms")
    print(f"cv2.warpAffine INTER_LINEAR {name} 4000x3000: {best_of(lambda: cv2.warpAffine(img, turn, (w, h), flags=cv2.INTER_LINEAR)):.1f} ms")
    print(f"cv2.warpAffine INTER_NEAREST {name} 4000x3000: {best_of(lambda: cv2.warpAffine(img, turn, (w, h), flags=cv2.INTER_NEAREST)):.1f} ms")
    print(f"cv2.warpPerspective INTER_CUBIC {name} 4000x3000: {best_of(lambda: cv2.warpPerspective(img, warp, (w, h), flags=cv2.INTER_CUBIC)):.1f} ms")
PY
ms() {  # best of three wall-clock runs of a command, in milliseconds
  best=""
  for i in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
convert=/usr/bin/convert
dec=$(ms $convert big.png null:)
echo "convert decode big.png: $dec ms"
# The thumbnail costs far less than the decode's noise: ten resizes of clones in one process,
# the decode subtracted and the rest divided by ten.
ten() { echo "( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete ) ( +clone $* +delete )"; }
# shellcheck disable=SC2046
echo "convert -interpolate bilinear -interpolative-resize 80x60, one of ten (minus decode): $(( ($(ms $convert big.png -interpolate bilinear $(ten -interpolative-resize 80x60!) null:) - dec) / 10 )) ms"
# shellcheck disable=SC2046
echo "convert -filter Triangle -resize 80x60, one of ten (minus decode): $(( ($(ms $convert big.png -filter Triangle $(ten -resize 80x60!) null:) - dec) / 10 )) ms"
echo "convert -resize 50% (minus decode): $(( $(ms $convert big.png -resize 50% null:) - dec )) ms"
dec=$(ms $convert pic.png null:)
echo "convert decode pic.png: $dec ms"
echo "convert -dither FloydSteinberg -remap (minus decode): $(( $(ms $convert pic.png -dither FloydSteinberg -remap pal.png null:) - dec )) ms"
echo "convert +dither -remap (minus decode): $(( $(ms $convert pic.png +dither -remap pal.png null:) - dec )) ms"
