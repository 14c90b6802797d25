// RENDER3D's dispatch and its Blender renderer, RENDER3DINFO and RENDER3DSEQUENCE. Each
// command checks its input, makes a run folder under "__RENDER3D_TMP" in the working
// directory, writes a Python script (a prelude of assignments, then a fixed body) and runs
// Blender in the background on it; the output files Blender leaves decide the result.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/render3d.h"
#include "runtime/media/render3d_scripts.h"
#include "runtime/media/tool_runner.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/files.h"

namespace {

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
constexpr int kDetailPathBytes = 960;

constexpr char kMsgKindPath[] =
    "RENDER3D failed: Blender and VRM require #source path / 【RENDER3Dエラー】BLENDER と VRM の入力は #ファイルパス で指定してください。";
constexpr char kMsgUnsupported[] = "RENDER3D failed: unsupported renderer / 【RENDER3Dエラー】対応していないレンダラーです。";
constexpr char kMsgSourceEmpty[] = "RENDER3D failed: source path is empty / 【RENDER3Dエラー】入力ファイルのパスが空です。";
constexpr char kMsgInvalidOptions[] = "RENDER3D failed: invalid options / 【RENDER3Dエラー】オプション指定を確認してください。";
constexpr char kMsgBlenderFailed[] =
    "RENDER3D failed: Blender rendering failed / 【RENDER3Dエラー】Blender のレンダリングに失敗しました。";

constexpr char kMsgInfoUnsupported[] =
    "RENDER3DINFO failed: unsupported renderer / 【RENDER3DINFOエラー】対応していないレンダラーです。";
constexpr char kMsgInfoSourceEmpty[] =
    "RENDER3DINFO failed: source path is empty / 【RENDER3DINFOエラー】入力ファイルのパスが空です。";
constexpr char kMsgInfoScript[] =
    "RENDER3DINFO failed: temporary Python script could not be created / 【RENDER3DINFOエラー】情報取得用スクリプトを作成できません。";
constexpr char kMsgInfoFailed[] =
    "RENDER3DINFO failed: Blender information retrieval failed / 【RENDER3DINFOエラー】Blender の情報取得に失敗しました。";

constexpr char kMsgSeqOnlyVrm[] =
    "RENDER3DSEQUENCE failed: only VRM is currently supported / 【RENDER3DSEQUENCEエラー】現時点で対応しているレンダラーは VRM のみです。";
constexpr char kMsgSeqSourceEmpty[] =
    "RENDER3DSEQUENCE failed: source path is empty / 【RENDER3DSEQUENCEエラー】入力ファイルのパスが空です。";
constexpr char kMsgSeqVrma[] =
    "RENDER3DSEQUENCE failed: VRMA path is required / 【RENDER3DSEQUENCEエラー】option{\"vrma\"} にVRMAファイルを指定してください。";
constexpr char kMsgSeqFrame[] =
    "RENDER3DSEQUENCE failed: frame option is not available / 【RENDER3DSEQUENCEエラー】連番出力では option{\"frame\"} "
    "は指定できません。start と end を使用してください。";
constexpr char kMsgSeqPair[] =
    "RENDER3DSEQUENCE failed: start and end must be specified together / 【RENDER3DSEQUENCEエラー】option{\"start\"} と "
    "option{\"end\"} は両方指定してください。";
constexpr char kMsgSeqRange[] =
    "RENDER3DSEQUENCE failed: invalid frame range / 【RENDER3DSEQUENCEエラー】開始・終了フレームには 0 "
    "以上の整数を指定し、終了フレームを開始フレーム以上にしてください。";
constexpr char kMsgSeqPattern[] =
    "RENDER3DSEQUENCE failed: invalid output pattern / 【RENDER3DSEQUENCEエラー】出力パターンは PNG "
    "のffmpeg連番パターン（例: frames/frame_%04d.png）で指定してください。";
constexpr char kMsgSeqInvalidOptions[] =
    "RENDER3DSEQUENCE failed: invalid options / 【RENDER3DSEQUENCEエラー】オプション指定を確認してください。";
constexpr char kMsgSeqFailed[] =
    "RENDER3DSEQUENCE failed: Blender rendering failed / 【RENDER3DSEQUENCEエラー】Blender の連番レンダリングに失敗しました。";

// The texts of one command's common start.
struct StartTexts {
  int32_t code;
  const char* disabled;
  const char* unavailable;
  const char* source;
  const char* temp_path;
  const char* temp_dir;
  const char* run_dir;
  const char* path_long;
  bool folders_fatal;  // RENDER3DSEQUENCE stops on folder problems
};

constexpr StartTexts kRenderTexts = {
    kRender3dErrorCode,
    "RENDER3D failed: Blender is disabled by envset.txt / 【RENDER3Dエラー】envset.txt により Blender は無効化されています。",
    "RENDER3D failed: Blender is not available / 【RENDER3Dエラー】Blender が利用できません。envset.txt または "
    "__ORVALINDE解説/必要な外部コマンド を確認してください。",
    "RENDER3D failed: source file could not be opened / 【RENDER3Dエラー】入力ファイルを開けません。",
    "RENDER3D failed: temporary directory path is invalid / 【RENDER3Dエラー】一時ディレクトリのパスが不正です。",
    "RENDER3D failed: temporary directory could not be created / 【RENDER3Dエラー】一時ディレクトリを作成できません。",
    "RENDER3D failed: temporary run directory could not be created / 【RENDER3Dエラー】レンダリング用一時ディレクトリを作成できません。",
    "RENDER3D failed: temporary path is too long / 【RENDER3Dエラー】一時パスが長すぎます。",
    false,
};

constexpr StartTexts kInfoTexts = {
    kRender3dInfoErrorCode,
    "RENDER3DINFO failed: Blender is disabled by envset.txt / 【RENDER3DINFOエラー】envset.txt により Blender は無効化されています。",
    "RENDER3DINFO failed: Blender is not available / 【RENDER3DINFOエラー】Blender が利用できません。envset.txt を確認してください。",
    "RENDER3DINFO failed: source file could not be opened / 【RENDER3DINFOエラー】入力ファイルを開けません。",
    "RENDER3DINFO failed: temporary directory path is invalid / 【RENDER3DINFOエラー】一時ディレクトリのパスが不正です。",
    "RENDER3DINFO failed: temporary directory could not be created / 【RENDER3DINFOエラー】一時ディレクトリを作成できません。",
    "RENDER3DINFO failed: temporary run directory could not be created / 【RENDER3DINFOエラー】情報取得用一時ディレクトリを作成できません。",
    "RENDER3DINFO failed: temporary path is too long / 【RENDER3DINFOエラー】一時パスが長すぎます。",
    false,
};

constexpr StartTexts kSequenceTexts = {
    kRender3dSequenceErrorCode,
    "RENDER3DSEQUENCE failed: Blender is disabled by envset.txt / 【RENDER3DSEQUENCEエラー】envset.txt により Blender "
    "は無効化されています。",
    "RENDER3DSEQUENCE failed: Blender is not available / 【RENDER3DSEQUENCEエラー】Blender が利用できません。envset.txt "
    "を確認してください。",
    "RENDER3DSEQUENCE failed: source file could not be opened / 【RENDER3DSEQUENCEエラー】入力ファイルを開けません。",
    "RENDER3DSEQUENCE failed: temporary directory path is invalid / 【RENDER3DSEQUENCEエラー】一時ディレクトリのパスが不正です。",
    "RENDER3DSEQUENCE failed: temporary directory could not be created / 【RENDER3DSEQUENCEエラー】一時ディレクトリを作成できません。",
    "RENDER3DSEQUENCE failed: temporary run directory could not be created / 【RENDER3DSEQUENCEエラー】一時ディレクトリを作成できません。",
    "RENDER3DSEQUENCE failed: temporary path is too long / 【RENDER3DSEQUENCEエラー】一時パスが長すぎます。",
    true,
};

// The numeric options in the order the prelude lists them.
constexpr const char* kNumericOptions[] = {"x",      "y",         "z",          "rx",         "ry",         "rz",
                                           "lookAtX", "lookAtY",  "lookAtZ",    "lens",       "frame",      "width",
                                           "height", "backgroundR", "backgroundG", "backgroundB", "backgroundA"};
constexpr int kNumericOptionCount = sizeof kNumericOptions / sizeof kNumericOptions[0];
enum OptionIndex { kX, kY, kZ, kRx, kRy, kRz, kLookX, kLookY, kLookZ, kLens, kFrame, kWidth, kHeight, kBgR, kBgG, kBgB, kBgA };

enum class Renderer { kNone, kScene, kVrm };

Renderer parse_renderer(const char* word) {
  if (render3d_ascii_iequals(word, "BLENDER") || (word && std::strcmp(word, kJapaneseBlender) == 0))
    return Renderer::kScene;
  if (render3d_ascii_iequals(word, "VRM")) return Renderer::kVrm;
  return Renderer::kNone;
}

void set_detail(char* detail, size_t size, const char* text) { std::snprintf(detail, size, "%s", text); }

bool whole(double x) { return std::isfinite(x) && x == std::floor(x); }

// A text option: its text when present (a number as its text), else "".
const char* option_text(const char* options, const char* key) {
  HashValue v;
  if (!render3d_option_element(options, key, &v)) return "";
  const char* text = hash_value_to_text(&v);
  return text ? text : "";
}

// Steps 2 and 3 of the common start: Blender switched on and found, the source readable.
bool blender_preflight(const StartTexts& texts, const char* source_path, int32_t basic_line) {
  if (rt_tool_disabled_blender()) {
    render3d_record_error(texts.code, texts.disabled, basic_line);
    return false;
  }
  if (!render3d_command_available(render3d_blender_command())) {
    render3d_record_error(texts.code, texts.unavailable, basic_line);
    return false;
  }
  FILE* f = plat_open_read_nowait(source_path);
  if (!f) {
    render3d_record_error(texts.code, texts.source, basic_line);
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
  switch (render3d_run_begin(run, parent, kRender3dBaseName, script, output, kLogName)) {
    case Render3dRunStatus::kOk: return true;
    case Render3dRunStatus::kBasePathInvalid: message = texts.temp_path; break;
    case Render3dRunStatus::kBaseNotCreated: message = texts.temp_dir; break;
    case Render3dRunStatus::kRunNotCreated: message = texts.run_dir; break;
    case Render3dRunStatus::kPathTooLong: rt_raise_error(texts.path_long);
  }
  if (texts.folders_fatal) rt_raise_error(message);
  render3d_record_error(texts.code, message, basic_line);
  return false;
}

// Runs Blender on the script: the scene file first for the scene renderer. The command line
// for the report goes to *command_text. The exit status, or kToolNotStarted.
int run_blender(Renderer renderer, const char* source_path, const Render3dRun& run, char** command_text) {
  *command_text = nullptr;
  if (!render3d_run_create_file(run.log)) return kToolNotStarted;
  ToolCommand c;
  tool_arg(c, render3d_blender_command());
  tool_arg(c, "--background");
  tool_arg(c, "--disable-autoexec");
  if (renderer == Renderer::kScene) {
    // Absolute, so a name beginning with '-' is never read as an option.
    char* absolute = file_absolute_path(source_path);
    tool_arg(c, absolute);
    mem_free(absolute);
  }
  tool_arg(c, "--python");
  tool_arg(c, run.script);
  tool_stdout_to_file(c, run.log);
  tool_stderr_to_stdout(c);
  *command_text = tool_command_text(c);
  return tool_run_command(c);
}

// The detail of a failed start or status; false when Blender ran and exited with 0.
bool status_detail(int status, char* detail, size_t size) {
  if (status == kToolNotStarted) {
    set_detail(detail, size, "Blender process could not be started");
    return true;
  }
  if (status != 0) {
    std::snprintf(detail, size, "Blender exited with status %d", status);
    return true;
  }
  return false;
}

// Report, removal and the recoverable error of a failed run.
void fail_run(Render3dRun* run, int32_t code, const char* detail, const char* command_text, const char* generic,
              int32_t basic_line) {
  render3d_write_error_report(run->log, run->script, detail, command_text);
  render3d_run_end(run);
  render3d_record_error(code, *detail ? detail : generic, basic_line);
}

// Report, removal and the fatal error of a script that could not be written.
[[noreturn]] void fail_script(Render3dRun* run, const char* detail, const char* message) {
  render3d_write_error_report(nullptr, run->script, detail, nullptr);
  render3d_run_end(run);
  rt_raise_error(message);
}

bool write_prelude_text(FILE* f, const char* name, const char* text, bool* ok) {
  if (*ok && !render3d_write_py_string(f, name, text)) *ok = false;
  return *ok;
}

}  // namespace

bool render3d_write_vrm_script(FILE* stream, char* detail, size_t size) {
  if (stream && std::fputs(kRender3dVrmScript, stream) != EOF) return true;
  set_detail(detail, size, "temporary Python script write failed");
  return false;
}

bool render3d_write_blender_script(const char* script_path, const char* output_path, const char* source_path,
                                   const char* options_hash, bool is_vrm, bool is_sequence,
                                   const char* sequence_prefix, int32_t sequence_padding, bool has_start,
                                   double start, bool has_end, double end, char* detail, size_t size) {
  FILE* f = render3d_create_private_stream(script_path);
  if (!f) {
    std::snprintf(detail, size, "temporary Python script could not be written: %s", plat_error_text(errno));
    return false;
  }
  auto fail = [&](const char* text) {
    std::fclose(f);
    set_detail(detail, size, text);
    return false;
  };
  bool present[kNumericOptionCount];
  double value[kNumericOptionCount];
  for (int i = 0; i < kNumericOptionCount; ++i) {
    value[i] = 0;
    present[i] = render3d_option_number(options_hash, kNumericOptions[i], &value[i]);
  }
  if (present[kWidth] != present[kHeight]) return fail("width and height must be specified together");
  if (present[kFrame] && !(whole(value[kFrame]) && value[kFrame] >= 0))
    return fail("frame must be an integer of 0 or greater");
  if (present[kWidth] && !(whole(value[kWidth]) && value[kWidth] >= 1 && whole(value[kHeight]) && value[kHeight] >= 1))
    return fail("width and height must be positive integers");
  if (present[kLens] && !(std::isfinite(value[kLens]) && value[kLens] > 0)) return fail("lens must be greater than zero");
  const int background_rgb = present[kBgR] + present[kBgG] + present[kBgB];
  if (is_vrm && background_rgb != 0 && background_rgb != 3)
    return fail("backgroundR, backgroundG and backgroundB must be specified together");
  const char* expression = is_vrm ? option_text(options_hash, "expression") : "";
  double weight = 1;
  const bool has_weight = render3d_option_number(options_hash, "expressionValue", &weight);
  if (has_weight && !*expression) return fail("expressionValue requires expression");
  if (*expression && !(std::isfinite(weight) && weight >= 0 && weight <= 1))
    return fail("expressionValue must be a number from 0 to 1");
  for (int i : {kBgR, kBgG, kBgB, kBgA}) {
    if (present[i] && !(whole(value[i]) && value[i] >= 0 && value[i] <= 255)) {
      std::fclose(f);
      std::snprintf(detail, size, "%s must be an integer from 0 to 255", kNumericOptions[i]);
      return false;
    }
  }
  bool ok = true;
  write_prelude_text(f, "output_path", output_path, &ok);
  write_prelude_text(f, "source_path", source_path, &ok);
  write_prelude_text(f, "vrma_path", is_vrm ? option_text(options_hash, "vrma") : "", &ok);
  write_prelude_text(f, "camera_name", option_text(options_hash, "camera"), &ok);
  write_prelude_text(f, "expression_name", expression, &ok);
  ok = ok && render3d_write_py_number(f, "expression_value", *expression != 0, weight);
  write_prelude_text(f, "sequence_prefix", is_sequence ? sequence_prefix : "", &ok);
  ok = ok && render3d_write_py_number(f, "sequence_start", is_sequence && has_start, start);
  ok = ok && render3d_write_py_number(f, "sequence_end", is_sequence && has_end, end);
  ok = ok && std::fprintf(f, "sequence_mode = %s\nsequence_padding = %d\n", is_sequence ? "True" : "False",
                          is_sequence ? sequence_padding : 0) > 0;
  if (!ok) return fail("temporary Python script write failed");
  for (int i = 0; i < kNumericOptionCount; ++i) {
    if (render3d_write_py_number(f, kNumericOptions[i], present[i], value[i])) continue;
    std::fclose(f);
    if (present[i] && !std::isfinite(value[i]))
      std::snprintf(detail, size, "invalid numeric option: %s", kNumericOptions[i]);
    else
      set_detail(detail, size, "temporary Python script write failed");
    return false;
  }
  if (!is_vrm) {
    if (std::fputs(kRender3dSceneScript, f) == EOF) return fail("temporary Python script write failed");
  } else {
    if (!render3d_write_vrm_script(f, detail, size)) {
      std::fclose(f);
      return false;
    }
    if (*expression && std::fputs(kRender3dExpressionBlock, f) == EOF)
      return fail("temporary Python expression script write failed");
    if (is_sequence && std::fputs(kRender3dSequenceBlock, f) == EOF)
      return fail("temporary Python sequence script write failed");
  }
  if (std::fclose(f) != 0) {
    set_detail(detail, size, "temporary Python script close failed");
    return false;
  }
  return true;
}

bool render3d_write_info_script(const char* script_path, const char* info_path, const char* source_path,
                                const char* options_hash, bool is_vrm, char* detail, size_t size) {
  FILE* f = render3d_create_private_stream(script_path);
  if (!f) {
    std::snprintf(detail, size, "temporary Python script could not be written: %s", plat_error_text(errno));
    return false;
  }
  bool ok = true;
  write_prelude_text(f, "info_path", info_path, &ok);
  write_prelude_text(f, "source_path", source_path, &ok);
  write_prelude_text(f, "vrma_path", is_vrm ? option_text(options_hash, "vrma") : "", &ok);
  ok = ok && render3d_write_py_number(f, "is_vrm", true, is_vrm ? 1 : 0);
  ok = ok && std::fputs(kRender3dInfoScript, f) != EOF;
  if (std::fclose(f) != 0) {
    set_detail(detail, size, ok ? "temporary Python script close failed" : "temporary Python script write failed");
    return false;
  }
  if (!ok) set_detail(detail, size, "temporary Python script write failed");
  return ok;
}

bool render3d_append_expression_info_script(const char* script_path, bool is_vrm, char* detail, size_t size) {
  if (!is_vrm) return true;
  FILE* f = plat_stream_open_append_existing(script_path);
  if (!f) {
    set_detail(detail, size, "temporary Python script could not be reopened");
    return false;
  }
  const bool ok = std::fputs(kRender3dExpressionInfoBlock, f) != EOF;
  if (std::fclose(f) != 0) {
    set_detail(detail, size,
               ok ? "temporary Python expression information script close failed"
                  : "temporary Python expression information script write failed");
    return false;
  }
  if (!ok) set_detail(detail, size, "temporary Python expression information script write failed");
  return ok;
}

bool render3d_read_info_file(const char* info_path, const char* result_hash, char* detail, size_t size) {
  FILE* f = plat_open_read_nofollow(info_path);
  if (!f) {
    set_detail(detail, size, "Blender did not produce an information file");
    return false;
  }
  hash_clear(hash_find_or_create(result_hash));
  char line[kInfoLineBytes];
  int32_t stored = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = 0;
    char* eq = std::strchr(line, '=');
    if (!eq || eq == line) continue;
    *eq = 0;
    const char* key = line;
    const char* value = eq + 1;
    const bool is_text = std::strcmp(key, "type") == 0 || std::strcmp(key, "path") == 0 ||
                         std::strcmp(key, "vrma") == 0 ||
                         (std::strncmp(key, "expression", 10) == 0 && key[10] >= '0' && key[10] <= '9');
    if (is_text) {
      hash_set_string(result_hash, key, value);
    } else {
      char* rest = nullptr;
      const double number = *value ? plat_strtod_c(value, &rest) : 0;
      if (!*value || *rest || !std::isfinite(number)) {
        std::snprintf(detail, size, "invalid Blender information value: %s", key);
        ok = false;
        break;
      }
      hash_set_number(result_hash, key, number);
    }
    ++stored;
  }
  std::fclose(f);
  if (ok && stored < kRender3dInfoMinLines) {
    set_detail(detail, size, "Blender information file is incomplete");
    ok = false;
  }
  return ok;
}

