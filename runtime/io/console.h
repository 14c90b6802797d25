// Console control: the colour mode settled at start-up, COLOR (24-bit, 256, 16 colours)
// and its reset, LOCATE, the CURSOR position query, BEEP, the key reads that never wait,
// the TERM queries and TERM SAVE/RESTORE (the alternate screen). Control sequences are
// written only when standard output is a terminal.
#pragma once

#include <cstdint>

enum ColorMode : int32_t {
  kColorAnsi = 0,     // 24-bit colour
  kColorAnsi256 = 1,
  kColorAnsi16 = 2,
  kColorNone = 3,
  kColorAuto = 4,     // only ever a value of the option
};

// --- Start-up and settings ---------------------------------------------------------------
// On a terminal: standard output unbuffered, the ANSI-available flag set; returns 1. Not
// a terminal: nothing, 0.
int32_t con_init_terminal_output();
// COLORTERM truecolor/24bit or WT_SESSION: ANSI; TERM with "256color": ANSI256; else
// ANSI16; NONE when standard output is not a terminal.
int32_t con_detect_color_mode();
// Effective mode := the option, or the detection for AUTO. Returns it.
int32_t con_resolve_color_mode();
// Stores the option (0..4; others are taken as AUTO) and resolves again.
void con_set_color_option(int32_t mode);
int32_t con_color_mode();    // effective, 0..3 (NONE until resolved)
int32_t con_color_option();  // requested, 0..4
// Flushes standard output when it is a terminal.
void con_flush_if_tty();
bool con_stdout_is_tty();

// --- Colour mappings ---------------------------------------------------------------------
// 256-colour index of an RGB triple (components 0..255): cube 16..231 or grey 232..255.
int32_t con_color_to_ansi256(int32_t r, int32_t g, int32_t b);
// SGR code of the nearest of the 16 reference colours (first wins a tie): 30..37/90..97,
// or 40..47/100..107 for the background.
int32_t con_color_to_ansi16(int32_t r, int32_t g, int32_t b, int32_t background);
// A COLOR component: NULL fatal, <= 0 -> 0, >= 255 -> 255, else truncated.
int32_t con_normalize_component(double c);

// --- Statements and functions ------------------------------------------------------------
void con_color(int32_t fg_given, double fg_r, double fg_g, double fg_b, int32_t bg_given,
               double bg_r, double bg_g, double bg_b);
void con_color_reset();
// LOCATE x (column), y (row), 1-based.
void con_locate(double x, double y);
// Visible window in cells; 1 when both are known.
int32_t con_window_size(int32_t* width, int32_t* height);
// The cursor position query: 1 success, 0 no interactive terminal, -1 no reply within a
// second, -2 malformed reply. Column and row are -1 unless the status is 1.
int32_t con_query_cursor(int64_t* column, int64_t* row);
// CURSOR: the query, column into the numeric variable out_x and row into out_y (either
// may be null). Under __CURSOR STRICT a status other than 1 is fatal.
int32_t con_cursor(const char* out_x, const char* out_y);
// BEL on the terminal; nothing when standard output is not a terminal.
void beep();
// Next key byte without waiting, -1 when none (prefix bytes of special keys passed on).
int32_t con_read_key();
// A terminal on standard input: con_read_key; else the next byte of standard input
// (waits), -1 at its end.
int32_t con_read_char();
double con_inkey_code();
// One-byte statement temporary, or the empty text for no key (or a 0 byte).
const char* con_inkey_text();
double con_getchar_code();
const char* con_getchar_text();

// TERM(key): ISATTY/TTY/端末, WIDTH/横幅/文字数, HEIGHT/縦幅/行数, COLOR/色/色数. Null key:
// NULL; another key: fatal "TERM failed: unsupported key / ...".
double term_query(const char* key);
// TERM SAVE / 保存 and RESTORE / 復元: the empty text on success, else the failure message
// (also recorded as recoverable error 1003). Never stops the program.
const char* term_screen(const char* word);
// 1 between a successful TERM SAVE and the next RESTORE.
int32_t term_screen_saved();

// Exit handlers.
void term_restore_screen_at_exit();
void con_reset_keyboard_at_exit();
