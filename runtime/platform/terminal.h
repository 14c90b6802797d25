// The terminal under the console statements: is a stream a terminal, the window size, and
// the keyboard read without waiting (non-canonical, unechoed mode on the controlling
// terminal; /dev/tty when standard input is redirected; no terminal means no key).
#pragma once

#include <cstdint>

bool plat_stdout_is_tty();
bool plat_stdin_is_tty();
// Visible window of the terminal on standard output: 1 and both sizes when both are
// positive, else 0 (sizes untouched).
int plat_window_size(int* width, int* height);
// 1 when a key byte is waiting on the keyboard, else 0 (also when there is no keyboard).
int plat_key_waiting();
// The next key byte 0..255 when one is waiting, else -1 at once. The first call puts the
// keyboard into unechoed non-canonical mode (Ctrl-C still interrupts); it stays so until
// plat_keyboard_restore.
int plat_key_read();
// Puts the keyboard's saved terminal mode back (if it was changed) and closes /dev/tty.
void plat_keyboard_restore();
// Writes bytes straight to the standard-output descriptor (used for BEL). 1 when all went.
int plat_write_stdout_raw(const char* bytes, int length);
