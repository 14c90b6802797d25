// RENDER3D with POV-Ray: option checks, the scene staged into the run folder, POV-Ray run
// there as its working folder, and the rendered PNG loaded into the target. POV-Ray reads
// its own command line again and takes no path with a space or a quote, and Debian's
// configuration lets it read only permitted folders and "."; so every path reaches it as a
// fixed name in the run folder: the staged scene "render.pov", or the link "scene.pov" to
// the given scene, and the links "include_source" and "include_path" to include folders.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/values.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/render3d.h"
#include "runtime/media/render3d_messages.h"
#include "runtime/media/tool_runner.h"
#include "runtime/platform/files.h"

namespace {

// The leading line break matters: a scene may end without one, and if its last line were a //
// comment, the statement would become part of it. The fourth component, transmit 1, makes the
// black fully transparent.
constexpr char kBackgroundStatement[] = "\nbackground { color rgbt <0, 0, 0, 1> }\n";
constexpr size_t kStageBlock = 8192;
// Fixed names POV-Ray sees in its working folder.
constexpr char kSceneLink[] = "scene.pov";
// render3d_run_begin receives this name for run.script, which the staging code writes through.
// POV-Ray gets the bare name, since it works inside the run folder.
constexpr char kStagedName[] = "render.pov";
// Passed to POV-Ray as "+Orender.png" and read back through run.output, so both sides depend on
// this one name.
constexpr char kOutputName[] = "render.png";
constexpr char kLogName[] = "povray.log";
// The "+Linclude_source" argument spells this name out again; change both together. The same holds
// for the next name and "+Linclude_path".
constexpr char kSourceIncludeLink[] = "include_source";
constexpr char kExtraIncludeLink[] = "include_path";

// The error number comes in as an argument so that callers capture errno right after the failing
// call, before an fclose can overwrite it.
void set_detail_errno(char* detail, size_t size, const char* text, int error) {
  std::snprintf(detail, size, kRender3dMsgWithErrno, text, plat_error_text(error));
}

// A whole number within lo..hi (NaN and infinities fail).
bool whole_in(double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi && x == std::floor(x); }

// One integer option: absent leaves *value at -1; a bad value is the fatal message.
int32_t checked_option(const char* options, const char* key, double lo, double hi, const char* message) {
  double x = 0;
  // -1 lies outside each range used here, so an absent quality stays distinct from quality 0.
  if (!render3d_option_number(options, key, &x)) return -1;
  // The cast below relies on this call not returning. 640 passes, while 640.5 fails because its
  // floor is 640.
  if (!whole_in(x, lo, hi)) rt_raise_error(message);
  return static_cast<int32_t>(x);
}

// Link name in the run folder to the absolute form of target.
bool link_in_run(const char* run_dir, const char* name, const char* target, char* detail, size_t size) {
  char link[kRender3dPathBytes];
  // A relative symlink target is resolved from the link's own folder, so "scenes/a.pov" would be
  // looked for inside the run folder. The absolute form avoids that.
  char* absolute = file_absolute_path(target);
  bool ok = absolute && path_join(link, sizeof link, run_dir, name);
  if (ok) {
    // Registered before it is created, so the link never exists without being tracked.
    media_temp_track(link);
    if (plat_make_symlink(absolute, link) != 0) {
      set_detail_errno(detail, size, kRender3dMsgPovNotWritten, errno);
      ok = false;
    }
  } else {
    text_copy_cut(detail, size, kRender3dMsgPovPathLong);
  }
  // Also reached when no absolute path was obtained, so mem_free has to accept null here.
  mem_free(absolute);
  return ok;
}

}  // namespace

