// POSIX terminal layer: isatty, TIOCGWINSZ, and the keyboard read with poll in unechoed
// non-canonical mode. That mode is set only around a read (or a hold such as the cursor
// query's) and the saved one put back right after, so the terminal is never left raw
// between key reads. An exit from a signal inside a read puts the saved mode back through
// the emergency clean-up hook (tcsetattr is async-signal-safe).
#include "runtime/platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "runtime/platform/signals.h"

namespace {

int g_key_fd = -1;  // keyboard descriptor once opened (0 or /dev/tty)
bool g_key_fd_owned = false;
bool g_key_probe_done = false;
int g_hold_depth = 0;  // nested plat_keyboard_hold calls
// The mode in force when the outermost hold began; what the emergency hook restores while
// g_mode_changed is set (written before the flag, so the hook never sees it half done).
termios g_saved_mode{};
std::atomic<int> g_mode_changed{0};
std::atomic<int> g_mode_fd{-1};

void emergency_restore() {
  int fd = g_mode_fd.load();
  if (g_mode_changed.load() && fd >= 0) tcsetattr(fd, TCSANOW, &g_saved_mode);
}

// Opens the keyboard once: standard input when it is a terminal, else /dev/tty.
int keyboard_fd() {
  if (g_key_probe_done) return g_key_fd;
  g_key_probe_done = true;
  if (isatty(STDIN_FILENO)) {
    g_key_fd = STDIN_FILENO;
  } else {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) {
      g_key_fd = fd;
      g_key_fd_owned = true;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  if (g_key_fd >= 0) {
    g_mode_fd.store(g_key_fd);
    plat_set_emergency_cleanup(emergency_restore);
  }
  return g_key_fd;
}

// Both switches use TCSANOW, never TCSAFLUSH: keys typed ahead stay queued. A partial
// line typed while the terminal was canonical becomes readable once ICANON is off, and
// keys left unread when it comes back on are kept (not echoed again) for the next read.
void enter_key_mode(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return;
  g_saved_mode = mode;
  g_mode_changed.store(1);  // before the switch: a signal right after it must restore
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C interrupts
  mode.c_cc[VMIN] = 1;  // blocking reads of others still wait for a byte
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &mode) != 0) g_mode_changed.store(0);
}

void leave_key_mode(int fd) {
  if (g_mode_changed.load()) tcsetattr(fd, TCSANOW, &g_saved_mode);
  g_mode_changed.store(0);
}

int poll_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int rc = poll(&p, 1, 0);
  return rc > 0 && (p.revents & POLLIN) != 0;
}

// Holds the key mode for the lifetime of one key operation.
struct KeyModeScope {
  int fd;
  KeyModeScope() : fd(plat_keyboard_hold()) {}
  ~KeyModeScope() { plat_keyboard_release(); }
};

}  // namespace

bool plat_stdout_is_tty() { return isatty(STDOUT_FILENO) == 1; }
bool plat_stdin_is_tty() { return isatty(STDIN_FILENO) == 1; }

int plat_window_size(int* width, int* height) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  if (ws.ws_col == 0 || ws.ws_row == 0) return 0;
  if (width) *width = ws.ws_col;
  if (height) *height = ws.ws_row;
  return 1;
}

int plat_keyboard_hold() {
  int fd = keyboard_fd();
  if (fd >= 0 && g_hold_depth++ == 0) enter_key_mode(fd);
  return fd;
}

void plat_keyboard_release() {
  if (g_key_fd < 0 || g_hold_depth == 0) return;
  if (--g_hold_depth == 0) leave_key_mode(g_key_fd);
}

int plat_key_waiting() {
  KeyModeScope hold;
  return hold.fd >= 0 && poll_readable(hold.fd);
}

int plat_key_read() {
  KeyModeScope hold;
  if (hold.fd < 0 || !poll_readable(hold.fd)) return -1;
  unsigned char byte = 0;
  ssize_t n;
  do {
    n = read(hold.fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -1;
}

void plat_keyboard_restore() {
  if (g_key_fd >= 0) leave_key_mode(g_key_fd);
  g_hold_depth = 0;
  g_mode_fd.store(-1);
  if (g_key_fd_owned) close(g_key_fd);
  g_key_fd = -1;
  g_key_fd_owned = false;
  g_key_probe_done = false;
}

int plat_write_stdout_raw(const char* bytes, int length) {
  int done = 0;
  while (done < length) {
    ssize_t n = write(STDOUT_FILENO, bytes + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<int>(n);
  }
  return 1;
}