bool render3d_check_sequence_pattern(const char* pattern, char* prefix_out, size_t prefix_size,
                                     int32_t* padding_out) {
  if (!pattern || !*pattern) return false;
  const char* percent = std::strchr(pattern, '%');
  if (!percent || std::strchr(percent + 1, '%') || percent == pattern) return false;
  const char* p = percent + 1;
  int32_t padding = 0;
  if (*p == '0') {
    ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 3) padding = padding * 10 + (*p++ - '0');
    if (p == digits || padding < 1 || padding > kRender3dMaxPadding) return false;
  }
  if (*p != 'd') return false;
  ++p;
  if (std::strlen(p) != 4 || !render3d_ascii_iequals(p, ".png")) return false;
  const size_t prefix_length = static_cast<size_t>(percent - pattern);
  if (prefix_out) {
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
  if (render3d_ascii_iequals(renderer, "POVRAY") || render3d_ascii_iequals(renderer, "POV-RAY")) {
    render3d_povray(source, source_kind, options_hash, target_array, basic_line);
    return;
  }
  if (source_kind != 0) rt_raise_error(kMsgKindPath);
  render3d_blender(renderer, source, options_hash, target_array, basic_line);
}

void render3d_blender(const char* renderer, const char* source_path, const char* options_hash,
                      const char* target_array, int32_t basic_line) {
  const Renderer kind = parse_renderer(renderer);
  if (kind == Renderer::kNone) rt_raise_error(kMsgUnsupported);
  if (!source_path || !*source_path) rt_raise_error(kMsgSourceEmpty);
  if (!blender_preflight(kRenderTexts, source_path, basic_line)) return;
  Render3dRun run;
  if (!blender_run_begin(kRenderTexts, &run, kScriptName, kOutputName, basic_line)) return;
  const bool vrm = kind == Renderer::kVrm;
  char detail[kRender3dDetailBytes] = "";
  if (!render3d_write_blender_script(run.script, run.output, source_path, options_hash, vrm, false, "", 0, false, 0,
                                     false, 0, detail, sizeof detail))
    fail_script(&run, detail, kMsgInvalidOptions);
  char* command_text = nullptr;
  const int status = run_blender(kind, source_path, run, &command_text);
  if (!status_detail(status, detail, sizeof detail)) {
    if (render3d_load_png(run.output, target_array)) {
      render3d_run_end(&run);
      mem_free(command_text);
      return;
    }
    const bool not_found = vrm && render3d_log_contains(run.log, "could not be found");
    if (not_found && render3d_log_contains(run.log, "import_scene.vrma"))
      set_detail(detail, sizeof detail, "VRM Animation import is unavailable in the selected Blender");
    else if (not_found && render3d_log_contains(run.log, "import_scene.vrm"))
      set_detail(detail, sizeof detail, "VRM Add-on for Blender is not installed or enabled in the selected Blender");
    else
      set_detail(detail, sizeof detail, "Blender did not produce a valid PNG image");
  }
  fail_run(&run, kRender3dErrorCode, detail, command_text, kMsgBlenderFailed, basic_line);
  mem_free(command_text);
}

