// TIMER, DATE and DATE$: the token table, the relative-date words, the 511-byte cut and
// the selector errors, with the time zone pinned; random instants against Python's
// datetime and zoneinfo in three zones, one with daylight saving.
#include "runtime/numeric/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>
#include <string>

#include "support/runtime_fixture.h"

namespace {

// Pins the time zone so that expected local times do not depend on the machine, and offers helpers
// that go from calendar fields to an instant and back through the runtime's own conversions.
class DateTime : public orvtest::RuntimeWorkDirTest {
 protected:
  void SetUp() override {
    RuntimeWorkDirTest::SetUp();
    use_zone("Asia/Tokyo");
  }
  // The order matters: the C library keeps the zone it last read, so tzset must run after the base
  // class has restored the variable, or later tests would still see the pinned zone.
  void TearDown() override {
    RuntimeWorkDirTest::TearDown();  // puts TZ back
    tzset();
  }
  // Changing the variable alone is not enough, since reentrant conversions such as localtime_r
  // need not read it again; tzset makes the change effective.
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // Milliseconds of a local time in the pinned zone.
  static double local_ms(int year, int month, int day, int hour, int minute, int second, int millis) {
    DateLocalTime t{year, month, day, hour, minute, second, 0, 0, -1};
    int64_t s = 0;
    // EXPECT is used rather than ASSERT because a fatal assertion returns without a value and so
    // cannot stand in a function that returns one.
    EXPECT_TRUE(date_make_time(t, &s));
    return static_cast<double>(s) * 1000.0 + millis;
  }
  // Noon keeps the date steady should a conversion shift the time by an hour.
  static DateLocalTime local(int year, int month, int day) { return DateLocalTime{year, month, day, 12, 0, 0, 0, 0, -1}; }
  // The record the word leaves, normalised through the conversions.
  static DateLocalTime moved(DateLocalTime t, const char* word) {
    EXPECT_EQ(date_apply_relative_word(word, &t), 1) << word;
    int64_t s = 0;
    EXPECT_TRUE(date_make_time(t, &s));
    DateLocalTime out{};
    EXPECT_TRUE(date_local_time(s, &out));
    return out;
  }
};

// Checks the structure only: each lead byte must be followed by the right number of continuation
// bytes within the text. It does not look for overlong forms or surrogates, which is enough to
// notice a character cut in half.
bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The tests run from the highest lead bytes down, as each compares only a lower bound. A stray
    // continuation byte, 0x80 to 0xBF, falls through to 0.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Tokens are case-sensitive, MM being the month and mm the minutes, and the longest one wins:
// YYYYY is a year followed by a literal Y. Letters that form no token are copied, so ss stays as
// it is although sss means milliseconds.
TEST_F(DateTime, FormatsTokens) {
  const double ms = local_ms(2026, 12, 13, 10, 58, 27, 42);
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"YYYY/MM/DD HH:mm:SS.sss (WWW)", "2026/12/13 10:58:27.042 (日曜日)"},
      {"YYMMDD", "261213"},
      {"YYYYY", "2026Y"},
      {"ss", "ss"},
      {"M/D H:m:S W WW", "12/13 10:58:27 日 日曜"},
      {"s d h", "s d h"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(date_format_ms(c.format, ms), c.expected) << c.format;
  EXPECT_STREQ(date_format_ms("YYYY", std::nan("")), "NULL");
  // Single-digit fields and a negative time: millis wrap into 0..999.
  EXPECT_STREQ(date_format_ms("M D H m S sss", local_ms(2027, 1, 2, 3, 4, 5, 6)), "1 2 3 4 5 006");
  use_zone("UTC");
  // One millisecond before the epoch belongs to second -1 with 999 milliseconds; rounding towards
  // zero would give the wrong second.
  EXPECT_STREQ(date_format_ms("YYYY/MM/DD HH:mm:SS.sss", -1.0), "1969/12/31 23:59:59.999");
}

// 511 bytes hold 56 names of 9 bytes, 504 in all, and two more 3-byte characters make 510. The one
// byte left cannot hold another character and stays unused, while plain ASCII fills all 511.
TEST_F(DateTime, CutsAtTheLastWholeCharacter) {
  std::string many_days;
  for (int i = 0; i < 200; ++i) many_days += "WWW";  // 9 bytes each
  const double ms = local_ms(2026, 12, 13, 0, 0, 0, 0);
  std::string out = date_format_ms(many_days.c_str(), ms);
  EXPECT_LE(out.size(), 511u);
  EXPECT_EQ(out.size(), 510u);  // 56 whole names and two characters of the 57th
  EXPECT_TRUE(valid_utf8(out));
  EXPECT_EQ(std::string(date_format_ms(std::string(600, 'x').c_str(), ms)), std::string(511, 'x'));
  // A literal multi-byte character the room cuts is dropped whole too.
  std::string literal = std::string(510, 'a') + "日";
  EXPECT_EQ(std::string(date_format_ms(literal.c_str(), ms)), std::string(510, 'a'));
}

// Results live in eight buffers used in turn, so a returned pointer is good until the eighth call
// after it. Callers that need the text for longer must copy it.
TEST_F(DateTime, KeepsEightResults) {
  const double ms = local_ms(2026, 1, 1, 0, 0, 0, 0);
  const char* first = date_format_ms("YYYY", ms);
  for (int i = 0; i < 7; ++i) date_format_ms("MM", ms);
  EXPECT_STREQ(first, "2026");
  date_format_ms("DD", ms);
  EXPECT_STREQ(first, "01");  // the ninth call reused the first buffer
}

// The sign of a count combines with the direction of the word: -2 days before is two days later,
// the 15th. A leading space and a plus sign are accepted. Month words keep the day, and the hour
// stays as it was.
TEST_F(DateTime, AppliesRelativeWords) {
  const struct {
    const char* word;
    int year, month, day;
  } cases[] = {
      {"今日", 2026, 12, 13},    {"昨日", 2026, 12, 12},   {"きのう", 2026, 12, 12}, {"一昨日", 2026, 12, 11},
      {"おととい", 2026, 12, 11}, {"明日", 2026, 12, 14},   {"あした", 2026, 12, 14}, {"明後日", 2026, 12, 15},
      {"あさって", 2026, 12, 15}, {"先週", 2026, 12, 6},    {"先々週", 2026, 11, 29}, {"来週", 2026, 12, 20},
      {"再来週", 2026, 12, 27},   {"先月", 2026, 11, 13},   {"前月", 2026, 11, 13},   {"翌月", 2027, 1, 13},
      {"翌々月", 2027, 2, 13},    {"3日後", 2026, 12, 16},  {"-2日前", 2026, 12, 15}, {"0週間後", 2026, 12, 13},
      {"2週間前", 2026, 11, 29},  {" +1日前", 2026, 12, 12}, {"20日後", 2027, 1, 2},
  };
  for (const auto& c : cases) {
    DateLocalTime t = moved(local(2026, 12, 13), c.word);
    EXPECT_EQ(t.year, c.year) << c.word;
    EXPECT_EQ(t.month, c.month) << c.word;
    EXPECT_EQ(t.day, c.day) << c.word;
    EXPECT_EQ(t.hour, 12) << c.word;
  }
  // Month overflow is normalised: 31 December + 2 months is 3 March (2 March in a leap year).
  DateLocalTime t = moved(local(2026, 12, 31), "翌々月");
  EXPECT_EQ(t.month * 100 + t.day, 303);
  t = moved(local(2027, 12, 31), "翌々月");
  EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 20280302);
}

