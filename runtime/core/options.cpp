// Settings storage with defaults, and the OPTION setters with their checks and messages.
#include "runtime/core/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"

namespace {

// Keeps the program's settings in one static record that the setters write and the getters read.
// Some setters raise an error on a bad value, some clamp it or fall back to a default, and the
// plain stores take what they are given. Checks run before the write, so a refused value leaves
// the old one in place. The defaults are laid down during static initialisation and again by
// opt_reset_all. Text getters return pointers into the record, so a later store changes the text a
// caller still holds.
constexpr double kTwoTo63 = 9223372036854775808.0;

struct Settings {
  char data_delimiter[kDataDelimiterBytes];
  char print_delimiter[kPrintTextBytes];
  char print_null[kPrintTextBytes];
  char input_prompt[kPrintTextBytes];
  char tempdir[kSettingPathBytes];
  char fonts[2][kFontNameBytes];
  int32_t timeout;
  int32_t iotimeout;
  int64_t readbin_maxsize;
  int32_t pi_digits;
  int32_t codes[kOptCodeCount];
  int64_t sql_max_rows;
  uint64_t sql_max_size;
  double lib_error_code;
  char texts[kOptTextCount][kStatusTextBytes];
  double array_numbers[5];
  int32_t option_base;
};

Settings g;

// The memset must come first, as it would wipe the values set below it. Fields not named
// afterwards, such as option_base, the fonts and tempdir, have zero or empty text as their
// default, so a new field needs a line here only when its default differs.
void defaults() {
  std::memset(&g, 0, sizeof g);
  text_copy_cut(g.data_delimiter, sizeof g.data_delimiter, ",");
  text_copy_cut(g.print_delimiter, sizeof g.print_delimiter, ",");
  text_copy_cut(g.print_null, sizeof g.print_null, "[NULL]");
  text_copy_cut(g.input_prompt, sizeof g.input_prompt, "?");
  g.timeout = kDefaultTimeoutSeconds;
  g.iotimeout = kDefaultIoTimeoutSeconds;
  g.readbin_maxsize = kDefaultReadbinMaxSize;
  g.pi_digits = kDefaultPiDigits;
  g.codes[kOptPdfText] = 1;
  g.codes[kOptStructBase] = 1;
  g.codes[kOptSqlTimeout] = 5000;
  g.codes[kOptSqlBackup] = 10;
  g.codes[kOptExitCode] = -1;
  g.sql_max_rows = 100000;
  g.sql_max_size = kDefaultSqlMaxSize;
  text_copy_cut(g.texts[kOptTextStatus], kStatusTextBytes, "OK");
  // Zeroed memory would read as the number 0, so NULL has to be stored explicitly.
  for (double& v : g.array_numbers) v = rt_null_value();
}

// Settings hold their defaults from load, before any code of the program runs.
struct Init {
  // This calls text_copy_cut and rt_null_value during static initialisation, so both must work
  // before main starts.
  Init() { defaults(); }
} g_init;

// A name's position here is its index in array_numbers. The size 5 is repeated in the lookup and
// the range checks, so they must all change together.
constexpr const char* kArrayNumberNames[5] = {"__ARRAY_INDEX", "__ARRAY_PATTERN_INDEX",
                                              "__ARRAY_PATTERN_LEN", "__ARRAY_X", "__ARRAY_Y"};

}  // namespace

void opt_reset_all() { defaults(); }

void opt_set_data_delimiter(const char* text) {
  if (text == nullptr || text[0] == '\0') rt_raise_error(kCoreMsgDelimiterEmpty);
  // The >= leaves room for the terminator: 31 bytes fit the 32-byte buffer and 32 are refused, so
  // the copy below has nothing to cut.
  if (std::strlen(text) >= static_cast<size_t>(kDataDelimiterBytes)) rt_raise_error(kCoreMsgDelimiterTooLong);
  text_copy_cut(g.data_delimiter, sizeof g.data_delimiter, text);
}

void opt_set_print_delimiter(const char* text) {
  if (text == nullptr) rt_raise_error(kCoreMsgPrintDelimiterNull);
  if (std::strlen(text) >= static_cast<size_t>(kPrintTextBytes)) rt_raise_error(kCoreMsgPrintDelimiterTooLong);
  text_copy_cut(g.print_delimiter, sizeof g.print_delimiter, text);
}

