// Log writer with number-masked repeat aggregation, LOG/LOGSIZE with five-generation
// rotation, per-line notice suppression and the recoverable-error record.
#include "runtime/core/logs.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/text.h"

namespace {

// Writes program messages to log files while two filters hold back repeats. Notices first meet a
// counter per kind, which remembers the last source line and key texts and gives a summary when a
// different notice follows. Messages then get a program heading in log_entry and reach log_append,
// whose table writes the first of each number-masked text and counts the rest until exit.
// append_log_line does the writing, after the on/off switch, the size limit and rotation. Notice
// summaries pass through the table too, so log_flush_all_repeats has to run before the exit flush.
// The last recoverable error is kept here as well.
constexpr size_t kEntryBytes = 8192;      // a log entry: at most 8191 bytes
constexpr size_t kPrintfBytes = 4096;     // log_printf's first buffer
constexpr size_t kNoticeBytes = 512;      // multiple-assignment notices
constexpr size_t kNoteBytes = 8448;       // NOTE texts
constexpr size_t kRecoverableLine = 8192;
// LOGSIZE arrives as a double; up to this value every whole number has a double of its own.
constexpr uint64_t kMaxLogSize = 9007199254740991ull;  // 2^53 - 1
constexpr size_t kStampBytes = 64;
constexpr size_t kStampReserve = 16;
constexpr int kMaxKeys = 3;

// Log files whose lines carry a time stamp.
const char* const kStampedLogs[] = {"__PDF_ERROR.log", "__APPFILE_ERROR.log", "__LOADMZT_ERROR.log",
                                    "__SAVEMZT_ERROR.log"};

// One distinct message of one log, owning its three strings. key is the masked text used for
// comparing, first_message the unmasked text that the exit summary quotes. count starts at 1 for
// the occurrence already written.
struct LogRepeatEntry {
  char* log_file;
  char* key;
  char* first_message;
  int32_t count;
};

// A set of log file names, each said once on stderr.
struct LogNameList {
  char** names;
  size_t count;
  size_t capacity;
};

// All state is plain data so that the exit flush can run after static destructors.
LogRepeatEntry* g_repeats = nullptr;
size_t g_repeat_count = 0;
size_t g_repeat_capacity = 0;
LogNameList g_disabled{};      // logs whose rotation failed
LogNameList g_write_failed{};  // logs a write failed on, already said on stderr
int32_t g_log_on = 1;
uint64_t g_log_size = kDefaultLogSize;
// Set once the "logging is off" text has gone to stderr; both option commands clear it, so that
// the text can appear again after a change.
int g_disabled_notice_shown = 0;
int g_flush_registered = 0;
RecoverableError g_recoverable{};

// Bytes that lengthen a number once it has begun, so that "0x1F", "1e-5" and "2024-01-02" each
// count as one. Letters a to f count too: "5feet" is masked as "<num>t".
bool continues_number(unsigned char c) {
  return ascii_is_hex_digit(c) || c == '+' || c == '-' || c == '.' || c == 'x' || c == 'X';
}

bool file_exists(const char* path) {
  std::error_code ignored;
  // The error_code overload does not throw; a path that cannot be examined counts as absent.
  return std::filesystem::exists(path, ignored);
}

uint64_t file_size(const char* path) {
  FILE* f = std::fopen(path, "rb");
  // A log that does not exist yet, or cannot be opened, counts as empty, which lets
  // append_log_line go on to create it or report the failure.
  if (!f) return 0;
  uint64_t size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long n = std::ftell(f);
    if (n > 0) size = static_cast<uint64_t>(n);
  }
  std::fclose(f);
  return size;
}

