// Build-time tool settings and the environment report, generated at configure time from
// what the build machine has (cmake/ToolSettings.cmake). Each setting always returns the
// same value; a text of none means "not configured, use the default command name".
#pragma once

#include <cstdint>

const char* rt_tool_path_ffmpeg();
int32_t rt_tool_disabled_ffmpeg();
const char* rt_tool_path_ffprobe();
int32_t rt_tool_disabled_ffprobe();
const char* rt_tool_path_zbarimg();
int32_t rt_tool_disabled_zbarimg();
const char* rt_tool_path_blender();
int32_t rt_tool_disabled_blender();
const char* rt_tool_path_povray();
int32_t rt_tool_disabled_povray();
const char* rt_tool_python_command();
int32_t rt_tool_disabled_python();

// Tests only (the compiled program never calls these): replaces one tool's path (null:
// none) and disabled flag until cleared, so a test can name a stub script or switch a tool
// off. The Python tool's path is its command.
enum class ToolId : uint8_t { kFfmpeg, kFfprobe, kZbarimg, kBlender, kPovray, kPython };
void rt_tool_settings_override(ToolId tool, const char* path, int32_t disabled);
// Back to the compiled-in settings for every tool.
void rt_tool_settings_override_clear();

// "ORVALINDE environment check" and the key=value lines, "\n"-separated, no final newline.
const char* rt_environment_report();
