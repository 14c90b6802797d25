// Program logs, notices with repeat aggregation, and the recoverable-error record.
#pragma once

#include <cstdint>

void log_warning(const char* message);  // "__BASIC_ERROR.log"
void log_note(const char* message);     // "__BASIC_NOTE.txt"
void log_debug(const char* message);    // "__DEBUG.log"
void log_entry(const char* log_file, const char* program_file, const char* source_dir,
               const char* message);
// Appends one message to a log file with number masking and repeat aggregation.
void log_append(const char* log_file, const char* message);
void log_printf(const char* log_file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the pending repeat counts of every notice kind and resets them.
void log_flush_all_repeats();

// Recoverable errors: commands record the failure here and return their failure value.
void rt_record_recoverable_error(int code, const char* message, const char* command,
                                 const char* file, long line, const char* category);
int rt_clear_recoverable_error();
void rt_recoverable_error_to_hash(const char* hash_name);