// Moves each generation up by one, oldest first: with five, name.4 becomes name.5 and so on until
// name becomes name.1. Going the other way would overwrite files not yet moved. Missing
// generations are skipped. The first failed rename ends the loop, so the newer files stay where
// they are.
bool rotate_log(const char* name) {
  // Room for the dot, the digits of an int and the NUL.
  size_t n = std::strlen(name) + 16;
  char* source = static_cast<char*>(mem_alloc(n));
  char* target = static_cast<char*>(mem_alloc(n));
  bool ok = true;
  for (int g = kLogGenerations; g >= 1 && ok; --g) {
    if (g == 1) {
      std::snprintf(source, n, "%s", name);
    } else {
      std::snprintf(source, n, "%s.%d", name, g - 1);
    }
    std::snprintf(target, n, "%s.%d", name, g);
    // The oldest file is dropped to free its name; each later target name was vacated by the step
    // before it.
    if (g == kLogGenerations) std::remove(target);
    if (file_exists(source) && std::rename(source, target) != 0) ok = false;
  }
  mem_free(source);
  mem_free(target);
  return ok;
}

bool list_has(const LogNameList& list, const char* name) {
  for (size_t i = 0; i < list.count; ++i) {
    if (std::strcmp(list.names[i], name) == 0) return true;
  }
  return false;
}

// Keeps its own copy of the name and does not look for duplicates, so callers ask list_has first.
void list_add(LogNameList& list, const char* name) {
  if (list.count == list.capacity) {
    size_t cap = list.capacity ? list.capacity * 2 : 8;
    list.names = static_cast<char**>(mem_realloc(list.names, cap * sizeof(char*)));
    list.capacity = cap;
  }
  list.names[list.count++] = mem_strdup(name);
}

void list_free(LogNameList& list) {
  for (size_t i = 0; i < list.count; ++i) mem_free(list.names[i]);
  mem_free(list.names);
  // Back to the empty state, from which list_add can start over.
  list = LogNameList{};
}

// A log that cannot take a line is said once on stderr, however many lines it loses.
void say_write_failure(const char* log_file, int error) {
  if (list_has(g_write_failed, log_file)) return;
  list_add(g_write_failed, log_file);
  std::fprintf(stderr, kCoreLogWriteFailed, log_file, std::strerror(error));
}

// A line that could not be written leaves the log as it was: a file this append created
// is removed (never left empty), a partial line is cut off.
void undo_failed_write(const char* log_file, bool existed, uint64_t old_size) {
  if (!existed) {
    std::remove(log_file);
    return;
  }
  std::error_code ignored;
  std::filesystem::resize_file(log_file, old_size, ignored);
}

// Local time as in "2024-01-02 03:04:05". False for a log outside kStampedLogs, compared by its
// exact name, and when the clock cannot be read; the line is then written without a stamp.
bool stamp_for(const char* log_file, char* stamp, size_t size) {
  bool stamped = false;
  for (const char* s : kStampedLogs) {
    if (std::strcmp(s, log_file) == 0) stamped = true;
  }
  if (!stamped) return false;
  std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  std::tm* tm = std::localtime(&now);
  if (!tm) return false;
  return std::strftime(stamp, size, "%Y-%m-%d %H:%M:%S", tm) > 0;
}

// Formats into buf, or into an exactly sized tracked block when longer (*owned set).
char* format_sized(char* buf, size_t size, char** owned, const char* format, va_list ap) {
  *owned = nullptr;
  // The first vsnprintf uses up ap, so the second pass needs a copy taken beforehand.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, size, format, ap);
  if (n < 0) {
    va_end(copy);
    return nullptr;
  }
  // n leaves out the NUL: in a 4096-byte buffer 4095 bytes fit, while 4096 bytes need the block.
  if (static_cast<size_t>(n) < size) {
    va_end(copy);
    return buf;
  }
  char* block = static_cast<char*>(mem_alloc(static_cast<size_t>(n) + 1));
  int m = std::vsnprintf(block, static_cast<size_t>(n) + 1, format, copy);
  va_end(copy);
  // Both passes must agree on the length; otherwise the block is dropped and the caller gets null
  // with *owned still null.
  if (m != n) {
    mem_free(block);
    return nullptr;
  }
  *owned = block;
  return block;
}

// Declared apart from the definition to carry the format attribute, with which the compiler checks
// the arguments against the format.
char* format_any(char* buf, size_t size, char** owned, const char* format, ...) __attribute__((format(printf, 4, 5)));
char* format_any(char* buf, size_t size, char** owned, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = format_sized(buf, size, owned, format, ap);
  va_end(ap);
  return r;
}

