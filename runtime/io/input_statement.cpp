// INPUT: the line editor on a terminal (raw keyboard mode held through the terminal layer's
// one saved mode, keys read with poll in 10 ms steps), the stream reader for pipes and files
// (a slice wait that counts the bytes the stream already holds, no syscall per byte on a
// regular file), trimming, __INPUT_STATUS and the numeric, array and element forms.
#include "runtime/io/input_statement.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/grapheme_arrays.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/core/watchdog.h"
#include "runtime/io/console.h"
#include "runtime/io/input_messages.h"
#include "runtime/platform/streams.h"
#include "runtime/platform/system.h"
#include "runtime/platform/terminal.h"
#include "runtime/text/strings.h"

namespace {

// Reads one line at a time into a single process-wide buffer and hands it on as text, a number or
// graphemes. input_core checks its options, chooses between the raw terminal reader and the
// standard input stream, and runs both through one loop that applies the deadline, the byte limit,
// MAXLEN and the line end. It gives the keyboard back before it settles the result and the status.
// The numeric, array and element forms read through it and free the buffer once the line is
// converted. A returned text points into that buffer, so the next call or rt_free_input_buffers
// ends its life.
constexpr int kKeyStepMs = 10;        // raw mode: one poll step
constexpr int kStreamSliceMs = 50;    // stream: one wait slice
constexpr int kPassSliceMs = 100;     // one pass of the editor while a clock runs
constexpr int kEscapeFollowMs = 10;   // bytes of an escape sequence arrive at once
// Two bytes over the longest line leave room for its terminator, so buffer_append never has to
// grow beyond this size.
constexpr uint64_t kMaxInputBufferBytes = kMaxInputLineBytes + 2;
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kEscape = 27;

// The process-wide INPUT buffer.
char* g_buffer = nullptr;
// Counts the terminator, while g_length does not; g_buffer[g_length] is kept at 0 whenever a
// buffer is held.
uint64_t g_capacity = 0;
uint64_t g_length = 0;

// Set from a successful keyboard hold until its release, which makes con_restore_input_mode
// release once per hold.
int32_t g_raw_active = 0;
int g_pending_key = -1;  // a byte read ahead after a lone ESC

// Negative, so that they cannot be mistaken for a key byte in 0..255.
enum KeyResult : int { kKeySliceOver = -1, kKeyIgnored = -2, kKeyEnd = -3 };

double now_ms() { return static_cast<double>(plat_monotonic_ns()) / 1.0e6; }

// Errors met during the reading loop go through here, because a raise straight from raw mode would
// report the error with the keyboard still held.
[[noreturn]] void fail(const char* message) {
  con_restore_input_mode();
  rt_raise_error(message);
}

// Has to run before the first buffer_append: growth works by doubling, which would get nowhere
// from a capacity of 0.
void buffer_reset() {
  mem_free(g_buffer);
  g_buffer = static_cast<char*>(mem_alloc(kInputFirstBufferBytes));
  g_capacity = kInputFirstBufferBytes;
  g_length = 0;
  g_buffer[0] = 0;
}

// Capacity doubles when the byte and its terminator no longer fit: with 256 bytes held, length 254
// still fits and length 255 grows it to 512. The last doubling is clipped to kMaxInputBufferBytes.
void buffer_append(unsigned char byte) {
  if (g_length >= kMaxInputLineBytes) fail(kInputMsgTooLong);
  if (g_length + 2 > g_capacity) {
    uint64_t cap = g_capacity * 2;
    if (cap > kMaxInputBufferBytes) cap = kMaxInputBufferBytes;
    g_buffer = static_cast<char*>(mem_realloc(g_buffer, static_cast<size_t>(cap)));
    g_capacity = cap;
  }
  g_buffer[g_length++] = static_cast<char>(byte);
  g_buffer[g_length] = 0;
}

// Only shortens: length must not exceed g_length, since nothing here checks it against the
// capacity.
void buffer_cut(uint64_t length) {
  g_length = length;
  g_buffer[g_length] = 0;
}

// Replaces the buffer's content by text (the default, or the empty text).
void input_set_result(const char* text) {
  const char* s = text ? text : "";
  const uint64_t n = std::strlen(s);
  // The terminator is counted in, and a buffer that is already large enough keeps its size.
  if (n + 1 > g_capacity) {
    g_buffer = static_cast<char*>(mem_realloc(g_buffer, static_cast<size_t>(n + 1)));
    g_capacity = n + 1;
  }
  std::memcpy(g_buffer, s, n + 1);
  g_length = n;
}

// Start of the last grapheme cluster of the buffer (an invalid sequence steps one byte).
uint64_t last_cluster_start() {
  // Walks from the front because cluster boundaries depend on what precedes them; an empty buffer
  // gives 0.
  uint64_t p = 0;
  uint64_t last = 0;
  while (p < g_length) {
    last = p;
    size_t g = text_grapheme_length(g_buffer + p);
    p += g > 0 ? g : 1;
  }
  return last;
}

// The grapheme count of the buffer, kept up to date as bytes come: clusters before the
// last one are settled, only the last one can still grow.
struct GraphemeTally {
  uint64_t tail = 0;     // start of the last cluster
  int64_t settled = 0;   // clusters before it
  int64_t total = 0;
  // Measures only from tail, so a long line is not rescanned for each character. With "ab" held
  // (settled 1, tail 1), adding "c" finds 2 clusters from tail: total becomes 3, settled 2 and
  // tail 2. A combining mark after "c" finds 1 cluster, and total stays 3.
  void recount_from_tail() {
    int64_t n = 0;
    uint64_t p = tail;
    uint64_t last = tail;
    while (p < g_length) {
      last = p;
      size_t g = text_grapheme_length(g_buffer + p);
      p += g > 0 ? g : 1;
      ++n;
    }
    // Must come before settled is advanced, or the clusters just settled would be counted twice.
    total = settled + n;
    if (n > 0) {
      settled += n - 1;
      tail = last;
    }
  }
  // Needed after every cut, since tail may then lie beyond the new end; it counts the whole buffer
  // again.
  void reset() {
    tail = 0;
    settled = 0;
    recount_from_tail();
  }
};

// Trimming at both ends: ASCII blanks, and with mode 2 also U+3000.
void input_trim(int32_t mode) {
  if (mode == 0 || g_length == 0) return;
  const bool ideographic = mode == 2;
  auto space_at = [&](uint64_t i, uint64_t end) -> uint64_t {
    const unsigned char c = static_cast<unsigned char>(g_buffer[i]);
    if (ascii_is_space(c)) return 1;
    // U+3000 is the three bytes E3 80 80; the test against end keeps the look-ahead inside the
    // text being trimmed.
    if (ideographic && c == 0xE3 && i + 2 < end && static_cast<unsigned char>(g_buffer[i + 1]) == 0x80 &&
        static_cast<unsigned char>(g_buffer[i + 2]) == 0x80) {
      return 3;
    }
    return 0;
  };
  uint64_t start = 0;
  while (start < g_length) {
    uint64_t n = space_at(start, g_length);
    if (n == 0) break;
    start += n;
  }
  uint64_t end = g_length;
  while (end > start) {
    if (ascii_is_space(g_buffer[end - 1])) {
      --end;
    } else if (ideographic && end - start >= 3 && space_at(end - 3, end) == 3) {
      end -= 3;
    } else {
      break;
    }
  }
  // Source and target overlap when blanks were cut in front, which rules out memcpy.
  std::memmove(g_buffer, g_buffer + start, static_cast<size_t>(end - start));
  buffer_cut(end - start);
}

// Enters raw mode when standard input is a terminal; 1 when it is active.
int32_t input_enter_raw_mode() {
  if (!plat_stdin_is_tty()) return 0;
  int fd = plat_keyboard_hold();
  // The key readers poll descriptor 0, so a hold that answers with anything else is given back and
  // the caller falls back to the stream reader.
  if (fd != 0) {
    plat_keyboard_release();
    return 0;
  }
  g_raw_active = 1;
  g_pending_key = -1;
  return 1;
}

// Waits at most wait_ms for a key byte on the terminal (negative: no limit).
int raw_next_byte(int wait_ms) {
  // The byte read ahead after an ESC goes out first, without waiting, so the keys keep their
  // order.
  if (g_pending_key >= 0) {
    int c = g_pending_key;
    g_pending_key = -1;
    return c;
  }
  int waited = 0;
  for (;;) {
    // Polled on every step, so an interrupt is noticed even when the wait itself has no limit.
    rt_poll_interrupt();
    if (plat_fd_wait_readable(0, kKeyStepMs)) break;
    waited += kKeyStepMs;
    if (wait_ms >= 0 && waited >= wait_ms) return kKeySliceOver;
  }
  int c = plat_key_read();
  return c < 0 ? kKeyEnd : c;
}

// A byte that follows at once, or -1.
int raw_follow_byte() {
  if (!plat_fd_wait_readable(0, kEscapeFollowMs)) return -1;
  return plat_key_read();
}

// Swallows cursor and function key sequences so that their bytes do not end up in the line. ESC [
// 3 ~ is read up to "~" (0x7E), the first byte in the final range, and reported as ignored. An ESC
// with nothing of the kind behind it is returned as an ordinary byte.
int raw_read_key(int wait_ms) {
  int c = raw_next_byte(wait_ms);
  if (c != kEscape) return c;
  // Cursor and function keys: ESC '[' ... final byte 0x40..0x7E, or ESC 'O' and one byte.
  int next = raw_follow_byte();
  if (next == '[') {
    for (;;) {
      // A sequence that breaks off gives a negative value here, which ends the loop instead of
      // waiting for a final byte.
      int b = raw_follow_byte();
      if (b < 0 || (b >= 0x40 && b <= 0x7E)) break;
    }
    return kKeyIgnored;
  }
  if (next == 'O') {
    (void)raw_follow_byte();
    return kKeyIgnored;
  }
  // This byte belongs to the next key, so it is kept for raw_next_byte rather than lost.
  if (next >= 0) g_pending_key = next;
  return c;
}

// One byte of standard input as a stream: waits in slices, polling the interrupt, at most
// wait_ms (negative: no limit). Bytes the stream already holds and regular files need no
// wait.
int stream_read_key(int wait_ms) {
  const int fd = plat_stream_fd(stdin);
  const PlatStreamKind kind = plat_stream_kind(stdin);
  // Waiting on the descriptor says nothing about bytes the stream has already taken in; without
  // the buffered test a line that had already arrived could sit unread until more input came.
  if (fd >= 0 && kind != kStreamRegular && plat_stream_buffered_input(stdin) == 0) {
    int waited = 0;
    for (;;) {
      rt_poll_interrupt();
      int slice = kStreamSliceMs;
      // The last slice is cut to what is left: with a limit of 70 ms the waits are 50 and then 20.
      // A limit of 0 tests the descriptor once without waiting.
      if (wait_ms >= 0 && wait_ms - waited < slice) slice = wait_ms - waited;
      if (slice > 0 && plat_fd_wait_readable(fd, slice)) break;
      if (slice <= 0 && plat_fd_wait_readable(fd, 0)) break;
      waited += slice > 0 ? slice : 0;
      if (wait_ms >= 0 && waited >= wait_ms) return kKeySliceOver;
    }
  }
  int c = iowatch_fgetc(stdin, "INPUT", "<stdin>");
  if (c == EOF) {
    // EOF stands for both the end of input and a read error, and only the error is fatal.
    if (std::ferror(stdin)) fail(kInputMsgIoError);
    return kKeyEnd;
  }
  return c;
}

// Everything one call of the editor needs to draw its line.
struct LineView {
  const char* prompt;
  bool echo;
  bool show_countdown;
  bool show_remaining;
  bool has_max_len;
  int64_t max_len;
};

// Draws the line from scratch: back to the first column, erase, then prompt, text and the
// bracketed notes. The limit note takes the place of the remaining count, and the final drawing
// leaves the brackets out so that they do not stay on the screen.
void input_redraw_line(const LineView& view, int64_t shown_seconds, int64_t shown_chars, bool note, bool final) {
  std::fputs("\r\033[2K", stdout);
  if (view.prompt) std::fputs(view.prompt, stdout);
  std::fputs(opt_input_prompt(), stdout);
  if (view.echo) std::fwrite(g_buffer, 1, static_cast<size_t>(g_length), stdout);
  const bool second = note || view.show_remaining;
  if (!final && (view.show_countdown || second)) {
    std::fputs(" [", stdout);
    if (view.show_countdown) std::printf(kInputNoteSecondsLeft, static_cast<long long>(shown_seconds));
    if (view.show_countdown && second) std::fputs(" / ", stdout);
    if (note) {
      std::printf(kInputNoteMaxChars, static_cast<long long>(view.max_len));
    } else if (view.show_remaining) {
      std::printf(kInputNoteCharsLeft, static_cast<long long>(shown_chars));
    }
    std::fputs("]", stdout);
  }
  std::fflush(stdout);
}

enum class LineEnd { kLine, kTimeout, kEnd };

// The search covers one byte more than the longest line, so a default of exactly
// kMaxInputLineBytes still shows its terminator and passes. It stops at the first NUL, and a null
// default is accepted.
void check_default(const char* text) {
  if (text && !std::memchr(text, 0, kMaxInputLineBytes + 1)) rt_raise_error(kInputMsgDefaultTooLong);
}

}  // namespace

