// The fixture every test that touches runtime or process state runs on. Each test starts
// from the state of a freshly started test process and leaves that state behind, so the
// tests of one binary pass in one process, in any order.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "support/test_support.h"

namespace orvtest {

// Puts the runtime's own state back to that of a fresh process: no frames, GOSUB levels,
// loops or statement temporaries; settings, logs, read locks, heredoc capture, position,
// interrupt record, memory limit and font record at their defaults; input sources and
// reader state released.
void reset_runtime_state();

// What a test may change outside the runtime's modules: working directory, environment,
// locale, umask, signal dispositions and mask, the start-up environment record and the
// argument table. Saved on construction, put back by restore().
class ProcessStateSnapshot {
 public:
  ProcessStateSnapshot();
  ~ProcessStateSnapshot();
  ProcessStateSnapshot(const ProcessStateSnapshot&) = delete;
  ProcessStateSnapshot& operator=(const ProcessStateSnapshot&) = delete;
  void restore() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Points the runtime's argument table at these texts (the program name first), kept here
// until the next call; the table does not own them. RuntimeTest puts the table back after
// each test.
void set_arguments(std::initializer_list<std::string> texts);

// Fresh runtime state and OPTION BASE 0, with a new global frame, for each test; afterwards
// the runtime is reset and the process state restored, whatever the test changed.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static double null() { return std::numeric_limits<double>::quiet_NaN(); }
  static double inf() { return std::numeric_limits<double>::infinity(); }

 private:
  std::unique_ptr<ProcessStateSnapshot> process_;
};

// The same, run inside a private working directory (for tests that write files, including
// the logs a fatal report leaves). The directory exists from before SetUp until after
// TearDown.
class RuntimeWorkDirTest : public RuntimeTest {
 protected:
  ScopedWorkDir dir_;
};

}  // namespace orvtest