// --- Notice counters -----------------------------------------------------------------

struct NoticeCounter {
  int32_t line;
  // Sized for the largest slot in kSlotSizes; a kind with smaller slots uses just the front of
  // each array.
  char keys[kMaxKeys][8192];
  int32_t count;
};

// The values index both g_notices and the rows of kSlotSizes, so a new kind needs its row at the
// same place, before kNoticeKinds.
enum NoticeKind {
  kNoticeNoteDebug,
  kNoticeNoteStderr,
  kNoticeDrawSvg,
  kNoticeDrawMulti,
  kNoticeValsMulti,
  kNoticeAnyMulti,
  kNoticeReadlineMulti,
  kNoticeReadtextMulti,
  kNoticeReadhtmltextMulti,
  kNoticeReadhtmlMulti,
  kNoticeReadexcelMulti,
  kNoticePrintWrite,
  kNoticeKinds
};

// Bytes kept of each key text (0: key unused), NUL included.
const size_t kSlotSizes[kNoticeKinds][kMaxKeys] = {
    {8192, 0, 0}, {8192, 0, 0}, {64, 0, 0},  {64, 256, 0}, {256, 0, 0},    {16, 256, 0},
    {256, 0, 0},  {256, 0, 0},  {256, 0, 0}, {256, 0, 0},  {256, 0, 0},    {4096, 4096, 0},
};

NoticeCounter g_notices[kNoticeKinds];
uint32_t g_counted_kinds = 0;  // bit k: g_notices[k].count has been raised since its last flush
// Each kind needs its own bit in g_counted_kinds.
static_assert(kNoticeKinds <= 32);

// Command names of the single-target multiple-assignment notices.
const char* single_target_name(int kind) {
  switch (kind) {
    case kNoticeValsMulti: return "VALS";
    case kNoticeReadlineMulti: return "READLINE";
    case kNoticeReadtextMulti: return "READTEXT";
    case kNoticeReadhtmltextMulti: return "READHTMLTEXT";
    case kNoticeReadhtmlMulti: return "READHTML";
    case kNoticeReadexcelMulti: return "READEXCELDATA";
    default: return "";
  }
}

// Says how often the kind's last notice came again, using the stored line and keys, so it must run
// before they are replaced. The two NOTE kinds report where their notes went, debug log or stderr;
// the others go to the warning log.
void write_repeat_text(int kind) {
  NoticeCounter& c = g_notices[kind];
  char buf[kNoticeBytes];
  switch (kind) {
    case kNoticeNoteDebug:
      text_format_cut(buf, sizeof buf, kCoreLogRepeats, c.line, c.count);
      log_debug(buf);
      return;
    case kNoticeNoteStderr:
      text_format_cut(buf, sizeof buf, kCoreLogRepeats, c.line, c.count);
      std::fprintf(stderr, "%s\n", buf);
      return;
    case kNoticeDrawSvg:
      text_format_cut(buf, sizeof buf, kCoreNoteDrawSvgRepeats, c.keys[0], c.count, c.line);
      break;
    case kNoticeDrawMulti:
      text_format_cut(buf, sizeof buf, kCoreNoteDrawMultiRepeats, c.keys[0], c.count, c.line);
      break;
    case kNoticeAnyMulti:
      text_format_cut(buf, sizeof buf, kCoreNoteMultiRepeats, c.keys[0], c.count, c.line);
      break;
    case kNoticePrintWrite:
      text_format_cut(buf, sizeof buf, kCoreLogErrorRepeats, c.count);
      break;
    default:
      text_format_cut(buf, sizeof buf, kCoreNoteMultiRepeats, single_target_name(kind), c.count, c.line);
      break;
  }
  log_warning(buf);
}

void flush_notice(int kind) {
  // Each counter lies on pages of its own: a kind that never counted a repeat is not
  // touched, so a run without notices does not fault those pages in at exit.
  if ((g_counted_kinds & (1u << kind)) == 0) return;
  // Clearing the bit and the count leaves line and keys in place: the same notice after a flush is
  // still a repeat and starts a new count.
  g_counted_kinds &= ~(1u << kind);
  NoticeCounter& c = g_notices[kind];
  if (c.count > 0) write_repeat_text(kind);
  c.count = 0;
}

