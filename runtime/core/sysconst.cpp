// System constant tables (text and number), printing of names, container kinds, π under
// OPTION PI, the temporary directory, #n argument indexes and the heredoc capture.
#include "runtime/core/sysconst.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/memory_dump.h"
#include "runtime/core/module.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/temps.h"
#include "runtime/core/wide_text.h"
#include "runtime/platform/files.h"

namespace {

// Answers reads of the "__" names by searching fixed tables of name and getter function, then the
// tables of the runtime modules. Values are not stored in the tables: each read calls the getter,
// which asks the options, log, memory or environment code for the current state. The text and
// number tables are separate, and a lookup in the wrong one ends in an error. The remaining
// functions print names, classify containers, resolve argument indexes and collect the heredoc
// text that "__LAST_HEREDOC" exposes, which needs a reset before each new capture.
constexpr size_t kPwdBytes = 4096;
constexpr double kPi = 3.141592653589793;
constexpr size_t kPiTextBytes = 64;

// Shared by "__PWD" and "__CWD", so reading either one overwrites the text returned by the earlier
// read.
char g_pwd[kPwdBytes];

// The extra byte holds the terminator when the text fills all kHeredocBytes. length counts bytes
// without it, and truncated stays 1 until the next reset.
struct Heredoc {
  char text[kHeredocBytes + 1];
  int32_t length;
  int32_t truncated;
};
Heredoc g_heredoc;

// Only code 0 selects the first word; every other code, even an unexpected one, gives the second.
const char* word_of(int32_t code, const char* zero, const char* other) { return code == 0 ? zero : other; }

// A non-empty option overrides the directory recorded at start-up; an empty one means no override.
const char* temp_directory_setting() {
  const char* option = opt_tempdir();
  if (option[0] != '\0') return option;
  return rt_environment()->temp_dir;
}

const char* current_directory() {
  // On failure the buffer is emptied, so a path from an earlier read is not reported as the
  // current one.
  if (rt_current_directory(g_pwd, sizeof g_pwd) == nullptr) g_pwd[0] = '\0';
  return g_pwd;
}

// In lookup order; the subsystems' own constants (module records) are looked up after these.
const StringConstant kStringConstants[] = {
    {"__PRINT_DELIMITER", [] { return opt_print_delimiter(); }},
    {"__PRINT_NULL", [] { return opt_print_null(); }},
    {"__DELIMITER", [] { return opt_data_delimiter(); }},
    {"__CURSOR", [] { return word_of(opt_code(kOptCursorMode), "TERMINAL", "STRICT"); }},
    {"__LOCATE", [] { return word_of(opt_code(kOptLocateMode), "TERMINAL", "STRICT"); }},
    {"__SAVEPDF",
     [] {
       // Codes 1 and 2 have their own words; 0 and all others read as "AUTO".
       int32_t c = opt_code(kOptSavePdf);
       return c == 1 ? "BUILTIN" : c == 2 ? "SYSTEM" : "AUTO";
     }},
    {"__PDFTEXT", [] { return word_of(opt_code(kOptPdfText), "RASTER", "SEARCHABLE"); }},
    {"__ERR", [] { return opt_text(kOptTextError); }},
    {"__ERROR", [] { return opt_text(kOptTextError); }},
    {"__PWD", current_directory},
    {"__CWD", current_directory},
    {"__READDATA_MISSING", [] { return word_of(opt_code(kOptReaddataMissing), "ERROR", "FILL"); }},
    {"__READBIN_MAXSIZE_ERROR",
     [] {
       // Any code besides 0 and 1 reads as "GOTO"; the jump target itself is the separate number
       // "__READBIN_MAXSIZE_ERROR_TARGET".
       int32_t c = opt_code(kOptReadbinMaxsizeError);
       return c == 0 ? "STOP" : c == 1 ? "CONTINUE" : "GOTO";
     }},
    {"__BINARY_ARRAY_TRIM", [] { return word_of(opt_code(kOptBinaryArrayTrim), "OFF", "ON"); }},
    {"__LOG", [] { return log_option_enabled() == 0 ? "OFF" : "ON"; }},
    {"__SQLLOG",
     [] {
       int32_t c = opt_code(kOptSqlLog);
       return c == 2 ? "VALUES" : c == 1 ? "ON" : "OFF";
     }},
    {"__BITORDER", [] { return word_of(opt_code(kOptBitOrder), "LSB", "MSB"); }},
    {"__INPUT_PROMPT", [] { return opt_input_prompt(); }},
    {"__INPUT_STATUS", [] { return opt_text(kOptTextInputStatus); }},
    {"__FONT_LATIN", [] { return opt_font(0); }},
    {"__FONT_JAPANESE", [] { return opt_font(1); }},
    {"__OS", [] { return static_cast<const char*>(rt_environment()->os_name); }},
    {"__OS$", [] { return static_cast<const char*>(rt_environment()->os_name); }},
    {"__OS_VERSION", [] { return static_cast<const char*>(rt_environment()->os_version); }},
    {"__ARCH", [] { return static_cast<const char*>(rt_environment()->architecture); }},
    {"__EXEDIR", [] { return static_cast<const char*>(rt_environment()->exe_dir); }},
    {"__HOMEDIR", [] { return static_cast<const char*>(rt_environment()->home_dir); }},
    {"__TEMPDIR", temp_directory_setting},
    {"__MEMORYDUMP", [] { return word_of(opt_code(kOptMemoryDump), "OFF", "ON"); }},
    {"__MEMORYDUMPDIR", [] { return mem_dump_directory(); }},
    {"__STATUS", [] { return opt_text(kOptTextStatus); }},
    {"__STATUS$", [] { return opt_text(kOptTextStatus); }},
    {"__STDERR", [] { return opt_text(kOptTextStderr); }},
    {"__STDERR$", [] { return opt_text(kOptTextStderr); }},
    {"__LAST_HEREDOC", [] { return static_cast<const char*>(g_heredoc.text); }},
    {"__LAST_PRINT_PATH", [] { return opt_text(kOptTextLastPrintPath); }},
    {"__LAST_PRINT_ERROR", [] { return opt_text(kOptTextLastPrintError); }},
    {"__ENDIAN", [] { return word_of(opt_code(kOptEndian), "LITTLE", "BIG"); }},
    {"__TAB", [] { return "\t"; }},
    {"__CR", [] { return "\r"; }},
    {"__LF", [] { return "\n"; }},
    {"__CRLF", [] { return "\r\n"; }},
};

// Gives 0 both when no limit is active and when the limit is used up, so a caller needs
// "__MEMORYLIMIT" to tell the two apart.
double memory_free() {
  if (!mem_limit_is_active()) return 0;
  uint64_t limit = mem_limit_bytes();
  uint64_t used = mem_used_bytes();
  // The comparison guards the unsigned subtraction: with limit 100 and used 120 it would wrap to a
  // huge number instead of giving 0.
  return used < limit ? static_cast<double>(limit - used) : 0;
}

// In lookup order; the subsystems' own constants (module records) are looked up after these.
const NumberConstant kNumberConstants[] = {
    {"__BASE", [] { return static_cast<double>(opt_get_base()); }},
    {"__STRUCTBASE", [] { return static_cast<double>(opt_struct_base()); }},
    {"__E", [] { return 2.718281828459045; }},
    {"__INF", [] { return std::numeric_limits<double>::infinity(); }},
    {"__MAX", [] { return 1.7976931348623157e308; }},
    {"__MIN", [] { return -1.7976931348623157e308; }},
    {"__MAX_INT64", [] { return 9223372036854775808.0; }},
    {"__MIN_INT64", [] { return -9223372036854775808.0; }},
    {"__MAX_INT32", [] { return 2147483647.0; }},
    {"__MIN_INT32", [] { return -2147483648.0; }},
    {"__MAX_INT16", [] { return 32767.0; }},
    {"__MIN_INT16", [] { return -32768.0; }},
    {"__MAX_INT8", [] { return 127.0; }},
    {"__MIN_INT8", [] { return -128.0; }},
    {"__PI", [] { return static_cast<double>(opt_pi_digits()); }},
    {"__READBIN_MAXSIZE", [] { return static_cast<double>(opt_readbin_maxsize()); }},
    {"__READBIN_MAXSIZE_ERROR_TARGET", [] { return static_cast<double>(opt_code(kOptReadbinMaxsizeErrorTarget)); }},
    {"__LOGSIZE", [] { return static_cast<double>(log_option_size()); }},
    {"__RUNTIME_MS", [] { return rt_elapsed_ms(); }},
    {"__TIMEOUT", [] { return static_cast<double>(opt_timeout_seconds()); }},
    {"__IOTIMEOUT", [] { return static_cast<double>(opt_iotimeout_seconds()); }},
    {"__SQLTIMEOUT", [] { return static_cast<double>(opt_code(kOptSqlTimeout)); }},
    {"__SQLMAXROWS", [] { return static_cast<double>(opt_sql_max_rows()); }},
    {"__SQLMAXSIZE", [] { return static_cast<double>(opt_sql_max_size()); }},
    {"__SQLBACKUP", [] { return static_cast<double>(opt_code(kOptSqlBackup)); }},
    {"__MEMORYUSED", [] { return static_cast<double>(mem_used_bytes()); }},
    {"__MEMORYPEAK", [] { return static_cast<double>(mem_peak_bytes()); }},
    {"__MEMORYLIMIT", [] { return mem_limit_is_active() ? static_cast<double>(mem_limit_bytes()) : 0.0; }},
    {"__MEMORYFREE", memory_free},
    {"__EXITCODE", [] { return static_cast<double>(opt_code(kOptExitCode)); }},
    {"__libErrorCode", [] { return opt_lib_error_code(); }},
    {"__LIBERRORCODE", [] { return opt_lib_error_code(); }},
    {"__ARRAY_INDEX", [] { return opt_array_number(0); }},
    {"__ARRAY_PATTERN_INDEX", [] { return opt_array_number(1); }},
    {"__ARRAY_PATTERN_LEN", [] { return opt_array_number(2); }},
    {"__ARRAY_X", [] { return opt_array_number(3); }},
    {"__ARRAY_Y", [] { return opt_array_number(4); }},
};

// The core table is searched first, so a module constant with the same name as a core one is never
// reached. Matching is case-sensitive, which is why "__libErrorCode" and "__LIBERRORCODE" are
// separate rows.
const NumberConstant* find_number_constant(const char* name) {
  if (name == nullptr) return nullptr;
  for (const NumberConstant& c : kNumberConstants) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return modules_find_number_constant(name);
}

// Byte length of the UTF-8 character at p by its lead byte (1 for a malformed one).
int32_t lead_byte_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC0 && c < 0xE0) return 2;
  if (c >= 0xE0 && c < 0xF0) return 3;
  if (c >= 0xF0 && c < 0xF8) return 4;
  // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up land here. Returning 1 rather than 0
  // keeps the append loop moving forward on malformed text.
  return 1;
}

}  // namespace

