// What every render command shares: option lookup, the run folder with its marker, the
// sweep of stale runs, removal of a run's files, the error report, the Python literal
// writers, the tool-log search and the loading of a rendered PNG into a pixel array.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/wide_text.h"
#include "runtime/draw/pixels.h"
#include "runtime/io/file_bytes.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/media/tool_runner.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/render3d.h"
#include "runtime/media/render3d_messages.h"
#include "runtime/numeric/date_time.h"
#include "runtime/platform/file_status.h"
#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/process.h"
#include "runtime/platform/system.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Gives each render its own private folder and cleans up after it. A run starts with
// render3d_run_begin, which sweeps old runs, makes the folder and leaves a marker in it;
// render3d_run_end deletes the files, then the folder, then the base if empty. The marker links
// runs across processes: a later sweep removes only folders that carry it and are old enough.
// Paths are put on the temporary-file list before their files exist. The remaining helpers write
// Python assignments, keep copies of a failed run's log and script, and turn the finished PNG into
// array samples.
constexpr size_t kCopyBlock = 4096;
constexpr size_t kLogLineBytes = 4096;
constexpr size_t kMarkerReadBytes = 63;

// Every file a run of any of the commands may leave in its folder, the marker aside.
constexpr const char* kRunFileNames[] = {"render.py",  "render.png", "blender.log",    "render.pov",
                                         "povray.log", "info.py",    "info.txt",       "scene.pov",
                                         "include_source", "include_path"};

bool name_is_run(const char* name) { return std::strncmp(name, kRender3dRunPrefix, std::strlen(kRender3dRunPrefix)) == 0; }

// True when the folder holds nothing but the marker.
bool only_marker_left(const char* folder) {
  PlatDir* d = plat_dir_open(folder);
  // A folder that cannot be listed counts as not empty, so the sweep keeps its marker and leaves
  // it alone.
  if (!d) return false;
  bool only = true;
  while (const char* name = plat_dir_next(d))
    if (std::strcmp(name, kRender3dMarkerName) != 0) only = false;
  plat_dir_close(d);
  return only;
}

// Returns false on a short write or a read error; an empty source copies nothing and returns true.
bool copy_stream(FILE* from, FILE* to) {
  char block[kCopyBlock];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, from)) > 0)
    if (std::fwrite(block, 1, n, to) != n) return false;
  return !std::ferror(from);
}

// Writes target anew, silently: a new temporary sibling filled by fill, then moved over
// target; an old target stays when anything fails.
template <class Fill>
void replace_file(const char* target, Fill fill) {
  static constexpr SafePolicy kPolicy = {.stream = true};
  // The lambda captures nothing and gets fill back through the context pointer. The pointer refers
  // to this call's own parameter, so it is valid only until replace_file returns.
  const SafeWriter writer = [](SafeWrite* write, void* context) {
    (*static_cast<Fill*>(context))(write->stream);
    return true;
  };
  // The result is freed without being looked at, which is what keeps a failed report from raising
  // a second error over the one being reported.
  mem_free(safe_write_file(target, kPolicy, writer, &fill));
}

}  // namespace

// Writes to out only on success, so a caller's default survives a missing hash or key. A null out
// turns the call into a plain test for the key.
bool render3d_option_element(const char* options_hash, const char* key, HashValue* out) {
  if (!options_hash || !*options_hash || !key) return false;
  HashVar* hash = hash_find(options_hash);
  if (!hash) return false;
  HashEntry* entry = hash_find_entry(hash, key);
  if (!entry) return false;
  if (out) *out = entry->value;
  return true;
}

bool render3d_option_number(const char* options_hash, const char* key, double* out) {
  HashValue v;
  if (!render3d_option_element(options_hash, key, &v)) return false;
  if (out) *out = hash_value_to_number(&v);
  return true;
}

// ---- Run folders ---------------------------------------------------------------------------

const char* render3d_temp_base_name() {
  // The buffer is shared by all callers and rewritten on each call, so the pointer must not be
  // freed. The effective user id keeps users of one temporary folder apart: user 1000 gets a name
  // ending in "-1000".
  static char name[64];
  std::snprintf(name, sizeof name, "%s-%u", kRender3dBaseName, plat_effective_uid());
  return name;
}

