// The one layer through which the media commands start outside programs: each tool's
// command from the build-time tool settings, the availability probes, and the runners.
// A command is an argument vector, never a line for a command interpreter, so no byte of
// a path or a user text is ever read as syntax; redirections are set up for the child.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/memory.h"
#include "runtime/platform/process.h"

// Status tool_run_command and tool_close_pipe give when the program could not be started.
constexpr int kToolNotStarted = -1;

// One command: the program and its arguments in order, where standard output and error
// go (both /dev/null unless set), and an optional working directory.
struct ToolCommand {
  rt::vector<rt::string> args;
  PlatOutput out = PlatOutput::kNull;
  rt::string out_path;
  PlatOutput err = PlatOutput::kNull;
  rt::string err_path;
  rt::string work_dir;
};

// A started program with a pipe to its standard input ("w") or from its standard output ("r").
struct ToolPipe {
  FILE* stream;
  PlatProcess process;
};

// Appends one argument as it is (null counts as empty).
void tool_arg(ToolCommand& command, const char* text);
// Appends a path for ffmpeg or ffprobe: "file:" + path, so that neither a "name:" prefix
// (a protocol to them) nor a leading "-" (an option) changes its meaning.
void tool_arg_file(ToolCommand& command, const char* path);
// Appends the space-separated words of a fixed option text ("-c:v mpeg4 -q:v 5").
void tool_arg_words(ToolCommand& command, const char* words);
// Standard output or error into an existing file (emptied first), or /dev/null.
void tool_stdout_to_file(ToolCommand& command, const char* path);
void tool_stderr_to_file(ToolCommand& command, const char* path);
void tool_stderr_to_stdout(ToolCommand& command);

// New tracked text: a double quote, the text with each '"' written as '\"' and each '%'
// doubled, a double quote. Null counts as empty. Only for showing commands in logs.
char* tool_quote_argument(const char* text);
// New tracked text of the command as a line for a log: each argument quoted, then the
// redirections (">NUL", "2>path", "2>&1").
char* tool_command_text(const ToolCommand& command);

// Starts the command with a pipe: mode "r" reads its standard output, "w" writes its
// standard input. Null when the mode is neither or the program cannot be started. The
// caller ends it with tool_close_pipe.
ToolPipe* tool_open_pipe(const ToolCommand& command, const char* mode);
// Closes the stream, waits for the program and frees the record: the exit status (128 +
// signal for a signal death). Null gives kToolNotStarted.
int tool_close_pipe(ToolPipe* pipe);
// Runs the command and waits for it: its exit status, or kToolNotStarted.
int tool_run_command(const ToolCommand& command);
// Removes an empty directory; null is ignored; the result is not reported.
void file_remove_dir(const char* path);

// Tool commands: the setting when present and not empty, else the default name.
const char* movie_ffmpeg_command();
const char* movie_ffprobe_command();
const char* render3d_blender_command();
const char* render3d_povray_command();
// The zbarimg setting; null when absent or empty (zbarimg has no default name).
const char* zbar_command();

// Availability probes: each starts its program again ("-version" or "--version", both
// outputs to /dev/null) and answers true exactly when it started and exited with 0. A tool
// switched off in the settings is unavailable without a start.
bool movie_ffmpeg_available();
bool movie_ffprobe_available();
bool zbar_available();
// Blender ("--version") and POV-Ray ("--help", error to output, both to /dev/null) for the
// command the caller gives; the caller tests the disabled settings itself.
bool render3d_command_available(const char* command);
bool render3d_povray_available(const char* command);
// New tracked Python command that answers "--version", or null: none when Python is
// switched off; the configured command only, when one is set; else "python3", then "python".
char* opencv_find_python();
