// Fixtures for tests that need a fresh global variable frame (arrays, variables, hashes).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "support/test_support.h"

namespace orvtest {

// OPTION BASE 0 and a new global frame for each test; every frame is freed afterwards.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  void TearDown() override {
    frame_free_all();
    opt_set_base(0);
  }
  static double null() { return std::numeric_limits<double>::quiet_NaN(); }
  static double inf() { return std::numeric_limits<double>::infinity(); }
};

// The same, run inside a private working directory (for tests that write files, including
// the logs a fatal report leaves). The directory exists from before SetUp until after
// TearDown.
class RuntimeWorkDirTest : public RuntimeTest {
 protected:
  ScopedWorkDir dir_;
};

}  // namespace orvtest
