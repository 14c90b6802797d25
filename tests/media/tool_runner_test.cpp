// The tool runner: quoting for logs, commands from the tool settings and their defaults,
// the probes and the disabled switches, and that outside text is never shell syntax.
#include <gtest/gtest.h>

#include <string>

#include "media/media_testing.h"
#include "runtime/core/memory.h"
#include "runtime/core/tool_settings.h"
#include "runtime/media/tool_runner.h"

namespace {

using mediatest::StubTool;
using ToolRunner = mediatest::MediaTest;

// Copies a string returned by the runtime and hands the block back through mem_free, so the
// expectations compare by value. A null result becomes "(null)", which keeps it apart from an
// empty string.
std::string take(char* text) {
  std::string s = text ? text : "(null)";
  mem_free(text);
  return s;
}

}  // namespace

// Null and empty text both give a bare pair of quotes, so an empty argument still shows in a log.
// A double quote gains a backslash, a percent sign is doubled and a backslash stays single: a
// b\c"d%e becomes "a b\c\"d%%e".
TEST_F(ToolRunner, QuoteArgumentEdgeCases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {nullptr, "\"\""},
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a b\\c\"d%e", "\"a b\\c\\\"d%%e\""},
      {"%%", "\"%%%%\""},
      {"\"", "\"\\\"\""},
      {"日本語 パス", "\"日本語 パス\""},
  };
  for (const Case& c : cases) EXPECT_EQ(take(tool_quote_argument(c.in)), c.out) << (c.in ? c.in : "null");
}

// One command is changed step by step and its text taken after each stage. tool_arg_words splits
// at runs of blanks, so "  -y   -i " adds two arguments. The file: prefix keeps a name with a
// leading dash from being read as an option.
TEST_F(ToolRunner, CommandTextShowsArgumentsAndRedirections) {
  ToolCommand c;
  tool_arg(c, "ffmpeg");
  tool_arg_words(c, "  -y   -i ");
  tool_arg_file(c, "-a b%.mp4");
  EXPECT_EQ(take(tool_command_text(c)), "\"ffmpeg\" \"-y\" \"-i\" \"file:-a b%%.mp4\" >NUL 2>NUL");
  tool_stdout_to_file(c, "o.txt");
  tool_stderr_to_file(c, "e.txt");
  EXPECT_EQ(take(tool_command_text(c)), "\"ffmpeg\" \"-y\" \"-i\" \"file:-a b%%.mp4\" >\"o.txt\" 2>\"e.txt\"");
  // An empty file name puts standard output back to NUL, and joining the error stream to it
  // replaces the earlier e.txt.
  tool_stdout_to_file(c, "");
  tool_stderr_to_stdout(c);
  EXPECT_EQ(take(tool_command_text(c)), "\"ffmpeg\" \"-y\" \"-i\" \"file:-a b%%.mp4\" >NUL 2>&1");
}

TEST_F(ToolRunner, OutsideTextIsNeverShellSyntax) {
  ToolCommand c;
  tool_arg(c, "/bin/echo");
  const char* hostile = "$(touch PWNED) `touch PWNED` \"; touch PWNED; \" \\\" %PATH%";
  // The whole string is one argument, so echo must print it back with just a line feed added.
  // Percent signs stay single, since doubling belongs to the log text. PWNED would exist only if a
  // shell had run a touch.
  tool_arg(c, hostile);
  tool_stdout_to_file(c, "out.txt");
  orvtest::write_file("out.txt", "");
  EXPECT_EQ(tool_run_command(c), 0);
  EXPECT_EQ(orvtest::read_file("out.txt"), std::string(hostile) + "\n");
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
}

TEST_F(ToolRunner, PipesBothWaysAndStatuses) {
  ToolCommand up;
  tool_arg(up, "tr");
  tool_arg(up, "a-z");
  tool_arg(up, "A-Z");
  tool_stdout_to_file(up, "up.txt");
  orvtest::write_file("up.txt", "");
  ToolPipe* w = tool_open_pipe(up, "w");
  ASSERT_NE(w, nullptr);
  std::fputs("movie\n", w->stream);
  // Closing gives tr its end of input and returns its exit status. The file is read afterwards
  // because tr may hold its output back until then.
  EXPECT_EQ(tool_close_pipe(w), 0);
  EXPECT_EQ(orvtest::read_file("up.txt"), "MOVIE\n");

  ToolCommand say;
  tool_arg(say, "/bin/sh");
  tool_arg(say, "-c");
  // The shell is itself the program started here, so its script is one plain argument. Its status
  // 5 must come back both from closing the read pipe and from a plain run.
  tool_arg(say, "echo hi; exit 5");
  ToolPipe* r = tool_open_pipe(say, "r");
  ASSERT_NE(r, nullptr);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, r->stream), nullptr);
  EXPECT_STREQ(line, "hi\n");
  EXPECT_EQ(tool_close_pipe(r), 5);
  EXPECT_EQ(tool_run_command(say), 5);

  // A mode other than "r" or "w" opens nothing. kToolNotStarted answers for a null pipe, an
  // unknown program and a command without arguments.
  EXPECT_EQ(tool_open_pipe(say, "rw"), nullptr);
  EXPECT_EQ(tool_open_pipe(say, nullptr), nullptr);
  EXPECT_EQ(tool_close_pipe(nullptr), kToolNotStarted);
  ToolCommand missing;
  tool_arg(missing, "orv-no-such-tool");
  EXPECT_EQ(tool_run_command(missing), kToolNotStarted);
  EXPECT_EQ(tool_open_pipe(missing, "r"), nullptr);
  EXPECT_EQ(tool_run_command(ToolCommand{}), kToolNotStarted);
}