// True when the call repeats the kind's last notice (the count then grows); otherwise the
// kind is flushed and the call's line and keys become the last ones.
bool notice_repeats(int kind, int32_t line, const char* k0, const char* k1 = nullptr) {
  NoticeCounter& c = g_notices[kind];
  const char* keys[kMaxKeys] = {k0 ? k0 : "", k1 ? k1 : "", ""};
  // The new texts are cut to the slot sizes before comparing, because the stored ones are cut. A
  // name longer than a 64-byte slot would otherwise differ from its own stored copy each time.
  char cut[kMaxKeys][8192];
  bool same = c.line == line;
  for (int i = 0; i < kMaxKeys; ++i) {
    size_t slot = kSlotSizes[kind][i];
    if (!slot) {
      cut[i][0] = 0;
      continue;
    }
    text_copy_cut(cut[i], slot, keys[i]);
    if (std::strcmp(cut[i], c.keys[i]) != 0) same = false;
  }
  if (same && (c.line != 0 || c.keys[0][0] != 0 || c.count > 0)) {
    c.count += 1;
    g_counted_kinds |= 1u << kind;
    return true;
  }
  // The summary of the previous notice needs the old line and keys, so it goes out before they are
  // overwritten.
  flush_notice(kind);
  c.line = line;
  for (int i = 0; i < kMaxKeys; ++i) std::memcpy(c.keys[i], cut[i], std::strlen(cut[i]) + 1);
  return false;
}

// Shared path of the notices that name one target. If READLINE gives the same notice 1000 times in
// a row, the first is logged and 999 are counted, and the summary with 999 follows at the next
// different READLINE notice or flush.
void single_target_notice(int kind, const char* target, int32_t line) {
  if (!target) target = "?";
  if (notice_repeats(kind, line, target)) return;
  char buf[kNoticeBytes];
  text_format_cut(buf, sizeof buf, kCoreNoteMultiAssign, single_target_name(kind), target, line);
  log_warning(buf);
}

// An empty string when no program is known, which makes log_entry leave out the heading.
const char* site_program_file() {
  const ProgramSite* s = program_site();
  return (s && s->program_file) ? s->program_file : "";
}
const char* site_source_dir() {
  const ProgramSite* s = program_site();
  return (s && s->source_dir) ? s->source_dir : "";
}

}  // namespace

// --- Program logs ---------------------------------------------------------------------

void log_entry(const char* log_file, const char* program_file, const char* source_dir, const char* message) {
  if (!log_file || !log_file[0] || !message || !message[0]) return;
  // Reused by each call; log_append copies what it keeps, so nothing points into the buffer
  // afterwards.
  static char entry[kEntryBytes];
  if (!program_file || !program_file[0]) {
    text_copy_cut(entry, sizeof entry, message);
  } else if (source_dir && source_dir[0]) {
    // The heading becomes part of the text that log_append compares, so equal messages from
    // different programs count as different.
    text_format_cut(entry, sizeof entry, "%s (%s)\n%s", program_file, source_dir, message);
  } else {
    text_format_cut(entry, sizeof entry, "%s\n%s", program_file, message);
  }
  log_append(log_file, entry);
}

void log_warning(const char* message) { log_entry(kLogBasicError, site_program_file(), site_source_dir(), message); }
void log_note(const char* message) { log_entry(kLogBasicNote, site_program_file(), site_source_dir(), message); }
void log_debug(const char* message) { log_entry(kLogDebug, site_program_file(), site_source_dir(), message); }

char* mask_numbers_for_log(const char* text) {
  if (!text) return mem_strdup("");
  size_t n = std::strlen(text);
  uint64_t cap = 0;
  // The worst growth is one digit turning into the five bytes of "<num>", hence five bytes for
  // each input byte plus the NUL.
  if (mem_mul_overflows(n, 5, &cap) || mem_add_overflows(cap, 1, &cap)) rt_fatal_memory_error(3, UINT64_MAX);
  char* out = static_cast<char*>(mem_alloc(static_cast<size_t>(cap)));
  size_t o = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // A sign or dot begins a number just before a digit, so "a-b" stays as it is, while "+.5"
    // becomes "+<num>".
    bool starts =
        ascii_is_digit(c) || ((c == '+' || c == '-' || c == '.') && i + 1 < n && ascii_is_digit(s[i + 1]));
    if (!starts) {
      out[o++] = static_cast<char>(c);
      ++i;
      continue;
    }
    ++i;
    while (i < n && continues_number(s[i])) ++i;
    std::memcpy(out + o, "<num>", 5);
    o += 5;
  }
  out[o] = 0;
  return out;
}

