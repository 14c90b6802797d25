// RENDER3D's dispatch and its Blender renderer, RENDER3DINFO and RENDER3DSEQUENCE. Each
// command checks its input, makes a run folder under "__RENDER3D_TMP" in the working
// directory, writes a Python script (a prelude of assignments, then a fixed body) and runs
// Blender in the background on it; the output files Blender leaves decide the result.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/render3d.h"
#include "runtime/media/render3d_messages.h"
#include "runtime/media/render3d_scripts.h"
#include "runtime/media/tool_runner.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/files.h"

namespace {

// Three commands share one path here: check the input, run Blender on a generated Python script in
// a private run folder, and judge the result by what Blender leaves behind. Errors in the caller's
// input stop the program, while a missing tool, an unreadable source or a failed run is recorded
// as a recoverable error. The script carries its parameters as assignments at the top, so the
// fixed bodies need no arguments. Once a run folder exists, every way out goes through
// render3d_run_end, and an error report is written before that because it reads files inside the
// folder.
constexpr char kScriptName[] = "render.py";
constexpr char kOutputName[] = "render.png";
constexpr char kInfoScriptName[] = "info.py";
constexpr char kInfoName[] = "info.txt";
constexpr char kLogName[] = "blender.log";
constexpr char kJapaneseBlender[] = "ブレンダー";
constexpr size_t kInfoLineBytes = 8192;
constexpr size_t kSequencePathBytes = 4096;
// Largest frame number of a sequence (frame numbers are formatted as int).
constexpr double kMaxFrame = 2147483647.0;
// Leaves 64 of the 1024 detail bytes for the message text around the path and the terminator. It
// is an int because it is handed to snprintf as a variable argument.
constexpr int kDetailPathBytes = 960;




// One command's common start: its error code, its texts and whether folder problems stop
// the program (RENDER3DSEQUENCE) rather than being recorded.
struct StartTexts {
  int32_t code;
  const Render3dStartMessages& messages;
  bool folders_fatal;
};

// Folder trouble is recoverable for these first two commands and fatal for the sequence command.
// The rest of the start is the same code for all three.
constexpr StartTexts kRenderTexts = {kRender3dErrorCode, kRender3dMsgStart, false};
constexpr StartTexts kInfoTexts = {kRender3dInfoErrorCode, kRender3dInfoMsgStart, false};
constexpr StartTexts kSequenceTexts = {kRender3dSequenceErrorCode, kRender3dSeqMsgStart, true};

// The numeric options in the order the prelude lists them.
constexpr const char* kNumericOptions[] = {"x",      "y",         "z",          "rx",         "ry",         "rz",
                                           "lookAtX", "lookAtY",  "lookAtZ",    "lens",       "frame",      "width",
                                           "height", "backgroundR", "backgroundG", "backgroundB", "backgroundA"};
// Derived from the table, so the arrays and loops that use it grow with a new option.
constexpr int kNumericOptionCount = sizeof kNumericOptions / sizeof kNumericOptions[0];
// These are indexes into kNumericOptions, so both lists must keep the same order and length: kLens
// is 9 and selects "lens", kBgR is 13 and selects "backgroundR". Inserting a name in only one of
// them would check one option under the name of another.
enum OptionIndex { kX, kY, kZ, kRx, kRy, kRz, kLookX, kLookY, kLookZ, kLens, kFrame, kWidth, kHeight, kBgR, kBgG, kBgB, kBgA };

enum class Renderer { kNone, kScene, kVrm };

// The ASCII words match in any case, the Japanese word only byte for byte, with a null check
// before strcmp. An unknown word gives kNone, which the callers turn into a fatal error.
Renderer parse_renderer(const char* word) {
  if (text_ascii_equal_nocase(word, "BLENDER") || (word && std::strcmp(word, kJapaneseBlender) == 0))
    return Renderer::kScene;
  if (text_ascii_equal_nocase(word, "VRM")) return Renderer::kVrm;
  return Renderer::kNone;
}

// The finite test is needed because infinity equals its own floor. 2.0 passes and 2.5 fails
// against its floor of 2; -3 passes too, so callers add their own range check.
bool whole(double x) { return std::isfinite(x) && x == std::floor(x); }

// A text option: its text when present (a number as its text), else "".
const char* option_text(const char* options, const char* key) {
  HashValue v;
  // An absent option and an empty one look the same to the callers, which can test the first
  // character without a null check.
  if (!render3d_option_element(options, key, &v)) return "";
  const char* text = hash_value_to_text(&v);
  return text ? text : "";
}

// Steps 2 and 3 of the common start: Blender switched on and found, the source readable.
bool blender_preflight(const StartTexts& texts, const char* source_path, int32_t basic_line) {
  // The switch comes before the lookup, so a disabled Blender is reported as disabled even when it
  // is not installed. All failures here happen before a run folder exists, so the caller can
  // return with nothing to remove.
  if (rt_tool_disabled_blender()) {
    render3d_record_error(texts.code, texts.messages.disabled, basic_line);
    return false;
  }
  if (!render3d_command_available(render3d_blender_command())) {
    render3d_record_error(texts.code, texts.messages.unavailable, basic_line);
    return false;
  }
  // The file is opened and closed again only to learn whether it can be read; Blender opens it by
  // name later.
  FILE* f = plat_open_read_nowait(source_path);
  if (!f) {
    render3d_record_error(texts.code, texts.messages.source, basic_line);
    return false;
  }
  std::fclose(f);
  return true;
}

// Step 4: the run folder under the working directory.
bool blender_run_begin(const StartTexts& texts, Render3dRun* run, const char* script, const char* output,
                       int32_t basic_line) {
  char cwd[kRender3dPathBytes];
  const char* parent = rt_current_directory(cwd, sizeof cwd);
  const char* message = nullptr;
  // Each folder failure picks its text from the command's own set, so one switch serves all three
  // commands.
  switch (render3d_run_begin(run, parent, kRender3dBaseName, script, output, kLogName)) {
    case Render3dRunStatus::kOk: return true;
    case Render3dRunStatus::kBasePathInvalid: message = texts.messages.temp_path; break;
    case Render3dRunStatus::kBaseNotCreated: message = texts.messages.temp_dir; break;
    case Render3dRunStatus::kRunNotCreated: message = texts.messages.run_dir; break;
    // This case is fatal for every command, whatever folders_fatal says. render3d_run_begin has
    // already removed the run folder by then.
    case Render3dRunStatus::kPathTooLong: rt_raise_error(texts.messages.path_long);
  }
  // With folders_fatal set the function returns only on success, and cmd_render3dsequence relies
  // on that.
  if (texts.folders_fatal) rt_raise_error(message);
  render3d_record_error(texts.code, message, basic_line);
  return false;
}

// Runs Blender on the script: the scene file first for the scene renderer. The command line
// for the report goes to *command_text. The exit status, or kToolNotStarted.
int run_blender(Renderer renderer, const char* source_path, const Render3dRun& run, char** command_text) {
  *command_text = nullptr;
  // The log must exist as a private file before output is redirected to it. On failure the command
  // text is still null, which the error report accepts.
  if (!render3d_run_create_file(run.log)) return kToolNotStarted;
  ToolCommand c;
  tool_arg(c, render3d_blender_command());
  tool_arg(c, "--background");
  // No sound system: Blender's audio start-up would leave a PulseAudio folder in the temporary folder.
  tool_arg(c, "-noaudio");
  // Keeps Python scripts embedded in a .blend file from running by themselves when the scene is
  // loaded.
  tool_arg(c, "--disable-autoexec");
  // Blender handles its arguments in order, so the scene has to stand before --python to be loaded
  // when the script runs. A VRM source is not passed here; the script finds it in source_path.
  if (renderer == Renderer::kScene) {
    // Absolute, so a name beginning with '-' is never read as an option.
    char* absolute = file_absolute_path(source_path);
    tool_arg(c, absolute);
    mem_free(absolute);
  }
  tool_arg(c, "--python");
  tool_arg(c, run.script);
  tool_stdout_to_file(c, run.log);
  // Python prints its tracebacks to standard error. Without the merge they would miss the log, and
  // the searches for missing import operators would find nothing.
  tool_stderr_to_stdout(c);
  *command_text = tool_command_text(c);
  // The caller owns the command text and frees it after success and failure alike.
  return tool_run_command(c);
}

// The detail of a failed start or status; false when Blender ran and exited with 0.
bool status_detail(int status, char* detail, size_t size) {
  // kToolNotStarted is tested first because it is not an exit status of Blender and has its own
  // message.
  if (status == kToolNotStarted) {
    std::snprintf(detail, size, kRender3dMsgToolNotStarted, kRender3dMsgToolBlender);
    return true;
  }
  if (status != 0) {
    std::snprintf(detail, size, kRender3dMsgToolStatus, kRender3dMsgToolBlender, status);
    return true;
  }
  // A zero status is not yet success, since Blender can exit with 0 after its script raised an
  // error. The callers therefore look for the output next; detail is left unchanged here.
  return false;
}

// Report, removal and the recoverable error of a failed run.
void fail_run(Render3dRun* run, int32_t code, const char* detail, const char* command_text, const char* generic,
              int32_t basic_line) {
  // The report copies the log and the script out of the run folder, so it must come before the
  // removal.
  render3d_write_error_report(run->log, run->script, detail, command_text);
  render3d_run_end(run);
  // A specific detail wins; the command's general failure text is used only when detail is empty.
  render3d_record_error(code, *detail ? detail : generic, basic_line);
}

// Report, removal and the fatal error of a script that could not be written.
[[noreturn]] void fail_script(Render3dRun* run, const char* detail, const char* message) {
  // Blender has not run yet, so there is no tool log and no command line to report. The script may
  // be incomplete, and what was written of it goes into the report.
  render3d_write_error_report(nullptr, run->script, detail, nullptr);
  // The folder has to go first, because the fatal error on the next line does not return.
  render3d_run_end(run);
  rt_raise_error(message);
}

bool write_prelude_text(FILE* f, const char* name, const char* text, bool* ok) {
  // Once one write has failed the later calls do nothing, so a run of them can be written without
  // checks and ok tested once at the end.
  if (*ok && !render3d_write_py_string(f, name, text)) *ok = false;
  return *ok;
}

}  // namespace