int32_t input_raw_mode_active() { return g_raw_active; }

// Clearing the pointer and both counts makes a second call harmless, which matters because the
// numeric forms, the next INPUT and the fatal release may all come here.
void rt_free_input_buffers() {
  mem_free(g_buffer);
  g_buffer = nullptr;
  g_capacity = 0;
  g_length = 0;
}

void con_restore_input_mode() {
  if (!g_raw_active) return;
  // Cleared before the release, so a further call finds nothing to give back. A byte read ahead is
  // dropped with the mode.
  g_raw_active = 0;
  g_pending_key = -1;
  plat_keyboard_release();
}

const char* input_core(const char* prompt, int32_t has_timeout, double timeout_seconds, int32_t has_default,
                       const char* default_text, int32_t show_countdown, int32_t echo, int32_t has_max_len,
                       double max_len, int32_t show_remaining, int32_t overflow_mode, int32_t trim_mode) {
  if (has_timeout && !(std::isfinite(timeout_seconds) && timeout_seconds >= 0)) {
    rt_raise_error(kInputMsgTimeout);
  }
  int32_t max_graphemes = 0;
  // The conversion comes last in the chain, so it sees only finite, whole, non-negative values;
  // one that does not fit 32 bits is refused with the same message.
  if (has_max_len && !(std::isfinite(max_len) && max_len >= 0 && max_len == std::floor(max_len) &&
                       rt_double_to_i32(max_len, &max_graphemes))) {
    rt_raise_error(kInputMsgMaxLen);
  }
  // The previous result ends here, so neither prompt nor default_text may point into it.
  rt_free_input_buffers();
  buffer_reset();
  const bool raw = input_enter_raw_mode() != 0;
  const double start = now_ms();
  const double deadline = has_timeout ? start + 1000.0 * timeout_seconds : 0.0;
  const LineView view{prompt, echo != 0, show_countdown != 0, show_remaining != 0, has_max_len != 0, max_graphemes};

  // A stream gets its prompt once; on a terminal the first pass of the loop draws it.
  if (!raw) {
    if (prompt) std::fputs(prompt, stdout);
    std::fputs(opt_input_prompt(), stdout);
    std::fflush(stdout);
  }

  GraphemeTally tally;
  int pending = 0;           // continuation bytes still expected
  uint64_t char_start = 0;   // where the character being read began
  bool beeped = false;
  bool note = false;
  int64_t last_shown_seconds = -1;
  LineEnd end = LineEnd::kLine;
  // The line as it stands, with the seconds shown last.
  auto redraw_now = [&] {
    int64_t shown_chars = has_max_len ? max_graphemes - tally.total : 0;
    int64_t shown_seconds = last_shown_seconds < 0 ? 0 : last_shown_seconds;
    input_redraw_line(view, shown_seconds, shown_chars < 0 ? 0 : shown_chars, note, false);
  };

  for (;;) {
    const double now = now_ms();
    int slice = kPassSliceMs;
    if (has_timeout) {
      const double remaining = deadline - now;
      // Tested before any read, so a time-out of 0 ends at once, even with input ready.
      if (remaining <= 0) {
        end = LineEnd::kTimeout;
        break;
      }
      // Rounded up so that a remainder such as 0.4 ms waits 1 ms instead of spinning with a wait
      // of 0.
      if (remaining < kPassSliceMs) slice = static_cast<int>(std::ceil(remaining));
    }
    if (raw) {
      int64_t shown_seconds = 0;
      // Rounded up too: 4.2 seconds left show as 5, and a running clock never shows 0.
      if (has_timeout) shown_seconds = static_cast<int64_t>(std::ceil((deadline - now) / 1000.0));
      if (shown_seconds < 0) shown_seconds = 0;
      int64_t shown_chars = has_max_len ? max_graphemes - tally.total : 0;
      if (shown_chars < 0) shown_chars = 0;
      // An idle pass redraws only when one of these holds; with a countdown and text typed that
      // means once per second, not once per slice.
      if (view.show_remaining || note || g_length == 0 ||
          (view.show_countdown && shown_seconds != last_shown_seconds)) {
        input_redraw_line(view, shown_seconds, shown_chars, note, false);
      }
      last_shown_seconds = shown_seconds;
    }
    // Without a clock or countdown there is nothing to update, so the reader may block until a key
    // arrives.
    const int wait = (has_timeout || show_countdown) ? slice : -1;
    const int key = raw ? raw_read_key(wait) : stream_read_key(wait);
    // Back to the top, where the deadline is tested again; a stream of ignored keys therefore
    // cannot outlast the time-out.
    if (key == kKeySliceOver || key == kKeyIgnored) continue;
    if (key == kKeyEnd) {
      // A last line without a line end is still a line; the next INPUT meets the end.
      end = g_length > 0 ? LineEnd::kLine : LineEnd::kEnd;
      break;
    }
    const unsigned char byte = static_cast<unsigned char>(key);
    if (raw && byte == kCtrlD) {
      end = g_length > 0 ? LineEnd::kLine : LineEnd::kEnd;
      break;
    }
    // Raw mode delivers the Enter key as CR, while in a stream CR is data until the line is
    // complete.
    if (byte == '\n' || (raw && byte == '\r')) break;
    if (raw && (byte == kBackspace || byte == kDelete)) {
      if (g_length > 0) {
        buffer_cut(last_cluster_start());
        // The cut may have removed a half-read character, so the next byte has to start a new one.
        pending = 0;
        tally.reset();
        // Removing a character makes room again, so the next overflow may beep or show its note
        // afresh.
        beeped = false;
        note = false;
        redraw_now();
      }
      continue;
    }
    if (byte == 0) fail(kInputMsgNul);
    buffer_append(byte);
    // The lead byte tells how many bytes are to follow: for E3 81 82, E3 sets pending to 2 and the
    // next two bytes bring it to 0. char_start stays at E3, so an overflow removes the whole
    // character.
    if (pending == 0) {
      char_start = g_length - 1;
      if ((byte & 0xE0) == 0xC0) {
        pending = 1;
      } else if ((byte & 0xF0) == 0xE0) {
        pending = 2;
      } else if ((byte & 0xF8) == 0xF0) {
        pending = 3;
      }
    } else if ((byte & 0xC0) == 0x80) {
      --pending;
    } else {
      pending = 0;
    }
    // A half-received character is neither counted nor drawn; its last byte comes through here
    // with pending at 0.
    if (pending != 0) continue;
    if (has_max_len) {
      tally.recount_from_tail();
      // Counting comes after appending because only then is it known whether the character opens a
      // new cluster. With MAXLEN 3 and "abc" held, "d" makes 4 and is cut off, while a combining
      // mark leaves 3 and stays.
      if (tally.total > max_graphemes) {
        buffer_cut(char_start);
        tally.reset();
        // One warning for a run of surplus characters, so a held key does not beep for each
        // repeat.
        if (!beeped) {
          if (overflow_mode == 1 || overflow_mode == 3) beep();
          if (overflow_mode == 2 || overflow_mode == 3) note = true;
        }
        beeped = true;
      }
    }
    if (raw) redraw_now();
  }

  con_restore_input_mode();
  // One last drawing without notes, and then the line break, since Enter itself was never echoed.
  if (raw) {
    input_redraw_line(view, 0, 0, false, true);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }

  // Text typed before a time-out is discarded in favour of the default or the empty text. The
  // fatal case is the end of input alone, as a time-out cannot occur without has_timeout.
  if (end != LineEnd::kLine) {
    if (!has_timeout && !has_default) rt_raise_error(kInputMsgEof);
    opt_set_text(kOptTextInputStatus, end == LineEnd::kTimeout ? "TIMEOUT" : "EOF");
    if (has_default) {
      check_default(default_text);
      input_set_result(default_text);
    } else {
      input_set_result("");
    }
    return g_buffer;
  }
  // Takes off the CR of a CRLF line end, so "abc" CR LF gives "abc" even with trimming off, and a
  // bare CR LF counts as empty.
  if (g_length > 0 && g_buffer[g_length - 1] == '\r') buffer_cut(g_length - 1);
  input_trim(trim_mode);
  // Judged after trimming: a line of blanks is EMPTY and takes the default when trimming is on,
  // but is INPUT with trim_mode 0.
  if (g_length > 0) {
    opt_set_text(kOptTextInputStatus, "INPUT");
  } else {
    opt_set_text(kOptTextInputStatus, "EMPTY");
    if (has_default) {
      check_default(default_text);
      input_set_result(default_text);
    }
  }
  return g_buffer;
}