void opt_set_print_null(const char* text) {
  if (text == nullptr) rt_raise_error(kCoreMsgPrintNullNull);
  if (std::strlen(text) >= static_cast<size_t>(kPrintTextBytes)) rt_raise_error(kCoreMsgPrintNullTooLong);
  text_copy_cut(g.print_null, sizeof g.print_null, text);
}

void opt_set_input_prompt(const char* text) {
  if (text == nullptr) rt_raise_error(kCoreMsgInputPromptNull);
  if (std::strlen(text) >= static_cast<size_t>(kPrintTextBytes)) rt_raise_error(kCoreMsgInputPromptTooLong);
  text_copy_cut(g.input_prompt, sizeof g.input_prompt, text);
}

void opt_set_timeout(double seconds) {
  // Tested first so that minus infinity gives the default, not 0, and so that NaN, which fails
  // both comparisons below, does not reach the cast.
  if (std::isnan(seconds) || std::isinf(seconds)) {
    g.timeout = kDefaultTimeoutSeconds;
  } else if (seconds <= 0) {
    g.timeout = 0;
  } else if (seconds > kMaxTimeoutSeconds) {
    g.timeout = kMaxTimeoutSeconds;
  } else {
    // A fraction below one also ends as 0: 0.5 floors to 0, while 59.9 gives 59.
    g.timeout = static_cast<int32_t>(std::floor(seconds));
  }
}

void cmd_option_iotimeout(double seconds) {
  // Infinity equals its own floor, so it needs a separate test. Only whole numbers pass, which
  // makes the final cast exact; 2.5 gets this message, 86401 the limit message.
  if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0 || seconds != std::floor(seconds)) {
    rt_raise_error(kCoreMsgIoTimeoutValue);
  }
  if (seconds > kMaxIoTimeoutSeconds) {
    rt_raise_error(kCoreMsgIoTimeoutLimit);
  }
  g.iotimeout = static_cast<int32_t>(seconds);
}

void cmd_option_tempdir(const char* path) {
  if (path == nullptr) path = "";
  if (std::strlen(path) >= static_cast<size_t>(kSettingPathBytes)) rt_raise_error(kCoreMsgTempDirTooLong);
  text_copy_cut(g.tempdir, sizeof g.tempdir, path);
}

void cmd_option_font(int32_t slot, const char* name) {
  if (name == nullptr) rt_raise_error(kCoreMsgFontName);
  size_t n = std::strlen(name);
  if (n > static_cast<size_t>(kMaxFontNameBytes)) rt_raise_error(kCoreMsgFontNameBytes);
  bool only_spaces = true;
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed
    // and would be refused as control bytes.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) rt_raise_error(kCoreMsgFontNameControl);
    if (c != ' ') only_spaces = false;
  }
  // An empty name is accepted and clears the slot.
  if (n > 0 && only_spaces) rt_raise_error(kCoreMsgFontNameSpaces);
  text_copy_cut(g.fonts[slot == 0 ? 0 : 1], kFontNameBytes, name);
}

void cmd_option_readbin_maxsize(double bytes) {
  if (std::isnan(bytes) || bytes <= 0) {
    g.readbin_maxsize = kDefaultReadbinMaxSize;
  } else if (bytes >= kTwoTo63) {
    g.readbin_maxsize = kMaxReadbinMaxSize;
  } else {
    int64_t whole = static_cast<int64_t>(std::floor(bytes));
    // 0.7 floors to 0, and a limit of 0 is replaced by the default.
    g.readbin_maxsize = whole == 0 ? kDefaultReadbinMaxSize : whole;
  }
}

