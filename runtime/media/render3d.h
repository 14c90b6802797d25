// RENDER3D, RENDER3DINFO and RENDER3DSEQUENCE: scenes rendered by POV-Ray or Blender into
// pixel arrays, scene facts into hashes and animations into PNG sequences. Each call works
// in a run folder of its own (a private folder with a marker file) and removes it at the end;
// folders a killed program left are swept a day later. Renderers are started from argument
// vectors through the tool runner, never through a command interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/hashes.h"

// Recoverable error codes of the three commands.
constexpr int32_t kRender3dErrorCode = 6001;
constexpr int32_t kRender3dInfoErrorCode = 6002;
constexpr int32_t kRender3dSequenceErrorCode = 6003;

// Sizes of the path, detail and command buffers.
constexpr size_t kRender3dPathBytes = 4096;
constexpr size_t kRender3dDetailBytes = 1024;
// A stale run folder is swept once its marker is this old (seconds).
constexpr int64_t kRender3dStaleSeconds = 86400;
// Largest picture taken from a renderer: width x height x 4 samples.
constexpr int64_t kRender3dMaxSamples = 1073741823;
// Output size, quality and background limits of POV-Ray.
constexpr int32_t kRender3dMaxSide = 16384;
constexpr int32_t kRender3dMaxQuality = 11;
// Widest zero padding of a sequence pattern.
constexpr int32_t kRender3dMaxPadding = 16;
// Fewest lines a complete information file holds.
constexpr int32_t kRender3dInfoMinLines = 11;

// Names of the run folder and its files.
constexpr char kRender3dBaseName[] = "__RENDER3D_TMP";
constexpr char kRender3dRunPrefix[] = "run_";
constexpr char kRender3dMarkerName[] = ".orvalinde_render3d";
constexpr char kRender3dMarkerText[] = "ORVALINDE RENDER3D temporary directory";
// Leading marker bytes that must match for a folder to count as ours.
constexpr size_t kRender3dMarkerMatchBytes = 35;
constexpr char kRender3dErrorLog[] = "__RENDER3D_ERROR.log";
constexpr char kRender3dErrorScript[] = "__RENDER3D_ERROR.py";

// ---- Entry points ----------------------------------------------------------------------
// RENDER3D: "POVRAY"/"POV-RAY" (any case) renders with POV-Ray, anything else goes to the
// Blender renderer, which needs source kind 0 (a path). The result is the target pixel
// array (RGBA 0..255, valueMax 255, hasAlpha 1), or recoverable error 6001 with the target
// left as it was. Wrong input the statement can see is fatal.
void cmd_render3d(const char* renderer, const char* source, int32_t source_kind, const char* options_hash,
                  const char* target_array, int32_t basic_line);
// RENDER3D with POV-Ray. Source kinds: 0 a file path, 1 the scene text, 2 the name of a
// string array of scene lines.
void render3d_povray(const char* source, int32_t source_kind, const char* options_hash, const char* target_array,
                     int32_t basic_line);
// RENDER3D with Blender: renderer "BLENDER"/"ブレンダー" (a .blend scene) or "VRM" (an avatar).
void render3d_blender(const char* renderer, const char* source_path, const char* options_hash,
                      const char* target_array, int32_t basic_line);
// RENDER3DINFO: facts about a scene or avatar into result_hash (emptied first); recoverable
// error 6002 on failure.
void cmd_render3dinfo(const char* renderer, const char* source_path, const char* options_hash,
                      const char* result_hash, int32_t basic_line);
// RENDER3DSEQUENCE: a VRM avatar animated by option "vrma" into PNG files named by the
// pattern (prefix, one %d or %0Nd, ".png"); recoverable error 6003 on failure.
void cmd_render3dsequence(const char* renderer, const char* source_path, const char* output_pattern,
                          const char* options_hash, int32_t basic_line);

// ---- Options and comparisons -------------------------------------------------------------
// True with the entry's value when the hash exists and holds key (nothing is created).
bool render3d_option_element(const char* options_hash, const char* key, HashValue* out);
// The same with the value as a number (a text that is not wholly a number reads as 0).
bool render3d_option_number(const char* options_hash, const char* key, double* out);

// ---- Run folders -------------------------------------------------------------------------
// One call's run folder and its four files; empty texts for what is not there.
struct Render3dRun {
  char base[kRender3dPathBytes];
  char dir[kRender3dPathBytes];
  char script[kRender3dPathBytes];
  char output[kRender3dPathBytes];
  char log[kRender3dPathBytes];
  char marker[kRender3dPathBytes];
};
enum class Render3dRunStatus { kOk, kBasePathInvalid, kBaseNotCreated, kRunNotCreated, kPathTooLong };
// Name of the base folder under the system temporary folder: "__RENDER3D_TMP-<uid>".
const char* render3d_temp_base_name();
// Makes the base folder parent/base_name (0700; an existing one must be a real folder of
// ours that no one else may write), sweeps its stale runs, makes the run folder
// "run_<pid>_<seconds>_XXXXXX" (mkdtemp), joins the file names and writes the marker. On
// kPathTooLong the run folder is already removed again. Every path made is listed with the
// tool runner's temporary list, so a fatal stop still removes it.
Render3dRunStatus render3d_run_begin(Render3dRun* run, const char* parent, const char* base_name,
                                     const char* script_name, const char* output_name, const char* log_name);
