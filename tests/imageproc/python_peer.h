// Runs an independent Python computation as a test peer: doubles go out as in.f64, the
// script writes out.f64, and the test compares. The test checks the modules first with
// orvtest::have_python_modules (scripts/install-deps installs them).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace imgtest {

// The position hash and its [0, 1] noise, written out independently in Python for the
// peers of the noise filters (needs M32 = 0xFFFFFFFF defined before it).
inline const std::string kPythonPositionHash = R"PY(def hxy(x, y, seed):
    h = (seed ^ 0x85EBCA6B) & M32
    h = ((x * 668265261) & M32) ^ h
    h = ((h << 13) | (h >> 19)) & M32
    h = ((y * 374761393) & M32) ^ h
    h = (h * 0x85EBCA6B) & M32
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & M32
    h ^= h >> 16
    return h
def n01(x, y, s): return (hxy(x & M32, y & M32, s) & 0xFFFFFF) / 16777215.0
)PY";

inline void write_doubles(const std::string& path, const std::vector<double>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (!v.empty()) std::fwrite(v.data(), sizeof(double), v.size(), f);
  std::fclose(f);
}

inline std::vector<double> read_doubles(const std::string& path) {
  std::vector<double> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return v;
  std::fseek(f, 0, SEEK_END);
  v.resize(static_cast<size_t>(std::ftell(f)) / sizeof(double));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(v.data(), sizeof(double), v.size(), f) != v.size()) v.clear();
  std::fclose(f);
  return v;
}

// Writes input to in.f64 in the current directory, runs the script and returns out.f64.
// The caller runs inside an orvtest::ScopedWorkDir and has checked the modules.
inline std::vector<double> run_python_peer(const std::string& script,
                                           const std::vector<double>& input) {
  write_doubles("in.f64", input);
  orvtest::write_file("peer.py", script);
  if (orvtest::run_command("/usr/bin/python3 peer.py") != 0) return {};
  return read_doubles("out.f64");
}

// A small deterministic generator of doubles in [0, 1) for random cases.
struct UnitRandom {
  unsigned long long state;
  explicit UnitRandom(unsigned long long seed) : state(seed) {}
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

}  // namespace imgtest