bool render3d_write_vrm_script(FILE* stream, char* detail, size_t size) {
  // The stream stays open in both cases; whoever opened it closes it.
  if (stream && std::fputs(kRender3dVrmScript, stream) != EOF) return true;
  text_copy_cut(detail, size, kRender3dMsgScriptWrite);
  return false;
}

bool render3d_write_blender_script(const char* script_path, const char* output_path, const char* source_path,
                                   const char* options_hash, bool is_vrm, bool is_sequence,
                                   const char* sequence_prefix, int32_t sequence_padding, bool has_start,
                                   double start, bool has_end, double end, char* detail, size_t size) {
  // The file is created before the options are checked, so a rejected option leaves an empty
  // script behind. fail_script removes it together with the run folder.
  FILE* f = render3d_create_private_stream(script_path);
  if (!f) {
    // errno is read at once, before another library call can change it.
    std::snprintf(detail, size, kRender3dMsgScriptNotWritten, plat_error_text(errno));
    return false;
  }
  // Closes the stream, stores a fixed text and returns false, so each check below can leave in one
  // statement. Failures that need a formatted text or already have one close the stream
  // themselves.
  auto fail = [&](const char* text) {
    std::fclose(f);
    text_copy_cut(detail, size, text);
    return false;
  };
  bool present[kNumericOptionCount];
  double value[kNumericOptionCount];
  // All options are read before any is checked, because some rules compare two of them. The value
  // starts at 0 and counts only where present is true.
  for (int i = 0; i < kNumericOptionCount; ++i) {
    value[i] = 0;
    present[i] = render3d_option_number(options_hash, kNumericOptions[i], &value[i]);
  }
  // Width and height come as a pair or not at all, so the size check below needs to test only
  // kWidth for presence. A width of 640 without a height stops here.
  if (present[kWidth] != present[kHeight]) return fail(kRender3dMsgOptSizePair);
  if (present[kFrame] && !(whole(value[kFrame]) && value[kFrame] >= 0))
    return fail(kRender3dMsgOptFrame);
  if (present[kWidth] && !(whole(value[kWidth]) && value[kWidth] >= 1 && whole(value[kHeight]) && value[kHeight] >= 1))
    return fail(kRender3dMsgOptSize);
  // The finite test is separate because infinity would pass the comparison with 0.
  if (present[kLens] && !(std::isfinite(value[kLens]) && value[kLens] > 0)) return fail(kRender3dMsgOptLens);
  // The three flags add up to the number of colour parts given. For VRM this must be 0 or 3, so
  // red and green without blue gives 2 and is rejected. Alpha is not counted.
  const int background_rgb = present[kBgR] + present[kBgG] + present[kBgB];
  if (is_vrm && background_rgb != 0 && background_rgb != 3)
    return fail(kRender3dMsgOptBackground);
  // For a scene the expression is treated as absent. An expressionValue given with a scene
  // therefore fails the next check as a weight without an expression.
  const char* expression = is_vrm ? option_text(options_hash, "expression") : "";
  // Starts at 1, so an expression named without a weight passes the range check and is written
  // with that value.
  double weight = 1;
  const bool has_weight = render3d_option_number(options_hash, "expressionValue", &weight);
  if (has_weight && !*expression) return fail(kRender3dMsgOptWeightAlone);
  if (*expression && !(std::isfinite(weight) && weight >= 0 && weight <= 1))
    return fail(kRender3dMsgOptWeight);
  // Each background part must be a whole number from 0 to 255, so 256 and 12.5 both fail. The
  // message names the option at fault.
  for (int i : {kBgR, kBgG, kBgB, kBgA}) {
    if (present[i] && !(whole(value[i]) && value[i] >= 0 && value[i] <= 255)) {
      std::fclose(f);
      std::snprintf(detail, size, kRender3dMsgOptByte, kNumericOptions[i]);
      return false;
    }
  }
  // Every name the prelude knows is assigned, with an empty text, None, False or 0 for what is
  // absent. The body can then read each of them without a NameError in Python.
  bool ok = true;
  write_prelude_text(f, "output_path", output_path, &ok);
  write_prelude_text(f, "source_path", source_path, &ok);
  write_prelude_text(f, "vrma_path", is_vrm ? option_text(options_hash, "vrma") : "", &ok);
  write_prelude_text(f, "camera_name", option_text(options_hash, "camera"), &ok);
  write_prelude_text(f, "expression_name", expression, &ok);
  // Written as None without an expression, so the weight of 1 set above does not appear on its
  // own.
  ok = ok && render3d_write_py_number(f, "expression_value", *expression != 0, weight);
  write_prelude_text(f, "sequence_prefix", is_sequence ? sequence_prefix : "", &ok);
  ok = ok && render3d_write_py_number(f, "sequence_start", is_sequence && has_start, start);
  ok = ok && render3d_write_py_number(f, "sequence_end", is_sequence && has_end, end);
  // fprintf returns the number of characters written, or a negative value on an error, so more
  // than 0 means success.
  ok = ok && std::fprintf(f, "sequence_mode = %s\nsequence_padding = %d\n", is_sequence ? "True" : "False",
                          is_sequence ? sequence_padding : 0) > 0;
  if (!ok) return fail(kRender3dMsgScriptWrite);
  for (int i = 0; i < kNumericOptionCount; ++i) {
    if (render3d_write_py_number(f, kNumericOptions[i], present[i], value[i])) continue;
    std::fclose(f);
    // Position, rotation and look-at values have had no finite check so far, so an infinite x is
    // caught here, where the number writer refuses it. The test separates that input error from a
    // failed write.
    if (present[i] && !std::isfinite(value[i]))
      std::snprintf(detail, size, kRender3dMsgOptNumeric, kNumericOptions[i]);
    else
      text_copy_cut(detail, size, kRender3dMsgScriptWrite);
    return false;
  }
  if (!is_vrm) {
    if (std::fputs(kRender3dSceneScript, f) == EOF) return fail(kRender3dMsgScriptWrite);
  } else {
    // The callee has already filled detail, so only the stream is left to close.
    if (!render3d_write_vrm_script(f, detail, size)) {
      std::fclose(f);
      return false;
    }
    // The optional blocks follow the main body because Python runs the file from top to bottom:
    // first the body, then the expression, then the sequence.
    if (*expression && std::fputs(kRender3dExpressionBlock, f) == EOF)
      return fail(kRender3dMsgExpressionScriptWrite);
    if (is_sequence && std::fputs(kRender3dSequenceBlock, f) == EOF)
      return fail(kRender3dMsgSequenceScriptWrite);
  }
  // Buffered text may reach the disk only at this point, so a full disk can first show up as a
  // failed close.
  if (std::fclose(f) != 0) {
    text_copy_cut(detail, size, kRender3dMsgScriptClose);
    return false;
  }
  return true;
}

