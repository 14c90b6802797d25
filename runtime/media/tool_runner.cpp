// Tool commands as argument vectors started through the platform's process layer, the
// quoting that shows them in logs, and the availability probes of every outside tool.
#include "runtime/media/tool_runner.h"

#include <cstring>
#include <new>

#include "runtime/core/tool_settings.h"

namespace {

// Builds argument vectors, starts them through the process layer and gives back exit statuses or
// pipes. The tool_arg functions fill a ToolCommand, argv_of and setup_of turn it into borrowed
// pointers, and plat_process_start takes those, so the command has to outlive the start.
// tool_run_command waits at once, while tool_open_pipe hands out a heap record that
// tool_close_pipe must end. The probes are plain runs with one option and keep no result, so
// asking twice starts the program twice.
constexpr char kFilePrefix[] = "file:";

// A null or empty path selects the discarding output; the stored path is cleared with it, so that
// no path of an earlier call stays behind in the command.
void set_output(PlatOutput& kind, rt::string& target, const char* path) {
  if (path && *path) {
    kind = PlatOutput::kFile;
    target = path;
  } else {
    kind = PlatOutput::kNull;
    target.clear();
  }
}

const char* setting_or_default(const char* setting, const char* fallback) {
  return (setting && *setting) ? setting : fallback;
}

// argv pointers over the command's arguments (valid while command lives).
rt::vector<const char*> argv_of(const ToolCommand& command) {
  rt::vector<const char*> argv;
  argv.reserve(command.args.size() + 1);
  for (const rt::string& a : command.args) argv.push_back(a.c_str());
  // The null entry marks the end of the vector: three arguments give four pointers, which is why
  // the reservation adds one.
  argv.push_back(nullptr);
  return argv;
}

// Copies no text: the setup points into command and argv, so both must stay alive and unchanged
// until the start has returned.
PlatProcessSetup setup_of(const ToolCommand& command, const rt::vector<const char*>& argv) {
  PlatProcessSetup setup;
  setup.argv = argv.data();
  setup.out = command.out;
  setup.out_path = command.out_path.c_str();
  setup.err = command.err;
  setup.err_path = command.err_path.c_str();
  setup.work_dir = command.work_dir.empty() ? nullptr : command.work_dir.c_str();
  return setup;
}

// The target follows op without a space, as in 2>"/tmp/a"; a kind that is neither standard output
// nor a file is shown as NUL.
void append_redirect(rt::string& line, const char* op, PlatOutput kind, const rt::string& path) {
  line += ' ';
  line += op;
  if (kind == PlatOutput::kToStdout) {
    line += "&1";
  } else if (kind == PlatOutput::kFile) {
    char* q = tool_quote_argument(path.c_str());
    line += q;
    mem_free(q);
  } else {
    line += "NUL";
  }
}

// Starts command (outputs as set) and answers whether it exited with 0.
bool probe(const char* program, const char* option, bool error_to_output = false) {
  ToolCommand c;
  tool_arg(c, program);
  tool_arg(c, option);
  if (error_to_output) tool_stderr_to_stdout(c);
  return tool_run_command(c) == 0;
}

}  // namespace

void tool_arg(ToolCommand& command, const char* text) { command.args.emplace_back(text ? text : ""); }

void tool_arg_file(ToolCommand& command, const char* path) {
  rt::string a = kFilePrefix;
  a += path ? path : "";
  command.args.push_back(std::move(a));
}

// Only spaces separate and quotes mean nothing here, so an argument that holds a space has to go
// through tool_arg. "-q:v  5 " gives the two arguments "-q:v" and "5".
void tool_arg_words(ToolCommand& command, const char* words) {
  if (!words) return;
  const char* p = words;
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    // After trailing spaces start stands on the terminator; the test keeps that from adding an
    // empty argument.
    if (p > start) command.args.emplace_back(start, static_cast<size_t>(p - start));
  }
}

void tool_stdout_to_file(ToolCommand& command, const char* path) { set_output(command.out, command.out_path, path); }
void tool_stderr_to_file(ToolCommand& command, const char* path) { set_output(command.err, command.err_path, path); }
void tool_stderr_to_stdout(ToolCommand& command) {
  command.err = PlatOutput::kToStdout;
  command.err_path.clear();
}

