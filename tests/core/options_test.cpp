// Settings: defaults, clamping setters, the refusals with their messages, READBIN_MAXSIZE
// texts, OPTION PI, OPTION FONT and the text settings' size limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/options.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"

namespace {

// Checks the runtime's settings from both sides: a value goes in through a setter or an OPTION
// command, and comes back through a getter or through the system constant that exposes it.
// Accepted values run in the test process, where the last one set stays in force for the next
// check. Refused values stop the program, so they run in a child process through EXPECT_REFUSED
// and leave the parent's settings untouched. Limits are tested in pairs, the largest accepted size
// in one test and one byte more in its death test.
const double kInf = std::numeric_limits<double>::infinity();

// Runs a setter that must stop the program, in a child: exit code 1 and the message.
#define EXPECT_REFUSED(statement, message) \
  EXPECT_EXIT({ statement; }, ::testing::ExitedWithCode(1), message)

}  // namespace

using Options = orvtest::RuntimeTest;
using OptionsDeath = orvtest::RuntimeTest;

TEST_F(Options, Defaults) {
  // The explicit reset ties the expected values to opt_reset_all itself, not to whatever state the
  // fixture leaves behind.
  opt_reset_all();
  EXPECT_STREQ(opt_data_delimiter(), ",");
  EXPECT_STREQ(opt_print_delimiter(), ",");
  EXPECT_STREQ(opt_print_null(), "[NULL]");
  EXPECT_STREQ(opt_input_prompt(), "?");
  EXPECT_EQ(opt_timeout_seconds(), 60);
  EXPECT_EQ(opt_iotimeout_seconds(), 30);
  EXPECT_EQ(opt_readbin_maxsize(), 67108864);
  EXPECT_EQ(opt_pi_digits(), 15);
  EXPECT_EQ(opt_struct_base(), 1);
  EXPECT_EQ(opt_get_base(), 0);
  EXPECT_STREQ(opt_text(kOptTextStatus), "OK");
  EXPECT_STREQ(opt_text(kOptTextError), "");
  EXPECT_EQ(opt_code(kOptExitCode), -1);
  EXPECT_EQ(opt_code(kOptSqlTimeout), 5000);
  EXPECT_EQ(opt_code(kOptSqlBackup), 10);
  EXPECT_EQ(opt_sql_max_rows(), 100000);
  EXPECT_EQ(opt_sql_max_size(), 67108864u);
}

TEST_F(Options, TimeoutClamps) {
  // Finite values are cut to whole seconds and held within 0 to 86400, so 12.7 gives 12 and 1e9
  // gives 86400. Null and both infinities fall back to the default 60 instead; -infinity does not
  // become 0.
  const struct {
    double in;
    int32_t out;
  } cases[] = {{-5, 0}, {0, 0}, {12.7, 12}, {1e9, 86400}, {86400, 86400}, {86399.9, 86399},
               {rt_null_value(), 60}, {kInf, 60}, {-kInf, 60}, {0.5, 0}};
  for (const auto& c : cases) {
    opt_set_timeout(c.in);
    EXPECT_EQ(opt_timeout_seconds(), c.out) << c.in;
  }
}

TEST_F(Options, IoTimeoutAcceptsWholeSecondsUpTo86400) {
  for (double s : {0.0, 1.0, 86400.0, 30.0}) {
    cmd_option_iotimeout(s);
    EXPECT_EQ(opt_iotimeout_seconds(), static_cast<int32_t>(s));
  }
}

TEST_F(OptionsDeath, IoTimeoutRefusals) {
  const char* kNotInteger = "OPTION IOTIMEOUT requires a finite non-negative integer / "
                            "【OPTION IOTIMEOUTエラー】0以上の有限な整数秒を指定してください。";
  // Unlike the plain timeout setter, this command neither truncates 1.5 nor clamps -1; both are
  // fatal.
  for (double bad : {1.5, -1.0, kInf, rt_null_value()}) {
    EXPECT_REFUSED(cmd_option_iotimeout(bad), kNotInteger) << bad;
  }
  EXPECT_REFUSED(cmd_option_iotimeout(86401), "OPTION IOTIMEOUT must not exceed 86400 seconds / "
                                              "【OPTION IOTIMEOUTエラー】指定できる上限は86400秒です。");
}