const char* input_line(const char* prompt) { return input_core(prompt, 0, 0, 0, nullptr, 0, 1, 0, 0, 0, 0, 0); }

namespace {

enum class NumberRead { kValue, kNotNumber, kOutOfRange };

// Accepts one number with blanks around it: "12 " gives 12, while "12x" and the empty text are no
// number. *out is written only for kValue.
NumberRead convert_line(const char* line, double* out) {
  // strtod sets errno on a range error but does not clear it, so a stale ERANGE would spoil a good
  // value.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(line, &end);
  if (end == line) return NumberRead::kNotNumber;
  for (const char* p = end; *p; ++p) {
    if (!ascii_is_space(*p)) return NumberRead::kNotNumber;
  }
  // The test for infinity also catches the word "inf", which strtod accepts without a range error.
  if (errno == ERANGE || std::isinf(v)) return NumberRead::kOutOfRange;
  *out = v;
  return NumberRead::kValue;
}

}  // namespace

// Loops only for a range error on a terminal; a text that is no number ends the call with NULL at
// once. The note goes to stderr, which keeps it out of redirected output.
double input_number(const char* prompt) {
  for (;;) {
    const char* line = input_line(prompt);
    double v = 0;
    NumberRead r = convert_line(line, &v);
    rt_free_input_buffers();
    if (r == NumberRead::kNotNumber) return rt_null_value();
    if (r == NumberRead::kValue) return v;
    if (!plat_stdin_is_tty()) rt_raise_error(kInputMsgNumberRange);
    std::fputs(kInputNoteNumberRange, stderr);
    std::fflush(stderr);
  }
}

