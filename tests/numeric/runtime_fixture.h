// A fresh global variable frame for tests that use arrays, variables and hashes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"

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