bool render3d_write_info_script(const char* script_path, const char* info_path, const char* source_path,
                                const char* options_hash, bool is_vrm, char* detail, size_t size) {
  FILE* f = render3d_create_private_stream(script_path);
  if (!f) {
    std::snprintf(detail, size, kRender3dMsgScriptNotWritten, plat_error_text(errno));
    return false;
  }
  bool ok = true;
  write_prelude_text(f, "info_path", info_path, &ok);
  write_prelude_text(f, "source_path", source_path, &ok);
  write_prelude_text(f, "vrma_path", is_vrm ? option_text(options_hash, "vrma") : "", &ok);
  // The flag is written as the number 1 or 0, which Python treats as true or false in a condition.
  ok = ok && render3d_write_py_number(f, "is_vrm", true, is_vrm ? 1 : 0);
  ok = ok && std::fputs(kRender3dInfoScript, f) != EOF;
  // The stream is closed even after a failed write. If both fail, the write error is reported,
  // since it came first.
  if (std::fclose(f) != 0) {
    text_copy_cut(detail, size, ok ? kRender3dMsgScriptClose : kRender3dMsgScriptWrite);
    return false;
  }
  if (!ok) text_copy_cut(detail, size, kRender3dMsgScriptWrite);
  return ok;
}

bool render3d_append_expression_info_script(const char* script_path, bool is_vrm, char* detail, size_t size) {
  // A scene needs no expression block, so leaving the script as it is counts as success.
  if (!is_vrm) return true;
  // Opens only a file that is already there, so render3d_write_info_script must have succeeded
  // before this call.
  FILE* f = plat_stream_open_append_existing(script_path);
  if (!f) {
    text_copy_cut(detail, size, kRender3dMsgScriptReopen);
    return false;
  }
  const bool ok = std::fputs(kRender3dExpressionInfoBlock, f) != EOF;
  if (std::fclose(f) != 0) {
    text_copy_cut(detail, size, ok ? kRender3dMsgExpressionInfoClose : kRender3dMsgExpressionInfoWrite);
    return false;
  }
  if (!ok) text_copy_cut(detail, size, kRender3dMsgExpressionInfoWrite);
  return ok;
}

