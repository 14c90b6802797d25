#!/bin/bash
# Builds every fuzz target of tests/fuzz with clang: OUT/NAME_fuzz (libFuzzer + ASan +
# UBSan) and OUT/NAME_replay (the same target with the plain replay main). CMake configures
# its own build folder OUT/build (clang, ORV_SANITIZE, ORV_FUZZ), which also writes the
# generated headers; third-party headers come from the compiler's system include path.
# Works from any clone. Usage: tests/fuzz/build_fuzz.sh [OUT]   (default /tmp/orv-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/orv-fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${ORV_FUZZ_JOBS:-4}

cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORV_SANITIZE=ON -DORV_FUZZ=ON >/dev/null

names=()
targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  names+=("$name")
  targets+=(--target "fuzz_$name" --target "fuzz_${name}_replay")
done
cmake --build "$out/build" -j "$jobs" "${targets[@]}"

for name in "${names[@]}"; do
  cp "$out/build/tests/fuzz/fuzz_$name" "$out/${name}_fuzz"
  cp "$out/build/tests/fuzz/fuzz_${name}_replay" "$out/${name}_replay"
  echo "built $out/${name}_fuzz and $out/${name}_replay"
done
