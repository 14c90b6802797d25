// SAVEIMAGE: a pixel array to an image file chosen by extension. The function form
// (cmd_saveimage) writes a temporary sibling and replaces the target atomically, answers
// the saved path or "" and reports failures as RecoverableError 2002 with lines in
// "__SAVEIMAGE_ERROR.log"; the statement form (save_image) stops the program instead.
// Also the save-failure log format; the sample scaling is in sample_scale.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;
struct Value;

constexpr int64_t kMaxSavePixels = 134217663;
constexpr int32_t kSaveImageErrorCode = 2002;
constexpr int32_t kDefaultJpegQuality = 91;
constexpr const char* kSaveImageLog = "__SAVEIMAGE_ERROR.log";
constexpr const char* kSaveResizeTemp = "__SAVEIMAGE_RESIZE_TEMP__";

const char* cmd_saveimage(const char* path, const char* array_name, int32_t width, int32_t height,
                          int32_t pixel_mode, double quality, const char* mode_word, int32_t reserved,
                          int32_t report, int32_t basic_line);
// #n function form: argument n, or #0 to stdout through a temporary PNG ("#0" on success).
const char* save_image_by_index_checked(int32_t index, const char* array_name, int32_t width,
                                        int32_t height, int32_t pixel_mode, double quality,
                                        const char* mode_word, int32_t reserved, int32_t report,
                                        int32_t basic_line);
// Checks, converts and writes one file at exactly path; the path or "".
const char* imgfile_write_image(const char* path, const char* array_name, int32_t width, int32_t height,
                                int32_t pixel_mode, double quality, const char* mode_word,
                                int32_t reserved, int32_t report, int32_t basic_line);
// Statement form and its #n variant: every failure is fatal.
void save_image(const char* path, const char* array_name, int32_t width, int32_t height,
                int32_t pixel_mode, double quality);
void save_image_by_index(int32_t index, const char* array_name, int32_t width, int32_t height,
                         int32_t pixel_mode, double quality);
// Copies a temporary file to stdout and deletes it; fatal on failure.
void copy_temp_to_stdout(const char* temp_path);

// New tracked checked path ("png" appended when the extension is not a saveable one), or
// null with the reason.
char* validate_image_save_path(const char* path, char* reason, size_t reason_size);
char* resolve_image_save_path_or_fail(const char* path);

void report_saveimage_failure(const char* path, int32_t basic_line, const char* reason);
void log_saveimage_notice(const char* path, int32_t basic_line, const char* text);
// The two-line SaveFailureLog entry of every saver's command log.
void imgfile_log_save_failure(const char* log_name, int32_t basic_line, const char* path,
                              const char* reason, bool is_notice);
const char* imgfile_save_reason_detail(const char* reason);

bool image_save_size_ok(int64_t width, int64_t height);
bool format_size_limit_ok(const char* path, int64_t width, int64_t height);
bool is_mz2500_path(const char* path);
int32_t jpeg_quality_or_default(double quality);

double imgfile_element_value(const Value* element);
// BASIC number to int32 (truncated); NaN, infinities and out-of-range values are fatal.
int32_t imgfile_check_int_arg(double value);

// The AVIF encoder hook: -1 on this platform.
int32_t imgfile_encode_avif(const char* path, const unsigned char* pixels, int32_t width,
                            int32_t height, int32_t quality);
