// OPENCV: one detection on image files through Python with cv2. Each run writes the bridge
// script into a new private folder (mode 0700) beside its two output files, runs it as an
// argument vector, reads the answer lines and removes the folder again.
#pragma once

#include <cstdint>

constexpr int32_t kOpencvErrorCode = 5001;
// Rectangles one run keeps (answer indexes 1..256).
constexpr int32_t kOpencvMaxRects = 256;

// One detected rectangle.
struct OpencvRect {
  int32_t x, y, width, height;
  double area;
  double score;
};

// The bridge script's text (LF line ends).
extern const char kOpencvBridgeScript[];

// Numeric form (HASPERSON, HASFACE, HASMOTION, HASTEMPLATE): -1 when something was found,
// else 0. An unknown mode or a mode of the hash form is fatal; a failed run records 5001.
double cmd_opencv(const char* mode, const char* text1, const char* text2, double number1, double number2);
// Hash form (PERSONDETECT, FACEDETECT, CASCADE, MOTIONDETECT, CONTOURS, TEMPLATE): fills the
// hash with kind, mode, parameters, count and every rectangle. Fatal as above, and for
// CASCADE without an XML path.
void cmd_opencv_to_hash(const char* hash_name, const char* mode, const char* text1, const char* text2,
                        double number1, double number2);

// Canonical mode word (English ignoring ASCII case, Japanese aliases exactly), or null.
const char* opencv_parse_mode(const char* text);
// The number unchanged when 0 or more, else the mode's default.
double opencv_default_threshold(const char* mode, double number1);
double opencv_default_min_area(const char* mode, double number2);
// One bridge run; true on success. rects (kOpencvMaxRects entries) is zeroed first. The
// version and failure texts come back tracked (caller frees); each output may be null.
bool opencv_run_bridge(const char* mode, const char* text1, const char* text2, double number1, double number2,
                       char** version_out, OpencvRect* rects, int32_t* count_out, char** failure_out);
// Parses the answer text of a successful run into count, version and rectangles.
void opencv_parse_answer(const char* text, char** version_out, OpencvRect* rects, int32_t* count_out);
// Maps a failure text to its message and records recoverable error 5001.
void opencv_report_failure(const char* failure_text);
// The whole file as a new tracked text through the I/O watchdog; "" on any failure.
char* opencv_read_result_file(const char* path);
// The one note per run of the program: "[NOTE] OPENCV python=%s version=%s".
void opencv_note_version(const char* python_command, const char* version);
// Tests only: the version note may be written again.
void opencv_note_version_reset();