// Keeps what stands before the last separator: "scenes/a.pov" gives "scenes", "a.pov" gives "."
// and "/a.pov" gives "/". A null path counts as empty and gives "."; a folder that doesn't fit
// gives false.
bool render3d_source_directory(const char* path, char* out, size_t size) {
  if (!out || size == 0) return false;
  const char* p = path ? path : "";
  const char* slash = std::strrchr(p, '/');
  const char* back = std::strrchr(p, '\\');
  // Whichever separator comes later wins, so both kinds may be mixed in one path.
  const char* last = (back && (!slash || back > slash)) ? back : slash;
  size_t n;
  if (!last) {
    p = ".";
    n = 1;
  } else {
    n = last == p ? 1 : static_cast<size_t>(last - p);
  }
  // One byte is kept for the terminator: "scenes" has 6 characters and needs a size of at least 7.
  if (n >= size) return false;
  std::memcpy(out, p, n);
  out[n] = 0;
  return true;
}

// Copies the scene byte for byte, so that the background can be appended without touching the
// user's file. The first failure sets the detail, and both streams are closed on every path.
bool render3d_stage_pov_file(const char* source_path, const char* staged_path, char* detail, size_t size) {
  FILE* in = plat_open_read_nowait(source_path);
  if (!in) {
    set_detail_errno(detail, size, kRender3dMsgPovNotOpened, errno);
    return false;
  }
  FILE* out = render3d_create_private_stream(staged_path);
  if (!out) {
    set_detail_errno(detail, size, kRender3dMsgPovNotWritten, errno);
    std::fclose(in);
    return false;
  }
  char block[kStageBlock];
  bool ok = true;
  size_t n;
  // fread gives 0 both at the end and on an error, so ferror has to be asked afterwards. A file of
  // 20000 bytes arrives as 8192, 8192 and 3616.
  while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) {
    if (std::fwrite(block, 1, n, out) != n) {
      text_copy_cut(detail, size, kRender3dMsgPovWrite);
      ok = false;
    }
  }
  if (ok && std::ferror(in)) {
    text_copy_cut(detail, size, kRender3dMsgPovRead);
    ok = false;
  }
  std::fclose(in);
  // fclose stands first in the condition so that it runs even after a failure; the ok test only
  // keeps an earlier detail from being overwritten.
  if (std::fclose(out) != 0 && ok) {
    text_copy_cut(detail, size, kRender3dMsgPovClose);
    ok = false;
  }
  return ok;
}

// Needs a staged scene that already exists, so it must follow one of the staging functions.
bool render3d_append_pov_background(const char* staged_path, char* detail, size_t size) {
  FILE* f = plat_stream_open_append_existing(staged_path);
  if (!f) {
    set_detail_errno(detail, size, kRender3dMsgPovNotUpdated, errno);
    return false;
  }
  const size_t n = std::strlen(kBackgroundStatement);
  bool ok = std::fwrite(kBackgroundStatement, 1, n, f) == n;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) text_copy_cut(detail, size, kRender3dMsgPovWrite);
  return ok;
}

bool render3d_stage_pov_lines(const char* staged_path, const char* source, int32_t source_kind, char* detail,
                              size_t size) {
  ArrayDesc* array = nullptr;
  if (source_kind == 2) {
    // Looked up before the file is created, so an unknown array leaves no staged scene behind.
    array = array_find(source);
    if (!array) {
      text_copy_cut(detail, size, kRender3dMsgPovNoArray);
      return false;
    }
  }
  FILE* f = render3d_create_private_stream(staged_path);
  if (!f) {
    set_detail_errno(detail, size, kRender3dMsgPovNotWritten, errno);
    return false;
  }
  bool ok = true;
  if (source_kind == 1) {
    const size_t n = std::strlen(source ? source : "");
    // The n == 0 test keeps a null source away from fwrite; empty text gives an empty scene.
    ok = n == 0 || std::fwrite(source, 1, n, f) == n;
  } else {
    // One past the last slot to write, held within the storage: upper index 10 gives 11 with 20
    // slots, but 8 with only 8 slots.
    const int64_t end = array->upper_index < array_slot_count(array) ? array->upper_index + 1 : array_slot_count(array);
    // Starts at the option base, so with base 1 slot 0 is not written.
    for (int64_t slot = array_option_base(); ok && slot < end; ++slot) {
      Value v = array_slot_peek(array, slot);
      // Each element becomes one line: numbers are formatted as text, and a null text yields an
      // empty line.
      const char* line = v.type == kValueText ? (v.text ? v.text : "") : format_number_temp(v.number);
      ok = std::fputs(line, f) != EOF && std::fputc('\n', f) != EOF;
    }
  }
  if (!ok) text_copy_cut(detail, size, kRender3dMsgPovWrite);
  if (std::fclose(f) != 0 && ok) {
    text_copy_cut(detail, size, kRender3dMsgPovClose);
    ok = false;
  }
  return ok;
}