bool render3d_read_info_file(const char* info_path, const char* result_hash, char* detail, size_t size) {
  FILE* f = plat_open_read_nofollow(info_path);
  if (!f) {
    text_copy_cut(detail, size, kRender3dMsgNoInfoFile);
    return false;
  }
  // The hash is emptied only after the file has opened, so a run without an information file
  // leaves the earlier contents alone.
  hash_clear(hash_find_or_create(result_hash));
  char line[kInfoLineBytes];
  int32_t stored = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = 0;
    char* eq = std::strchr(line, '=');
    // Lines without '=' or with nothing before it are skipped and not counted. The split is at the
    // first '=', so "path=/a=b.vrm" gives the key "path" and the value "/a=b.vrm".
    if (!eq || eq == line) continue;
    *eq = 0;
    const char* key = line;
    const char* value = eq + 1;
    // These keys keep their value as text even when it looks like a number. "expression1" is text
    // because a digit follows the word, while a key such as "expressionCount" is read as a number.
    const bool is_text = std::strcmp(key, "type") == 0 || std::strcmp(key, "path") == 0 ||
                         std::strcmp(key, "vrma") == 0 ||
                         (std::strncmp(key, "expression", 10) == 0 && ascii_is_digit(key[10]));
    if (is_text) {
      hash_set_string(result_hash, key, value);
    } else {
      char* rest = nullptr;
      // An empty value is never parsed, and the test below stops at it before rest, still null,
      // could be read. "12.5mm" fails because "mm" is left over.
      const double number = *value ? plat_strtod_c(value, &rest) : 0;
      if (!*value || *rest || !std::isfinite(number)) {
        std::snprintf(detail, size, kRender3dMsgInfoValue, key);
        ok = false;
        break;
      }
      hash_set_number(result_hash, key, number);
    }
    ++stored;
  }
  std::fclose(f);
  // Catches a script that stopped halfway while Blender still exited with 0. Lines are counted,
  // not distinct keys, so a repeated key counts twice.
  if (ok && stored < kRender3dInfoMinLines) {
    text_copy_cut(detail, size, kRender3dMsgInfoIncomplete);
    ok = false;
  }
  return ok;
}