void cmd_render3dinfo(const char* renderer, const char* source_path, const char* options_hash,
                      const char* result_hash, int32_t basic_line) {
  const Renderer kind = parse_renderer(renderer);
  if (kind == Renderer::kNone) rt_raise_error(kMsgInfoUnsupported);
  if (!source_path || !*source_path) rt_raise_error(kMsgInfoSourceEmpty);
  if (!blender_preflight(kInfoTexts, source_path, basic_line)) return;
  Render3dRun run;
  if (!blender_run_begin(kInfoTexts, &run, kInfoScriptName, kInfoName, basic_line)) return;
  const bool vrm = kind == Renderer::kVrm;
  char detail[kRender3dDetailBytes] = "";
  if (!render3d_write_info_script(run.script, run.output, source_path, options_hash, vrm, detail, sizeof detail) ||
      !render3d_append_expression_info_script(run.script, vrm, detail, sizeof detail))
    fail_script(&run, detail, kMsgInfoScript);
  char* command_text = nullptr;
  const int status = run_blender(kind, source_path, run, &command_text);
  if (!status_detail(status, detail, sizeof detail) &&
      render3d_read_info_file(run.output, result_hash, detail, sizeof detail)) {
    render3d_run_end(&run);
    mem_free(command_text);
    return;
  }
  fail_run(&run, kRender3dInfoErrorCode, detail, command_text, kMsgInfoFailed, basic_line);
  mem_free(command_text);
}