// The return value is 1 when the word was applied, 0 when the text is not a relative word, and -1
// when it is one but its offset does not fit. Spaces after the number or after the word make it no
// match.
TEST_F(DateTime, RefusesMalformedWordsAndCounts) {
  const struct {
    const char* word;
    int32_t result;
  } cases[] = {
      {"3 日後", 0},           {"日後", 0},        {"", 0},           {"3日", 0},         {"3日後 ", 0},
      {"x3日後", 0},           {"明日 ", 0},       {"306783379週間後", -1}, {"-306783379週間前", -1},
      {"99999999999日前", 1},  // saturates at the 32-bit limit, still a day count
  };
  for (const auto& c : cases) {
    DateLocalTime t = local(2026, 12, 13);
    EXPECT_EQ(date_apply_relative_word(c.word, &t), c.result) << c.word;
  }
  DateLocalTime t = local(2026, 12, 1);
  EXPECT_EQ(date_apply_relative_word("306783378週間後", &t), 1);
  // The largest week count that fits: 7 * 306783378 = 2147483646, and with day 1 the field reaches
  // exactly INT32_MAX. One more week gives 2147483653, which is refused in the table above.
  EXPECT_EQ(t.day, 1 + 7 * 306783378LL);
  EXPECT_EQ(date_apply_relative_word(nullptr, &t), 0);
  // A day offset that no longer fits the 32-bit day field.
  t = local(2026, 12, 13);
  EXPECT_EQ(date_apply_relative_word("2147483647日後", &t), -1);
}

// The two failures look different to the caller: text that is no relative word, or a null one,
// gives the word NULL, while an offset that is too large gives an empty string.
TEST_F(DateTime, RelativeTextForms) {
  EXPECT_STREQ(cmd_date_text_relative("YYYY", "3 日後"), "NULL");
  EXPECT_STREQ(cmd_date_text_relative("YYYY", "日後"), "NULL");
  EXPECT_STREQ(cmd_date_text_relative("YYYY", nullptr), "NULL");
  EXPECT_STREQ(cmd_date_text_relative("YYYY", "306783379週間後"), "");
  // Today through the word and without it name the same day (unless midnight passes).
  std::string plain = cmd_date_text("YYYY/MM/DD");
  std::string today = cmd_date_text_relative("YYYY/MM/DD", "今日");
  // The plain date is taken before and again after the relative one. If both agree, midnight did
  // not fall between the calls and the comparison is fair; otherwise it is skipped.
  if (plain == cmd_date_text("YYYY/MM/DD")) {
    EXPECT_EQ(plain, today);
  }
}

