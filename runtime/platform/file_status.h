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