// Bad arguments and options are raised before the run folder is made; a disabled or missing tool
// is recorded. Once the run has begun, a failing step clears ok and leaves a detail, later steps
// are skipped, and the shared end reports and cleans up.
void render3d_povray(const char* source, int32_t source_kind, const char* options_hash, const char* target_array,
                     int32_t basic_line) {
  if (!source || !*source) rt_raise_error(kRender3dMsgPovEmpty);
  if (source_kind < 0 || source_kind > 2) rt_raise_error(kRender3dMsgPovKind);
  if (rt_tool_disabled_povray()) {
    render3d_record_error(kRender3dErrorCode, kRender3dMsgPovDisabled, basic_line);
    return;
  }
  const char* command = render3d_povray_command();
  if (!render3d_povray_available(command)) {
    render3d_record_error(kRender3dErrorCode, kRender3dMsgPovUnavailable, basic_line);
    return;
  }
  double ignored = 0;
  const bool has_width = render3d_option_number(options_hash, "width", &ignored);
  const bool has_height = render3d_option_number(options_hash, "height", &ignored);
  // From here on both sizes are present or both absent, so testing width alone is enough when the
  // command is built.
  if (has_width != has_height) rt_raise_error(kRender3dMsgPovSizePair);
  const int32_t width = checked_option(options_hash, "width", 1, kRender3dMaxSide, kRender3dMsgPovSize);
  const int32_t height = checked_option(options_hash, "height", 1, kRender3dMaxSide, kRender3dMsgPovSize);
  const int32_t quality = checked_option(options_hash, "quality", 0, kRender3dMaxQuality, kRender3dMsgPovQuality);
  const int32_t background_a = checked_option(options_hash, "backgroundA", 0, 255, kRender3dMsgPovBackgroundA);
  // Only an explicit 0 counts: an absent option is -1, and like 1 to 255 it leaves the scene as
  // given.
  const bool transparent = background_a == 0;

  Render3dRun run;
  switch (render3d_run_begin(&run, rt_temp_directory(), render3d_temp_base_name(), kStagedName, kOutputName,
                             kLogName)) {
    case Render3dRunStatus::kOk: break;
    case Render3dRunStatus::kBasePathInvalid: render3d_record_error(kRender3dErrorCode, kRender3dMsgStart.temp_path, basic_line); return;
    case Render3dRunStatus::kBaseNotCreated: render3d_record_error(kRender3dErrorCode, kRender3dMsgStart.temp_dir, basic_line); return;
    case Render3dRunStatus::kRunNotCreated: render3d_record_error(kRender3dErrorCode, kRender3dMsgStart.run_dir, basic_line); return;
    case Render3dRunStatus::kPathTooLong: rt_raise_error(kRender3dMsgStart.path_long);
  }

  char detail[kRender3dDetailBytes] = "";
  char* command_text = nullptr;
  bool ok = true;
  const char* scene = kStagedName;
  bool source_include = false;
  bool extra_include = false;
  if (source_kind == 0) {
    // A symlink can be made to a file that doesn't exist, so without this probe a wrong path would
    // surface only as a POV-Ray exit status.
    if (FILE* probe = plat_open_read_nowait(source)) {
      std::fclose(probe);
    } else {
      text_copy_cut(detail, sizeof detail, kRender3dMsgPovSourceNotOpened);
      ok = false;
    }
    if (ok && transparent) {
      char folder[kRender3dPathBytes];
      if (!render3d_source_directory(source, folder, sizeof folder)) {
        text_copy_cut(detail, sizeof detail, kRender3dMsgPovFolderLong);
        ok = false;
      }
      // Stops at the first failing step. The copy no longer lies beside the files it includes, so
      // the original folder is linked as an include folder.
      ok = ok && render3d_stage_pov_file(source, run.script, detail, sizeof detail) &&
           render3d_append_pov_background(run.script, detail, sizeof detail) &&
           link_in_run(run.dir, kSourceIncludeLink, folder, detail, sizeof detail);
      source_include = ok;
    } else if (ok) {
      // Nothing has to be added to the scene here, so a link replaces the copy.
      scene = kSceneLink;
      ok = link_in_run(run.dir, kSceneLink, source, detail, sizeof detail);
    }
  } else {
    ok = render3d_stage_pov_lines(run.script, source, source_kind, detail, sizeof detail) &&
         (!transparent || render3d_append_pov_background(run.script, detail, sizeof detail));
  }
  HashValue include;
  if (ok && render3d_option_element(options_hash, "includePath", &include)) {
    const char* text = hash_value_to_text(&include);
    if (!text || !*text) {
      text_copy_cut(detail, sizeof detail, kRender3dMsgPovIncludeEmpty);
      ok = false;
    } else {
      // Stays false if the link fails, so "+L" is given only for a link that exists.
      ok = extra_include = link_in_run(run.dir, kExtraIncludeLink, text, detail, sizeof detail);
    }
  }
  if (ok && !render3d_run_create_file(run.log)) {
    set_detail_errno(detail, sizeof detail, kRender3dMsgPovLog, errno);
    ok = false;
  }
  if (ok) {
    ToolCommand c;
    tool_arg(c, command);
    tool_arg(c, scene);
    rt::string output = "+O";
    output += kOutputName;
    tool_arg(c, output.c_str());
    // Selects PNG output, the format render3d_load_png expects; -D below turns off the preview
    // display.
    tool_arg(c, "+FN");
    tool_arg(c, "-D");
    char part[32];
    if (width > 0) {
      std::snprintf(part, sizeof part, "+W%d", width);
      tool_arg(c, part);
      std::snprintf(part, sizeof part, "+H%d", height);
      tool_arg(c, part);
    }
    // Tests for 0 or more, not above 0, because quality 0 is a valid request and gives "+Q0".
    if (quality >= 0) {
      std::snprintf(part, sizeof part, "+Q%d", quality);
      tool_arg(c, part);
    }
    // Makes POV-Ray write an alpha channel; the transparent background would otherwise be lost in
    // the PNG.
    if (transparent) tool_arg(c, "+UA");
    if (source_include) tool_arg(c, "+Linclude_source");
    if (extra_include) tool_arg(c, "+Linclude_path");
    tool_stdout_to_file(c, run.log);
    tool_stderr_to_stdout(c);
    // The scene, output and include names are all relative, so they resolve only with the run
    // folder as working folder.
    c.work_dir = run.dir;
    command_text = tool_command_text(c);
    const int status = tool_run_command(c);
    if (status == kToolNotStarted) {
      std::snprintf(detail, sizeof detail, kRender3dMsgToolNotStarted, kRender3dMsgToolPovray);
      ok = false;
    } else if (status != 0) {
      std::snprintf(detail, sizeof detail, kRender3dMsgToolStatus, kRender3dMsgToolPovray, status);
      ok = false;
    } else if (!render3d_load_png(run.output, target_array)) {
      std::snprintf(detail, sizeof detail, kRender3dMsgToolNoPng, kRender3dMsgToolPovray);
      ok = false;
    }
  }
  if (ok) {
    render3d_run_end(&run);
    mem_free(command_text);
    return;
  }
  // Has to precede render3d_run_end, since it uses the run's log and scene. command_text is still
  // null if a step failed before the command was built.
  render3d_write_error_report(run.log, run.script, detail, command_text);
  mem_free(command_text);
  render3d_run_end(&run);
  render3d_record_error(kRender3dErrorCode, *detail ? detail : kRender3dMsgPovFailed, basic_line);
}