// For "64 mb", strtod stops after 64, the blanks are skipped, the unit gives 1048576 and the
// product 67108864 goes to the numeric setter. The blank before the unit is optional.
void cmd_option_readbin_maxsize_text(const char* text) {
  const char* p = text;
  if (p != nullptr) {
    while (ascii_is_space(*p)) ++p;
  }
  if (p == nullptr || *p == '\0') rt_raise_error(kCoreMsgReadBinMaxText);
  char* end = nullptr;
  double number = std::strtod(p, &end);
  if (end == p || !std::isfinite(number) || number <= 0) rt_raise_error(kCoreMsgReadBinMaxText);
  while (ascii_is_space(*end)) ++end;
  double unit = 0;
  // Exactly two characters must remain, so a blank after the unit is refused as well as a missing
  // unit.
  if (std::strlen(end) == 2) {
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital: 'k' (0x6B) becomes 'K'
    // (0x4B).
    char a = static_cast<char>(end[0] & ~0x20);
    char b = static_cast<char>(end[1] & ~0x20);
    if (b == 'B') {
      if (a == 'K') unit = 1024.0;
      if (a == 'M') unit = 1048576.0;
      if (a == 'G') unit = 1073741824.0;
    }
  }
  if (unit == 0) rt_raise_error(kCoreMsgReadBinMaxUnit);
  double product = number * unit;
  // A finite number can still overflow here, as 1e308 GB does.
  if (!std::isfinite(product) || product <= 0) rt_raise_error(kCoreMsgReadBinMaxText);
  // The numeric setter's rounding still applies: 0.0001 KB is 0.1024 bytes, which floors to 0 and
  // so gives the default.
  cmd_option_readbin_maxsize(product);
}

void cmd_option_pi(double digits) {
  int32_t d = 0;
  // Comparing the converted value with the input refuses fractions such as 2.5, however the
  // conversion rounds.
  if (!rt_double_to_i32(digits, &d) || static_cast<double>(d) != digits || d < 0 || d > kMaxPiDigits) {
    rt_raise_error(kCoreMsgPiDigits);
  }
  g.pi_digits = d;
}

// An OptCode can hold any int32, so the range is checked before indexing. An unknown code reads as
// 0, and storing to one does nothing.
int32_t opt_code(OptCode which) { return which >= 0 && which < kOptCodeCount ? g.codes[which] : 0; }
void opt_set_code(OptCode which, int32_t value) {
  if (which >= 0 && which < kOptCodeCount) g.codes[which] = value;
}

int64_t opt_sql_max_rows() { return g.sql_max_rows; }
void opt_set_sql_max_rows(int64_t rows) { g.sql_max_rows = rows; }
uint64_t opt_sql_max_size() { return g.sql_max_size; }
void opt_set_sql_max_size(uint64_t bytes) { g.sql_max_size = bytes; }
double opt_lib_error_code() { return g.lib_error_code; }
void opt_set_lib_error_code(double code) { g.lib_error_code = code; }

const char* opt_text(OptText which) { return which >= 0 && which < kOptTextCount ? g.texts[which] : ""; }
// Unlike the delimiter setters, this one cuts a long text to 4095 bytes and raises no error.
void opt_set_text(OptText which, const char* text) {
  if (which >= 0 && which < kOptTextCount) text_copy_cut(g.texts[which], kStatusTextBytes, text);
}

const char* opt_data_delimiter() { return g.data_delimiter; }
const char* opt_print_delimiter() { return g.print_delimiter; }
const char* opt_print_null() { return g.print_null; }
const char* opt_input_prompt() { return g.input_prompt; }
int32_t opt_timeout_seconds() { return g.timeout; }
int32_t opt_iotimeout_seconds() { return g.iotimeout; }
const char* opt_tempdir() { return g.tempdir; }
const char* opt_font(int32_t slot) { return g.fonts[slot == 0 ? 0 : 1]; }
int64_t opt_readbin_maxsize() { return g.readbin_maxsize; }
int32_t opt_pi_digits() { return g.pi_digits; }
int32_t opt_struct_base() { return g.codes[kOptStructBase]; }
int32_t opt_get_base() { return g.option_base; }
void opt_set_base(int32_t base) { g.option_base = base; }

// The comparison is exact, including case. The -1 for an unknown name can go straight to the two
// functions below: reading it gives NULL and storing to it is ignored.
int32_t opt_array_number_index(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < 5; ++i) {
    if (std::strcmp(name, kArrayNumberNames[i]) == 0) return i;
  }
  return -1;
}
double opt_array_number(int32_t index) {
  return index >= 0 && index < 5 ? g.array_numbers[index] : rt_null_value();
}
void opt_set_array_number(int32_t index, double value) {
  if (index >= 0 && index < 5) g.array_numbers[index] = value;
}
