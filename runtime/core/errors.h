// Fatal errors: one routine turns a message into the bilingual report, writes it to
// stderr and "__BASIC_ERROR.log" with the environment block, and ends the process with 1.
#pragma once

#include <cstddef>
#include <cstdint>

// Never returns. message is "English / 日本語" or English only (the Japanese half is then
// looked up); null gives the unknown-error text.
[[noreturn]] void rt_raise_error(const char* message);
// printf-style convenience over rt_raise_error (formats into 8192 bytes).
[[noreturn]] void rt_raise_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The report line for message at the recorded position, with the caller chain, into
// report (cut at report_size). Used by rt_raise_error.
void rt_format_fatal_report(const char* message, char* report, size_t report_size);
// Position of the " / " that begins the Japanese half, or null.
const char* rt_split_bilingual(const char* text);
// Japanese half for an English-only message; never null.
const char* rt_japanese_for(const char* text);

// Ends the process with code: through exit() normally, through _exit() once the process
// is already running its exit handlers (a second exit() would be undefined).
[[noreturn]] void rt_exit_process(int code);
// 1 once the exit handlers have begun running.
int rt_process_is_exiting();
void rt_mark_process_exiting();
