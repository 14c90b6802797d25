// Process-wide records filled at start-up: the argument table, the runtime environment
// (OS, architecture, executable, home and temporary directories) and the elapsed-time
// timer, with the start-up helpers that fill them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kEnvShortText = 64;
constexpr size_t kEnvVersionText = 256;
constexpr size_t kEnvPathText = 4096;

// The command-line arguments as owned UTF-8 texts; entry 0 is the program as invoked.
struct ArgumentTable {
  int32_t count;
  char** texts;   // tracked allocation of max(count, 1) entries; none before start-up
  int32_t owned;  // 1 from start-up until the exit handler frees the table
};

// Fixed-size texts, each written with truncation to its size.
struct RuntimeEnvironment {
  char os_name[kEnvShortText];        // "Unknown" before start-up
  char os_version[kEnvVersionText];   // "Unknown"
  char architecture[kEnvShortText];   // "unknown"
  char exe_path[kEnvPathText];
  char exe_dir[kEnvPathText];
  char home_dir[kEnvPathText];
  char temp_dir[kEnvPathText];
};

ArgumentTable* rt_argument_table();
// Count of the argument table (argc as received).
int32_t rt_argument_count();
// Text of argument i, or none outside the table.
const char* rt_argument_text(int32_t index);
// Frees the texts and the array; the table becomes empty and not owned.
void rt_argument_table_free();

const RuntimeEnvironment* rt_environment();
RuntimeEnvironment* rt_environment_mut();

// Copies each argument unchanged into tracked memory (the bytes are already UTF-8; invalid
// sequences pass through). count < 0 gives none; the array has max(count, 1) entries and a
// missing vector or entry becomes the empty text.
char** rt_argv_to_utf8(int32_t count, char** argv);
// Sets the console code pages to UTF-8 where the platform has them; failures are ignored.
void rt_set_console_utf8();
// Executable path from the platform (/proc/self/exe), else argv0, else the empty text.
void rt_set_executable_path(const char* argv0);
const char* rt_executable_path();
// Starts the elapsed-time clock (monotonic).
void rt_timer_start();
// Milliseconds since rt_timer_start with fraction; 0 when the timer is not available.
double rt_elapsed_ms();
// Fills OS name and version, architecture, executable, home and temporary directories.
void rt_init_environment();