// Tracks the path before creating the file, so there is no moment when the file exists but cleanup
// does not know it. A failed close also counts as failure.
bool render3d_run_create_file(const char* path) {
  media_temp_track(path);
  const int fd = plat_file_create_private(path);
  if (fd < 0) return false;
  return plat_fd_close(fd) == 0;
}

FILE* render3d_create_private_stream(const char* path) {
  media_temp_track(path);
  const int fd = plat_file_create_private(path);
  if (fd < 0) return nullptr;
  FILE* f = plat_stream_rewrite_fd(fd);
  // The descriptor is closed whether or not the stream was opened. Saving errno around the close
  // lets the caller see why opening the stream failed, not what the close left behind.
  const int saved = errno;
  plat_fd_close(fd);
  errno = saved;
  return f;
}

void render3d_record_error(int32_t code, const char* message, int32_t basic_line) {
  // Any code other than the info and sequence ones is reported under the plain render command.
  const char* command = code == kRender3dInfoErrorCode       ? "RENDER3DINFO"
                        : code == kRender3dSequenceErrorCode ? "RENDER3DSEQUENCE"
                                                             : "RENDER3D";
  rt_record_recoverable_error(code, message, command, rt_source_path, basic_line, "RENDER3D");
}

Render3dRunStatus render3d_run_begin(Render3dRun* run, const char* parent, const char* base_name,
                                     const char* script_name, const char* output_name, const char* log_name) {
  // Clearing the struct first leaves dir empty on every early return, and render3d_run_end does
  // nothing when dir is empty, so it may be called after a failed start.
  std::memset(run, 0, sizeof *run);
  if (!parent || !*parent || !path_join(run->base, sizeof run->base, parent, base_name))
    return Render3dRunStatus::kBasePathInvalid;
  if (!plat_make_owned_private_dir(run->base)) return Render3dRunStatus::kBaseNotCreated;
  // Sweeps before this run's folder is made, so the sweep never has to consider it.
  render3d_cleanup_stale_runs(run->base);
  int64_t now = 0;
  rt_current_time(&now);
  char prefix[96];
  // The name begins with the prefix that name_is_run looks for; without it a later sweep would
  // pass over the folder. Process 4711 at time 1700000000 adds "4711_1700000000_" to that prefix.
  std::snprintf(prefix, sizeof prefix, "%s%lu_%lld_", kRender3dRunPrefix, plat_process_id(),
                static_cast<long long>(now));
  if (!plat_make_private_dir(run->base, prefix, run->dir, sizeof run->dir)) {
    run->dir[0] = 0;
    return Render3dRunStatus::kRunNotCreated;
  }
  media_temp_track(run->dir, true);
  if (!path_join(run->script, sizeof run->script, run->dir, script_name) ||
      !path_join(run->output, sizeof run->output, run->dir, output_name) ||
      !path_join(run->log, sizeof run->log, run->dir, log_name) ||
      !path_join(run->marker, sizeof run->marker, run->dir, kRender3dMarkerName)) {
    // The folder already exists here, so it is removed before its path is blanked; afterwards
    // nothing would remember it.
    media_temp_remove(run->dir);
    run->dir[0] = run->script[0] = run->output[0] = run->log[0] = run->marker[0] = 0;
    return Render3dRunStatus::kPathTooLong;
  }
  // The output is tracked although nothing has been written yet, because the external tool creates
  // it, not this code.
  media_temp_track(run->output);
  // The marker only tells the sweep the folder is ours; a run goes on without it.
  media_temp_track(run->marker);
  const int fd = plat_file_create_private(run->marker);
  if (fd >= 0) {
    char line[sizeof kRender3dMarkerText + 1];
    std::snprintf(line, sizeof line, "%s\n", kRender3dMarkerText);
    plat_fd_write_all(fd, line, std::strlen(line));
    plat_fd_close(fd);
  }
  return Render3dRunStatus::kOk;
}

void render3d_remove_run_files(const char* run_folder, const char* script_path, const char* output_path,
                               const char* log_path, const char* marker_path) {
  // Files go before the folder, since a folder can only be removed once it is empty. Null and
  // empty paths are skipped.
  for (const char* p : {script_path, output_path, log_path, marker_path})
    if (p && *p) media_temp_remove(p);
  if (!run_folder || !*run_folder) return;
  media_temp_remove(run_folder);
  file_remove_dir(run_folder);  // a folder the full temporary list could not hold
}