// Writes one line without looking for repeats and returns 1 when it is in the file, 0 when it was
// refused or failed.
int append_log_line(const char* log_file, const char* line) {
  if (!log_file || !log_file[0] || !line || !line[0]) return 0;
  if (!g_log_on || g_log_size == 0) {
    if (!g_disabled_notice_shown) {
      g_disabled_notice_shown = 1;
      std::fputs(kCoreLogDisabled, stderr);
    }
    return 0;
  }
  char stamp[kStampBytes];
  bool has_stamp = stamp_for(log_file, stamp, sizeof stamp);
  uint64_t size = file_size(log_file);
  // The line and its newline; a stamped line adds the stamp and a fixed reserve.
  uint64_t need = std::strlen(line) + 1;
  if (has_stamp) need += std::strlen(stamp) + kStampReserve;
  // Testing size first keeps the subtraction from wrapping, and subtracting avoids an overflow in
  // size + need. With a limit of 1000 and 990 bytes in the file, 10 more fit and 11 cause a
  // rotation.
  bool fits = size < g_log_size && need <= g_log_size - size;
  if (!fits && !rotate_log(log_file)) {
    // The list limits the stderr text to once per log; it does not block the log, and the next
    // line that does not fit tries the rotation again.
    if (!list_has(g_disabled, log_file)) {
      std::fprintf(stderr, kCoreLogSizeExceeded, log_file);
      list_add(g_disabled, log_file);
    }
    return 0;
  }
  // After a rotation the file is gone and this line starts a fresh one.
  bool existed = file_exists(log_file);
  // Measured again because a rotation may have moved the file; undo_failed_write cuts back to this
  // size.
  uint64_t old_size = existed ? file_size(log_file) : 0;
  FILE* f = std::fopen(log_file, "a");
  if (!f) {
    say_write_failure(log_file, errno);
    return 0;
  }
  int written = has_stamp ? std::fprintf(f, kCoreLogStamp, line, stamp) : std::fprintf(f, "%s\n", line);
  // stdio buffers the line, so a full disk may show up at the flush and not at fprintf.
  bool ok = written >= 0 && std::fflush(f) == 0;
  // Saved at once, since fclose and the undo step can change errno.
  int error = ok ? 0 : errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // Runs after fclose, so no buffered bytes can reach the file once it has been cut back.
    undo_failed_write(log_file, existed, old_size);
    say_write_failure(log_file, error);
    return 0;
  }
  return 1;
}

// Writes the first message of each masked text at once and counts later ones: after "x at 10", "x
// at 20" adds to the count and writes nothing. Unlike log_entry it adds no heading and does not
// cut the text.
void log_append(const char* log_file, const char* message) {
  if (!log_file || !log_file[0] || !message || !message[0]) return;
  char* key = mask_numbers_for_log(message);
  for (size_t i = 0; i < g_repeat_count; ++i) {
    LogRepeatEntry& e = g_repeats[i];
    if (std::strcmp(e.log_file, log_file) == 0 && std::strcmp(e.key, key) == 0) {
      e.count += 1;
      mem_free(key);
      return;
    }
  }
  if (g_repeat_count == g_repeat_capacity) {
    size_t cap = g_repeat_capacity ? g_repeat_capacity * 2 : 16;
    g_repeats = static_cast<LogRepeatEntry*>(mem_realloc(g_repeats, cap * sizeof(LogRepeatEntry)));
    g_repeat_capacity = cap;
  }
  // Registered with the first entry, so a run that logs nothing has no flush at exit.
  if (!g_flush_registered) {
    g_flush_registered = 1;
    std::atexit(log_flush_aggregation_at_exit);
  }
  // The table takes over key and copies the other two strings. The entry stays whatever the
  // outcome of the write below.
  g_repeats[g_repeat_count++] = LogRepeatEntry{mem_strdup(log_file), key, mem_strdup(message), 1};
  append_log_line(log_file, message);
}

