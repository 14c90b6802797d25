// What the runtime reports about one file: its kind, size and times (statx, with the birth
// time where the file system keeps it), and the local time of a count of seconds.
#pragma once

#include <cstdint>

struct PlatFileStatus {
  bool is_directory;
  int64_t size;        // bytes, 64-bit whatever the file's size
  int64_t mtime;       // seconds since 1970-01-01 UTC: last change of the contents
  int64_t mtime_nsec;  // nanoseconds within that second (0..999999999)
  int64_t ctime;       // creation: the birth time where kept, else the status-change time
  int64_t atime;       // last access
};

// Status of path, following links. False (out untouched) when it cannot be read.
bool plat_file_status(const char* path, PlatFileStatus* out);

// A moment broken down in local time: year (e.g. 2026), month 1..12, day 1..31, hour,
// minute, second.
struct DateLocalTime {
  int year, month, day, hour, minute, second;
  int weekday;   // 0 = Sunday
  int yearday;   // 0 = 1 January
  int is_dst;    // as the platform says: > 0 daylight time, 0 not, < 0 unknown
};

// The local time of seconds since 1970-01-01 00:00 UTC as the platform's local-time
// conversion gives it; false (out untouched) when the count cannot be converted.
bool date_local_time(int64_t seconds, DateLocalTime* out);
// The inverse through the platform's mktime, which normalises fields that ran over (day 32
// of January is 1 February, month 13 is January of the next year); the daylight-saving
// flag is left for the conversion to decide. False when the result cannot be represented.
bool date_make_time(const DateLocalTime& local, int64_t* seconds);
// The wall clock: whole seconds since 1970-01-01 00:00 UTC and microseconds 0..999999.
// False only when given nowhere to store the result or when the clock cannot be read.
bool rt_time_of_day(int64_t* seconds, int32_t* microseconds);
