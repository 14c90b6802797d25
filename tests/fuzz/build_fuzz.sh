#!/bin/bash
# Builds the LOADIMAGE fuzz target with clang (libFuzzer + ASan + UBSan) and its replay
# twin (ASan + UBSan, plain main) into $1 (default /tmp/orv-fuzz). The runtime sources are
# compiled straight in; the tool-settings header comes from a configured build directory
# ($ORV_BUILD, default /work/build-imagefile).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/orv-fuzz}
build=${ORV_BUILD:-/work/build-imagefile}
mkdir -p "$out"
srcs=$(find "$here/runtime" -name '*.cpp' | sort)
flags=(-std=c++20 -g -O1 -DORV_HAVE_LIBHEIF=1 -I"$here" -I"$build/generated" -I/usr/include/x86_64-linux-gnu)
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined "$here/tests/fuzz/loadimage_fuzz.cpp" $srcs \
  -lheif -lpthread -lm -o "$out/loadimage_fuzz"
clang++ "${flags[@]}" -DORV_FUZZ_REPLAY -fsanitize=address,undefined "$here/tests/fuzz/loadimage_fuzz.cpp" $srcs \
  -lheif -lpthread -lm -o "$out/loadimage_replay"
echo "built $out/loadimage_fuzz and $out/loadimage_replay"
