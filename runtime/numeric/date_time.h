// TIMER, DATE and DATE$: the wall clock as seconds, one number of the current date or
// time, and the current time (optionally moved by a Japanese relative-date word) written
// through a format text of date tokens.
#pragma once

#include <cstdint>

#include "runtime/platform/file_status.h"

// Bytes of one formatted result, its terminating zero included, and how many results the
// formatter keeps before it reuses a buffer.
constexpr int32_t kDateTextBytes = 512;
constexpr int32_t kDateTextRing = 8;
// The largest week count whose day offset (7 per week) still fits 32 bits.
constexpr int64_t kDateMaxWeeks = 306783378;

// Seconds since 1970 with the microseconds as fraction. Fatal "DATE failed" when the clock
// cannot be read.
double cmd_timer();
// Whole seconds since 1970-01-01 00:00 UTC by the platform's wall clock, also stored in
// *out when out is given.
int64_t rt_current_time(int64_t* out);
// DATE(selector): 0 year, 1 month, 2 day, 3 weekday (0 Sunday), 4 hour, 5 minute, 6 second,
// 7 milliseconds of the clock 0..999, 8 the clock in milliseconds. A selector that is NULL,
// infinite, fractional or outside 0..8 is fatal.
double cmd_date(double selector);
// DATE$(format): the current time formatted. A null format is fatal.
const char* cmd_date_text(const char* format);
// DATE$(format, word): the current day moved by the word, the time of day kept. "NULL" for
// an unknown word; "" for a week count out of range or a date the clock cannot represent.
const char* cmd_date_text_relative(const char* format, const char* word);
// The time ms (milliseconds since 1970) in local time through format's tokens: YYYY WWW sss
// YY MM DD HH mm SS WW M D H m S W, any other byte as it is. At most 511 bytes, cut after
// the last whole UTF-8 character that fits. The text lives in a ring of eight results.
// "NULL" for a NULL time; a null format or a time the local conversion refuses is fatal.
const char* date_format_ms(const char* format, double ms);
// Moves local by the word (compared byte for byte): 1 applied, 0 unknown word (also empty
// or null), -1 a count out of range (more than kDateMaxWeeks weeks, or a day that no longer
// fits 32 bits).
int32_t date_apply_relative_word(const char* word, DateLocalTime* local);
