// READBIN and READBLOCK. Every byte is taken after the watchdog has seen the stream
// readable; a regular file never waits, so its bytes come straight from the stream buffer.
#include "runtime/io/read_binary.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/read_messages.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/itemlists.h"
#include "runtime/platform/streams.h"

int32_t readbin_limit_hit = 0;

void input_set_binary_mode(FILE*) {}

namespace {

constexpr int kTimedOut = -2;

// One byte of stream: 0..255, EOF at end of input or on an error, kTimedOut after the
// readiness wait gave up (not yet reported).
int next_byte(FILE* stream, bool regular, const char* command, const char* display) {
  if (regular) return std::getc(stream);
  if (!iowatch_wait_readable(stream, 0, command, display)) return kTimedOut;
  return iowatch_fgetc(stream, command, display);
}

[[noreturn]] void readbin_timeout(const char* display, int32_t partial) {
  iowatch_report_timeout("READBIN", display, "READ", partial ? "PARTIAL" : "NOT_APPLIED", iowatch_last_wait_seconds);
  input_raise_status(kInputReadTimedOut, kReadMsgBinFailed, kReadMsgBinFailed);
}

double one_byte(FILE* stream) {
  if (!stream) rt_raise_error(kReadMsgBinFailed);
  input_set_binary_mode(stream);
  const char* display = input_source_name(stream);
  const int c = next_byte(stream, plat_stream_kind(stream) == kStreamRegular, "READBIN", display);
  if (c == kTimedOut) readbin_timeout(display, 0);
  if (c == EOF) {
    if (std::ferror(stream)) rt_raise_error(kReadMsgBinFailed);
    return rt_null_value();
  }
  return c;
}

int32_t grow_upper(int32_t base, int64_t needed, int32_t current) {
  int64_t c = std::max<int64_t>({current, static_cast<int64_t>(base) - 1, static_cast<int64_t>(base) + 4095});
  while (needed > c) {
    int64_t e = std::min<int64_t>(std::max<int64_t>(2 * c, static_cast<int64_t>(base) + 4095), kMaxDimUpperIndex);
    if (e <= c) e = std::min<int64_t>(c + 4096, kMaxDimUpperIndex);
    if (e <= c) rt_raise_error(kReadMsgBinFailed);
    c = e;
  }
  return static_cast<int32_t>(c);
}

// The size of a READBLOCK count, through the checked conversion.
int32_t block_size(double count) {
  if (!std::isfinite(count)) rt_raise_error(kReadMsgBlockSizeFinite);
  int32_t size = 0;
  if (!num_try_trunc_int32(std::floor(count), &size) || size < 1) rt_raise_error(kReadMsgBlockSizePositive);
  return size;
}

ArrayDesc* find_or_empty(const char* name) {
  ArrayDesc* a = array_find(name);
  if (!a) a = cmd_dim(name, array_option_base() - 1);
  return a;
}

void log_line(const char* format, const char* a, const char* b) {
  char message[1024];
  std::snprintf(message, sizeof message, format, rt_basic_line, a, b);
  log_warning(message);
}

// Steps shared by both READBLOCK forms: the read into the array; -1 after a time-out.
double block_read(FILE* stream, const char* name, int32_t size, const char* display, bool* timed_out) {
  *timed_out = false;
  ArrayDesc* a = find_or_empty(name);
  const int32_t base = array_option_base();
  array_make_unique(a);
  arrayop_resize(a, static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(base) + size - 1, kMaxDimUpperIndex)));
  const bool regular = plat_stream_kind(stream) == kStreamRegular;
  int32_t i = 0;
  for (; i < size; ++i) {
    errno = 0;
    // A FIFO opened here while no writer held it reports no hang-up to the readiness wait
    // once its last bytes are read, so the wait would run to its time-out; the read itself
    // would meet the end at once, and so does this check.
    const int c = !regular && plat_pipe_idle_without_writer(stream)
                      ? EOF
                      : next_byte(stream, regular, "READBLOCK", display);
    if (c == kTimedOut) {
      arrayop_resize(a, base - 1);
      a->used_count = 0;
      *timed_out = true;
      iowatch_report_timeout("READBLOCK", display, "READ", i > 0 ? "PARTIAL" : "NOT_APPLIED", iowatch_last_wait_seconds);
      return -1;
    }
    if (c == EOF) break;
    array_slot_set_number(a, static_cast<int64_t>(base) + i, c);
  }
  arrayop_resize(a, base + i - 1);
  a->used_count = i;
  if (std::ferror(stream)) {
    const int err = errno ? errno : EIO;
    char message[512];
    std::snprintf(message, sizeof message, kReadLogBlockFailed, rt_basic_line, std::strerror(err));
    log_warning(message);
    std::clearerr(stream);
    return -1;
  }
  return i;
}

}  // namespace

