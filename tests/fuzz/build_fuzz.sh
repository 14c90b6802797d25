#!/bin/bash
# Builds the LOADIMAGE fuzz target with clang (libFuzzer + ASan + UBSan), its replay twin
# (ASan + UBSan, plain main) and a replay without sanitizers for valgrind into $1 (default
# /tmp/orv-fuzz). The runtime sources are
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
# DWARF 4: Debian's valgrind cannot read clang's default DWARF 5.
clang++ "${flags[@]}" -gdwarf-4 -DORV_FUZZ_REPLAY "$here/tests/fuzz/loadimage_fuzz.cpp" $srcs \
  -lheif -lpthread -lm -o "$out/loadimage_replay_plain"
echo "built $out/loadimage_fuzz, $out/loadimage_replay and $out/loadimage_replay_plain"