void render3d_run_end(Render3dRun* run) {
  if (!run->dir[0]) return;
  // Links and staged copies POV-Ray runs leave beside the four named files.
  char extra[kRender3dPathBytes];
  for (const char* name : kRunFileNames)
    if (path_join(extra, sizeof extra, run->dir, name)) media_temp_remove(extra);
  render3d_remove_run_files(run->dir, run->script, run->output, run->log, run->marker);
  // Marks the run as ended, so a second call returns at the first test and cannot touch the folder
  // again.
  run->dir[0] = 0;
  file_remove_dir(run->base);  // goes only when no other run is in it
}

// Compares only the first kRender3dMarkerMatchBytes bytes, so what follows them may differ. A
// shorter file is refused before the comparison, and a symbolic link is not followed, so it cannot
// stand in for a marker.
bool render3d_is_run_marker(const char* marker_path) {
  FILE* f = plat_open_read_nofollow(marker_path);
  if (!f) return false;
  char bytes[kMarkerReadBytes + 1] = {};
  const size_t n = std::fread(bytes, 1, kMarkerReadBytes, f);
  std::fclose(f);
  return n >= kRender3dMarkerMatchBytes && std::memcmp(bytes, kRender3dMarkerText, kRender3dMarkerMatchBytes) == 0;
}

void render3d_remove_stale_run_at(const char* run_folder, int64_t now) {
  char marker[kRender3dPathBytes];
  if (!path_join(marker, sizeof marker, run_folder, kRender3dMarkerName)) return;
  if (!render3d_is_run_marker(marker)) return;
  PlatFileStatus st;
  // A time of zero or less means no usable clock; without this test the age would be meaningless.
  if (!plat_file_status(marker, &st) || now <= 0) return;
  // The age comes from the marker's modification time. At exactly kRender3dStaleSeconds the run is
  // removed; one second younger it stays.
  if (now - st.mtime < kRender3dStaleSeconds) return;
  char path[kRender3dPathBytes];
  // Deletes known names only, never whatever the listing shows, so a foreign file in the folder
  // survives.
  for (const char* name : kRunFileNames)
    if (path_join(path, sizeof path, run_folder, name)) file_remove(path);
  // The marker goes last and only with an otherwise empty folder, so a folder holding
  // something else is still recognised as ours next time.
  if (!only_marker_left(run_folder)) return;
  file_remove(marker);
  plat_remove_dir(run_folder);
}

void render3d_remove_stale_run(const char* run_folder) {
  // Zero stands until the clock is read, and the removal below refuses to act on it.
  int64_t now = 0;
  rt_current_time(&now);
  render3d_remove_stale_run_at(run_folder, now);
}

void render3d_cleanup_stale_runs_at(const char* base_folder, int64_t now) {
  PlatDir* d = plat_dir_open(base_folder);
  if (!d) return;
  // Names first: removing folders while the listing is open may skip entries.
  rt::vector<rt::string> names;
  int32_t kind = kPlatKindMissing;
  // Both tests are needed: a plain file with a matching name is not a run, and other folders in
  // the base are not ours to remove. The marker is checked later, per folder.
  while (const char* name = plat_dir_next_entry(d, &kind))
    if (kind == kPlatKindDir && name_is_run(name)) names.emplace_back(name);
  plat_dir_close(d);
  char run[kRender3dPathBytes];
  for (const rt::string& name : names)
    if (path_join(run, sizeof run, base_folder, name.c_str())) render3d_remove_stale_run_at(run, now);
}

void render3d_cleanup_stale_runs(const char* base_folder) {
  int64_t now = 0;
  rt_current_time(&now);
  render3d_cleanup_stale_runs_at(base_folder, now);
}

// ---- Reports, scripts and logs -----------------------------------------------------------