void cmd_render3dsequence(const char* renderer, const char* source_path, const char* output_pattern,
                          const char* options_hash, int32_t basic_line) {
  if (!render3d_ascii_iequals(renderer, "VRM")) rt_raise_error(kMsgSeqOnlyVrm);
  if (!source_path || !*source_path) rt_raise_error(kMsgSeqSourceEmpty);
  if (!*option_text(options_hash, "vrma")) rt_raise_error(kMsgSeqVrma);
  if (render3d_option_element(options_hash, "frame", nullptr)) rt_raise_error(kMsgSeqFrame);
  double start = 0, end = 0;
  const bool has_start = render3d_option_number(options_hash, "start", &start);
  const bool has_end = render3d_option_number(options_hash, "end", &end);
  if (has_start != has_end) rt_raise_error(kMsgSeqPair);
  if (has_start && !(whole(start) && whole(end) && start >= 0 && start <= end && end <= kMaxFrame))
    rt_raise_error(kMsgSeqRange);
  if (!blender_preflight(kSequenceTexts, source_path, basic_line)) return;
  char prefix[kSequencePathBytes];
  int32_t padding = 0;
  if (!render3d_check_sequence_pattern(output_pattern, prefix, sizeof prefix, &padding))
    rt_raise_error(kMsgSeqPattern);
  file_make_parent_dirs_or_fail(output_pattern);
  Render3dRun run;
  blender_run_begin(kSequenceTexts, &run, kScriptName, kOutputName, basic_line);
  char detail[kRender3dDetailBytes] = "";
  if (!render3d_write_blender_script(run.script, run.output, source_path, options_hash, true, true, prefix, padding,
                                     has_start, start, has_end, end, detail, sizeof detail))
    fail_script(&run, detail, kMsgSeqInvalidOptions);
  char* command_text = nullptr;
  const int status = run_blender(Renderer::kVrm, source_path, run, &command_text);
  bool ok = !status_detail(status, detail, sizeof detail);
  if (ok && has_start) {
    char first[kSequencePathBytes];
    const int n = std::snprintf(first, sizeof first, "%s%0*d.png", prefix, padding, static_cast<int>(start));
    if (n < 0 || static_cast<size_t>(n) >= sizeof first || file_access(first, 0) != 0) {
      // The path is cut to what the detail buffer holds.
      std::snprintf(detail, sizeof detail, "Blender did not create the first frame: %.*s", kDetailPathBytes, first);
      ok = false;
    }
  }
  if (ok) {
    render3d_run_end(&run);
    mem_free(command_text);
    return;
  }
  fail_run(&run, kRender3dSequenceErrorCode, detail, command_text, kMsgSeqFailed, basic_line);
  mem_free(command_text);
}
