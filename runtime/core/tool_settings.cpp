// The tool settings and environment report compiled in from the generated header; a
// build without it (no configure step) gets the defaults: no paths, nothing disabled.
#include "runtime/core/tool_settings.h"

#if __has_include("orv_tool_settings.h")
#include "orv_tool_settings.h"
#endif

#ifndef ORV_TOOL_SETTINGS_GENERATED
#define ORV_TOOL_PATH_FFMPEG nullptr
#define ORV_TOOL_PATH_FFPROBE nullptr
#define ORV_TOOL_PATH_ZBARIMG nullptr
#define ORV_TOOL_PATH_BLENDER nullptr
#define ORV_TOOL_PATH_POVRAY nullptr
#define ORV_TOOL_PYTHON_COMMAND "python3"
#define ORV_TOOL_DISABLED_FFMPEG 0
#define ORV_TOOL_DISABLED_FFPROBE 0
#define ORV_TOOL_DISABLED_ZBARIMG 0
#define ORV_TOOL_DISABLED_BLENDER 0
#define ORV_TOOL_DISABLED_POVRAY 0
#define ORV_TOOL_DISABLED_PYTHON 0
#define ORV_ENVIRONMENT_REPORT "ORVALINDE environment check"
#endif

const char* rt_tool_path_ffmpeg() { return ORV_TOOL_PATH_FFMPEG; }
int32_t rt_tool_disabled_ffmpeg() { return ORV_TOOL_DISABLED_FFMPEG; }
const char* rt_tool_path_ffprobe() { return ORV_TOOL_PATH_FFPROBE; }
int32_t rt_tool_disabled_ffprobe() { return ORV_TOOL_DISABLED_FFPROBE; }
const char* rt_tool_path_zbarimg() { return ORV_TOOL_PATH_ZBARIMG; }
int32_t rt_tool_disabled_zbarimg() { return ORV_TOOL_DISABLED_ZBARIMG; }
const char* rt_tool_path_blender() { return ORV_TOOL_PATH_BLENDER; }
int32_t rt_tool_disabled_blender() { return ORV_TOOL_DISABLED_BLENDER; }
const char* rt_tool_path_povray() { return ORV_TOOL_PATH_POVRAY; }
int32_t rt_tool_disabled_povray() { return ORV_TOOL_DISABLED_POVRAY; }
const char* rt_tool_python_command() { return ORV_TOOL_PYTHON_COMMAND; }
int32_t rt_tool_disabled_python() { return ORV_TOOL_DISABLED_PYTHON; }
const char* rt_environment_report() { return ORV_ENVIRONMENT_REPORT; }
