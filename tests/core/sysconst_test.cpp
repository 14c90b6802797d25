// System constants: the text and number tables with their defaults and code words, the
// unknown-name errors, printing, container kinds, #n argument indexes, the heredoc capture
// and the temporary directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// Checks what a BASIC program sees when it reads a system constant, by name, as text, as a number
// or printed. Most tests change the underlying state through an option setter, a runtime record or
// a variable, then read the constant back to show that it follows. This helper runs a print
// function with standard output captured and returns the exact text, so a stray newline would fail
// a comparison. Names that cannot be resolved end the process and are tested in a child. The later
// tests cover container kinds, argument indexes and the heredoc capture, which keeps its state
// between calls until it is reset.
std::string printed(void (*print)(const char*), const char* name) {
  ::testing::internal::CaptureStdout();
  print(name);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

using SysConst = orvtest::RuntimeTest;
using SysConstDeath = orvtest::RuntimeTest;

TEST_F(SysConst, StringDefaults) {
  // __STATUS and __STDERR can also be read with a trailing $, giving the same value.
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"__PRINT_DELIMITER", ","}, {"__PRINT_NULL", "[NULL]"}, {"__DELIMITER", ","},
      {"__CURSOR", "TERMINAL"}, {"__LOCATE", "TERMINAL"}, {"__COLOR", "NONE"},
      {"__COLOR_OPTION", "AUTO"}, {"__SAVEPDF", "AUTO"}, {"__PDFTEXT", "SEARCHABLE"},
      {"__ERR", ""}, {"__ERROR", ""}, {"__READDATA_MISSING", "ERROR"},
      {"__READBIN_MAXSIZE_ERROR", "STOP"}, {"__BINARY_ARRAY_TRIM", "OFF"}, {"__LOG", "ON"},
      {"__SQLLOG", "OFF"}, {"__BITORDER", "LSB"}, {"__INPUT_PROMPT", "?"}, {"__INPUT_STATUS", ""},
      {"__FONT_LATIN", ""}, {"__FONT_JAPANESE", ""}, {"__MEMORYDUMP", "OFF"},
      {"__MEMORYDUMPDIR", "err_dump"}, {"__STATUS", "OK"}, {"__STATUS$", "OK"}, {"__STDERR", ""},
      {"__STDERR$", ""}, {"__LAST_HEREDOC", ""}, {"__LAST_PRINT_PATH", ""}, {"__LAST_PRINT_ERROR", ""},
      {"__ENDIAN", "LITTLE"}, {"__TAB", "\t"}, {"__CR", "\r"}, {"__LF", "\n"}, {"__CRLF", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_STREQ(var_get_string_constant(c.name), c.value) << c.name;
}

TEST_F(SysConst, CodeWords) {
  // Codes outside the known range still give a word, and the fallback differs by setting: 7 for
  // __LOCATE reads as STRICT, like a flag that is not zero, while 9 for __SAVEPDF reads as AUTO.
  // Code 0 is not the default everywhere either, since __PDFTEXT starts as SEARCHABLE and 0 means
  // RASTER.
  const struct {
    OptCode code;
    int32_t value;
    const char* name;
    const char* word;
  } cases[] = {
      {kOptCursorMode, 1, "__CURSOR", "STRICT"},        {kOptLocateMode, 7, "__LOCATE", "STRICT"},
      {kOptSavePdf, 1, "__SAVEPDF", "BUILTIN"},         {kOptSavePdf, 2, "__SAVEPDF", "SYSTEM"},
      {kOptSavePdf, 9, "__SAVEPDF", "AUTO"},            {kOptPdfText, 0, "__PDFTEXT", "RASTER"},
      {kOptReaddataMissing, 1, "__READDATA_MISSING", "FILL"},
      {kOptReadbinMaxsizeError, 1, "__READBIN_MAXSIZE_ERROR", "CONTINUE"},
      {kOptReadbinMaxsizeError, 2, "__READBIN_MAXSIZE_ERROR", "GOTO"},
      {kOptBinaryArrayTrim, 1, "__BINARY_ARRAY_TRIM", "ON"}, {kOptSqlLog, 1, "__SQLLOG", "ON"},
      {kOptSqlLog, 2, "__SQLLOG", "VALUES"},            {kOptBitOrder, 1, "__BITORDER", "MSB"},
      {kOptEndian, 1, "__ENDIAN", "BIG"},               {kOptMemoryDump, 1, "__MEMORYDUMP", "ON"},
  };
  for (const auto& c : cases) {
    opt_set_code(c.code, c.value);
    EXPECT_STREQ(var_get_string_constant(c.name), c.word) << c.name << "=" << c.value;
  }
  opt_set_text(kOptTextStatus, "BUSY");
  opt_set_text(kOptTextError, "boom");
  EXPECT_STREQ(var_get_string_constant("__STATUS"), "BUSY");
  EXPECT_STREQ(var_get_string_constant("__ERR"), "boom");
}

TEST_F(SysConst, NumberTable) {
  const double kInf = std::numeric_limits<double>::infinity();
  // Values are doubles, so __MAX_INT64 is 2^63, the nearest double to 2^63 - 1, and is one too
  // large to convert back to int64_t.
  const struct {
    const char* name;
    double value;
  } cases[] = {
      {"__BASE", 0}, {"__STRUCTBASE", 1}, {"__E", 2.718281828459045}, {"__INF", kInf},
      {"__MAX", 1.7976931348623157e308}, {"__MIN", -1.7976931348623157e308},
      {"__MAX_INT64", 9223372036854775808.0}, {"__MIN_INT64", -9223372036854775808.0},
      {"__MAX_INT32", 2147483647}, {"__MIN_INT32", -2147483648.0}, {"__MAX_INT16", 32767},
      {"__MIN_INT16", -32768}, {"__MAX_INT8", 127}, {"__MIN_INT8", -128}, {"__PI", 15},
      {"__READBIN_MAXSIZE", 67108864}, {"__READBIN_MAXSIZE_ERROR_TARGET", 0}, {"__LOGSIZE", 10485760},
      {"__TIMEOUT", 60}, {"__IOTIMEOUT", 30}, {"__SQLTIMEOUT", 5000}, {"__SQLMAXROWS", 100000},
      {"__SQLMAXSIZE", 67108864}, {"__SQLBACKUP", 10}, {"__EXITCODE", -1}, {"__libErrorCode", 0},
      {"__LIBERRORCODE", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sysconst_get_number(c.name), c.value) << c.name;
  // These stay null until something sets them, which keeps "no result yet" distinct from index 0.
  for (const char* name : {"__ARRAY_INDEX", "__ARRAY_PATTERN_INDEX", "__ARRAY_PATTERN_LEN", "__ARRAY_X",
                           "__ARRAY_Y"}) {
    EXPECT_TRUE(rt_is_null(sysconst_get_number(name))) << name;
  }
  EXPECT_GE(sysconst_get_number("__RUNTIME_MS"), 0);
}

TEST_F(SysConst, WritableArrayNumbersThroughVariables) {
  var_set_number("__ARRAY_X", 12);
  // The length is stored as given, without truncation to a whole number, and writing one constant
  // leaves its neighbours null.
  var_set_number("__ARRAY_PATTERN_LEN", 3.5);
  EXPECT_EQ(var_get_number("__ARRAY_X"), 12);
  EXPECT_EQ(var_get_number("__ARRAY_PATTERN_LEN"), 3.5);
  EXPECT_TRUE(rt_is_null(var_get_number("__ARRAY_Y")));
}

TEST_F(SysConst, MemoryConstantsFollowTheLimit) {
  // With no limit in force __MEMORYFREE is 0, which here means "no limit" and not "nothing left".
  // Once a limit is set, given in units of 1048576 bytes, it becomes the limit minus the bytes in
  // use.
  mem_limit_disable();
  EXPECT_EQ(sysconst_get_number("__MEMORYLIMIT"), 0);
  EXPECT_EQ(sysconst_get_number("__MEMORYFREE"), 0);
  EXPECT_EQ(sysconst_get_number("__MEMORYUSED"), static_cast<double>(mem_used_bytes()));
  EXPECT_GE(sysconst_get_number("__MEMORYPEAK"), sysconst_get_number("__MEMORYUSED"));
  cmd_option_memorylimit(64);
  EXPECT_EQ(sysconst_get_number("__MEMORYLIMIT"), 64.0 * 1048576);
  EXPECT_EQ(sysconst_get_number("__MEMORYFREE"), 64.0 * 1048576 - static_cast<double>(mem_used_bytes()));
}

TEST_F(SysConstDeath, UnknownNames) {
  EXPECT_EXIT(var_get_string_constant("__NOSUCH"), ::testing::ExitedWithCode(1), "Unknown string system constant");
  // The numeric lookup gives the same message for an unknown name as for a real text constant such
  // as __OS, so the message alone does not show that a name exists. var_get_number reaches this
  // lookup for names starting with two underscores, as __T_NUMBER shows.
  EXPECT_EXIT(sysconst_get_number("__NOSUCH"), ::testing::ExitedWithCode(1),
              "String system constant used as a number");
  EXPECT_EXIT(sysconst_get_number("__OS"), ::testing::ExitedWithCode(1), "String system constant used as a number");
  EXPECT_EXIT(var_get_number("__T_NUMBER"), ::testing::ExitedWithCode(1), "String system constant used as a number");
  EXPECT_EXIT(print_system_constant("__NOSUCH"), ::testing::ExitedWithCode(1), "Unknown string system constant");
}

TEST_F(SysConst, WorkingAndTemporaryDirectories) {
  orvtest::ScopedWorkDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(var_get_string_constant("__PWD"), cwd);
  EXPECT_STREQ(var_get_string_constant("__CWD"), cwd);
  // Plants a known start-up directory so that the fallback is visible: OPTION TEMPDIR overrides
  // it, and a null argument drops the override and brings it back.
  std::snprintf(rt_environment_mut()->temp_dir, kEnvPathText, "%s", "/start/tmp");
  EXPECT_STREQ(var_get_string_constant("__TEMPDIR"), "/start/tmp");
  cmd_option_tempdir("/mine");
  EXPECT_STREQ(var_get_string_constant("__TEMPDIR"), "/mine");
  cmd_option_tempdir(nullptr);
  EXPECT_STREQ(var_get_string_constant("__TEMPDIR"), "/start/tmp");

  // rt_temp_directory picks up the changed variable without the start-up record being rebuilt.
  // Trailing slashes are removed, except that the root stays "/" and does not become empty.
  setenv("TMPDIR", "/var/tmp///", 1);
  EXPECT_STREQ(rt_temp_directory(), "/var/tmp");
  setenv("TMPDIR", "/", 1);
  EXPECT_STREQ(rt_temp_directory(), "/");
}

TEST_F(SysConst, Printing) {
  EXPECT_EQ(printed(print_system_constant, "__BASE"), "0");
  EXPECT_EQ(printed(print_system_constant, "NULL"), "NULL");
  // Printing uses 15 significant digits, so 2.718281828459045 loses its last digit to rounding.
  EXPECT_EQ(printed(print_system_constant, "__E"), "2.71828182845905");
  EXPECT_EQ(printed(print_system_constant, "__ARRAY_X"), "NULL");
  EXPECT_EQ(printed(print_system_constant, "__OS"), std::string(var_get_string_constant("__OS")));
  var_set_string("word", "héllo");
  var_set_number("n", 2.5);
  EXPECT_EQ(printed(print_variable, "word"), "héllo");
  EXPECT_EQ(printed(print_variable, "n"), "2.5");
  // A variable that was never set prints as NULL, whereas an unknown system constant is fatal.
  EXPECT_EQ(printed(print_variable, "missing"), "NULL");
  EXPECT_EQ(printed(print_variable, "__MAX_INT32"), "2147483647");
}

TEST_F(SysConst, ContainerAndElementKinds) {
  // Container kinds seen here are 0 for nothing, 3 for an array with width and height, 4 for a
  // plain array and 5 for a hash. Element kinds are 1 for a number, 2 for text and 0 for null.
  // Element 0 is never assigned, yet reads as a number after DIM.
  EXPECT_EQ(var_container_kind("nothing"), 0);
  cmd_dim("A", 3);
  array_set_string_at("A", 1, "t");
  array_set_number_at("A", 2, rt_null_value());
  EXPECT_EQ(var_container_kind("A"), 4);
  EXPECT_EQ(array_element_kind("A", 0), 1);
  EXPECT_EQ(array_element_kind("A", 1), 2);
  EXPECT_EQ(array_element_kind("A", 2), 0);
  EXPECT_EQ(array_element_kind("nothing", 0), 0);
  ArrayDesc* a = array_find("A");
  // Setting the dimensions directly in the descriptor is enough to turn kind 4 into kind 3.
  a->width = 2;
  a->height = 1;
  EXPECT_EQ(var_container_kind("A"), 3);
  hash_set_number("H", "k", 1);
  EXPECT_EQ(var_container_kind("H"), 5);
  hash_set_number("A", "k", 1);  // arrays are tested before hashes
  EXPECT_EQ(var_container_kind("A"), 3);
}

TEST_F(SysConstDeath, ElementKindOutsideTheArray) {
  cmd_dim("A", 3);
  // A bad index in an existing array is fatal, while asking about an array that does not exist
  // just returns 0.
  EXPECT_EXIT(array_element_kind("A", 9), ::testing::ExitedWithCode(1), "Array index out of bounds");
}

namespace {
void four_arguments() { orvtest::set_arguments({"prog", "one", "two", "three"}); }
}  // namespace

TEST_F(SysConst, ArgumentIndexes) {
  four_arguments();
  // Negative numbers count back from the end: with four entries, -1 is 4 - 1 = 3 and -3 is 1.
  const struct {
    int32_t n, index;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {-1, 3}, {-3, 1}};
  for (const auto& c : cases) EXPECT_EQ(rt_resolve_argv_index(c.n), c.index) << c.n;
  EXPECT_STREQ(rt_argument_path(-1), "three");
  EXPECT_STREQ(rt_argument_path(1), "one");
}

TEST_F(SysConstDeath, ArgumentIndexRefusals) {
  four_arguments();
  // -4 would land on entry 0, the program name, but counting from the end stops at the first real
  // argument. A direct 0 resolves, yet is refused as a path.
  EXPECT_EXIT(rt_resolve_argv_index(-4), ::testing::ExitedWithCode(1), "Command-line argument #-4 was not provided");
  EXPECT_EXIT(rt_resolve_argv_index(4), ::testing::ExitedWithCode(1), "Command-line argument #4 was not provided");
  EXPECT_EXIT(rt_argument_path(0), ::testing::ExitedWithCode(1), "File index #0 cannot be used as a path");
}

TEST_F(SysConst, HeredocCaptureKeepsWholeCharactersUpTo8192Bytes) {
  orvtest::ScopedWorkDir dir;
  // The truncation notice quotes this line number, so it is set before the overflow.
  rt_basic_line = 42;
  heredoc_capture_reset();
  heredoc_capture_append("ab");
  EXPECT_STREQ(var_get_string_constant("__LAST_HEREDOC"), "ab");
  // 2 + 3 * 2730 = 8192 bytes fit exactly; the next three-byte character does not.
  std::string kana;
  // 3000 characters of three bytes make 9000 bytes, well past the 8190 still free.
  for (int i = 0; i < 3000; ++i) kana += "あ";
  heredoc_capture_append(kana.c_str());
  std::string kept = var_get_string_constant("__LAST_HEREDOC");
  EXPECT_EQ(kept.size(), 8192u);
  EXPECT_EQ(kept.substr(0, 5), "abあ");
  heredoc_capture_append("more");  // ignored until the next reset
  EXPECT_EQ(std::string(var_get_string_constant("__LAST_HEREDOC")).size(), 8192u);
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  const std::string notice = "__LAST_HEREDOC の保存サイズが8192バイトを超えたため切り詰めました。エラー行:42";
  size_t first = log.find(notice);
  ASSERT_NE(first, std::string::npos) << log;
  // One notice per capture: the later append to the full buffer adds no second entry.
  EXPECT_EQ(log.find(notice, first + 1), std::string::npos);
  heredoc_capture_reset();
  heredoc_capture_append("x");
  EXPECT_STREQ(var_get_string_constant("__LAST_HEREDOC"), "x");

  // A character cut short at the end of the text is kept byte by byte.
  heredoc_capture_reset();
  // 0xE3 announces a three-byte character but the text ends after two bytes, so the copy must not
  // read past the terminator.
  heredoc_capture_append("\xE3\x81");
  EXPECT_EQ(std::string(var_get_string_constant("__LAST_HEREDOC")), "\xE3\x81");
}
