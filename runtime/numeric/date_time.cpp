// TIMER, DATE and DATE$ over the platform's wall clock and local-time conversions.
#include "runtime/numeric/date_time.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/values.h"
#include "runtime/numeric/numeric_messages.h"
#include "runtime/platform/files.h"

namespace {

// Indexed by DateLocalTime::weekday without a range check, so this table and the two below must
// start at Sunday and keep the same order.
const char* const kWeekdayLong[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
const char* const kWeekdayMid[] = {"日曜", "月曜", "火曜", "水曜", "木曜", "金曜", "土曜"};
const char* const kWeekdayShort[] = {"日", "月", "火", "水", "木", "金", "土"};

// A returned text stays intact until date_format_ms has run kDateTextRing more times; callers
// neither free it nor keep it longer than that.
char g_ring[kDateTextRing][kDateTextBytes];
int32_t g_ring_next = 0;

// Callers use both outputs without a test, relying on the raised error not to return here.
void clock_now(int64_t* seconds, int32_t* micros) {
  if (!rt_time_of_day(seconds, micros)) rt_raise_error(kDateMsgFailed);
}

// Output with a fixed room: appends cut to what is left.
struct Out {
  // Points to kDateTextBytes bytes; kRoom leaves the last one for the terminating zero.
  char* buffer;
  size_t length = 0;
  bool cut = false;
  static constexpr size_t kRoom = kDateTextBytes - 1;

  // Cuts by bytes, so a weekday name may be split in the middle of a character. The cut flag tells
  // date_format_ms to repair the end.
  void put(const char* text, size_t n) {
    size_t room = kRoom - length;
    if (n > room) {
      n = room;
      cut = true;
    }
    std::memcpy(buffer + length, text, n);
    length += n;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void number(const char* format, int value) {
    char digits[32];
    int n = std::snprintf(digits, sizeof digits, format, value);
    put(digits, static_cast<size_t>(n));
  }
};

// Length of the UTF-8 sequence a lead byte opens (1 for a stray byte).
size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Drops a multi-byte character that the cut left unfinished at the end.
size_t trim_partial_character(const char* text, size_t length) {
  // Steps back over continuation bytes to the lead byte and compares what is present with what the
  // lead announces. For 日 (E6 97 A5) cut after E6 97, back is 1 and need is 3, so the length falls
  // back to the position of E6.
  size_t i = length;
  size_t back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return length;
  unsigned char lead = static_cast<unsigned char>(text[i - 1]);
  if (lead < 0xC0) return length;
  size_t need = utf8_sequence_length(lead);
  return (back + 1 < need) ? i - 1 : length;
}

bool starts(const char* p, const char* token) { return std::strncmp(p, token, std::strlen(token)) == 0; }

// strtol-style base-10 count: leading white space, a sign, at least one digit, saturating
// at the 32-bit limits. Null when there is no digit.
const char* read_count(const char* p, int64_t* out) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return nullptr;
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits past the guard are still consumed, so the returned pointer lands behind the whole
    // number. The largest value this can reach is 21474836489, far inside 64 bits; the clamps
    // below bring it to the 32-bit limits.
    if (value <= 2147483648LL) value = value * 10 + (*p - '0');
    ++p;
  }
  value = negative ? -value : value;
  if (value > 2147483647LL) value = 2147483647LL;
  if (value < -2147483648LL) value = -2147483648LL;
  *out = value;
  return p;
}

// A word with fixed offsets; both are added to the local date, and the one that does not apply is
// 0.
struct FixedWord {
  const char* word;
  int32_t days;
  int32_t months;
};

const FixedWord kFixedWords[] = {
    {"今日", 0, 0},     {"昨日", -1, 0},   {"きのう", -1, 0},  {"一昨日", -2, 0}, {"おととい", -2, 0},
    {"明日", 1, 0},     {"あした", 1, 0},  {"明後日", 2, 0},   {"あさって", 2, 0}, {"先週", -7, 0},
    {"先々週", -14, 0}, {"来週", 7, 0},    {"再来週", 14, 0},  {"先月", 0, -1},   {"前月", 0, -1},
    {"翌月", 0, 1},     {"翌々月", 0, 2},
};

// Leaves local untouched on overflow. The day may run past the month's end (31 + 3 gives 34); it
// is not folded back here but handed on as it is to date_make_time.
int32_t shift_days(DateLocalTime* local, int64_t days) {
  int64_t day = static_cast<int64_t>(local->day) + days;
  if (day > 2147483647LL || day < -2147483648LL) return -1;
  local->day = static_cast<int>(day);
  return 1;
}

}  // namespace

// Tries the fixed words first, then a count followed by a unit. Both comparisons cover the
// complete text, so trailing characters make the word unknown.
int32_t date_apply_relative_word(const char* word, DateLocalTime* local) {
  if (!word || !*word || !local) return 0;
  for (const FixedWord& w : kFixedWords) {
    if (std::strcmp(word, w.word) != 0) continue;
    local->day += w.days;
    local->month += w.months;
    return 1;
  }
  // The count may carry a sign: "-3日後" moves three days back, as "3日前" does.
  int64_t n = 0;
  const char* rest = read_count(word, &n);
  if (!rest) return 0;
  if (std::strcmp(rest, "日後") == 0) return shift_days(local, n);
  if (std::strcmp(rest, "日前") == 0) return shift_days(local, -n);
  bool ahead = std::strcmp(rest, "週間後") == 0;
  if (!ahead && std::strcmp(rest, "週間前") != 0) return 0;
  // Checked before multiplying by 7: 306783378 weeks are 2147483646 days, the last multiple that
  // fits 32 bits. shift_days still checks the sum with the current day.
  if (n > kDateMaxWeeks || n < -kDateMaxWeeks) return -1;
  return shift_days(local, ahead ? 7 * n : -7 * n);
}