// Looks the name up without calling its getter, so the test does not refresh or compute any value.
bool sysconst_has_string(const char* name) {
  if (name == nullptr) return false;
  for (const StringConstant& c : kStringConstants) {
    if (std::strcmp(c.name, name) == 0) return true;
  }
  return modules_find_string_constant(name) != nullptr;
}

bool sysconst_has_number(const char* name) { return find_number_constant(name) != nullptr; }

// Passes names only and reads no values. Duplicates are not filtered: a name present in both the
// core and a module table is visited once for each. context is handed to visit untouched.
void sysconst_for_each(void (*visit)(const char* name, int32_t is_text, void* context), void* context) {
  if (visit == nullptr) return;
  for (const StringConstant& c : kStringConstants) visit(c.name, 1, context);
  for (const RuntimeModule* m : rt_modules())
    for (const StringConstant& c : m->string_constants) visit(c.name, 1, context);
  for (const NumberConstant& c : kNumberConstants) visit(c.name, 0, context);
  for (const RuntimeModule* m : rt_modules())
    for (const NumberConstant& c : m->number_constants) visit(c.name, 0, context);
}

const char* var_get_string_constant(const char* name) {
  if (name != nullptr) {
    for (const StringConstant& c : kStringConstants) {
      if (std::strcmp(c.name, name) == 0) return c.value();
    }
    if (const StringConstant* c = modules_find_string_constant(name)) return c->value();
  }
  // Reached for a null name as well as an unknown one. The function has no return after this call,
  // so it relies on the error not coming back.
  rt_raise_error(kCoreMsgUnknownStringConstant);
}

