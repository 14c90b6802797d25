// Services of neighbouring modules that the settings, watchdog and console code call,
// declared here until their owners' headers carry them. Each has a weak stand-in in
// placeholders_settings.cpp that the owner's definition replaces at link time.
#pragma once

#include <cstddef>
#include <cstdint>

// OPTION LOG switch (1 ON) and OPTION LOGSIZE bytes.
int32_t log_option_enabled();
uint64_t log_option_size();
// OPTION MEMORYDUMPDIR text.
const char* mem_dump_directory();
// The working directory into buffer; null when it cannot be had or does not fit.
char* rt_current_directory(char* buffer, size_t capacity);
// Fills the timeout fields of the recoverable-error record just recorded (code 5001):
// timeout flag -1, elapsed seconds, outcome, path and operation.
void rt_recoverable_error_set_timeout(double elapsed, const char* outcome, const char* path,
                                      const char* operation);