const char* date_format_ms(const char* format, double ms) {
  if (!format) rt_raise_error(kDateMsgFormatNull);
  if (rt_is_null(ms)) return "NULL";
  // floor, not truncation, keeps times before 1970 right: for ms = -1 the second is -1 and the
  // millisecond becomes 999 after the correction below, not second 0 with millisecond -1.
  double whole_seconds = std::floor(ms / 1000.0);
  // Beyond ±2^62 seconds no local conversion answers; say so rather than overflow.
  if (!(std::fabs(whole_seconds) < 4.6e18)) rt_raise_error(kDateMsgFailed);
  int64_t seconds = static_cast<int64_t>(whole_seconds);
  int millis = static_cast<int>(std::fmod(std::floor(ms), 1000.0));
  if (millis < 0) millis += 1000;
  DateLocalTime t;
  if (!date_local_time(seconds, &t)) rt_raise_error(kDateMsgFailed);

  // The slot is taken after the checks that can raise an error, so a failed call uses up no ring
  // entry.
  char* buffer = g_ring[g_ring_next];
  g_ring_next = (g_ring_next + 1) % kDateTextRing;
  Out out{buffer};
  const char* p = format;
  while (*p && out.length < Out::kRoom) {
    // Longer tokens must be tested before their own prefixes (YYYY before YY, WWW before WW before
    // W, MM before M), or "YYYY" would print the two-digit year twice. Case separates month MM
    // from minute mm. There is no escape: in "Date" the D becomes the day number and "ate" is
    // copied. The YY arithmetic keeps the result in 0..99 for a negative year too.
    if (starts(p, "YYYY")) out.number("%04d", t.year), p += 4;
    else if (starts(p, "WWW")) out.put(kWeekdayLong[t.weekday]), p += 3;
    else if (starts(p, "sss")) out.number("%03d", millis), p += 3;
    else if (starts(p, "YY")) out.number("%02d", ((t.year % 100) + 100) % 100), p += 2;
    else if (starts(p, "MM")) out.number("%02d", t.month), p += 2;
    else if (starts(p, "DD")) out.number("%02d", t.day), p += 2;
    else if (starts(p, "HH")) out.number("%02d", t.hour), p += 2;
    else if (starts(p, "mm")) out.number("%02d", t.minute), p += 2;
    else if (starts(p, "SS")) out.number("%02d", t.second), p += 2;
    else if (starts(p, "WW")) out.put(kWeekdayMid[t.weekday]), p += 2;
    else if (*p == 'M') out.number("%d", t.month), ++p;
    else if (*p == 'D') out.number("%d", t.day), ++p;
    else if (*p == 'H') out.number("%d", t.hour), ++p;
    else if (*p == 'm') out.number("%d", t.minute), ++p;
    else if (*p == 'S') out.number("%d", t.second), ++p;
    else if (*p == 'W') out.put(kWeekdayShort[t.weekday]), ++p;
    else out.put(p, 1), ++p;
  }
  // The room ran out while bytes remained, or inside a token: keep whole characters only.
  if (out.cut || *p) out.length = trim_partial_character(buffer, out.length);
  buffer[out.length] = '\0';
  return buffer;
}

double cmd_timer() {
  int64_t seconds;
  int32_t micros;
  clock_now(&seconds, &micros);
  return static_cast<double>(seconds) + micros / 1e6;
}

int64_t rt_current_time(int64_t* out) {
  int64_t now = plat_unix_time();
  if (out) *out = now;
  return now;
}

double cmd_date(double selector) {
  // Must come before the cast below, since converting NaN, infinity or an out-of-range double to
  // int is undefined.
  if (rt_is_null(selector) || !std::isfinite(selector) || selector != std::floor(selector) || selector < 0 ||
      selector > 8)
    rt_raise_error(kDateMsgSelector);
  int which = static_cast<int>(selector);
  // Selectors 7 and 8 need the sub-second part, which DateLocalTime does not supply here, so they
  // read the clock directly and skip the local conversion.
  if (which >= 7) {
    int64_t seconds;
    int32_t micros;
    clock_now(&seconds, &micros);
    if (which == 7) return micros / 1000;
    return static_cast<double>(seconds) * 1000.0 + micros / 1000;
  }
  DateLocalTime t;
  if (!date_local_time(rt_current_time(nullptr), &t)) rt_raise_error(kDateMsgFailed);
  switch (which) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.weekday;
    case 4: return t.hour;
    case 5: return t.minute;
    // Reached for 6 alone, as the checks above leave no other value.
    default: return t.second;
  }
}

const char* cmd_date_text(const char* format) {
  if (!format) rt_raise_error(kDateMsgFormatNull);
  int64_t seconds;
  int32_t micros;
  clock_now(&seconds, &micros);
  return date_format_ms(format, static_cast<double>(seconds) * 1000.0 + micros / 1000);
}

const char* cmd_date_text_relative(const char* format, const char* word) {
  if (!format) rt_raise_error(kDateMsgFormatNull);
  int64_t seconds;
  int32_t micros;
  clock_now(&seconds, &micros);
  DateLocalTime t;
  if (!date_local_time(seconds, &t)) rt_raise_error(kDateMsgFailed);
  // An unknown word and an unusable count give different results, "NULL" and "", so the two codes
  // must stay apart.
  int32_t applied = date_apply_relative_word(word, &t);
  if (applied == 0) return "NULL";
  if (applied < 0) return "";
  int64_t moved;
  if (!date_make_time(t, &moved)) return "";
  // The broken-down time went through whole seconds, so the milliseconds of the original clock
  // reading are added back here.
  return date_format_ms(format, static_cast<double>(moved) * 1000.0 + micros / 1000);
}