double sysconst_get_number(const char* name) {
  const NumberConstant* c = find_number_constant(name);
  // A null name, an unknown name and the name of a text constant all fail with this same message.
  if (c == nullptr) rt_raise_error(kCoreMsgStringConstantAsNumber);
  return c->value();
}

void sysconst_set_array_number(const char* name, double value) {
  opt_set_array_number(opt_array_number_index(name), value);
}

void print_variable(const char* name) {
  // Only ordinary names are looked up as string variables; null and system names go straight to
  // the number path.
  if (name != nullptr && !var_is_system_name(name)) {
    VarFrame* frame = frame_current();
    StringScalar* s = nullptr;
    if (frame != nullptr) {
      // A leading '@' restricts the search to the global frame, while other names are searched
      // along the frame chain starting at the current frame.
      s = name[0] == '@' ? frame_find_string(frame_global(), name) : frame_chain_find_string(frame, name);
    }
    // A string variable that exists but holds no text does not print here; it falls through to the
    // numeric lookup.
    if (s != nullptr && s->text != nullptr) {
      std::fputs(s->text, stdout);
      return;
    }
  }
  print_number(var_get_number(name));
}

void print_system_constant(const char* name) {
  // Numbers are tried first, so a name found in both kinds of table prints as a number. "NULL" is
  // tested before the text lookup, which raises an error for names it does not know.
  if (find_number_constant(name) != nullptr) {
    print_number(sysconst_get_number(name));
  } else if (name != nullptr && std::strcmp(name, "NULL") == 0) {
    std::fputs("NULL", stdout);
  } else {
    std::fputs(var_get_string_constant(name), stdout);
  }
}

