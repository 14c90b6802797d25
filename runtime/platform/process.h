// Child processes started from an argument vector, without a command interpreter: the
// program is looked up on PATH when its name has no '/', standard input comes from
// /dev/null or a pipe, standard output and error each go to /dev/null, an existing file,
// a pipe or (error only) wherever output goes. The child holds no other descriptor of ours.
#pragma once

#include <cstdint>
#include <cstdio>

enum class PlatOutput : uint8_t {
  kNull = 0,    // /dev/null
  kFile,        // an existing file, emptied (opened without following a symlink)
  kPipe,        // standard output only: a pipe the parent reads
  kToStdout,    // standard error only: the same place as standard output
};

struct PlatProcessSetup {
  const char* const* argv = nullptr;  // argv[0] is the program; null-terminated
  bool stdin_pipe = false;            // true: a pipe the parent writes, else /dev/null
  PlatOutput out = PlatOutput::kNull;
  const char* out_path = nullptr;     // for kFile
  PlatOutput err = PlatOutput::kNull;
  const char* err_path = nullptr;     // for kFile
  const char* work_dir = nullptr;     // the child's working directory; null keeps ours
};

struct PlatProcess {
  int pid = -1;
  int pipe_fd = -1;  // the parent's end of the stdin or stdout pipe, close-on-exec; -1 without
};

// Starts the child. 1 on success (out filled); 0 with errno set when the program cannot be
// found or started, or a redirection cannot be set up (nothing is left running then).
int plat_process_start(const PlatProcessSetup* setup, PlatProcess* out);
// A stdio stream over the parent's pipe end ("w" for a stdin pipe, "r" for a stdout pipe),
// unbuffered for writing so every fwrite reaches the child (or fails) at once. The stream
// owns the descriptor afterwards. Null with errno set.
FILE* plat_process_pipe_stream(PlatProcess* process, const char* mode);
// Closes the parent's pipe end when still open (not when a stream owns it) and waits for
// the child: its exit code, or 128 + the signal that ended it; -1 when it cannot be waited for.
int plat_process_wait(PlatProcess* process);
// Removes an empty directory: 0, or -1 with errno set.
int plat_remove_dir(const char* path);
