// Console control over the terminal layer of runtime/platform/terminal: colour modes and
// mappings, COLOR, LOCATE, CURSOR, BEEP, key reads, TERM queries and the alternate screen.
#include "runtime/io/console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/io/console_messages.h"
#include "runtime/platform/files.h"
#include "runtime/platform/system.h"
#include "runtime/platform/terminal.h"

namespace {

constexpr int32_t kTermResultBytes = 2048;
// The array keeps its last byte for the terminator, so a reply of at most 63 bytes fits.
constexpr int kCursorReplyBytes = 64;
constexpr int64_t kCursorReplyWaitMs = 1000;
constexpr unsigned kCursorPollSleepMs = 10;
constexpr double kMaxCoordinate = 2147483647.0;
constexpr int32_t kTermErrorCode = 1003;

// color_option holds what was requested and color_mode what con_color writes with.
// con_resolve_color_mode is the one place that derives the second from the first, so a new option
// takes effect through it.
struct ConsoleState {
  int32_t color_option = kColorAuto;
  int32_t color_mode = kColorNone;
  int32_t ansi_available = 0;
  int32_t screen_saved = 0;
  int32_t keyboard_in_use = 0;
};
ConsoleState g_console;
// Shared by every TERM SAVE/RESTORE result: the pointer handed out stays valid, but the next call
// overwrites its text.
char g_term_result[kTermResultBytes];

struct Rgb {
  int32_t r, g, b;
};
// The order matters: con_color_to_ansi16 turns the index straight into an SGR code, 0..7 into
// 30..37 and 8..15 into 90..97.
constexpr Rgb kAnsi16[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                             {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                             {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                             {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Enters the alternate screen first, so the clear and the cursor home that follow act on it and
// not on the user's own screen.
const char* kSaveSequence = "\033[?1049h\033[2J\033[H";
// Attributes are reset before leaving, so a colour set on the alternate screen does not carry over
// to the normal one.
const char* kRestoreSequence = "\033[0m\033[?1049l";

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

bool colorterm_is(const char* word) {
  const char* v = std::getenv("COLORTERM");
  return v != nullptr && text_ascii_equal_nocase(v, word);
}

bool term_has_256color() {
  const char* v = std::getenv("TERM");
  return v != nullptr && std::strstr(v, "256color") != nullptr;
}

int64_t tick_ms() { return plat_monotonic_ns() / 1000000; }

// Keys compared after kana voicing composition, case-sensitive.
bool key_is(const char* key, const char* word) { return text_compare_normalized(key, word) == 0; }

// Copies the message into the shared buffer, records it as a recoverable error and returns it. A
// non-empty text is how the caller sees failure; term_ok returns the empty one.
const char* term_fail(const char* message) {
  if (message == nullptr) message = kConsoleMsgTermFailed;
  std::snprintf(g_term_result, sizeof g_term_result, "%s", message);
  rt_record_recoverable_error(kTermErrorCode, g_term_result, "TERM", rt_source_path, rt_basic_line,
                              "TERMINAL");
  return g_term_result;
}

const char* term_ok() {
  g_term_result[0] = '\0';
  return g_term_result;
}

// Component value of a step of the 6x6x6 cube: 0, 95, 135, 175, 215, 255. Step 0 is a special case
// because the formula would give 55 there.
double cube_level(int32_t i) { return i == 0 ? 0.0 : 55.0 + 40.0 * i; }

}  // namespace

int32_t con_init_terminal_output() {
  if (!plat_stdout_is_tty()) return 0;
  // The C library allows setvbuf only before any other operation on the stream, so this has to run
  // ahead of the first output.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // POSIX terminals interpret the control sequences themselves: nothing to switch on.
  g_console.ansi_available = 1;
  return 1;
}

int32_t con_detect_color_mode() {
  if (!plat_stdout_is_tty()) return kColorNone;
  // Tested before TERM, because a terminal with 24-bit colour commonly has "256color" in TERM as
  // well and would be taken for the lesser mode.
  if (colorterm_is("truecolor") || colorterm_is("24bit") || env_is_set("WT_SESSION")) return kColorAnsi;
  if (term_has_256color()) return kColorAnsi256;
  return kColorAnsi16;
}

int32_t con_resolve_color_mode() {
  // An explicit option is taken as it is, even when output is not a terminal; con_color and
  // con_color_reset therefore test for the terminal themselves.
  g_console.color_mode = g_console.color_option == kColorAuto ? con_detect_color_mode() : g_console.color_option;
  return g_console.color_mode;
}

void con_set_color_option(int32_t mode) {
  // The range test relies on the enum running from kColorAnsi (0) to kColorAuto (4) without gaps.
  g_console.color_option = mode >= kColorAnsi && mode <= kColorAuto ? mode : kColorAuto;
  con_resolve_color_mode();
}

int32_t con_color_mode() { return g_console.color_mode; }
int32_t con_color_option() { return g_console.color_option; }

bool con_stdout_is_tty() { return plat_stdout_is_tty(); }

void con_flush_if_tty() {
  if (plat_stdout_is_tty()) std::fflush(stdout);
}

int32_t con_color_to_ansi256(int32_t r, int32_t g, int32_t b) {
  // Rounds to a step 0..5 on an even scale of 51 per step; the distance below is then measured
  // against the uneven levels of cube_level. A component of 100 gives floor(1.96 + 0.5) = 2, level
  // 135.
  auto coord = [](int32_t c) { return static_cast<int32_t>(std::floor(5.0 * c / 255.0 + 0.5)); };
  int32_t ri = coord(r), gi = coord(g), bi = coord(b);
  double gs_raw = std::floor(((r + g + b) / 3.0 - 8.0) / 10.0 + 0.5);
  // The grey ramp has 24 steps, 8 to 238. Black comes out as -1 and white as 25 before they are
  // held to 0 and 23.
  int32_t gs = gs_raw < 0 ? 0 : gs_raw > 23 ? 23 : static_cast<int32_t>(gs_raw);
  double grey = 8.0 + 10.0 * gs;
  auto sq = [](double d) { return d * d; };
  double cube_dist = sq(r - cube_level(ri)) + sq(g - cube_level(gi)) + sq(b - cube_level(bi));
  double grey_dist = sq(r - grey) + sq(g - grey) + sq(b - grey);
  // For (100, 100, 100) the cube is 3 * 35² = 3675 away and grey step 9 (value 98) only 12, so the
  // result is 241. A tie goes to the cube.
  if (grey_dist < cube_dist) return 232 + gs;
  return 16 + 36 * ri + 6 * gi + bi;
}

int32_t con_color_to_ansi16(int32_t r, int32_t g, int32_t b, int32_t background) {
  int32_t best = 0;
  // -1 means no candidate yet. The strict comparison below keeps the lower index on a tie: (64, 0,
  // 0) is equally far from entries 0 and 1 and gives 30.
  int64_t best_dist = -1;
  for (int32_t i = 0; i < 16; ++i) {
    int64_t dr = r - kAnsi16[i].r, dg = g - kAnsi16[i].g, db = b - kAnsi16[i].b;
    int64_t d = dr * dr + dg * dg + db * db;
    if (best_dist < 0 || d < best_dist) {
      best = i;
      best_dist = d;
    }
  }
  // Bright entries start at 90, hence 82 + 8. Each background code is its foreground code plus 10.
  int32_t code = best < 8 ? 30 + best : 82 + best;
  return background ? code + 10 : code;
}

int32_t con_normalize_component(double c) {
  if (rt_is_null(c)) rt_raise_error(kConsoleMsgColorNan);
  // Both limits are tested on the double, so infinities and huge values never reach the integer
  // conversion.
  if (c <= 0) return 0;
  if (c >= 255) return 255;
  return static_cast<int32_t>(c);  // truncation toward zero
}

void con_color(int32_t fg_given, double fg_r, double fg_g, double fg_b, int32_t bg_given,
               double bg_r, double bg_g, double bg_b) {
  // Leaves before the components are looked at, so a NULL component is fatal only when colour
  // would be written.
  if (!plat_stdout_is_tty() || g_console.color_mode == kColorNone) return;
  Rgb fg{}, bg{};
  // Both colours are normalized before anything is printed; a bad background component cannot
  // leave just the foreground changed.
  if (fg_given) fg = {con_normalize_component(fg_r), con_normalize_component(fg_g), con_normalize_component(fg_b)};
  if (bg_given) bg = {con_normalize_component(bg_r), con_normalize_component(bg_g), con_normalize_component(bg_b)};
  for (int layer = 0; layer < 2; ++layer) {
    if (!(layer == 0 ? fg_given : bg_given)) continue;
    const Rgb& c = layer == 0 ? fg : bg;
    switch (g_console.color_mode) {
      case kColorAnsi:
        std::printf("\033[%d;2;%d;%d;%dm", layer == 0 ? 38 : 48, c.r, c.g, c.b);
        break;
      case kColorAnsi256:
        std::printf("\033[%d;5;%dm", layer == 0 ? 38 : 48, con_color_to_ansi256(c.r, c.g, c.b));
        break;
      default:
        // The layer number doubles as the background flag: 0 for foreground, 1 for background.
        std::printf("\033[%dm", con_color_to_ansi16(c.r, c.g, c.b, layer));
        break;
    }
  }
  con_flush_if_tty();
}

void con_color_reset() {
  if (!plat_stdout_is_tty() || g_console.color_mode == kColorNone) return;
  std::fputs("\033[0m", stdout);
  std::fflush(stdout);
}

int32_t con_window_size(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  // On failure neither output is touched, so callers preset their variables.
  if (!plat_window_size(&w, &h)) return 0;
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

void con_locate(double x, double y) {
  for (double c : {x, y}) {
    // Refuses fractions, infinities and values above the limit in either mode. Zero and negative
    // whole numbers pass here and are settled below.
    if (rt_is_null(c) || !std::isfinite(c) || c != std::floor(c) || c > kMaxCoordinate) {
      rt_raise_error(kConsoleMsgLocateCoordinates);
    }
  }
  bool strict = opt_code(kOptLocateMode) != 0;
  // Below 1 is decided on the double: a huge negative coordinate must not reach the
  // 64-bit conversion.
  if (x < 1 || y < 1) {
    if (strict) rt_raise_error(kConsoleMsgLocateBelowOne);
    // Outside strict mode low coordinates are raised to 1: LOCATE 0, -3 goes to column 1, row 1.
    if (x < 1) x = 1;
    if (y < 1) y = 1;
  }
  long long col = static_cast<long long>(x);
  long long row = static_cast<long long>(y);
  if (strict) {
    if (!plat_stdout_is_tty()) rt_raise_error(kConsoleMsgLocateNoTerminal);
    int32_t w = 0, h = 0;
    if (!con_window_size(&w, &h)) rt_raise_error(kConsoleMsgLocateNoSize);
    // Coordinates are 1-based, so in an 80-column window column 80 is accepted and 81 is fatal.
    if (col > w || row > h) rt_raise_error(kConsoleMsgLocateOutside);
  }
  if (!plat_stdout_is_tty()) return;
  // The sequence takes the row first, the reverse of LOCATE: x 10, y 5 writes "5;10".
  std::printf("\033[%lld;%lldH", row, col);
  con_flush_if_tty();
}

int32_t con_query_cursor(int64_t* column, int64_t* row) {
  if (column) *column = -1;
  if (row) *row = -1;
  if (!plat_stdin_is_tty() || !plat_stdout_is_tty()) return 0;
  // The terminal answers at once: the mode must already be unechoed, or the reply would
  // be shown on the screen before the first read could switch it.
  plat_keyboard_hold();
  std::fputs("\033[6n", stdout);
  std::fflush(stdout);
  int64_t start = tick_ms();
  char reply[kCursorReplyBytes];
  int n = 0;
  // Bounded by time and by buffer space, so neither a silent terminal nor a stream of other bytes
  // can hold the loop for ever.
  while (tick_ms() - start < kCursorReplyWaitMs && n < kCursorReplyBytes - 1) {
    // Reads only once a key is reported waiting, so that the time limit keeps being tested.
    int key = plat_key_waiting() ? plat_key_read() : -1;
    if (key < 0) {
      plat_sleep_ms(kCursorPollSleepMs);
      continue;
    }
    reply[n++] = static_cast<char>(key);
    if (key == 'R') break;
  }
  // Pairs with the hold above. It comes before the reply is examined, so each of the returns below
  // leaves the keyboard released.
  plat_keyboard_release();
  reply[n] = '\0';
  // Covers no reply, a partial one at the time limit, and a full buffer without the closing R.
  if (n == 0 || reply[n - 1] != 'R') return -1;
  long r = 0, c = 0;
  char extra = 0;
  // A reply of ESC [ 12 ; 40 R means row 12, column 40. The match starts at the first byte, so
  // other input ahead of the reply gives -2; a byte after R would make the count 3.
  if (std::sscanf(reply, "\033[%ld;%ldR%c", &r, &c, &extra) != 2 || r < 1 || c < 1) return -2;
  if (column) *column = c;
  if (row) *row = r;
  return 1;
}

int32_t con_cursor(const char* out_x, const char* out_y) {
  int64_t column = -1, row = -1;
  int32_t status = con_query_cursor(&column, &row);
  // The variables are set before the strict check, so they hold -1 even when the failure turns
  // fatal.
  if (out_x) var_set_number(out_x, static_cast<double>(column));
  if (out_y) var_set_number(out_y, static_cast<double>(row));
  if (status != 1 && opt_code(kOptCursorMode) != 0) {
    if (status == 0) rt_raise_error(kConsoleMsgCursorNoTerminal);
    if (status == -1) rt_raise_error(kConsoleMsgCursorTimeout);
    rt_raise_error(kConsoleMsgCursorInvalid);
  }
  return status;
}

void beep() {
  if (!plat_stdout_is_tty()) return;
  std::fputc('\a', stdout);
  std::fflush(stdout);
}

int32_t con_read_key() {
  g_console.keyboard_in_use = 1;
  return plat_key_read();
}

int32_t con_read_char() {
  if (plat_stdin_is_tty()) return con_read_key();
  int c = std::fgetc(stdin);
  if (c == EOF) {
    // Drops the end-of-file mark, so the next call tries the stream again.
    std::clearerr(stdin);
    return -1;
  }
  return c;
}

namespace {
const char* key_text(int32_t code) {
  // Codes -1 and 0 leave the text empty. The array is local, hence the temporary copy for the
  // caller.
  char text[2] = {0, 0};
  if (code > 0) text[0] = static_cast<char>(code);
  return temp_copy_string(text);
}
}  // namespace

double con_inkey_code() { return con_read_key(); }
const char* con_inkey_text() { return key_text(con_read_key()); }
double con_getchar_code() { return con_read_char(); }
const char* con_getchar_text() { return key_text(con_read_char()); }

double term_query(const char* key) {
  if (key == nullptr) return rt_null_value();
  if (key_is(key, "ISATTY") || key_is(key, "TTY") || key_is(key, "端末")) return plat_stdout_is_tty() ? 1 : 0;
  bool width = key_is(key, "WIDTH") || key_is(key, "横幅") || key_is(key, "文字数");
  bool height = key_is(key, "HEIGHT") || key_is(key, "縦幅") || key_is(key, "行数");
  if (width || height) {
    int32_t w = 0, h = 0;
    if (!con_window_size(&w, &h)) return rt_null_value();
    return width ? w : h;
  }
  // Answers from the environment, not from color_mode, so the colour option has no influence on
  // it.
  if (key_is(key, "COLOR") || key_is(key, "色") || key_is(key, "色数")) {
    if (!plat_stdout_is_tty()) return 0;
    if (colorterm_is("truecolor") || env_is_set("WT_SESSION")) return 16777216;
    if (term_has_256color()) return 256;
    return 16;
  }
  rt_raise_error(kConsoleMsgTermKey);
}

const char* term_screen(const char* word) {
  bool save = word != nullptr && (key_is(word, "SAVE") || key_is(word, "保存"));
  bool restore = word != nullptr && (key_is(word, "RESTORE") || key_is(word, "復元"));
  if (save) {
    // There is one level of saving; a second SAVE is refused before anything is written.
    if (g_console.screen_saved) {
      return term_fail(kConsoleMsgTermSaved);
    }
    if (!plat_stdout_is_tty()) {
      return term_fail(kConsoleMsgTermSaveNoTerminal);
    }
    if (!g_console.ansi_available) {
      return term_fail(kConsoleMsgTermSaveNoAnsi);
    }
    if (std::fputs(kSaveSequence, stdout) == EOF) {
      return term_fail(kConsoleMsgTermSaveWrite);
    }
    // Set before the flush because the sequence may already have reached the terminal: after a
    // failed flush, RESTORE and the exit handler can still leave the alternate screen.
    g_console.screen_saved = 1;
    if (std::fflush(stdout) != 0) {
      return term_fail(kConsoleMsgTermSaveFlush);
    }
    return term_ok();
  }
  if (restore) {
    if (!g_console.screen_saved) {
      return term_fail(kConsoleMsgTermNothingSaved);
    }
    if (!plat_stdout_is_tty()) {
      return term_fail(kConsoleMsgTermRestoreNoTerminal);
    }
    if (std::fputs(kRestoreSequence, stdout) == EOF) {
      return term_fail(kConsoleMsgTermRestoreWrite);
    }
    // Likewise cleared once the sequence is written; a flush failure is reported but the screen no
    // longer counts as saved.
    g_console.screen_saved = 0;
    if (std::fflush(stdout) != 0) {
      return term_fail(kConsoleMsgTermRestoreFlush);
    }
    return term_ok();
  }
  return term_fail(kConsoleMsgTermWord);
}

int32_t term_screen_saved() { return g_console.screen_saved; }

void term_restore_screen_at_exit() {
  if (g_console.screen_saved && plat_stdout_is_tty()) {
    std::fputs(kRestoreSequence, stdout);
    std::fflush(stdout);
  }
  // Cleared whether or not anything was written, so a second call does nothing.
  g_console.screen_saved = 0;
}

void con_reset_keyboard_at_exit() {
  g_console.keyboard_in_use = 0;
  // Puts back the keyboard's mode should the exit come inside a read or a cursor query.
  plat_keyboard_restore();
}
