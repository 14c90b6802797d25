// Records filled at start-up: argument table, runtime environment and the elapsed timer.
// All state here is trivially destructible, so exit handlers can still read it.
#include "runtime/core/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/system.h"

namespace {

// Keeps the process-wide records that start-up fills and other code reads: arguments, environment
// texts and a monotonic start time. rt_set_executable_path has to run before rt_init_environment,
// because the executable's directory is cut from g_exe_path. Nothing here fills the argument
// table: it is written through the pointer from rt_argument_table, and rt_argument_table_free
// expects an array shaped like the one rt_argv_to_utf8 builds.
ArgumentTable g_args = {0, nullptr, 0};
RuntimeEnvironment g_env = {"Unknown", "Unknown", "unknown", "", "", "", ""};
char g_exe_path[kEnvPathText] = "";
int64_t g_timer_start_ns = 0;
int32_t g_timer_available = 0;

// A variable set to the empty text counts as unset, so the searches below move on to their next
// candidate.
bool env_set(const char* name) {
  const char* v = plat_getenv(name);
  return v && v[0];
}

}  // namespace

ArgumentTable* rt_argument_table() { return &g_args; }
int32_t rt_argument_count() { return g_args.count; }

const char* rt_argument_text(int32_t index) {
  if (!g_args.texts || index < 0 || index >= g_args.count) return nullptr;
  return g_args.texts[index];
}

void rt_argument_table_free() {
  if (g_args.texts) {
    // An array built for zero arguments still has one entry, so n follows the same max(count, 1)
    // rule as the allocation.
    int32_t n = g_args.count > 1 ? g_args.count : 1;
    for (int32_t i = 0; i < n; ++i) mem_free(g_args.texts[i]);
    mem_free(g_args.texts);
  }
  g_args.texts = nullptr;
  g_args.count = 0;
  g_args.owned = 0;
}

const RuntimeEnvironment* rt_environment() { return &g_env; }
RuntimeEnvironment* rt_environment_mut() { return &g_env; }

char** rt_argv_to_utf8(int32_t count, char** argv) {
  if (count < 0) return nullptr;
  int32_t n = count > 1 ? count : 1;
  auto** out = static_cast<char**>(mem_calloc(static_cast<size_t>(n), sizeof(char*)));
  for (int32_t i = 0; i < count; ++i) {
    const char* a = (argv && argv[i]) ? argv[i] : "";
    out[i] = mem_strdup(a);  // bytes pass unchanged: invalid UTF-8 included
  }
  return out;
}

void rt_set_console_utf8() {
  // The terminal's encoding is the locale's; there are no code pages to set.
}

void rt_set_executable_path(const char* argv0) {
  char buf[kEnvPathText];
  if (plat_executable_path(buf, sizeof buf) > 0) {
    text_copy_cut(g_exe_path, sizeof g_exe_path, buf);
  } else {
    text_copy_cut(g_exe_path, sizeof g_exe_path, argv0 ? argv0 : "");
  }
  text_copy_cut(g_env.exe_path, sizeof g_env.exe_path, g_exe_path);
}

const char* rt_executable_path() { return g_exe_path; }

void rt_timer_start() {
  int64_t now = plat_monotonic_ns();
  // A clock reading of zero or less marks the timer as unavailable, and rt_elapsed_ms then answers
  // 0.0.
  g_timer_available = now > 0 ? 1 : 0;
  g_timer_start_ns = now;
}

double rt_elapsed_ms() {
  if (!g_timer_available) return 0.0;
  int64_t now = plat_monotonic_ns();
  if (now <= 0) return 0.0;
  // Nanoseconds become milliseconds with their fraction: a difference of 2500000 gives 2.5.
  return static_cast<double>(now - g_timer_start_ns) / 1.0e6;
}

void rt_init_environment() {
  text_copy_cut(g_env.os_name, sizeof g_env.os_name, "Linux");
  char dir[kEnvPathText];
  if (path_directory_of(g_exe_path, dir, sizeof dir)) {
    text_copy_cut(g_env.exe_dir, sizeof g_env.exe_dir, dir);
  } else {
    text_copy_cut(g_env.exe_dir, sizeof g_env.exe_dir, ".");
  }
  char release[kEnvVersionText];
  text_copy_cut(g_env.os_version, sizeof g_env.os_version,
           plat_os_release(release, sizeof release) ? release : "Unknown");
  // The first usable source wins. HOMEDRIVE counts only together with HOMEPATH, since the two are
  // joined: "C:" and "\Users\x" give "C:\Users\x". With none set, the home directory is empty.
  if (env_set("USERPROFILE")) {
    text_copy_cut(g_env.home_dir, sizeof g_env.home_dir, plat_getenv("USERPROFILE"));
  } else if (env_set("HOMEDRIVE") && env_set("HOMEPATH")) {
    char joined[kEnvPathText * 2];
    std::snprintf(joined, sizeof joined, "%s%s", plat_getenv("HOMEDRIVE"), plat_getenv("HOMEPATH"));
    text_copy_cut(g_env.home_dir, sizeof g_env.home_dir, joined);
  } else if (env_set("HOME")) {
    text_copy_cut(g_env.home_dir, sizeof g_env.home_dir, plat_getenv("HOME"));
  } else {
    g_env.home_dir[0] = 0;
  }
  // Array order is priority: TMPDIR is used only when TEMP and TMP are both unset or empty.
  const char* const temp_vars[] = {"TEMP", "TMP", "TMPDIR"};
  const char* temp = "/tmp";
  for (const char* v : temp_vars) {
    if (env_set(v)) {
      temp = plat_getenv(v);
      break;
    }
  }
  text_copy_cut(g_env.temp_dir, sizeof g_env.temp_dir, temp);
  char machine[kEnvShortText];
  const char* arch = "unknown";
  // An unrecognised machine name is kept as reported. arch may then point into the local buffer,
  // so it must be copied into g_env before this function returns.
  if (plat_machine(machine, sizeof machine)) {
    if (std::strcmp(machine, "x86_64") == 0) arch = "x64";
    else if (std::strcmp(machine, "aarch64") == 0 || std::strcmp(machine, "arm64") == 0) arch = "arm64";
    else arch = machine;
  }
  text_copy_cut(g_env.architecture, sizeof g_env.architecture, arch);
}