TEST_F(DateTime, ClockReadings) {
  double t0 = cmd_timer();
  // Selector 8 gives milliseconds and TIMER seconds. This reading is taken between two TIMER
  // readings and must lie between them, give or take one millisecond for truncation.
  double d8 = cmd_date(8);
  double t1 = cmd_timer();
  EXPECT_GE(d8 / 1000.0, std::floor(t0 * 1000) / 1000 - 0.001);
  EXPECT_LE(d8 / 1000.0, t1 + 0.001);
  double d7 = cmd_date(7);
  EXPECT_EQ(d7, std::floor(d7));
  EXPECT_GE(d7, 0);
  EXPECT_LE(d7, 999);
  double month = cmd_date(1), day = cmd_date(2), weekday = cmd_date(3);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_GE(weekday, 0);
  EXPECT_LE(weekday, 6);
  // Relies on the machine's clock being set to 2026 or later.
  EXPECT_GE(cmd_date(0), 2026);
}

// Fractions, values outside 0 to 8, NaN and infinity all stop the program rather than being
// rounded or clamped. An instant too large to convert, such as 1e300 milliseconds, stops it as
// well.
TEST_F(DateTime, StopsOnBadSelectorsAndFormats) {
  const std::string message = "DATE numeric selector must be an integer from 0 to 8";
  for (double selector : {2.5, -1.0, 9.0, std::nan(""), static_cast<double>(INFINITY)}) {
    EXPECT_EXIT(cmd_date(selector), ::testing::ExitedWithCode(1), orvtest::exact(message)) << selector;
  }
  EXPECT_EXIT(cmd_date_text(nullptr), ::testing::ExitedWithCode(1), "DATE format must not be NULL");
  EXPECT_EXIT(date_format_ms(nullptr, 0), ::testing::ExitedWithCode(1), "DATE format must not be NULL");
  EXPECT_EXIT(cmd_date_text_relative(nullptr, "今日"), ::testing::ExitedWithCode(1), "DATE format must not be NULL");
  EXPECT_EXIT(date_format_ms("YYYY", 1e300), ::testing::ExitedWithCode(1), "DATE failed");
}

TEST_F(DateTime, AgreesWithPythonInThreeZones) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::mt19937_64 rng(20261213);
  // In seconds this runs from about 1906 to 2096, so instants before the epoch are covered too.
  std::uniform_int_distribution<int64_t> instants(-2000000000LL, 4000000000LL);
  std::vector<int64_t> ms;
  for (int i = 0; i < 200; ++i) ms.push_back(instants(rng) * 1000 + static_cast<int64_t>(rng() % 1000));
  // Around the 2026 daylight-saving changes of New York.
  for (int64_t s : {1772953200LL, 1772956800LL, 1793512800LL, 1793516400LL}) ms.push_back(s * 1000 + 5);
  std::ostringstream list;
  for (int64_t v : ms) list << v << ' ';
  // Python's divmod rounds down, so negative instants also get milliseconds from 0 to 999, as the
  // runtime does. The names start on Monday because weekday() counts from there.
  const char* script =
      "import sys, datetime, zoneinfo\n"
      "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
      "names = ['月曜日','火曜日','水曜日','木曜日','金曜日','土曜日','日曜日']\n"
      "for v in sys.argv[2:]:\n"
      "    ms = int(v); s, m = divmod(ms, 1000)\n"
      "    t = datetime.datetime.fromtimestamp(s, z)\n"
      "    print(t.strftime('%Y/%m/%d %H:%M:%S') + '.%03d ' % m + names[t.weekday()])\n";
  orvtest::write_file("peer.py", script);
  for (const char* zone : {"Asia/Tokyo", "America/New_York", "Australia/Adelaide"}) {
    std::string out;
    ASSERT_EQ(orvtest::run_command(std::string("python3 peer.py ") + zone + " " + list.str(), &out), 0);
    // Python receives the zone as an argument, while the runtime takes it from TZ, so it is
    // switched before any formatting. TearDown undoes the last switch.
    use_zone(zone);
    std::istringstream lines(out);
    std::string line;
    for (int64_t v : ms) {
      ASSERT_TRUE(std::getline(lines, line));
      // The instants stay near 4e12 milliseconds at most, far below 2^53, so the conversion to
      // double is exact.
      EXPECT_EQ(date_format_ms("YYYY/MM/DD HH:mm:SS.sss WWW", static_cast<double>(v)), line) << zone << " " << v;
    }
  }
}

}  // namespace
