// The terminal under the console statements: is a stream a terminal, the window size, and
// the keyboard read without waiting (unechoed, non-canonical reads on the controlling
// terminal, whose own mode is put back after each; /dev/tty when standard input is
// redirected; no terminal means no key).
#pragma once

#include <cstdint>

bool plat_stdout_is_tty();
bool plat_stdin_is_tty();
// Visible window of the terminal on standard output: 1 and both sizes when both are
// positive, else 0 (sizes untouched).
int plat_window_size(int* width, int* height);
// 1 when a key byte is waiting on the keyboard, else 0 (also when there is no keyboard).
// Keys typed ahead count, even without a line end.
int plat_key_waiting();
// The next key byte 0..255 when one is waiting, else -1 at once. The keyboard is in
// unechoed non-canonical mode (Ctrl-C still interrupts) only during the call; keys typed
// ahead are neither dropped nor echoed by the switches.
int plat_key_read();
// Keeps the keyboard in unechoed non-canonical mode from now until the matching
// plat_keyboard_release (holds nest), for an exchange whose reply must not be echoed,
// such as the cursor position query. Returns the keyboard descriptor, -1 when there is
// no keyboard (the release is then harmless).
int plat_keyboard_hold();
void plat_keyboard_release();
// Puts the keyboard's saved terminal mode back (if a read or hold changed it) and closes
// /dev/tty.
void plat_keyboard_restore();
// Writes bytes straight to the standard-output descriptor (used for BEL). 1 when all went.
int plat_write_stdout_raw(const char* bytes, int length);
