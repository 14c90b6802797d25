// Child processes through posix_spawnp: redirections and the working directory are file
// actions, every descriptor above 2 is closed in the child, and the signals the runtime
// ignores or blocks (SIGPIPE, SIGXFSZ) are put back to their defaults for it.
#include "runtime/platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child process with its standard streams redirected, optionally hands the parent's pipe
// end out as a stdio stream, and turns the child's end into a single number. Starting collects
// file actions and signal attributes, spawns, and leaves the pid and pipe descriptor in the
// caller's record. That record then tracks ownership: wrapping the pipe moves the descriptor to
// the stream, and waiting closes whatever descriptor is left and clears the pid. A started child
// needs a wait to be reaped.
extern char** environ;

namespace {

constexpr char kNullDevice[] = "/dev/null";
constexpr int kPipeBytes = 1 << 20;
// Without O_CREAT the output file must already exist; it is emptied, and a symbolic link in its
// place makes the spawn fail.
constexpr int kFileOutputFlags = O_WRONLY | O_TRUNC | O_NOFOLLOW;

// Each flag is set only after its init succeeded, so the destructor never destroys an
// uninitialized object on an early failure.
struct SpawnResources {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool have_actions = false;
  bool have_attr = false;
  ~SpawnResources() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }
};

void close_quietly(int fd) {
  if (fd >= 0) {
    // Cleanup must not replace the error that the caller is about to read.
    int saved = errno;
    close(fd);
    errno = saved;
  }
}

// Adds the file action that puts one output stream in place; 0 or an error number.
int add_output(posix_spawn_file_actions_t* fa, int target, PlatOutput kind, const char* path, int pipe_child) {
  switch (kind) {
    case PlatOutput::kNull:
      return posix_spawn_file_actions_addopen(fa, target, kNullDevice, O_WRONLY, 0);
    case PlatOutput::kFile:
      if (!path || !*path) return EINVAL;
      return posix_spawn_file_actions_addopen(fa, target, path, kFileOutputFlags, 0);
    case PlatOutput::kPipe:
      if (pipe_child < 0) return EINVAL;
      return posix_spawn_file_actions_adddup2(fa, pipe_child, target);
    case PlatOutput::kToStdout:
      if (target != STDERR_FILENO) return EINVAL;
      // This copies whatever stdout is at that moment, so the stdout action has to be added before
      // it.
      return posix_spawn_file_actions_adddup2(fa, STDOUT_FILENO, STDERR_FILENO);
  }
  return EINVAL;
}

}  // namespace

int plat_process_start(const PlatProcessSetup* setup, PlatProcess* out) {
  // The record has room for one pipe, so piping both stdin and stdout is refused, as is a pipe on
  // stderr.
  if (!setup || !out || !setup->argv || !setup->argv[0] || !setup->argv[0][0] || setup->out == PlatOutput::kToStdout ||
      setup->err == PlatOutput::kPipe || (setup->stdin_pipe && setup->out == PlatOutput::kPipe)) {
    errno = EINVAL;
    return 0;
  }
  out->pid = -1;
  out->pipe_fd = -1;
  int fds[2] = {-1, -1};
  const bool want_pipe = setup->stdin_pipe || setup->out == PlatOutput::kPipe;
  // Close-on-exec keeps both ends out of children started elsewhere; the copies made by dup2 in
  // this child do not inherit the flag.
  if (want_pipe && pipe2(fds, O_CLOEXEC) != 0) return 0;
  // A larger pipe lets a writer run ahead of its reader by whole frames (best effort: the
  // system's pipe-size limit may refuse it).
  if (want_pipe) fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes);
  // The child's end of the pipe and the parent's.
  const int child_end = want_pipe ? (setup->stdin_pipe ? fds[0] : fds[1]) : -1;
  const int parent_end = want_pipe ? (setup->stdin_pipe ? fds[1] : fds[0]) : -1;

  SpawnResources r;
  int err = posix_spawn_file_actions_init(&r.actions);
  if (err == 0) r.have_actions = true;
  if (err == 0) {
    err = setup->stdin_pipe ? posix_spawn_file_actions_adddup2(&r.actions, child_end, STDIN_FILENO)
                           : posix_spawn_file_actions_addopen(&r.actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
  }
  if (err == 0) err = add_output(&r.actions, STDOUT_FILENO, setup->out, setup->out_path, child_end);
  if (err == 0) err = add_output(&r.actions, STDERR_FILENO, setup->err, setup->err_path, child_end);
  // This must follow the dup2 actions, because the child's pipe end normally lies in the range
  // being closed.
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&r.actions, STDERR_FILENO + 1);
  // Changing directory comes last, so relative output paths are resolved against the parent's
  // directory, not work_dir.
  if (err == 0 && setup->work_dir && *setup->work_dir)
    err = posix_spawn_file_actions_addchdir_np(&r.actions, setup->work_dir);
  if (err == 0) {
    err = posix_spawnattr_init(&r.attr);
    if (err == 0) r.have_attr = true;
  }
  if (err == 0) {
    // Ignored signals and the blocked mask survive exec, so without these attributes the child
    // would inherit the runtime's settings.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    err = posix_spawnattr_setsigdefault(&r.attr, &defaults);
    if (err == 0) err = posix_spawnattr_setsigmask(&r.attr, &none);
    if (err == 0) err = posix_spawnattr_setflags(&r.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid = -1;
  if (err == 0) {
    // posix_spawnp returns the error number instead of setting errno, hence the assignment further
    // down.
    err = posix_spawnp(&pid, setup->argv[0], &r.actions, &r.attr, const_cast<char* const*>(setup->argv), environ);
  }
  // The parent must drop its copy of the child's end: while it holds a write end, reading the
  // child's output would never reach end of file.
  close_quietly(child_end);
  if (err != 0) {
    close_quietly(parent_end);
    errno = err;
    return 0;
  }
  out->pid = pid;
  out->pipe_fd = parent_end;
  return 1;
}

FILE* plat_process_pipe_stream(PlatProcess* process, const char* mode) {
  if (!process || process->pipe_fd < 0 || !mode) {
    errno = EBADF;
    return nullptr;
  }
  // The mode must suit the parent's end: writing for a stdin pipe, reading for a stdout pipe. On
  // failure the descriptor stays in the record, and the wait closes it.
  FILE* stream = fdopen(process->pipe_fd, mode);
  if (!stream) return nullptr;
  process->pipe_fd = -1;  // the stream owns it now
  // Unbuffered writes reach the child at once instead of sitting in stdio.
  if (mode[0] == 'w') setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

int plat_process_wait(PlatProcess* process) {
  if (!process) return -1;
  // Closing before waiting gives a child that reads stdin its end of file. If a stream took the
  // descriptor over, the caller must close that stream first, or both sides may wait forever.
  close_quietly(process->pipe_fd);
  process->pipe_fd = -1;
  if (process->pid <= 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(process->pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // The pid may be reused once reaped, so it is forgotten; a second wait returns -1.
  process->pid = -1;
  if (got < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // This follows the shell convention: exit code 3 stays 3, while death by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int plat_remove_dir(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // rmdir removes only an empty folder; otherwise it returns -1 with errno set.
  return rmdir(path);
}
