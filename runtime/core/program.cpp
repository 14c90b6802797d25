// The compiled-program harness: start-up in its fixed order, the statement loop with its
// dispatch table (each statement under its index and its BASIC line), END and the exit
// code. The program itself is a table of statement functions (program.h).
#include "runtime/core/program.h"

#include <clocale>
#include <cstdio>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/module.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/temps.h"

const char* rt_source_path = "";
int32_t rt_basic_line = 0;
const char* program_detail::source_path = "";
int32_t program_detail::state = 0;

namespace {

// Everything here stays trivially destructible: exit handlers may run after static
// destructors would have.
// A copy of the running program's definition: the caller's record may be a temporary,
// and exit handlers still read the site after rt_program_run has returned.
ProgramDef g_program_copy = {{nullptr, nullptr, nullptr}, nullptr, 0, {}};
const ProgramDef* g_program = nullptr;
LineTableEntry* g_line_table = nullptr;
int32_t g_line_count = 0;
int32_t g_running_state = 0;  // the state that selected the running statement
int32_t* g_dispatch = nullptr;  // state -> statement index (0: none), states 0..g_max_state
int32_t g_max_state = 0;
int32_t g_exit_code = 0;
constexpr int kArgKeyBytes = 16;

void build_tables(const ProgramDef& p) {
  mem_free(g_line_table);
  mem_free(g_dispatch);
  g_line_count = p.count > 0 ? p.count : 0;
  int32_t max_state = g_line_count;
  for (int32_t i = 0; i < g_line_count; ++i) {
    if (p.statements[i].basic_line > max_state) max_state = p.statements[i].basic_line;
  }
  g_max_state = max_state;
  g_line_table = static_cast<LineTableEntry*>(
      mem_calloc(static_cast<size_t>(g_line_count > 0 ? g_line_count : 1), sizeof(LineTableEntry)));
  g_dispatch = static_cast<int32_t*>(mem_calloc(static_cast<size_t>(max_state) + 1, sizeof(int32_t)));
  for (int32_t i = 0; i < g_line_count; ++i) {
    g_line_table[i] = LineTableEntry{i + 1, p.statements[i].basic_line, p.site.full_source_path};
    g_dispatch[i + 1] = i + 1;
  }
  // A BASIC line that is also a statement index keeps the index meaning: index states are
  // laid down first and a line only fills a state no index holds.
  for (int32_t i = 0; i < g_line_count; ++i) {
    int32_t line = p.statements[i].basic_line;
    if (line > 0 && g_dispatch[line] == 0) g_dispatch[line] = i + 1;
  }
}

void fill_args_hash(int32_t argc) {
  HashVar* h = hash_get_or_create(frame_global(), "ARGS");
  hash_clear(h);
  char key[kArgKeyBytes];
  for (int32_t i = 0; i < argc; ++i) {
    std::snprintf(key, sizeof key, "%d", i);
    const char* text = rt_argument_text(i);
    hash_set_string("ARGS", key, text ? text : "");
  }
}

// Start-up in its fixed order. The memory limit is set up before anything allocates; its
// second call, kept where the start-up order has it, finds it done and returns.
void startup(int argc, char** argv) {
  mem_init_limit();
  char** texts = rt_argv_to_utf8(argc, argv);
  if (argc >= 1 && !texts) rt_raise_error(kCoreMsgArgumentsOutOfMemory);
  rt_argument_table()->owned = 1;
  program_detail::state = 1;
  mem_init_limit();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // The handlers that must outlive everything else (watchdog, temporaries, reader lists)
  // first, so they run last.
  modules_register_exit_handlers(ExitSlot::kWatchdog, ExitSlot::kFromUtf8Buffers);
  rt_set_console_utf8();
  modules_after_console_utf8();  // standard output, colour mode, random seed
  ArgumentTable* table = rt_argument_table();
  table->count = argc;
  table->texts = texts;
  rt_set_executable_path((argc > 0 && texts) ? texts[0] : "");
  rt_timer_start();
  rt_init_environment();
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
  fill_args_hash(argc);
  modules_after_args(argc, texts);  // the input sources
  modules_register_exit_handlers(ExitSlot::kFrames, ExitSlot::kCtrlHandler);
  rt_install_ctrl_handler();
}

}  // namespace

int rt_program_run(const ProgramDef& program, int argc, char** argv) {
  g_program_copy = program;
  g_program = &g_program_copy;
  rt_source_path = program.site.full_source_path ? program.site.full_source_path : "";
  program_detail::source_path = rt_source_path;
  rt_basic_line = 0;
  startup(argc, argv);
  int code = rt_program_execute(program);
  // From here on only exit handlers run: a fatal error raised by one must not exit again.
  rt_mark_process_exiting();
  return code;
}

int rt_program_execute(const ProgramDef& program) {
  g_program_copy = program;
  g_program = &g_program_copy;
  rt_source_path = program.site.full_source_path ? program.site.full_source_path : "";
  program_detail::source_path = rt_source_path;
  g_exit_code = 0;
  build_tables(program);
  program_detail::state = 1;
  while (program_detail::state != 0) {  // the statement loop
    rt_poll_interrupt();
    temp_free_all();
    int32_t state = program_detail::state;
    int32_t index = (state >= 1 && state <= g_max_state) ? g_dispatch[state] : 0;
    if (index == 0) {
      std::fprintf(stderr, kCoreMsgLineNotFound, state);
      std::fflush(stderr);
      return kExitLineNotFound;
    }
    program_detail::state = index < g_line_count ? index + 1 : 0;
    g_running_state = state;
    program.statements[index - 1].run();
  }
  log_flush_all_repeats();
  modules_at_program_end();
  return g_exit_code;
}

int32_t program_running_state() { return g_running_state; }

void program_end() {
  VarFrame* f = frame_current();
  if (f && f->gosubx_marker) {
    gosub_check_return(kGosubKindGosubx);
    opt_set_lib_error_code(0);
    f->return_kind = 0;
    elem_set_number(&f->return_reg, rt_null_value());
    f->array_return_flag = 0;
    f->array_return_kind = 0;
    f->array_return_name[0] = 0;
    gosub_restore_loop_depth();
    gosub_returnx();
    gosub_pop_args();
    program_detail::state = gosub_pop_level();
    return;
  }
  g_exit_code = 0;
  modules_at_program_end();
  program_detail::state = 0;
}

int32_t rt_exit_code() { return g_exit_code; }
void rt_set_exit_code(int32_t code) { g_exit_code = code; }

const ProgramSite* program_site() { return g_program ? &g_program->site : nullptr; }
const ProgramData* program_data() {
  static const ProgramData kNoData = {};
  return g_program ? &g_program->data : &kNoData;
}
const LineTableEntry* program_line_table() { return g_line_table; }
int32_t program_line_count() { return g_line_count; }

void rt_line_of_statement(int32_t statement_index, int32_t* out_line, const char** out_path) {
  if (out_line) *out_line = statement_index;
  if (out_path) *out_path = nullptr;
  for (int32_t i = 0; i < g_line_count; ++i) {
    if (g_line_table[i].statement_index == statement_index) {
      if (out_line) *out_line = g_line_table[i].basic_line;
      if (out_path) *out_path = g_line_table[i].source_path;
      return;
    }
  }
}