TEST_F(Options, ReadbinMaxsizeNumber) {
  // Anything below 1, and null, selects the default of 67108864 bytes (64 * 1048576), so 0.5 does
  // not truncate to a limit of 0. From 1 upwards the fraction is dropped. 2^63 does not fit an
  // int64_t and saturates at INT64_MAX, as does infinity, which is not treated as "use the
  // default" here.
  const struct {
    double in;
    int64_t out;
  } cases[] = {{0.5, 67108864}, {0, 67108864}, {-3, 67108864}, {rt_null_value(), 67108864},
               {1, 1}, {1234.9, 1234}, {9223372036854775808.0, INT64_MAX}, {kInf, INT64_MAX}};
  for (const auto& c : cases) {
    cmd_option_readbin_maxsize(c.in);
    EXPECT_EQ(opt_readbin_maxsize(), c.out) << c.in;
  }
}

TEST_F(Options, ReadbinMaxsizeText) {
  // Units are powers of 1024 in either letter case, with optional spaces before the number and
  // before the unit: 1.5 * 1048576 = 1572864.
  const struct {
    const char* in;
    int64_t out;
  } cases[] = {{"1.5 mb", 1572864}, {"2KB", 2048}, {"  3 Gb", 3221225472LL}, {"1kB", 1024},
               {"0.001KB", 1} /* 1.024 bytes, rounded down */};
  for (const auto& c : cases) {
    cmd_option_readbin_maxsize_text(c.in);
    EXPECT_EQ(opt_readbin_maxsize(), c.out) << c.in;
  }
}

TEST_F(OptionsDeath, ReadbinMaxsizeTextRefusals) {
  // The message depends on which half fails. A usable number with a missing, unknown or
  // trailing-space unit reports the unit, so "10 KB " is refused although leading spaces are fine.
  // A missing, non-positive or non-finite number reports the text, as does 1e308 GB, whose product
  // overflows a double.
  const char* kInvalid = "Invalid READBIN_MAXSIZE text";
  const char* kUnit = "READBIN_MAXSIZE unit must be KB, MB, or GB";
  const struct {
    const char* in;
    const char* message;
  } cases[] = {{"10", kUnit},       {"10 KB ", kUnit}, {"10 K", kUnit},     {"10 KBB", kUnit},
               {"10 TB", kUnit},    {"0 KB", kInvalid}, {"-1 MB", kInvalid}, {"", kInvalid},
               {"   ", kInvalid},   {"MB", kInvalid},   {"inf KB", kInvalid}, {nullptr, kInvalid},
               {"1e308 GB", kInvalid}};
  for (const auto& c : cases) {
    EXPECT_REFUSED(cmd_option_readbin_maxsize_text(c.in), c.message) << (c.in ? c.in : "(null)");
  }
}

TEST_F(Options, PiDigitsAndValue) {
  // __PI yields the number of decimals in force, not the value of pi; rt_pi_value gives the value
  // at that precision. The cases here cannot tell rounding from truncation, whereas 3 digits could
  // (3.142 or 3.141).
  EXPECT_EQ(sysconst_get_number("__PI"), 15);
  EXPECT_DOUBLE_EQ(rt_pi_value(), 3.141592653589793);
  cmd_option_pi(2);
  EXPECT_EQ(sysconst_get_number("__PI"), 2);
  EXPECT_DOUBLE_EQ(rt_pi_value(), 3.14);
  cmd_option_pi(0);
  EXPECT_DOUBLE_EQ(rt_pi_value(), 3);
}

TEST_F(OptionsDeath, PiRefusals) {
  for (double bad : {-1.0, 16.0, 2.5, rt_null_value(), kInf}) {
    EXPECT_REFUSED(cmd_option_pi(bad), "OPTION PI expects an integer from 0 to 15") << bad;
  }
}