int32_t var_container_kind(const char* name) {
  // Both dimensions must be positive for kind 3; an array with a zero width or height is kind 4.
  if (ArrayDesc* a = array_find(name)) return a->width > 0 && a->height > 0 ? 3 : 4;
  if (hash_find(name) != nullptr) return 5;
  return 0;
}

int32_t array_element_kind(const char* name, double index) {
  // The array is checked before the peek, so a missing array gives 0. A NULL element also gives 0,
  // so the result alone does not tell the two apart.
  if (array_find(name) == nullptr) return 0;
  Value v = array_peek_at(name, index);
  if (elem_is_string(&v)) return 2;
  return elem_is_null(&v) ? 0 : 1;
}

// Goes through text so that the value has exactly the decimal digits of the option. snprintf
// rounds the last digit: 2 digits give 3.14 and 4 give 3.1416. The constant "__PI" is different,
// as it reports the digit count.
double rt_pi_value() {
  char text[kPiTextBytes];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(opt_pi_digits()), kPi);
  return std::strtod(text, nullptr);
}

const char* rt_temp_directory() {
  static char dir[kSettingPathBytes];
  // The platform refuses a directory of 4096 bytes or more.
  if (!plat_temp_directory(dir, sizeof dir) || dir[0] == '\0') std::strcpy(dir, ".");
  // Strips separators of both styles but keeps the first character, so "/tmp//" becomes "/tmp"
  // while the root "/" stays.
  size_t n = std::strlen(dir);
  while (n > 1 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[--n] = '\0';
  // The caller gets its own copy, because the static buffer is rewritten by the next call.
  return temp_copy_string(dir);
}

int32_t rt_resolve_argv_index(int32_t n) {
  if (n == 0) return 0;
  int32_t count = rt_argument_count();
  // Negative numbers count back from the end. With count 4 (the program and three arguments), -1
  // gives 3 and -3 gives 1, while -4 gives 0, the program itself, and is rejected below.
  int64_t index = n < 0 ? static_cast<int64_t>(n) + count : n;
  if (index < 1 || index > count - 1) rt_raise_errorf(kCoreMsgArgumentMissing, n);
  return static_cast<int32_t>(index);
}

const char* rt_argument_path(int32_t n) {
  // Index 0 has to be refused here, because rt_resolve_argv_index lets it through unchanged.
  if (n == 0) rt_raise_error(kCoreMsgFileIndexZero);
  const char* text = rt_argument_text(rt_resolve_argv_index(n));
  return text != nullptr ? text : "";
}

void heredoc_capture_reset() {
  g_heredoc.text[0] = '\0';
  g_heredoc.length = 0;
  g_heredoc.truncated = 0;
}

void heredoc_capture_append(const char* text) {
  // Once truncated, later pieces are dropped even if they would fit, so the capture remains an
  // unbroken beginning of the text.
  if (text == nullptr || text[0] == '\0' || g_heredoc.truncated) return;
  size_t remaining = std::strlen(text);
  const char* p = text;
  while (remaining > 0) {
    int32_t len = lead_byte_length(static_cast<unsigned char>(*p));
    // A multi-byte character cut off at the end of the input is shortened to the bytes present, so
    // the copy does not read past the terminator.
    if (static_cast<size_t>(len) > remaining) len = static_cast<int32_t>(remaining);
    // Tested per character so that none is split at the limit: with 8191 bytes stored, a two-byte
    // character would make 8193, so the capture stops at 8191.
    if (g_heredoc.length + len > kHeredocBytes) {
      g_heredoc.truncated = 1;
      char message[256];
      std::snprintf(message, sizeof message, kCoreLogHeredocCut, rt_basic_line);
      log_warning(message);
      break;
    }
    std::memcpy(g_heredoc.text + g_heredoc.length, p, static_cast<size_t>(len));
    g_heredoc.length += len;
    p += len;
    remaining -= static_cast<size_t>(len);
  }
  // Also runs after the break above, so the characters copied before the cut are terminated too.
  g_heredoc.text[g_heredoc.length] = '\0';
}