// Asks again on a terminal for both bad text and range errors, where input_number repeats only the
// latter; the repeated prompt comes without a note. From a stream nothing is asked twice.
double input_number_core(const char* prompt, int32_t has_timeout, double timeout_seconds, int32_t has_default,
                         double default_number, int32_t show_countdown, int32_t echo, int32_t has_max_len,
                         double max_len, int32_t show_remaining, int32_t overflow_mode, int32_t trim_mode) {
  const double start = now_ms();
  const double fallback = has_default ? default_number : rt_null_value();
  for (;;) {
    // All tries share one time-out: with 10 seconds allowed and 4 spent on a rejected line, the
    // next try gets 6.
    double left = timeout_seconds;
    if (has_timeout && std::isfinite(timeout_seconds)) {
      left = timeout_seconds - (now_ms() - start) / 1000.0;
      if (left < 0) left = 0;
    }
    // The empty default only keeps the end of input from being fatal; the numeric default is
    // returned below by way of the status.
    const char* line = input_core(prompt, has_timeout, left, has_default, "", show_countdown, echo, has_max_len,
                                  max_len, show_remaining, overflow_mode, trim_mode);
    if (std::strcmp(opt_text(kOptTextInputStatus), "INPUT") != 0) {
      rt_free_input_buffers();
      return fallback;
    }
    double v = 0;
    NumberRead r = convert_line(line, &v);
    // Only after the conversion, because line points into this buffer.
    rt_free_input_buffers();
    if (r == NumberRead::kValue) return v;
    if (!plat_stdin_is_tty()) {
      if (r == NumberRead::kOutOfRange) rt_raise_error(kInputMsgNumberRange);
      return rt_null_value();
    }
    // A rejected line that used up the time ends here as a time-out, replacing the status INPUT
    // that input_core set, instead of prompting once more.
    if (has_timeout && (now_ms() - start) / 1000.0 >= timeout_seconds) {
      opt_set_text(kOptTextInputStatus, "TIMEOUT");
      return fallback;
    }
  }
}