TEST_F(Options, FontSlots) {
  cmd_option_font(0, "Noto Sans");
  // Slot 7 lands in the Japanese font, so slot numbers other than 0 and 1 are not refused.
  cmd_option_font(7, "IPAゴシック");
  EXPECT_STREQ(var_get_string_constant("__FONT_LATIN"), "Noto Sans");
  EXPECT_STREQ(var_get_string_constant("__FONT_JAPANESE"), "IPAゴシック");
  cmd_option_font(0, "");  // the empty name clears the slot
  EXPECT_STREQ(var_get_string_constant("__FONT_LATIN"), "");
  cmd_option_font(0, std::string(255, 'x').c_str());
  EXPECT_EQ(std::string(opt_font(0)).size(), 255u);
}

TEST_F(OptionsDeath, FontRefusals) {
  // An empty name is legal and clears the slot, but a name of spaces is an error. DEL (0x7f)
  // counts as a control character along with the codes below 0x20 such as tab.
  const struct {
    const char* in;
    const char* message;
  } cases[] = {{nullptr, "OPTION FONT requires a font-name string"},
               {"   ", "OPTION FONT name must not consist only of spaces"},
               {"a\tb", "OPTION FONT name must not contain control characters"},
               {"a\x7f", "OPTION FONT name must not contain control characters"}};
  for (const auto& c : cases) EXPECT_REFUSED(cmd_option_font(0, c.in), c.message);
  std::string long_name(256, 'y');
  EXPECT_REFUSED(cmd_option_font(1, long_name.c_str()), "OPTION FONT name must be at most 255 UTF-8 bytes");
}

TEST_F(Options, TextSettingsAcceptUpToTheirSize) {
  opt_set_data_delimiter(std::string(31, ';').c_str());
  EXPECT_EQ(std::string(opt_data_delimiter()).size(), 31u);
  opt_set_print_delimiter("");
  EXPECT_STREQ(var_get_string_constant("__PRINT_DELIMITER"), "");
  opt_set_print_null(std::string(1023, 'n').c_str());
  EXPECT_EQ(std::string(var_get_string_constant("__PRINT_NULL")).size(), 1023u);
  opt_set_input_prompt(">>");
  EXPECT_STREQ(var_get_string_constant("__INPUT_PROMPT"), ">>");
  cmd_option_tempdir(std::string(4095, 't').c_str());
  EXPECT_EQ(std::string(opt_tempdir()).size(), 4095u);
}

TEST_F(OptionsDeath, TextSettingRefusals) {
  // Each string is one byte longer than the longest text its setting takes. An empty data
  // delimiter is refused, while an empty print delimiter is accepted.
  std::string s32(32, ';'), s1024(1024, 'x'), s4096(4096, 't');
  EXPECT_REFUSED(opt_set_data_delimiter(""), "Delimiter must not be empty");
  EXPECT_REFUSED(opt_set_data_delimiter(nullptr), "Delimiter must not be empty");
  EXPECT_REFUSED(opt_set_data_delimiter(s32.c_str()), "Delimiter is too long");
  EXPECT_REFUSED(opt_set_print_delimiter(nullptr), "Print delimiter must not be NULL");
  EXPECT_REFUSED(opt_set_print_delimiter(s1024.c_str()), "Print delimiter is too long");
  EXPECT_REFUSED(opt_set_print_null(nullptr), "Print NULL text must not be NULL");
  EXPECT_REFUSED(opt_set_print_null(s1024.c_str()), "Print NULL text is too long");
  EXPECT_REFUSED(opt_set_input_prompt(nullptr), "Input prompt must not be NULL");
  EXPECT_REFUSED(opt_set_input_prompt(s1024.c_str()), "Input prompt is too long");
  EXPECT_REFUSED(cmd_option_tempdir(s4096.c_str()), "OPTION TEMPDIR is too long");
}