void log_printf(const char* log_file, const char* format, ...) {
  if (!format) return;
  char buf[kPrintfBytes];
  char* owned = nullptr;
  va_list ap;
  va_start(ap, format);
  // Short texts stay in the stack buffer; longer ones come in a block held by owned and are logged
  // at full length.
  char* text = format_sized(buf, sizeof buf, &owned, format, ap);
  va_end(ap);
  if (text) log_append(log_file, text);
  mem_free(owned);
}

namespace {

// Frees the repeat table and the list of disabled log files, writing nothing.
void free_repeat_tables() {
  for (size_t i = 0; i < g_repeat_count; ++i) {
    mem_free(g_repeats[i].log_file);
    mem_free(g_repeats[i].key);
    mem_free(g_repeats[i].first_message);
  }
  mem_free(g_repeats);
  g_repeats = nullptr;
  g_repeat_count = g_repeat_capacity = 0;
  list_free(g_disabled);
  list_free(g_write_failed);
  // With the name lists emptied as well, each stderr text can appear once more.
  g_disabled_notice_shown = 0;
}

}  // namespace

void log_flush_aggregation_at_exit() {
  for (size_t i = 0; i < g_repeat_count; ++i) {
    LogRepeatEntry& e = g_repeats[i];
    // A count of 1 was already written in full and needs no summary.
    if (e.count > 1) {
      char buf[kPrintfBytes];
      char* owned = nullptr;
      char* text = format_any(buf, sizeof buf, &owned, kCoreLogAggregated, e.first_message, e.count);
      // Goes straight to append_log_line: log_append could add entries and move the table during
      // this walk. If formatting fails, the first message stands in for the summary.
      append_log_line(e.log_file, text ? text : e.first_message);
      mem_free(owned);
    }
  }
  free_repeat_tables();
  // The tables are empty and usable again, so a message logged after this point registers another
  // flush.
  g_flush_registered = 0;
}

// Back to the starting state. Pending repeat counts are dropped without a summary, and the error
// id starts again from 0.
void log_reset_all() {
  free_repeat_tables();
  // g_flush_registered stays: the exit flush, once registered, is still registered.
  g_log_on = 1;
  g_log_size = kDefaultLogSize;
  std::memset(g_notices, 0, sizeof g_notices);
  g_counted_kinds = 0;
  g_recoverable = RecoverableError{};
}

// --- Switches -------------------------------------------------------------------------

void cmd_option_log(double value) {
  // NaN equals neither value, so it is refused like other numbers.
  if (!(value == 0.0 || value == 1.0)) rt_raise_error(kCoreMsgOptionLog);
  g_log_on = value == 1.0 ? 1 : 0;
  g_disabled_notice_shown = 0;
  // A limit of 0 would keep append_log_line refusing lines, so switching on after LOGSIZE 0
  // restores the default size.
  if (g_log_on && g_log_size == 0) g_log_size = kDefaultLogSize;
}

void cmd_option_logsize(double bytes) {
  // Accepts whole numbers from 0 to 2^53 - 1, which makes the cast below exact.
  if (!std::isfinite(bytes) || bytes < 0 || bytes > static_cast<double>(kMaxLogSize) || std::floor(bytes) != bytes) {
    rt_raise_error(kCoreMsgOptionLogSize);
  }
  g_log_size = static_cast<uint64_t>(bytes);
  g_disabled_notice_shown = 0;
  // LOGSIZE 0 also switches logging off. A later nonzero LOGSIZE sets the limit but leaves the
  // switch off until LOG 1.
  if (g_log_size == 0) g_log_on = 0;
}

int32_t log_option_enabled() { return g_log_on; }
uint64_t log_option_size() { return g_log_size; }

// --- Notices --------------------------------------------------------------------------

