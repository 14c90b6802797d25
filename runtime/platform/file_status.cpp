// POSIX side of file status (statx, stat as the fallback) and of localtime_r.
#include "runtime/platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

// Reads file status, local time and the wall clock from the system and converts them to the
// runtime's own structs. Each function fills its output only after the system call has succeeded.
// The two date functions are counterparts and shift struct tm's year and month in opposite
// directions.
bool plat_file_status(const char* path, PlatFileStatus* out) {
  if (!path || !*path || !out) return false;
  struct statx sx;
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    out->is_directory = S_ISDIR(sx.stx_mode);
    out->size = static_cast<int64_t>(sx.stx_size);
    out->mtime = sx.stx_mtime.tv_sec;
    out->mtime_nsec = sx.stx_mtime.tv_nsec;
    out->atime = sx.stx_atime.tv_sec;
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // holds nothing usable.
    out->ctime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    return true;
  }
  // Only a missing statx call leads to stat. Other errors, such as a path that does not exist, are
  // final.
  if (errno != ENOSYS) return false;
  struct stat st;
  if (stat(path, &st) != 0) return false;
  out->is_directory = S_ISDIR(st.st_mode);
  out->size = static_cast<int64_t>(st.st_size);
  out->mtime = st.st_mtime;
  out->mtime_nsec = st.st_mtim.tv_nsec;
  out->atime = st.st_atime;
  out->ctime = st.st_ctime;
  return true;
}

bool date_local_time(int64_t seconds, DateLocalTime* out) {
  if (!out) return false;
  time_t t = static_cast<time_t>(seconds);
  // Refuses a count that a narrower time_t would change.
  if (static_cast<int64_t>(t) != seconds) return false;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  // struct tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
  out->weekday = tm.tm_wday;
  out->yearday = tm.tm_yday;
  out->is_dst = tm.tm_isdst;
  return true;
}

bool date_make_time(const DateLocalTime& local, int64_t* seconds) {
  if (!seconds) return false;
  struct tm tm = {};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  // -1 is also the answer for one second before 1970; errno tells the two apart.
  errno = 0;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0) return false;
  *seconds = static_cast<int64_t>(t);
  return true;
}

bool rt_time_of_day(int64_t* seconds, int32_t* microseconds) {
  if (!seconds || !microseconds) return false;
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
  *seconds = static_cast<int64_t>(ts.tv_sec);
  *microseconds = static_cast<int32_t>(ts.tv_nsec / 1000);
  return true;
}