bool render3d_check_sequence_pattern(const char* pattern, char* prefix_out, size_t prefix_size,
                                     int32_t* padding_out) {
  if (!pattern || !*pattern) return false;
  const char* percent = std::strchr(pattern, '%');
  // Exactly one '%' is allowed, so "%%" is refused as well, and the prefix must not be empty.
  // "out/f_%04d.png" gives the prefix "out/f_" and the padding 4.
  if (!percent || std::strchr(percent + 1, '%') || percent == pattern) return false;
  const char* p = percent + 1;
  int32_t padding = 0;
  // A width is accepted only after a zero: "%d" keeps padding 0 and "%4d" fails at the test for
  // 'd'. At most three digits are read, which keeps the sum small; "%016d" passes and "%017d" is
  // over the limit.
  if (*p == '0') {
    ++p;
    const char* digits = p;
    while (ascii_is_digit(*p) && p - digits < 3) padding = padding * 10 + (*p++ - '0');
    if (p == digits || padding < 1 || padding > kRender3dMaxPadding) return false;
  }
  if (*p != 'd') return false;
  ++p;
  // The length test makes the ending the last thing in the pattern, and its letters may be in any
  // case.
  if (std::strlen(p) != 4 || !text_ascii_equal_nocase(p, ".png")) return false;
  const size_t prefix_length = static_cast<size_t>(percent - pattern);
  if (prefix_out) {
    // An equal length is refused too, because the terminator needs one byte: a buffer of 4096
    // holds a prefix of at most 4095.
    if (prefix_length >= prefix_size) return false;
    std::memcpy(prefix_out, pattern, prefix_length);
    prefix_out[prefix_length] = 0;
  }
  if (padding_out) *padding_out = padding;
  return true;
}