void notice_draw_svg_assign(const char* name, int32_t line) {
  if (!name || !name[0]) name = "DRAW";
  if (notice_repeats(kNoticeDrawSvg, line, name)) return;
  char buf[kNoticeBytes];
  // Takes the name from the counter, which notice_repeats has just filled with the cut copy; the
  // repeat summary then shows the same name.
  text_format_cut(buf, sizeof buf, kCoreNoteDrawSvgAssign, g_notices[kNoticeDrawSvg].keys[0], line);
  log_warning(buf);
}

void notice_draw_multi_assign(const char* name, const char* target, int32_t line) {
  if (!name || !name[0]) name = "DRAW";
  if (!target) target = "?";
  // The target belongs to the comparison, so the same name on the same line with another target is
  // a new notice.
  if (notice_repeats(kNoticeDrawMulti, line, name, target)) return;
  char buf[kNoticeBytes];
  text_format_cut(buf, sizeof buf, kCoreNoteDrawMultiAssign, g_notices[kNoticeDrawMulti].keys[0], target, line);
  log_warning(buf);
}

void notice_multi_assign(const char* name, const char* target, int32_t line) {
  if (!name || !name[0]) name = "FILES";
  if (!target) target = "?";
  if (notice_repeats(kNoticeAnyMulti, line, name, target)) return;
  char buf[kNoticeBytes];
  text_format_cut(buf, sizeof buf, kCoreNoteMultiAssign, g_notices[kNoticeAnyMulti].keys[0], target, line);
  log_warning(buf);
}

void notice_vals_multi_assign(const char* target, int32_t line) { single_target_notice(kNoticeValsMulti, target, line); }
void notice_readline_multi_assign(const char* target, int32_t line) {
  single_target_notice(kNoticeReadlineMulti, target, line);
}
void notice_readtext_multi_assign(const char* target, int32_t line) {
  single_target_notice(kNoticeReadtextMulti, target, line);
}
void notice_readhtmltext_multi_assign(const char* target, int32_t line) {
  single_target_notice(kNoticeReadhtmltextMulti, target, line);
}
void notice_readhtml_multi_assign(const char* target, int32_t line) {
  single_target_notice(kNoticeReadhtmlMulti, target, line);
}
void notice_readexceldata_multi_assign(const char* target, int32_t line) {
  single_target_notice(kNoticeReadexcelMulti, target, line);
}

// Has no notice counter; repeats are held back just by the masked table in log_append, which also
// treats other line numbers as the same text.
void notice_autolevel_multi_assign(const char* target, int32_t line) {
  char buf[kNoticeBytes];
  text_format_cut(buf, sizeof buf, kCoreNoteAutolevelMultiAssign, target ? target : "?", line);
  log_warning(buf);
}

void print_report_write_error(const char* path, const char* reason, int32_t line) {
  if (!path) path = "";
  if (!reason) reason = "";
  // Line, path and reason must all match, so a new reason for the same path is reported.
  if (notice_repeats(kNoticePrintWrite, line, path, reason)) return;
  // Larger than the other notice buffers because path and reason can both be long.
  char buf[kEntryBytes];
  text_format_cut(buf, sizeof buf, kCoreLogPrintWriteError, path, reason, line);
  log_warning(buf);
}

// The target picks the place through half-open ranges: 0.5 up to 1.5 is stdout, 1.5 up to 2.5 is
// stderr, and the rest, NaN included, is the debug log. Notes to stdout are printed each time,
// without a line number or repeat counting.
void rt_note_output(double target, const char* text, int32_t line) {
  if (!text) text = "";
  char buf[kNoteBytes];
  if (target >= 0.5 && target < 1.5) {
    std::fprintf(stdout, "%s\n", text);
    return;
  }
  if (target >= 1.5 && target < 2.5) {
    if (notice_repeats(kNoticeNoteStderr, line, text)) return;
    text_format_cut(buf, sizeof buf, kCoreLogNoteLine, line, text);
    std::fprintf(stderr, "%s\n", buf);
    return;
  }
  // Debug and stderr notes have separate counters, so alternating between the two targets does not
  // break either run of repeats.
  if (notice_repeats(kNoticeNoteDebug, line, text)) return;
  text_format_cut(buf, sizeof buf, kCoreLogNoteLine, line, text);
  log_debug(buf);
}

