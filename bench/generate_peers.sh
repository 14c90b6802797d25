#!/bin/sh
# ImageMagick's gradients of the size bench/generate_bench.cpp fills, written to the null
# image so only the generation is timed. Called by its installed path.
set -e
for picture in gradient:red-blue radial-gradient:red-blue; do
  /usr/bin/time -f "$picture %e s %M KiB" /usr/bin/convert -size 4000x3000 "$picture" null:
done