// ---- Entry points ----------------------------------------------------------------------------

void cmd_render3d(const char* renderer, const char* source, int32_t source_kind, const char* options_hash,
                  const char* target_array, int32_t basic_line) {
  // Only the POV-Ray words are recognised here. Any other word goes on to render3d_blender, which
  // stops the program if it does not know it either.
  if (text_ascii_equal_nocase(renderer, "POVRAY") || text_ascii_equal_nocase(renderer, "POV-RAY")) {
    render3d_povray(source, source_kind, options_hash, target_array, basic_line);
    return;
  }
  if (source_kind != 0) rt_raise_error(kRender3dMsgKindPath);
  render3d_blender(renderer, source, options_hash, target_array, basic_line);
}

void render3d_blender(const char* renderer, const char* source_path, const char* options_hash,
                      const char* target_array, int32_t basic_line) {
  const Renderer kind = parse_renderer(renderer);
  if (kind == Renderer::kNone) rt_raise_error(kRender3dMsgUnsupported);
  if (!source_path || !*source_path) rt_raise_error(kRender3dMsgSourceEmpty);
  if (!blender_preflight(kRenderTexts, source_path, basic_line)) return;
  Render3dRun run;
  if (!blender_run_begin(kRenderTexts, &run, kScriptName, kOutputName, basic_line)) return;
  const bool vrm = kind == Renderer::kVrm;
  char detail[kRender3dDetailBytes] = "";
  // The sequence arguments are fillers for a single picture: with is_sequence false the prelude
  // gets an empty prefix, padding 0 and None for both ends.
  if (!render3d_write_blender_script(run.script, run.output, source_path, options_hash, vrm, false, "", 0, false, 0,
                                     false, 0, detail, sizeof detail))
    fail_script(&run, detail, kRender3dMsgInvalidOptions);
  char* command_text = nullptr;
  const int status = run_blender(kind, source_path, run, &command_text);
  if (!status_detail(status, detail, sizeof detail)) {
    // The target array is replaced only here, after a clean exit and a usable picture, so every
    // failed run leaves it as it was.
    if (render3d_load_png(run.output, target_array)) {
      render3d_run_end(&run);
      mem_free(command_text);
      return;
    }
    const bool not_found = vrm && render3d_log_contains(run.log, "could not be found");
    // The longer name must be tested first. "import_scene.vrm" is also the beginning of
    // "import_scene.vrma", so in the other order a missing animation importer would be reported as
    // a missing avatar add-on.
    if (not_found && render3d_log_contains(run.log, "import_scene.vrma"))
      text_copy_cut(detail, sizeof detail, kRender3dMsgNoVrmaImport);
    else if (not_found && render3d_log_contains(run.log, "import_scene.vrm"))
      text_copy_cut(detail, sizeof detail, kRender3dMsgNoVrmAddon);
    else
      std::snprintf(detail, sizeof detail, kRender3dMsgToolNoPng, kRender3dMsgToolBlender);
  }
  fail_run(&run, kRender3dErrorCode, detail, command_text, kRender3dMsgBlenderFailed, basic_line);
  mem_free(command_text);
}

