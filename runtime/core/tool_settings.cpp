// The tool settings and environment report compiled in from the generated header; a
// build without it (no configure step) gets the defaults: no paths, nothing disabled.
#include "runtime/core/tool_settings.h"

#include <cstdio>

#if __has_include("orv_tool_settings.h")
#include "orv_tool_settings.h"
#endif

#ifndef ORV_TOOL_SETTINGS_GENERATED
// These defaults apply whenever the marker macro is undefined, whether the header is absent or
// does not define it. Python alone gets a command name instead of a null path.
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

namespace {

// A test's replacement of one tool's settings.
struct ToolOverride {
  // Tells an override with a null path from no override at all, since null is a valid setting.
  bool active;
  const char* path;  // points into text
  int32_t disabled;
  char text[4096];
};
// Derived from the last enumerator, 5 + 1 = 6. A tool added after kPython would need this changed,
// or its index would fall outside g_overrides.
constexpr int kToolCount = static_cast<int>(ToolId::kPython) + 1;
// Static storage starts zeroed, so no override is active until a test sets one.
ToolOverride g_overrides[kToolCount];

const char* path_of(ToolId tool, const char* built_in) {
  const ToolOverride& o = g_overrides[static_cast<int>(tool)];
  return o.active ? o.path : built_in;
}
int32_t disabled_of(ToolId tool, int32_t built_in) {
  const ToolOverride& o = g_overrides[static_cast<int>(tool)];
  return o.active ? o.disabled : built_in;
}

}  // namespace

void rt_tool_settings_override(ToolId tool, const char* path, int32_t disabled) {
  ToolOverride& o = g_overrides[static_cast<int>(tool)];
  o.active = true;
  o.disabled = disabled;
  // Set before the test so that a null path also replaces a path from an earlier override.
  o.path = nullptr;
  if (path) {
    // The copy lets the caller's string go away afterwards; a path over 4095 bytes is cut.
    std::snprintf(o.text, sizeof o.text, "%s", path);
    o.path = o.text;
  }
}

void rt_tool_settings_override_clear() {
  // This also empties the text buffers, so a path pointer obtained during an override must not be
  // kept past this call.
  for (ToolOverride& o : g_overrides) o = ToolOverride{};
}

// Every getter pair below passes its compiled-in value through path_of or disabled_of, so an
// override takes effect at the next call.
const char* rt_tool_path_ffmpeg() { return path_of(ToolId::kFfmpeg, ORV_TOOL_PATH_FFMPEG); }
int32_t rt_tool_disabled_ffmpeg() { return disabled_of(ToolId::kFfmpeg, ORV_TOOL_DISABLED_FFMPEG); }
const char* rt_tool_path_ffprobe() { return path_of(ToolId::kFfprobe, ORV_TOOL_PATH_FFPROBE); }
int32_t rt_tool_disabled_ffprobe() { return disabled_of(ToolId::kFfprobe, ORV_TOOL_DISABLED_FFPROBE); }
const char* rt_tool_path_zbarimg() { return path_of(ToolId::kZbarimg, ORV_TOOL_PATH_ZBARIMG); }
int32_t rt_tool_disabled_zbarimg() { return disabled_of(ToolId::kZbarimg, ORV_TOOL_DISABLED_ZBARIMG); }
const char* rt_tool_path_blender() { return path_of(ToolId::kBlender, ORV_TOOL_PATH_BLENDER); }
int32_t rt_tool_disabled_blender() { return disabled_of(ToolId::kBlender, ORV_TOOL_DISABLED_BLENDER); }
const char* rt_tool_path_povray() { return path_of(ToolId::kPovray, ORV_TOOL_PATH_POVRAY); }
int32_t rt_tool_disabled_povray() { return disabled_of(ToolId::kPovray, ORV_TOOL_DISABLED_POVRAY); }
const char* rt_tool_python_command() { return path_of(ToolId::kPython, ORV_TOOL_PYTHON_COMMAND); }
int32_t rt_tool_disabled_python() { return disabled_of(ToolId::kPython, ORV_TOOL_DISABLED_PYTHON); }
const char* rt_environment_report() { return ORV_ENVIRONMENT_REPORT; }
