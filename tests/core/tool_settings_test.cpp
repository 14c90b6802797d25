// The generated tool settings and the environment report's key order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/tool_settings.h"
#include "support/test_support.h"

TEST(ToolSettings, ReportHasItsKeysInOrder) {
  const std::vector<std::string> keys = {
      "date", "script", "envsetPath", "osBuild", "os", "platform", "python", "pythonExec", "memory",
      "memoryBytes", "pythonPrefix", "pythonBasePrefix", "pythonUserSite", "tkinter", "tkinterPath", "opencv",
      "opencvPath", "opencvPythonExec", "opencvSource", "ffmpeg", "ffmpegPath", "ffmpegSource",
      "ffmpegVideoEncoders", "ffprobePath", "ffprobeSource", "zbarimg", "zbarimgPath", "zbarimgSource",
      "blender", "blenderPath", "blenderSource", "povray", "povrayPath", "povraySource", "pdfRenderer",
      "pdfRendererPath", "pdfRendererSource", "macPdfRenderer", "macPdfRendererPath", "macPdfRendererSource"};
  std::string report = rt_environment_report();
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.back(), '\n');
  std::istringstream in(report);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "ORVALINDE environment check");
  std::vector<std::string> seen;
  while (std::getline(in, line)) seen.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(seen, keys);
}

// Each tool setting names what the build machine has: a found tool's path exists and is
// the one on PATH; a missing one is none (the commands then use the default name).
TEST(ToolSettings, PathsMatchTheMachine) {
  struct Tool {
    const char* name;
    const char* (*path)();
    int32_t (*disabled)();
  };
  const Tool tools[] = {
      {"ffmpeg", rt_tool_path_ffmpeg, rt_tool_disabled_ffmpeg},
      {"ffprobe", rt_tool_path_ffprobe, rt_tool_disabled_ffprobe},
      {"zbarimg", rt_tool_path_zbarimg, rt_tool_disabled_zbarimg},
      {"blender", rt_tool_path_blender, rt_tool_disabled_blender},
      {"povray", rt_tool_path_povray, rt_tool_disabled_povray},
  };
  for (const Tool& t : tools) {
    const char* p = t.path();
    EXPECT_EQ(p, t.path()) << t.name;  // always the same value
    if (p) {
      EXPECT_TRUE(orvtest::file_exists(p)) << p;
    } else {
      EXPECT_FALSE(orvtest::have_program(t.name)) << t.name << " is installed but not configured";
    }
    EXPECT_EQ(t.disabled(), 0) << t.name;
  }
  ASSERT_NE(rt_tool_python_command(), nullptr);
  EXPECT_EQ(rt_tool_disabled_python(), 0);
}