void cmd_render3dinfo(const char* renderer, const char* source_path, const char* options_hash,
                      const char* result_hash, int32_t basic_line) {
  const Renderer kind = parse_renderer(renderer);
  if (kind == Renderer::kNone) rt_raise_error(kRender3dInfoMsgUnsupported);
  if (!source_path || !*source_path) rt_raise_error(kRender3dInfoMsgSourceEmpty);
  if (!blender_preflight(kInfoTexts, source_path, basic_line)) return;
  Render3dRun run;
  if (!blender_run_begin(kInfoTexts, &run, kInfoScriptName, kInfoName, basic_line)) return;
  const bool vrm = kind == Renderer::kVrm;
  char detail[kRender3dDetailBytes] = "";
  // The second call reopens the file the first one closed, and the || skips it when the first has
  // failed, so detail keeps the first error.
  if (!render3d_write_info_script(run.script, run.output, source_path, options_hash, vrm, detail, sizeof detail) ||
      !render3d_append_expression_info_script(run.script, vrm, detail, sizeof detail))
    fail_script(&run, detail, kRender3dInfoMsgScript);
  char* command_text = nullptr;
  const int status = run_blender(kind, source_path, run, &command_text);
  // The information file is read only after a zero exit status, so an error text from
  // status_detail is not overwritten.
  if (!status_detail(status, detail, sizeof detail) &&
      render3d_read_info_file(run.output, result_hash, detail, sizeof detail)) {
    render3d_run_end(&run);
    mem_free(command_text);
    return;
  }
  fail_run(&run, kRender3dInfoErrorCode, detail, command_text, kRender3dInfoMsgFailed, basic_line);
  mem_free(command_text);
}