char* tool_quote_argument(const char* text) {
  if (!text) text = "";
  // Two for the enclosing quotes, then one for each character that gains a partner. The text a"b
  // has 3 characters and extra 3, so 7 bytes are allocated: 6 written plus the terminator.
  size_t extra = 2;
  for (const char* p = text; *p; ++p)
    if (*p == '"' || *p == '%') ++extra;
  size_t n = std::strlen(text);
  char* out = static_cast<char*>(mem_alloc(n + extra + 1));
  char* w = out;
  *w++ = '"';
  for (const char* p = text; *p; ++p) {
    if (*p == '"') *w++ = '\\';
    if (*p == '%') *w++ = '%';
    *w++ = *p;
  }
  *w++ = '"';
  *w = 0;
  return out;
}

char* tool_command_text(const ToolCommand& command) {
  rt::string line;
  for (const rt::string& a : command.args) {
    if (!line.empty()) line += ' ';
    char* q = tool_quote_argument(a.c_str());
    line += q;
    mem_free(q);
  }
  if (command.out != PlatOutput::kPipe) append_redirect(line, ">", command.out, command.out_path);
  append_redirect(line, "2>", command.err, command.err_path);
  return mem_strdup(line.c_str());
}

ToolPipe* tool_open_pipe(const ToolCommand& command, const char* mode) {
  // The mode must be exactly one letter; "rb" gives null before anything is started.
  if (!mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "w") != 0) || command.args.empty()) return nullptr;
  const bool reading = mode[0] == 'r';
  rt::vector<const char*> argv = argv_of(command);
  PlatProcessSetup setup = setup_of(command, argv);
  if (reading) {
    // Only the setup is changed: reading overrides an output set in the command, while the command
    // itself stays reusable.
    setup.out = PlatOutput::kPipe;
    setup.out_path = nullptr;
  } else {
    setup.stdin_pipe = true;
  }
  PlatProcess process;
  if (!plat_process_start(&setup, &process)) return nullptr;
  FILE* stream = plat_process_pipe_stream(&process, reading ? "r" : "w");
  if (!stream) {
    // The program is already running at this point, so it is waited for even though no stream can
    // be given out.
    plat_process_wait(&process);
    return nullptr;
  }
  auto* pipe = static_cast<ToolPipe*>(mem_alloc(sizeof(ToolPipe)));
  // mem_alloc gives raw memory, so the record is constructed in place; tool_close_pipe releases it
  // with mem_free and runs no destructor.
  new (pipe) ToolPipe{stream, process};
  return pipe;
}

int tool_close_pipe(ToolPipe* pipe) {
  if (!pipe) return kToolNotStarted;
  // Closing comes before waiting: a program that reads its input to the end sees that end only
  // now, and waiting first could block both sides for good.
  if (pipe->stream) std::fclose(pipe->stream);
  int status = plat_process_wait(&pipe->process);
  mem_free(pipe);
  return status;
}

int tool_run_command(const ToolCommand& command) {
  if (command.args.empty()) return kToolNotStarted;
  rt::vector<const char*> argv = argv_of(command);
  PlatProcessSetup setup = setup_of(command, argv);
  PlatProcess process;
  if (!plat_process_start(&setup, &process)) return kToolNotStarted;
  return plat_process_wait(&process);
}

void file_remove_dir(const char* path) {
  if (path) plat_remove_dir(path);
}

const char* movie_ffmpeg_command() { return setting_or_default(rt_tool_path_ffmpeg(), "ffmpeg"); }
const char* movie_ffprobe_command() { return setting_or_default(rt_tool_path_ffprobe(), "ffprobe"); }
const char* render3d_blender_command() { return setting_or_default(rt_tool_path_blender(), "blender"); }
const char* render3d_povray_command() { return setting_or_default(rt_tool_path_povray(), "povray"); }
const char* zbar_command() { return setting_or_default(rt_tool_path_zbarimg(), nullptr); }

// The settings are asked first, so a tool that is switched off costs no process start.
bool movie_ffmpeg_available() { return !rt_tool_disabled_ffmpeg() && probe(movie_ffmpeg_command(), "-version"); }
bool movie_ffprobe_available() { return !rt_tool_disabled_ffprobe() && probe(movie_ffprobe_command(), "-version"); }

bool zbar_available() {
  const char* command = zbar_command();
  return !rt_tool_disabled_zbarimg() && command && probe(command, "--version");
}

bool render3d_command_available(const char* command) {
  return command && *command && probe(command, "--version");
}

bool render3d_povray_available(const char* command) {
  return command && *command && probe(command, "--help", true);
}

char* opencv_find_python() {
  if (rt_tool_disabled_python()) return nullptr;
  const char* configured = rt_tool_python_command();
  if (configured && *configured) return probe(configured, "--version") ? mem_strdup(configured) : nullptr;
  for (const char* name : {"python3", "python"})
    if (probe(name, "--version")) return mem_strdup(name);
  return nullptr;
}
