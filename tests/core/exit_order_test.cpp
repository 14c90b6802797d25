// An instrumented run of a compiled program: every exit handler is wrapped at registration
// and names itself on stderr when it runs, so the run order after END can be compared with
// the nineteen handlers' documented order (console first, watchdog last).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/exit_handlers.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/program.h"
#include "runtime/core/temps.h"
#include "runtime/core/watchdog.h"
#include "runtime/docread/read_tx.h"
#include "runtime/io/console.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/input_statement.h"
#include "runtime/media/movie_state.h"
#include "runtime/numeric/bytearrays.h"
#include "support/runtime_fixture.h"

extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

namespace {

bool g_trace = false;

struct Named {
  void (*fn)();
  const char* name;
};

const Named kHandlers[] = {
    {rt_remove_ctrl_handler, "rt_remove_ctrl_handler"},
    {term_restore_screen_at_exit, "term_restore_screen_at_exit"},
    {movie_exit_handler, "movie_exit_handler"},
    {con_restore_input_mode, "con_restore_input_mode"},
    {con_reset_keyboard_at_exit, "con_reset_keyboard_at_exit"},
    {input_free_binary_cache_at_exit, "input_free_binary_cache_at_exit"},
    {input_free_text_cache_at_exit, "input_free_text_cache_at_exit"},
    {input_free_sources_at_exit, "input_free_sources_at_exit"},
    {rt_free_arguments_at_exit, "rt_free_arguments_at_exit"},
    {frame_free_all, "frame_free_all"},
    {fromutf8_free_buffers_at_exit, "fromutf8_free_buffers_at_exit"},
    {read_tx_pop_all_at_exit, "read_tx_pop_all_at_exit"},
    {readline_free_batches_at_exit, "readline_free_batches_at_exit"},
    {readdata_free_targets_at_exit, "readdata_free_targets_at_exit"},
    {readdata_free_tokens_at_exit, "readdata_free_tokens_at_exit"},
    {iter_states_free_all_at_exit, "iter_states_free_all_at_exit"},
    {gosub_clear_all, "gosub_clear_all"},
    {temp_free_all, "temp_free_all"},
    {iowatch_stop_at_exit, "iowatch_stop_at_exit"},
};

void traced(void* arg) {
  auto fn = reinterpret_cast<void (*)()>(arg);
  const char* name = "other";
  for (const Named& h : kHandlers) {
    if (h.fn == fn) name = h.name;
  }
  std::string line = std::string(name) + "\n";
  (void)!write(2, line.data(), line.size());
  fn();
}

}  // namespace

// Takes the place of the C library's atexit in this test executable: the same
// registration, with the handler wrapped while tracing is on.
extern "C" int atexit(void (*fn)()) {
  if (g_trace) return __cxa_atexit(traced, reinterpret_cast<void*>(fn), nullptr);
  return __cxa_atexit(reinterpret_cast<void (*)(void*)>(fn), nullptr, nullptr);
}

using ExitOrderDeath = orvtest::RuntimeTest;

TEST_F(ExitOrderDeath, HandlersRunInReverseOfRegistration) {
  static const StatementDef st[] = {
      {10, +[] { rt_statement_enter(10); program_end(); }},
  };
  std::string expected = "^(other\n)*";
  for (const Named& h : kHandlers) expected += std::string(h.name) + "\n";
  expected += "$";
  static const ProgramDef program{{"/src/bas/end.bas", "end.bas", "/src/bas"}, st, 1};
  static char* argv[] = {const_cast<char*>("prog"), nullptr};
  g_trace = true;
  EXPECT_EXIT(std::exit(rt_program_run(program, 1, argv)), ::testing::ExitedWithCode(0), expected);
  g_trace = false;
}