void cmd_render3dsequence(const char* renderer, const char* source_path, const char* output_pattern,
                          const char* options_hash, int32_t basic_line) {
  if (!text_ascii_equal_nocase(renderer, "VRM")) rt_raise_error(kRender3dSeqMsgOnlyVrm);
  if (!source_path || !*source_path) rt_raise_error(kRender3dSeqMsgSourceEmpty);
  if (!*option_text(options_hash, "vrma")) rt_raise_error(kRender3dSeqMsgVrma);
  // The mere presence of "frame" is refused, whatever its value, because the frames of a sequence
  // come from start and end.
  if (render3d_option_element(options_hash, "frame", nullptr)) rt_raise_error(kRender3dSeqMsgFrame);
  double start = 0, end = 0;
  const bool has_start = render3d_option_number(options_hash, "start", &start);
  const bool has_end = render3d_option_number(options_hash, "end", &end);
  if (has_start != has_end) rt_raise_error(kRender3dSeqMsgPair);
  // Start and end may be equal, which asks for one frame. The upper limit keeps both within int,
  // which the cast for the first file name below depends on.
  if (has_start && !(whole(start) && whole(end) && start >= 0 && start <= end && end <= kMaxFrame))
    rt_raise_error(kRender3dSeqMsgRange);
  if (!blender_preflight(kSequenceTexts, source_path, basic_line)) return;
  char prefix[kSequencePathBytes];
  int32_t padding = 0;
  // The pattern is checked after the preflight, so with Blender switched off a wrong pattern is
  // not reported; the recoverable error comes first.
  if (!render3d_check_sequence_pattern(output_pattern, prefix, sizeof prefix, &padding))
    rt_raise_error(kRender3dSeqMsgPattern);
  // Done before the run folder is made, so a fatal stop here has no folder to clean up.
  file_make_parent_dirs_or_fail(output_pattern);
  Render3dRun run;
  // The result needs no test: kSequenceTexts makes every folder failure fatal, so returning at all
  // means run is ready.
  blender_run_begin(kSequenceTexts, &run, kScriptName, kOutputName, basic_line);
  char detail[kRender3dDetailBytes] = "";
  if (!render3d_write_blender_script(run.script, run.output, source_path, options_hash, true, true, prefix, padding,
                                     has_start, start, has_end, end, detail, sizeof detail))
    fail_script(&run, detail, kRender3dSeqMsgInvalidOptions);
  char* command_text = nullptr;
  const int status = run_blender(Renderer::kVrm, source_path, run, &command_text);
  bool ok = !status_detail(status, detail, sizeof detail);
  // Only a given start tells which file must exist. Without a range the zero exit status alone
  // decides.
  if (ok && has_start) {
    char first[kSequencePathBytes];
    // Builds the name of the first frame from the pattern's parts: prefix "out/f_", padding 4 and
    // start 7 give "out/f_0007.png", and padding 0 gives "out/f_7.png". A name too long for the
    // buffer counts as a missing frame.
    const int n = std::snprintf(first, sizeof first, "%s%0*d.png", prefix, padding, static_cast<int>(start));
    if (n < 0 || static_cast<size_t>(n) >= sizeof first || file_access(first, 0) != 0) {
      // The path is cut to what the detail buffer holds.
      std::snprintf(detail, sizeof detail, kRender3dMsgNoFirstFrame, kDetailPathBytes, first);
      ok = false;
    }
  }
  if (ok) {
    render3d_run_end(&run);
    mem_free(command_text);
    return;
  }
  fail_run(&run, kRender3dSequenceErrorCode, detail, command_text, kRender3dSeqMsgFailed, basic_line);
  mem_free(command_text);
}