void log_notice_readbin_limit() {
  char buf[kNoticeBytes];
  text_format_cut(buf, sizeof buf, kCoreNoteReadbinLimit, rt_basic_line);
  log_warning(buf);
}

void log_flush_all_repeats() {
  // Kinds with no counted repeat return at once, so a second call straight after the first writes
  // nothing.
  for (int k = 0; k < kNoticeKinds; ++k) flush_notice(k);
}

// --- Recoverable errors ---------------------------------------------------------------

void rt_record_recoverable_error(int code, const char* message, const char* command, const char* file, long line,
                                 const char* category) {
  RecoverableError& r = g_recoverable;
  // Grows with each recorded error and survives rt_clear_recoverable_error, so a changed id shows
  // a new error even when the texts are the same.
  r.id += 1;
  r.code = code;
  // A line number that does not fit 32 bits is stored as 0; the log line below still shows the
  // full value.
  r.line = (line > INT32_MAX || line < INT32_MIN) ? 0 : static_cast<int32_t>(line);
  r.timeout_flag = 0;
  r.elapsed = 0.0;
  // The timeout details of an earlier error must not stay beside the new one.
  // rt_recoverable_error_set_timeout therefore has to be called after this function.
  r.outcome[0] = r.path[0] = r.operation[0] = 0;
  text_copy_cut(r.message, sizeof r.message, message);
  text_copy_cut(r.command, sizeof r.command, command);
  text_copy_cut(r.file, sizeof r.file, file);
  text_copy_cut(r.category, sizeof r.category, category);
  char buf[kRecoverableLine];
  // Uses the stored, already cut texts for the command, file and message, so the log agrees with
  // the record.
  text_format_cut(buf, sizeof buf, kCoreLogRecoverable, r.command, code, r.file, line, r.message);
  log_warning(buf);
}

// Empties the record except for its id.
int rt_clear_recoverable_error() {
  RecoverableError& r = g_recoverable;
  r.code = 0;
  r.line = 0;
  r.timeout_flag = 0;
  r.elapsed = 0.0;
  r.message[0] = r.command[0] = r.file[0] = r.category[0] = 0;
  r.outcome[0] = r.path[0] = r.operation[0] = 0;
  return 0;
}

void rt_recoverable_error_set_timeout(double elapsed, const char* outcome, const char* path, const char* operation) {
  RecoverableError& r = g_recoverable;
  // Adds the timeout details to the current record, leaving its id, code and message alone, and
  // logs nothing.
  r.timeout_flag = -1;
  r.elapsed = elapsed;
  text_copy_cut(r.outcome, sizeof r.outcome, outcome);
  text_copy_cut(r.path, sizeof r.path, path);
  text_copy_cut(r.operation, sizeof r.operation, operation);
}

// Points at the live record: the next recorded or cleared error changes what the caller sees.
const RecoverableError* rt_recoverable_error() { return &g_recoverable; }

void rt_recoverable_error_to_hash(const char* hash_name) {
  // Finds the frame that owns the name first, so the record lands in the hash the program itself
  // sees, created there if needed.
  HashVar* h = hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  // Removes the program's older keys, so that the hash holds exactly the twelve set below.
  hash_clear(h);
  const RecoverableError& r = g_recoverable;
  hash_set_number(hash_name, "id", static_cast<double>(r.id));
  hash_set_number(hash_name, "code", r.code);
  hash_set_string(hash_name, "message", r.message);
  hash_set_string(hash_name, "command", r.command);
  hash_set_string(hash_name, "file", r.file);
  hash_set_number(hash_name, "line", r.line);
  hash_set_string(hash_name, "category", r.category);
  // Any nonzero flag is given as -1, so the program sees either -1 or 0.
  hash_set_number(hash_name, "timeout", r.timeout_flag ? -1.0 : 0.0);
  hash_set_string(hash_name, "outcome", r.outcome);
  hash_set_string(hash_name, "path", r.path);
  hash_set_string(hash_name, "operation", r.operation);
  hash_set_number(hash_name, "elapsed", r.elapsed);
}