// Removes the run's files and folder, then tries the base folder (which goes only when
// empty, so other runs and stale folders keep it).
void render3d_run_end(Render3dRun* run);
// Creates an empty file of the run (0600, exclusively, never through a link) and lists it.
bool render3d_run_create_file(const char* path);
// A new "wb" stream over a new file of the run (0600, exclusively, never through a link),
// listed like the run's other files. Null with errno set.
FILE* render3d_create_private_stream(const char* path);
// Records recoverable error code (6001, 6002 or 6003) with its command name, category
// "RENDER3D" and the statement's BASIC line.
void render3d_record_error(int32_t code, const char* message, int32_t basic_line);
// Removes each given file, then the run folder; any argument may be null or empty.
void render3d_remove_run_files(const char* run_folder, const char* script_path, const char* output_path,
                               const char* log_path, const char* marker_path);
// True when the marker opens (not through a link) and its first 35 bytes are ours.
bool render3d_is_run_marker(const char* marker_path);
// Sweeps one run folder whose marker is at least a day old at now (seconds since 1970):
// every file a run leaves, then the marker and the folder once nothing else is left.
void render3d_remove_stale_run_at(const char* run_folder, int64_t now);
void render3d_remove_stale_run(const char* run_folder);
// Sweeps every "run_*" folder of the base folder (links are never followed).
void render3d_cleanup_stale_runs_at(const char* base_folder, int64_t now);
void render3d_cleanup_stale_runs(const char* base_folder);

// ---- Reports, scripts and logs ---------------------------------------------------------
// Writes "__RENDER3D_ERROR.log" (header with the detail, "command=" line, the tool log)
// and, when a script is given, "__RENDER3D_ERROR.py" with its bytes; each replaces the old
// file through a new temporary sibling. Any argument may be null.
void render3d_write_error_report(const char* tool_log_path, const char* script_path, const char* detail,
                                 const char* command_line);
// name = 'text' as a Python literal (backslash, quote, CR and LF escaped). False on a
// failed write.
bool render3d_write_py_string(FILE* stream, const char* name, const char* text);
// name = None (absent) or name = %.17g; an infinite or NULL value writes nothing, false.
bool render3d_write_py_number(FILE* stream, const char* name, bool present, double value);
// True when some line of the file (lines cut at 4095 bytes) contains text.
bool render3d_log_contains(const char* path, const char* text);
// Loads the PNG a renderer wrote into the target as a pixel array (RGBA 0..255, valueMax
// 255, hasAlpha 1). False, the target untouched, for a missing or unusable picture.
bool render3d_load_png(const char* png_path, const char* target_array);

// ---- POV-Ray staging ---------------------------------------------------------------------
// Folder part of path ("." without a separator); false when it does not fit.
bool render3d_source_directory(const char* path, char* out, size_t size);
// Copies the scene file to staged_path (created new, 0600); false with the detail.
bool render3d_stage_pov_file(const char* source_path, const char* staged_path, char* detail, size_t size);
// Appends the transparent background statement to the staged scene.
bool render3d_append_pov_background(const char* staged_path, char* detail, size_t size);
// Writes the scene text (kind 1) or the lines of a string array (kind 2) to staged_path.
bool render3d_stage_pov_lines(const char* staged_path, const char* source, int32_t source_kind, char* detail,
                              size_t size);

// ---- Blender scripts ---------------------------------------------------------------------
// Checks the render options and writes "render.py" (prelude and body); false with the detail.
bool render3d_write_blender_script(const char* script_path, const char* output_path, const char* source_path,
                                   const char* options_hash, bool is_vrm, bool is_sequence,
                                   const char* sequence_prefix, int32_t sequence_padding, bool has_start,
                                   double start, bool has_end, double end, char* detail, size_t size);
// Writes the VRM script body.
bool render3d_write_vrm_script(FILE* stream, char* detail, size_t size);
// Writes "info.py"; for VRM the expression block is appended by the second call.
bool render3d_write_info_script(const char* script_path, const char* info_path, const char* source_path,
                                const char* options_hash, bool is_vrm, char* detail, size_t size);
bool render3d_append_expression_info_script(const char* script_path, bool is_vrm, char* detail, size_t size);
// Fills result_hash (emptied first) from "info.txt"; false with the detail.
bool render3d_read_info_file(const char* info_path, const char* result_hash, char* detail, size_t size);
// Checks a sequence pattern and splits it into the prefix (before '%') and the padding.
bool render3d_check_sequence_pattern(const char* pattern, char* prefix_out, size_t prefix_size,
                                     int32_t* padding_out);