TEST_F(ToolRunner, WorkingDirectory) {
  ToolCommand c;
  tool_arg(c, "/bin/sh");
  tool_arg(c, "-c");
  tool_arg(c, "touch made_here");
  // The directory applies to the child: the relative name made_here must land in sub, which has to
  // exist before the run.
  c.work_dir = "sub";
  orvtest::run_command("mkdir sub");
  EXPECT_EQ(tool_run_command(c), 0);
  EXPECT_TRUE(orvtest::file_exists("sub/made_here"));
  EXPECT_FALSE(orvtest::file_exists("made_here"));
}

// An empty or absent path setting means the default name; zbarimg has none.
TEST_F(ToolRunner, CommandsFromTheSettings) {
  struct Case {
    ToolId tool;
    const char* (*command)();
    const char* fallback;
  } cases[] = {
      {ToolId::kFfmpeg, movie_ffmpeg_command, "ffmpeg"},
      {ToolId::kFfprobe, movie_ffprobe_command, "ffprobe"},
      {ToolId::kBlender, render3d_blender_command, "blender"},
      {ToolId::kPovray, render3d_povray_command, "povray"},
      {ToolId::kZbarimg, zbar_command, nullptr},
  };
  for (const Case& c : cases) {
    // The cast gives both list entries the type const char*; a bare nullptr beside "" would leave
    // the loop's list without one type to deduce.
    for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
      rt_tool_settings_override(c.tool, setting, 0);
      if (c.fallback) {
        EXPECT_STREQ(c.command(), c.fallback);
      } else {
        EXPECT_EQ(c.command(), nullptr);
      }
    }
    rt_tool_settings_override(c.tool, "/opt/tools/x y", 0);
    EXPECT_STREQ(c.command(), "/opt/tools/x y");
  }
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    rt_tool_settings_override(ToolId::kZbarimg, setting, 0);
    EXPECT_FALSE(zbar_available());
  }
}

TEST_F(ToolRunner, ProbesAnswerByExitStatusAndDisabledToolsStartNothing) {
  StubTool stub(dir_.path() + "/stub");
  struct Probe {
    ToolId tool;
    bool (*available)();
  } probes[] = {
      {ToolId::kFfmpeg, movie_ffmpeg_available},
      {ToolId::kFfprobe, movie_ffprobe_available},
      {ToolId::kZbarimg, zbar_available},
  };
  for (const Probe& p : probes) {
    rt_tool_settings_override(p.tool, stub.path().c_str(), 0);
    stub.set("version_exit", "0");
    EXPECT_TRUE(p.available());
    stub.set("version_exit", "1");
    EXPECT_FALSE(p.available());
    // The stub would succeed again, so the false below can come only from the disabled switch, the
    // last argument 1.
    stub.set("version_exit", "0");
    int before = stub.probes();
    rt_tool_settings_override(p.tool, stub.path().c_str(), 1);
    EXPECT_FALSE(p.available());
    EXPECT_EQ(stub.probes(), before);  // nothing started
    rt_tool_settings_override(p.tool, (dir_.path() + "/missing-tool").c_str(), 0);
    EXPECT_FALSE(p.available());
  }
  // These two probes take the command as an argument instead of a ToolId, and a non-zero status,
  // an empty command or null means unavailable.
  EXPECT_TRUE(render3d_command_available(stub.path().c_str()));
  EXPECT_TRUE(render3d_povray_available(stub.path().c_str()));
  stub.set("version_exit", "2");
  EXPECT_FALSE(render3d_command_available(stub.path().c_str()));
  EXPECT_FALSE(render3d_povray_available(stub.path().c_str()));
  EXPECT_FALSE(render3d_command_available(""));
  EXPECT_FALSE(render3d_povray_available(nullptr));
}

TEST_F(ToolRunner, PythonCommand) {
  StubTool stub(dir_.path() + "/py");
  rt_tool_settings_override(ToolId::kPython, stub.path().c_str(), 0);
  EXPECT_EQ(take(opencv_find_python()), stub.path());
  // A configured command that fails its probe makes Python unavailable: no other name is tried.
  stub.set("version_exit", "1");
  EXPECT_EQ(take(opencv_find_python()), "(null)");
  // With the probe set to succeed again, the null result shows that the disabled switch alone is
  // enough.
  rt_tool_settings_override(ToolId::kPython, stub.path().c_str(), 1);
  stub.set("version_exit", "0");
  EXPECT_EQ(take(opencv_find_python()), "(null)");
  if (orvtest::peer_present(orvtest::have_program("python3"), "python3")) {
    rt_tool_settings_override(ToolId::kPython, "", 0);
    EXPECT_EQ(take(opencv_find_python()), "python3");
  }
}

// Just the empty directory goes; full keeps its file, and null is accepted.
TEST_F(ToolRunner, RemoveDir) {
  orvtest::run_command("mkdir -p empty full && touch full/f");
  file_remove_dir("empty");
  file_remove_dir("full");
  file_remove_dir(nullptr);
  EXPECT_FALSE(orvtest::file_exists("empty"));
  EXPECT_TRUE(orvtest::file_exists("full/f"));
}