void render3d_write_error_report(const char* tool_log_path, const char* script_path, const char* detail,
                                 const char* command_line) {
  // The report holds the detail, the header, the command line and then the tool's log. Missing
  // parts are left out, and a log that cannot be opened still leaves the parts before it.
  replace_file(kRender3dErrorLog, [&](FILE* f) {
    if (detail && *detail) std::fprintf(f, kRender3dLogReportFailed, detail);
    std::fputs(kRender3dLogReportHeader, f);
    if (command_line && *command_line) std::fprintf(f, kRender3dLogReportCommand, command_line);
    if (tool_log_path && *tool_log_path) {
      if (FILE* log = plat_open_read_nofollow(tool_log_path)) {
        copy_stream(log, f);
        std::fclose(log);
      }
    }
  });
  // Without a script path, the script copy saved by an earlier failure is left as it was.
  if (!script_path || !*script_path) return;
  replace_file(kRender3dErrorScript, [&](FILE* f) {
    if (FILE* script = plat_open_read_nofollow(script_path)) {
      copy_stream(script, f);
      std::fclose(script);
    }
  });
}

// Writes one assignment with a single-quoted literal; null text gives ''. Backslash, quote and
// line breaks are escaped because they would change or end the literal: C:\new becomes 'C:\\new',
// where a lone \n would be read as a line break.
bool render3d_write_py_string(FILE* stream, const char* name, const char* text) {
  if (!stream || !name) return false;
  if (std::fprintf(stream, "%s = '", name) < 0) return false;
  for (const char* p = text ? text : ""; *p; ++p) {
    int rc;
    switch (*p) {
      case '\\': rc = std::fputs("\\\\", stream); break;
      case '\'': rc = std::fputs("\\'", stream); break;
      case '\n': rc = std::fputs("\\n", stream); break;
      case '\r': rc = std::fputs("\\r", stream); break;
      default: rc = std::fputc(static_cast<unsigned char>(*p), stream); break;
    }
    if (rc == EOF) return false;
  }
  return std::fputs("'\n", stream) != EOF;
}

bool render3d_write_py_number(FILE* stream, const char* name, bool present, double value) {
  if (!stream || !name) return false;
  // The scripts test numbers with "is not None", so an absent option must still be assigned;
  // leaving the name out would stop the script with a NameError.
  if (!present) return std::fprintf(stream, "%s = None\n", name) > 0;
  // Infinity and NaN would print as bare words that Python takes for undefined names. Seventeen
  // significant digits bring any finite double back exactly; 0.1 is written as
  // 0.10000000000000001.
  if (!std::isfinite(value)) return false;
  return std::fprintf(stream, "%s = %.17g\n", name, value) > 0;
}

// Searches line by line and stops at the first hit, so text that runs across a line break is not
// found. An empty search text returns false, although strstr would match it everywhere.
bool render3d_log_contains(const char* path, const char* text) {
  if (!path || !*path || !text || !*text) return false;
  FILE* f = plat_open_read_nofollow(path);
  if (!f) return false;
  char line[kLogLineBytes];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) found = std::strstr(line, text) != nullptr;
  std::fclose(f);
  return found;
}

bool render3d_load_png(const char* png_path, const char* target_array) {
  size_t length = 0;
  unsigned char* bytes = file_read_all(png_path, &length);
  if (!bytes) return false;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = nullptr;
  // The decoder takes its length as an int, so a larger file is refused before the cast could
  // change the value. Asking for 4 channels gives RGBA whatever the PNG holds.
  if (length <= static_cast<size_t>(INT32_MAX))
    pixels = stbi_load_from_memory(bytes, static_cast<int>(length), &w, &h, &channels, 4);
  mem_free(bytes);
  if (!pixels) return false;
  // Widened to 64 bits before multiplying, so large dimensions cannot overflow an int. A 640 by
  // 480 image gives 1228800 samples.
  const int64_t samples = static_cast<int64_t>(w) * h * 4;
  if (w <= 0 || h <= 0 || samples > kRender3dMaxSamples) {
    stbi_image_free(pixels);
    return false;
  }
  cmd_screen(target_array, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  // Looked up after cmd_screen, so the descriptor reflects the size just set.
  ArrayDesc* array = array_find_or_error(target_array);
  const int64_t base = array_option_base();
  array_visit_slots_mut(array, ElemKind::kU8, [&](auto span) {
    // Samples run row by row, four per pixel, shifted by the option base. At width 640 the pixel
    // at column 2, row 1 starts at sample (640 + 2) * 4 = 2568, which is slot 2569 when the base
    // is 1.
    for (int64_t i = 0; i < samples; ++i) slot_set_number(span.slots[base + i], pixels[i]);
  });
  array->used_count = static_cast<int32_t>(samples);
  array->image.hasAlpha = 1;
  stbi_image_free(pixels);
  return true;
}