// The line is read before the name is checked or the array looked up, and stays in the buffer
// until its graphemes are stored.
void input_array(const char* name, const char* prompt, int32_t min_upper) {
  const char* line = input_line(prompt);
  var_check_array_name(name);
  ArrayDesc* a = array_find(name);
  if (!a) {
    // Five graphemes give upper index 4 with OPTION BASE 0 and 5 with base 1. An empty line with
    // base 0 gives -1, which min_upper then lifts.
    int64_t upper = static_cast<int64_t>(text_grapheme_count(line)) + array_option_base() - 1;
    if (upper < min_upper) upper = min_upper;
    cmd_dim(name, static_cast<double>(upper));
  }
  text_graphemes_to_array(name, line);
  rt_free_input_buffers();
}

void input_element(const char* name, double index, const char* prompt) {
  const char* line = input_line(prompt);
  elem_set_grapheme(name, index, line);
  rt_free_input_buffers();
}

// Array and index are resolved before the text is looked at, so a bad index is reported ahead of a
// null or empty text.
int elem_set_grapheme(const char* name, double index, const char* text) {
  ArrayDesc* a = array_find_or_error(name);
  const int32_t slot = array_resolve_index_of(a, index);
  if (!text) rt_raise_error(kCoreMsgStringArrayValue);
  if (!*text) rt_raise_error(kCoreMsgStringArrayEmpty);
  size_t g = text_grapheme_length(text);
  // An invalid sequence counts as one byte, as it does in the editor, so that something is always
  // stored.
  if (g == 0) g = 1;
  // Has to precede the copy, since piece holds no more than this and a terminator.
  if (g > kMaxGraphemeElementBytes) rt_raise_error(kCoreMsgGraphemeTooLarge);
  char piece[kMaxGraphemeElementBytes + 1];
  std::memcpy(piece, text, g);
  piece[g] = 0;
  // Comes before the slot is written, so that the write goes to an array this name does not share.
  array_make_unique(a);
  array_slot_set_text(a, slot, piece);
  // The number of elements up to and including this slot: slot 3 gives 3 with OPTION BASE 1 and 4
  // with base 0. used_count only rises here; writing an earlier element leaves it alone.
  const int64_t covered = static_cast<int64_t>(slot) - array_option_base() + 1;
  if (covered > a->used_count) a->used_count = static_cast<int32_t>(covered);
  return 1;
}
