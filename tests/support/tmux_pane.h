// A tmux session on a private server for tests against a real terminal emulator: the pane
// runs a command (by default a long sleep), keys are sent with send-keys and the screen is
// read back with capture-pane.
#pragma once

#include <string>

namespace orvtest {

class TmuxPane {
 public:
  // A detached session of cols x rows running command in its pane.
  TmuxPane(int cols, int rows, const std::string& command = "sleep 60");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  bool ok() const { return ok_; }
  const std::string& tty() const { return tty_; }
  // display -p of a format ("#{pane_tty}", "#{alternate_on}", ...), without the line end.
  std::string query(const std::string& format);
  // The screen with its attributes (capture-pane -e -p).
  std::string capture();
  // Captures until the screen holds text (tmux takes bytes in on its own time), at most 5 s.
  std::string capture_when(const std::string& text);
  // send-keys with the given arguments (key names, or -l and a literal text).
  bool send_keys(const std::string& arguments);
  // Runs a tmux command on this session's server; its exit status.
  int tmux(const std::string& arguments, std::string* out = nullptr);

 private:
  std::string socket_;
  std::string tty_;
  bool ok_ = false;
};

}  // namespace orvtest
