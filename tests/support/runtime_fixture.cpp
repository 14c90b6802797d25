// The shared runtime fixture: the reset of the runtime's modules through their own
// functions, and the snapshot of the process state a test may change around them.
#include "support/runtime_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/chart/graph_output.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/memory_dump.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/temps.h"
#include "runtime/core/tool_settings.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/xlsx_sheet.h"
#include "runtime/docread/xlsx_style.h"
#include "runtime/docread/xlsx_workbook.h"
#include "runtime/draw/draw_state.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/input_statement.h"
#include "runtime/io/print_targets.h"
#include "runtime/io/data_items.h"
#include "runtime/io/read_binary.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/movie_state.h"
#include "runtime/numeric/bytearrays.h"

extern char** environ;

namespace orvtest {

// Runs before and after each test, so every call here must stand being made when there is nothing
// to release and must leave its module usable, including those named for the exit of the process.
void reset_runtime_state() {
  movie_reset_state();
  movie_reset_fade_note();
  media_temps_remove_all();
  rt_tool_settings_override_clear();
  read_tx_pop_all_at_exit();
  excel_sheet_cache_free();
  excel_style_cache_free();
  excel_workbook_common_free();
  excel_archive_free();
  fromutf8_free_buffers_at_exit();
  input_free_sources_at_exit();
  input_free_text_cache_at_exit();
  input_free_binary_cache_at_exit();
  readline_free_batches_at_exit();
  readdata_free_targets_at_exit();
  readdata_free_tokens_at_exit();
  data_reset();
  readbin_limit_hit = 0;
  con_restore_input_mode();
  rt_free_input_buffers();
  gosub_clear_all();
  gosub_args_clear();
  loop_reset();
  frame_free_all();
  array_set_value_storage_only(false);
  temp_free_all();
  opt_reset_all();
  log_reset_all();
  file_reset_output_state();
  heredoc_capture_reset();
  mem_limit_disable();
  mem_dump_reset();
  // Hooks a test installed may refer to things that end with it, so neither stays set.
  print_set_backup_hook(nullptr);
  print_set_piece_observer(nullptr);
  font_reset_state();
  paint_registers_reset();
  graph_output_reset_counters();
  rt_source_path = "";
  rt_basic_line = 0;
  rt_interrupt_signal.store(0);
  rt_interrupt_pending.store(0);
}

namespace {

// Every signal a handler can be set for.
bool settable_signal(int sig) { return sig != SIGKILL && sig != SIGSTOP; }

// Returns copies, so the result stays valid while setenv and unsetenv change environ.
std::map<std::string, std::string> environment_now() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    // The first = separates name and value: A=b=c gives the name A and the value b=c.
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    vars.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return vars;
}

}  // namespace

struct ProcessStateSnapshot::Saved {
  std::filesystem::path cwd;
  std::map<std::string, std::string> env;
  std::string locale;
  mode_t umask_bits = 0;
  // Slot 0 and those of SIGKILL and SIGSTOP are never filled; restore() skips the same ones.
  struct sigaction actions[NSIG];
  sigset_t mask;
  RuntimeEnvironment runtime_env;
  ArgumentTable args;
};

ProcessStateSnapshot::ProcessStateSnapshot() : saved_(new Saved) {
  Saved& s = *saved_;
  std::error_code ec;
  s.cwd = std::filesystem::current_path(ec);
  s.env = environment_now();
  // A null argument only asks for the current locale. The answer is copied because a later
  // setlocale call may overwrite it.
  const char* locale = std::setlocale(LC_ALL, nullptr);
  s.locale = locale ? locale : "C";
  // umask can be read only by setting it, so a passing value goes in and the old one straight
  // back.
  s.umask_bits = umask(022);
  umask(s.umask_bits);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (settable_signal(sig)) sigaction(sig, nullptr, &s.actions[sig]);
  }
  sigprocmask(SIG_SETMASK, nullptr, &s.mask);
  s.runtime_env = *rt_environment();
  s.args = *rt_argument_table();
}

// Defined here because the unique_ptr can delete Saved only where the struct is complete. It
// restores nothing: that takes a call of restore().
ProcessStateSnapshot::~ProcessStateSnapshot() = default;

void set_arguments(std::initializer_list<std::string> texts) {
  static std::vector<std::string> kept;
  static std::vector<char*> pointers;
  kept.assign(texts);
  pointers.clear();
  // Pointers are taken only once kept is complete, since a growing vector moves its strings and
  // short texts live inside the string objects.
  for (std::string& t : kept) pointers.push_back(t.data());
  ArgumentTable* table = rt_argument_table();
  table->count = static_cast<int32_t>(pointers.size());
  table->texts = pointers.data();
  // Keeps restore() from freeing memory that belongs to the two vectors.
  table->owned = 0;
}

void ProcessStateSnapshot::restore() const {
  const Saved& s = *saved_;
  ArgumentTable* args = rt_argument_table();
  // Only a table that the test put in and that is marked as owned is freed; the saved one is
  // assigned back below and must still be alive.
  if (args->texts != s.args.texts && args->owned) rt_argument_table_free();
  *args = s.args;
  *rt_environment_mut() = s.runtime_env;
  sigprocmask(SIG_SETMASK, &s.mask, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (settable_signal(sig)) sigaction(sig, &s.actions[sig], nullptr);
  }
  umask(s.umask_bits);
  std::setlocale(LC_ALL, s.locale.c_str());
  // The first pass removes names the test added, the second sets again those it removed or
  // changed.
  for (const auto& [name, value] : environment_now()) {
    if (!s.env.count(name)) unsetenv(name.c_str());
  }
  for (const auto& [name, value] : s.env) {
    const char* now = std::getenv(name.c_str());
    if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
  }
  std::error_code ec;
  if (!s.cwd.empty()) std::filesystem::current_path(s.cwd, ec);
}

void RuntimeTest::SetUp() {
  // Taken first, so that it holds the process as it was before both the reset and the test.
  process_ = std::make_unique<ProcessStateSnapshot>();
  reset_runtime_state();  // OPTION BASE 0 among the defaults
  // The reset freed all frames, so the global one is made after it.
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
}

void RuntimeTest::TearDown() {
  // The reset comes first: whatever it changes in the saved process state is then put back by
  // restore().
  reset_runtime_state();
  if (process_) process_->restore();
  process_.reset();
}

}  // namespace orvtest

// Leak checking in the sanitizer build: the test process is checked when it ends, but not
// the child a death test forks, which the runtime stops in the middle of its work on purpose
// (what it still holds is not a leak), and whose check costs most of a death test's time
// there: LeakSanitizer asks this hook before it scans.
#if ORVTEST_ASAN
namespace {
// Set during static initialisation in the test process. A forked child inherits the value but gets
// another number from getpid(), so the hook answers 1 there.
const pid_t g_test_process = getpid();
}  // namespace
extern "C" int __lsan_is_turned_off() { return getpid() != g_test_process; }
#endif
