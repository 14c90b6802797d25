// Program logs, notices with repeat aggregation, and the recoverable-error record. Every
// log line of the runtime passes through log_append: a message is written the first time
// its number-masked form is seen for a file; repeats are counted and summed up at exit.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kLogBasicError[] = "__BASIC_ERROR.log";
constexpr char kLogBasicNote[] = "__BASIC_NOTE.txt";
constexpr char kLogDebug[] = "__DEBUG.log";
constexpr uint64_t kDefaultLogSize = 10485760;
constexpr int kLogGenerations = 5;

void log_warning(const char* message);  // "__BASIC_ERROR.log"
void log_note(const char* message);     // "__BASIC_NOTE.txt"
void log_debug(const char* message);    // "__DEBUG.log"
// "%s (%s)\n%s" (program file, source dir, message), cut to 8191 bytes, to log_append.
void log_entry(const char* log_file, const char* program_file, const char* source_dir,
               const char* message);
// Appends one message to a log file with number masking and repeat aggregation.
void log_append(const char* log_file, const char* message);
void log_printf(const char* log_file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// New tracked copy of text with every number replaced by "<num>" (caller frees).
char* mask_numbers_for_log(const char* text);
// Writes one line under the LOG/LOGSIZE switches (rotating a full log); 1 when written.
// Every write and the close are checked: on failure the log is left as it was (a file this
// call created is removed), the failure is said once per log on stderr, and 0 is returned.
int append_log_line(const char* log_file, const char* line);
// Writes the pending repeat counts of every notice kind and resets them.
void log_flush_all_repeats();
// The exit flush of the aggregation table (registered on the first log_append).
void log_flush_aggregation_at_exit();
// Back to a fresh process: forgets the repeat table, the disabled files, the pending notice
// repeats and the recoverable-error record (its id too) without writing anything, and sets
// LOG and LOGSIZE to their defaults (tests; a program never resets its logs).
void log_reset_all();

// OPTION LOG (1 ON, 0 OFF) and OPTION LOGSIZE <bytes>; other values are fatal.
void cmd_option_log(double value);
void cmd_option_logsize(double bytes);
int32_t log_option_enabled();
uint64_t log_option_size();

// Notices with repeat suppression per BASIC line (a missing target is "?").
void notice_draw_svg_assign(const char* name, int32_t line);
void notice_draw_multi_assign(const char* name, const char* target, int32_t line);
void notice_vals_multi_assign(const char* target, int32_t line);
void notice_multi_assign(const char* name, const char* target, int32_t line);
void notice_readtext_multi_assign(const char* target, int32_t line);
void notice_readline_multi_assign(const char* target, int32_t line);
void notice_readhtmltext_multi_assign(const char* target, int32_t line);
void notice_readhtml_multi_assign(const char* target, int32_t line);
void notice_readexceldata_multi_assign(const char* target, int32_t line);
void notice_autolevel_multi_assign(const char* target, int32_t line);
// PRINT write-error report: "PRINT書き込みエラー: %s | reason: %s | エラー行:%d" through
// log_warning, repeats of the same line, path and reason only counted.
void print_report_write_error(const char* path, const char* reason, int32_t line);
// NOTE output: ~1 stdout, ~2 stderr (suppressed), anything else the debug log (suppressed).
void rt_note_output(double target, const char* text, int32_t line);
void log_notice_readbin_limit();

// The last failure of a command that returns a status instead of stopping.
struct RecoverableError {
  uint64_t id;
  int32_t code;
  int32_t line;
  int32_t timeout_flag;  // -1 after an I/O time-out
  double elapsed;        // seconds
  char message[4096];
  char command[64];
  char file[4096];
  char category[64];
  char outcome[32];
  char path[4096];
  char operation[32];
};

void rt_record_recoverable_error(int code, const char* message, const char* command,
                                 const char* file, long line, const char* category);
int rt_clear_recoverable_error();
void rt_recoverable_error_to_hash(const char* hash_name);
const RecoverableError* rt_recoverable_error();
// Time-out fields of the record just made (I/O watchdog): flag -1, elapsed, texts.
void rt_recoverable_error_set_timeout(double elapsed, const char* outcome, const char* path,
                                      const char* operation);
