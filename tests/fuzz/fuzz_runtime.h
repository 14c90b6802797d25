// The runtime state a fuzz target needs before its first input: OPTION BASE 0 and one
// global frame, made once per process; with_logs false also switches the log files off so
// a long run writes none.
#pragma once

#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"

inline void fuzz_prepare_runtime_once(bool with_logs) {
  static bool ready = false;
  if (ready) return;
  ready = true;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
  if (!with_logs) cmd_option_log(0);
}
