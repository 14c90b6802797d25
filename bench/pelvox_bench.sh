#!/usr/bin/env bash
# The whole pelvox job timed as a process (hyperfine) beside a comparable ImageMagick
# pipeline, on the example picture and on a 12-megapixel photograph-sized picture, with
# peak memory from /usr/bin/time -v. Usage: bench/pelvox_bench.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
pelvox="$build/pelvox"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/palette700.png" .
cp "$root/examples/example.png" small.png
# 4000 x 3000: the example scaled up with noise, so the decoder sees photograph-like data.
convert small.png -resize 4000x3000! -seed 1 -attenuate 0.3 +noise Gaussian -quality 92 big.jpg
convert big.jpg big.png

for pic in small.png big.jpg big.png; do
  echo "== $pic"
  hyperfine -w 1 -r 5 -N \
    "$pelvox $pic" \
    "convert $pic -resize 80x80 -crop 80x50+0+0 +dither -remap palette700.png out.png"
  /usr/bin/time -v "$pelvox" "$pic" 2>&1 | grep -E 'Maximum resident|Elapsed'
  echo "input size: $(stat -c %s "$pic") bytes, $(identify -format '%w x %h' "$pic")"
done