void readbin_number_stream(const char* name, FILE* stream) { var_set_number(name, one_byte(stream)); }
void readbin_number_n(const char* name, int32_t n) { readbin_number_stream(name, input_source_stream(n)); }
void readbin_elem_stream(const char* name, double index, FILE* stream) {
  array_set_number_at(name, index, one_byte(stream));
}
void readbin_elem_n(const char* name, double index, int32_t n) { readbin_elem_stream(name, index, input_source_stream(n)); }

int32_t readbin_array_stream(const char* name, FILE* stream) {
  ArrayDesc* a = array_find(name);
  if (!stream) rt_raise_error(kReadMsgBinFailed);
  input_set_binary_mode(stream);
  const int32_t base = array_option_base();
  if (!a) a = cmd_dim(name, base - 1);
  readbin_limit_hit = 0;
  const char* display = input_source_name(stream);
  const bool regular = plat_stream_kind(stream) == kStreamRegular;
  const int64_t n = static_cast<int64_t>(a->upper_index) - base + 1;
  array_make_unique(a);
  int32_t i = 0;
  if (n > 0) {
    for (int64_t k = 0; k < n; ++k) array_slot_set_number(a, base + k, rt_null_value());
    for (; i < n; ++i) {
      const int c = next_byte(stream, regular, "READBIN", display);
      if (c == kTimedOut) readbin_timeout(display, i > 0);
      if (c == EOF) {
        if (std::ferror(stream)) rt_raise_error(kReadMsgBinFailed);
        break;
      }
      array_slot_set_number(a, static_cast<int64_t>(base) + i, c);
    }
    a->used_count = i;
    return i;
  }
  const int64_t cap = opt_readbin_maxsize();
  int32_t c_upper = a->upper_index;
  for (;;) {
    const int c = next_byte(stream, regular, "READBIN", display);
    if (c == kTimedOut) readbin_timeout(display, i > 0);
    if (c == EOF) {
      if (std::ferror(stream)) rt_raise_error(kReadMsgBinFailed);
      break;
    }
    if (cap >= 0 && i >= cap) {
      if (std::ungetc(c, stream) == EOF) rt_raise_error(kReadMsgBinFailed);
      readbin_limit_hit = 1;
      log_notice_readbin_limit();
      break;
    }
    const int64_t slot = static_cast<int64_t>(base) + i;
    if (slot > c_upper) {
      arrayop_resize(a, grow_upper(base, slot, c_upper));
      c_upper = a->upper_index;
    }
    array_slot_set_number(a, slot, c);
    ++i;
  }
  arrayop_resize(a, base + i - 1);
  a->used_count = i;
  return i;
}
int32_t readbin_array_n(const char* name, int32_t n) { return readbin_array_stream(name, input_source_stream(n)); }

double readblock_n(int32_t n, const char* name, double count) {
  const int32_t size = block_size(count);
  if (n < 0) n = input_default_source();
  if (n >= input_source_table()->count) {
    char message[512];
    std::snprintf(message, sizeof message, kReadLogBlockIndex, rt_basic_line, n);
    log_warning(message);
    return -1;
  }
  FILE* stream = input_source_stream(n);
  input_set_binary_mode(stream);
  if (!stream) {
    char message[512];
    std::snprintf(message, sizeof message, kReadLogBlockNotOpen, rt_basic_line, n);
    log_warning(message);
    return -1;
  }
  const char* path = n > 0 ? input_source_table()->paths[n] : nullptr;
  const char* display = n == 0 ? "<stdin>" : (path ? path : "<input>");
  bool timed_out = false;
  return block_read(stream, name, size, display, &timed_out);
}

double readblock_path(const char* path, const char* name, double count) {
  if (!path || !*path) {
    char message[512];
    std::snprintf(message, sizeof message, kReadLogBlockEmptyPath, rt_basic_line);
    log_warning(message);
    return -1;
  }
  const int32_t size = block_size(count);
  errno = 0;
  // Opened without waiting in the open: a FIFO that no writer holds would otherwise stop the
  // program inside the open, out of the watchdog's reach. Such a FIFO, empty and not yet
  // being read here, fails as a path that cannot be opened, with the answer a non-blocking
  // open gives for a FIFO whose other end nobody holds. One this cache already reads goes on
  // (bytes may wait in its stream; its end reads as the end).
  FILE* probe = file_open_utf8_nowait(path);
  if (probe && !input_binary_path_is_open(path) && plat_pipe_idle_without_writer(probe)) {
    std::fclose(probe);
    probe = nullptr;
    errno = ENXIO;
  }
  if (!probe) {
    log_line(kReadLogBlockOpen, path, std::strerror(errno ? errno : ENOENT));
    return -1;
  }
  std::fclose(probe);
  FILE* stream = input_binary_path_stream(path);
  input_set_binary_mode(stream);
  bool timed_out = false;
  const double result = block_read(stream, name, size, path, &timed_out);
  if (timed_out) return result;  // the cache keeps the stream open: the next READBLOCK goes on
  input_binary_path_release(stream);
  return result;
}
