// Helpers of the image-file tests: a fixture with a global frame and a private working
// directory, the independent PNG maker (Python's zlib), ImageMagick decoding, and reads of
// array samples and of the recoverable-error record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace imgfiletest {

using ImageFileTest = orvtest::RuntimeWorkDirTest;

// Writes an RGBA PNG with tests/fixtures/imagefile/mkpng.py (extra options passed through).
inline void make_png(const std::string& out, int w, int h, const std::string& options = "") {
  std::string cmd = "/usr/bin/python3 '" + orvtest::fixture("imagefile/mkpng.py") + "' '" + out + "' " +
                    std::to_string(w) + " " + std::to_string(h) + " " + options;
  ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
}

// ImageMagick's decoding of a file as 8-bit RGBA samples.
inline std::vector<double> magick_samples(const std::string& path) {
  std::string out;
  EXPECT_EQ(orvtest::run_command("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", &out), 0) << path;
  return std::vector<double>(reinterpret_cast<const unsigned char*>(out.data()),
                             reinterpret_cast<const unsigned char*>(out.data()) + out.size());
}

// Samples of an array from OPTION BASE over its used count.
inline std::vector<double> samples_of(const char* name) {
  const ArrayDesc* a = array_find_or_error(name);
  std::vector<double> out;
  for (int64_t i = 0; i < a->used_count; ++i) out.push_back(array_slot_number(a, opt_get_base() + i));
  return out;
}

inline int last_error_code() { return rt_recoverable_error() ? rt_recoverable_error()->code : 0; }
inline std::string last_error_message() { return rt_recoverable_error() ? rt_recoverable_error()->message : ""; }

}  // namespace imgfiletest
