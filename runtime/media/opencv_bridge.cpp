// OPENCV's two forms, the mode table, the bridge run and the parsing of its answer lines.
// The script, its output and its error output live in a private folder of the temporary
// directory for the length of one run; the folder and its files are listed, so a fatal stop
// in between still removes them.
#include "runtime/media/opencv_bridge.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/media_messages.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/tool_runner.h"
#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"

namespace {

// Names inside the private folder of one run.
constexpr char kRunFolderPrefix[] = "ovl.opencv.";
constexpr char kScriptName[] = "bridge.py";
constexpr char kStdoutName[] = "opencv.stdout.txt";
constexpr char kStderrName[] = "opencv.stderr.txt";
constexpr size_t kPathBytes = 4096;
constexpr size_t kNoteBytes = 256;

// A row ties the canonical word, which is compared in the code below and passed to the script, to
// its Japanese aliases. A nullptr fills an unused alias slot and is skipped by opencv_parse_mode.
struct ModeRow {
  const char* word;
  const char* aliases[2];
};
// In table order: the aliases are tried in this order, the first match wins.
constexpr ModeRow kModes[] = {
    {"HASPERSON", {"人物あり", "人物検出有無"}},
    {"PERSONDETECT", {"人物検出", nullptr}},
    {"HASFACE", {"顔あり", "顔検出有無"}},
    {"FACEDETECT", {"顔検出", nullptr}},
    {"CASCADE", {"カスケード", "カスケード検出"}},
    {"MOTIONDETECT", {"動体検出", nullptr}},
    {"HASMOTION", {"動きあり", "動体あり"}},
    {"CONTOURS", {"輪郭抽出", nullptr}},
    {"TEMPLATE", {"テンプレート一致", nullptr}},
    {"HASTEMPLATE", {"テンプレートあり", nullptr}},
};

// The phrase is looked for anywhere in the failure text, and the message is what then gets
// reported.
struct FailureRow {
  const char* phrase;
  const char* message;
};
// The first match wins, so order matters: "image could not be loaded" also occurs inside the base
// image and target image phrases and has to stay below them, or both would be reported as the
// plain image failure.
constexpr FailureRow kFailures[] = {
    {"import failed", kOpencvMsgNoCv2},
    {"cascade XML", kOpencvMsgCascadeLoad},
    {"template could not be loaded", kOpencvMsgTemplateLoad},
    {"base image could not be loaded", kOpencvMsgBaseImageLoad},
    {"target image could not be loaded", kOpencvMsgTargetImageLoad},
    {"image could not be loaded", kOpencvMsgImageLoad},
};

bool g_version_noted = false;

// The comparison is case-sensitive, so mode should be a word already returned by
// opencv_parse_mode. Null matches nothing.
bool is_mode(const char* mode, const char* word) { return mode && std::strcmp(mode, word) == 0; }

bool one_of(const char* mode, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (is_mode(mode, w)) return true;
  return false;
}

// Whole file into a new tracked file in the run folder, mode 0600, never through a link.
bool write_private_file(const char* path, const char* bytes, size_t n) {
  const int fd = plat_file_create_private(path);
  if (fd < 0) return false;
  // An empty file needs no write at all; creating it is enough, which is how make_outputs uses
  // this.
  bool ok = n == 0 || plat_fd_write_all(fd, bytes, n);
  // Closing can still report a write error, so a failed close counts as a failed write.
  if (plat_fd_close(fd) != 0) ok = false;
  return ok;
}

// Stores a fresh copy that the caller releases with mem_free. The old pointer is overwritten, not
// freed, so the slot must not own anything yet.
void set_out(char** out, const char* text) {
  if (out) *out = text ? mem_strdup(text) : nullptr;
}

// The private folder of one run with its three files; remove() takes everything away.
struct RunFolder {
  // An empty path means "not named yet"; remove() relies on these initial values to skip what
  // make() never reached.
  char dir[kPathBytes] = {};
  char script[kPathBytes] = {};
  char out[kPathBytes] = {};
  char err[kPathBytes] = {};

  bool make() {
    if (!plat_make_private_dir(rt_temp_directory(), kRunFolderPrefix, dir, sizeof dir)) return false;
    // Listed before the paths are joined, because the rt_raise_error below would otherwise leave
    // the folder behind.
    media_temp_track(dir, true);
    if (!path_join(script, sizeof script, dir, kScriptName) || !path_join(out, sizeof out, dir, kStdoutName) ||
        !path_join(err, sizeof err, dir, kStderrName))
      rt_raise_error(kOpencvMsgHelperPath);
    return true;
  }
  bool write_script() {
    // Tracking comes before writing, so a script that was only partly written is listed too.
    media_temp_track(script);
    return write_private_file(script, kOpencvBridgeScript, std::strlen(kOpencvBridgeScript));
  }
  bool make_outputs() {
    media_temp_track(out);
    media_temp_track(err);
    return write_private_file(out, "", 0) && write_private_file(err, "", 0);
  }
  // The files go first, then the folder that holds them. After a failed write_script the two
  // output paths are already named though their files were never created, so media_temp_remove is
  // called on them as well.
  void remove() {
    for (const char* p : {script, out, err})
      if (*p) media_temp_remove(p);
    if (*dir) media_temp_remove(dir);
  }
};

// %.17g of a number for the command line.
rt::string number_argument(double x) {
  char buffer[64];
  // Seventeen significant digits are enough to read back the identical double: 0.8 is written as
  // 0.80000000000000004.
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// Writes the first rectangle under the bare keys, then each stored rectangle under two spellings,
// such as "x1" and "1.x". With count 0 the bare keys become NULL and no numbered keys are written.
// rects needs at least one element even then, since rects[0] is bound before the count is used.
void hash_rect_keys(const char* hash, const OpencvRect* rects, int32_t count) {
  const bool any = count > 0;
  const OpencvRect& r = rects[0];
  hash_set_number(hash, "x", any ? r.x : rt_null_value());
  hash_set_number(hash, "y", any ? r.y : rt_null_value());
  hash_set_number(hash, "width", any ? r.width : rt_null_value());
  hash_set_number(hash, "height", any ? r.height : rt_null_value());
  hash_set_number(hash, "area", any ? r.area : rt_null_value());
  hash_set_number(hash, "score", any ? r.score : rt_null_value());
  // The count comes from the script's COUNT line and may exceed the array, so the loop is capped
  // at the slots that exist.
  const int32_t n = count < kOpencvMaxRects ? count : kOpencvMaxRects;
  char key[48];
  for (int32_t i = 1; i <= n; ++i) {
    const OpencvRect& e = rects[i - 1];
    const double values[6] = {static_cast<double>(e.x), static_cast<double>(e.y), static_cast<double>(e.width),
                              static_cast<double>(e.height), e.area, e.score};
    static const char* const kFields[6] = {"x", "y", "width", "height", "area", "score"};
    for (int f = 0; f < 6; ++f) {
      std::snprintf(key, sizeof key, "%s%d", kFields[f], i);
      hash_set_number(hash, key, values[f]);
    }
    for (int f = 0; f < 6; ++f) {
      std::snprintf(key, sizeof key, "%d.%s", i, kFields[f]);
      hash_set_number(hash, key, values[f]);
    }
  }
}

}  // namespace

// Canonical words are tried first, ignoring ASCII case, then the aliases byte for byte. The result
// points into the static table, so it is not freed, and parsing it again returns the same word;
// the commands depend on this when they hand it to opencv_run_bridge.
const char* opencv_parse_mode(const char* text) {
  if (!text) return nullptr;
  for (const ModeRow& row : kModes)
    if (text_ascii_iequal(text, row.word)) return row.word;
  for (const ModeRow& row : kModes)
    for (const char* alias : row.aliases)
      if (alias && std::strcmp(text, alias) == 0) return row.word;
  return nullptr;
}

// Zero is a valid explicit value and is kept; a negative number selects the mode's default just as
// NULL does. Results are never negative, so applying the function twice changes nothing.
double opencv_default_threshold(const char* mode, double number1) {
  if (number1 >= 0) return number1;  // NULL fails the test
  if (one_of(mode, {"MOTIONDETECT", "HASMOTION"})) return 25;
  if (is_mode(mode, "CONTOURS")) return 128;
  if (one_of(mode, {"TEMPLATE", "HASTEMPLATE"})) return 0.8;
  return 0;
}

double opencv_default_min_area(const char* mode, double number2) {
  if (number2 >= 0) return number2;
  if (one_of(mode, {"MOTIONDETECT", "HASMOTION", "CONTOURS"})) return 64;
  return 0;
}

// Reads tab-separated VERSION, COUNT and RECT lines and ignores others. The first VERSION wins,
// while a later COUNT or a RECT with a repeated index replaces the earlier one. Without a VERSION
// line version_out is left untouched, so the caller must initialise it. The count is taken from
// COUNT alone, not from the number of RECT lines.
void opencv_parse_answer(const char* text, char** version_out, OpencvRect* rects, int32_t* count_out) {
  int32_t count = 0;
  bool have_version = false;
  const char* p = text ? text : "";
  rt::string line;
  while (*p) {
    // Splitting at either character handles LF and CRLF endings alike.
    const size_t n = std::strcspn(p, "\r\n");
    line.assign(p, n);
    p += n;
    while (*p == '\r' || *p == '\n') ++p;
    if (line.empty()) continue;
    const char* l = line.c_str();
    if (std::strncmp(l, "VERSION\t", 8) == 0) {
      if (!have_version) {
        have_version = true;
        set_out(version_out, l + 8);
      }
    } else if (std::strncmp(l, "COUNT\t", 6) == 0) {
      const char* q = l + 6;
      while (*q == ' ' || *q == '\t') ++q;
      int64_t v = 0;
      for (; ascii_is_digit(*q); ++q) {
        v = v * 10 + (*q - '0');
        // Capping after each digit keeps v * 10 + 9 well inside 64 bits however long the number
        // is. "3000000000" ends as 2147483647; text without leading digits, such as "-3", gives 0.
        if (v > INT32_MAX) v = INT32_MAX;
      }
      count = static_cast<int32_t>(v);
    } else if (std::strncmp(l, "RECT\t", 5) == 0 && rects) {
      int index = 0, x = 0, y = 0, w = 0, h = 0;
      double area = 0, score = 0;
      const int fields = std::sscanf(l + 5, "%d\t%d\t%d\t%d\t%d\t%lf\t%lf", &index, &x, &y, &w, &h, &area, &score);
      // Index and the four box values are required; area and score may be missing. "RECT 2 10 20
      // 30 40", tab-separated, yields 5 fields and fills rects[1] with area 1200 and score 1. An
      // index outside the array drops the line.
      if (fields < 5 || index < 1 || index > kOpencvMaxRects) continue;
      // A product of two int32 widths overflows 32 bits: computed in 64.
      if (fields < 6) area = static_cast<double>(static_cast<int64_t>(w) * static_cast<int64_t>(h));
      if (fields < 7) score = 1.0;
      rects[index - 1] = OpencvRect{x, y, w, h, area, score};
    }
  }
  if (count_out) *count_out = count;
}

bool opencv_run_bridge(const char* mode, const char* text1, const char* text2, double number1, double number2,
                       char** version_out, OpencvRect* rects, int32_t* count_out, char** failure_out) {
  // Outputs are reset before the first return, so every failure leaves count 0 and null strings. A
  // non-null rects must have room for kOpencvMaxRects entries.
  if (version_out) *version_out = nullptr;
  if (failure_out) *failure_out = nullptr;
  if (count_out) *count_out = 0;
  if (rects) std::memset(rects, 0, sizeof(OpencvRect) * kOpencvMaxRects);
  const char* word = opencv_parse_mode(mode);
  if (!word) {
    set_out(failure_out, kOpencvMsgUnsupportedMode);
    return false;
  }
  number1 = opencv_default_threshold(word, number1);
  number2 = opencv_default_min_area(word, number2);
  char* python = opencv_find_python();
  if (!python) {
    set_out(failure_out, kOpencvMsgNoPython);
    return false;
  }
  RunFolder run;
  bool ok = false;
  // The steps depend on each other and stop at the first failure; run.remove() below cleans up
  // after any of them.
  if (!run.make() || !run.write_script() || !run.make_outputs()) {
    set_out(failure_out, kOpencvMsgScriptNotWritten);
  } else {
    ToolCommand command;
    tool_arg(command, python);
    tool_arg(command, run.script);
    tool_arg(command, word);
    // A null text is passed as an empty argument, so the numbers after it keep their positions on
    // the command line.
    tool_arg(command, text1 ? text1 : "");
    tool_arg(command, text2 ? text2 : "");
    tool_arg(command, number_argument(number1).c_str());
    tool_arg(command, number_argument(number2).c_str());
    tool_stdout_to_file(command, run.out);
    tool_stderr_to_file(command, run.err);
    const int status = tool_run_command(command);
    char* out_text = opencv_read_result_file(run.out);
    char* err_text = opencv_read_result_file(run.err);
    if (status != 0) {
      // The script's own error output is preferred, because opencv_report_failure searches it for
      // known phrases. The fixed message stands in when that output is empty.
      set_out(failure_out, err_text[0] ? err_text : kOpencvMsgCommandFailed);
    } else {
      char* version = nullptr;
      int32_t count = 0;
      opencv_parse_answer(out_text, &version, rects, &count);
      if (count_out) *count_out = count;
      // Only a successful run reaches this, so a failed one does not use up the single version
      // note. It must precede the branch below, which may free version.
      opencv_note_version(python, version);
      if (version_out) {
        *version_out = version;
      } else {
        mem_free(version);
      }
      ok = true;
    }
    mem_free(out_text);
    mem_free(err_text);
  }
  // Runs on success and failure alike, and only after both output files have been read into
  // memory.
  run.remove();
  mem_free(python);
  return ok;
}

void opencv_report_failure(const char* failure_text) {
  const char* message = kOpencvMsgGeneric;
  if (failure_text) {
    for (const FailureRow& row : kFailures) {
      if (std::strstr(failure_text, row.phrase)) {
        message = row.message;
        break;
      }
    }
  }
  rt_record_recoverable_error(kOpencvErrorCode, message, "OPENCV", rt_source_path, rt_basic_line, "OPENCV");
}

// Returns a string the caller frees with mem_free. A missing path, an unopenable file, an unknown
// size or a read timeout all give an empty string, so callers can test the first byte without a
// null check.
char* opencv_read_result_file(const char* path) {
  auto empty = [] {
    char* t = static_cast<char*>(mem_alloc(1));
    t[0] = '\0';
    return t;
  };
  if (!path || !*path) return empty();
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return empty();
  const int64_t size = plat_stream_file_size(f);
  if (size < 0) {
    std::fclose(f);
    return empty();
  }
  char* buffer = static_cast<char*>(mem_alloc(static_cast<size_t>(size) + 1));
  if (!iowatch_wait_readable(f, 0, "OPENCV", path)) {
    iowatch_report_timeout("OPENCV", path, "READ", "NOT_APPLIED", iowatch_last_wait_seconds);
    std::fclose(f);
    mem_free(buffer);
    return empty();
  }
  const size_t got = size > 0 ? iowatch_fread(buffer, 1, static_cast<size_t>(size), f, "OPENCV", path) : 0;
  // Fewer bytes than the measured size may arrive, so the terminator goes after what was really
  // read.
  buffer[got] = '\0';
  std::fclose(f);
  return buffer;
}

void opencv_note_version(const char* python_command, const char* version) {
  if (g_version_noted) return;
  g_version_noted = true;
  char note[kNoteBytes];
  std::snprintf(note, sizeof note, kOpencvNoteVersion, python_command ? python_command : "unknown",
                (version && *version) ? version : "unknown");
  log_note(note);
}

void opencv_note_version_reset() { g_version_noted = false; }

// Returns -1 when something was found and 0 otherwise. A failed run also has count 0; only the
// recorded error tells it apart from a run that found nothing.
double cmd_opencv(const char* mode, const char* text1, const char* text2, double number1, double number2) {
  const char* word = opencv_parse_mode(mode);
  if (!word) rt_raise_error(kOpencvMsgUnsupported);
  if (!one_of(word, {"HASPERSON", "HASFACE", "HASMOTION", "HASTEMPLATE"})) rt_raise_error(kOpencvMsgNumericForm);
  rt::vector<OpencvRect> rects(kOpencvMaxRects);
  int32_t count = 0;
  char* failure = nullptr;
  if (!opencv_run_bridge(word, text1, text2, number1, number2, nullptr, rects.data(), &count, &failure))
    opencv_report_failure(failure);
  mem_free(failure);
  return count > 0 ? -1 : 0;
}

void cmd_opencv_to_hash(const char* hash_name, const char* mode, const char* text1, const char* text2,
                        double number1, double number2) {
  const char* word = opencv_parse_mode(mode);
  if (!word) rt_raise_error(kOpencvMsgUnsupported);
  if (!one_of(word, {"PERSONDETECT", "FACEDETECT", "CASCADE", "MOTIONDETECT", "CONTOURS", "TEMPLATE"}))
    rt_raise_error(kOpencvMsgHashForm);
  // Nulls become empty strings before the CASCADE check dereferences text1 and before the texts
  // are stored in the hash.
  if (!text1) text1 = "";
  if (!text2) text2 = "";
  if (is_mode(word, "CASCADE") && !*text1) rt_raise_error(kOpencvMsgCascadeXml);
  // Resolved here as well so the hash records the values in effect; the bridge derives the same
  // ones from the raw numbers.
  const double n1 = opencv_default_threshold(word, number1);
  const double n2 = opencv_default_min_area(word, number2);
  rt::vector<OpencvRect> rects(kOpencvMaxRects);
  int32_t count = 0;
  char* version = nullptr;
  char* failure = nullptr;
  if (!opencv_run_bridge(word, text1, text2, number1, number2, &version, rects.data(), &count, &failure))
    opencv_report_failure(failure);
  mem_free(failure);
  HashVar* hash = hash_find_or_create(hash_name);
  if (hash) {
    // Clearing drops numbered keys of an earlier, longer result. After a failed run the hash is
    // still rebuilt, with count 0, version "unknown" and NULL rectangle keys.
    hash_clear(hash);
    hash_set_string(hash_name, "kind", "OPENCV");
    hash_set_string(hash_name, "mode", word);
    hash_set_number(hash_name, "flag", count > 0 ? -1 : 0);
    hash_set_number(hash_name, "count", count);
    hash_set_string(hash_name, "opencvVersion", (version && *version) ? version : "unknown");
    // Only the inputs that matter to the mode are echoed; PERSONDETECT and FACEDETECT add none.
    if (is_mode(word, "CASCADE")) {
      hash_set_string(hash_name, "cascade", text1);
    } else if (is_mode(word, "TEMPLATE")) {
      hash_set_string(hash_name, "image", text1);
      hash_set_string(hash_name, "template", text2);
      hash_set_number(hash_name, "minScore", n1);
    } else if (is_mode(word, "MOTIONDETECT")) {
      hash_set_string(hash_name, "baseImage", text1);
      hash_set_string(hash_name, "targetImage", text2);
      hash_set_number(hash_name, "threshold", n1);
      hash_set_number(hash_name, "minArea", n2);
    } else if (is_mode(word, "CONTOURS")) {
      hash_set_string(hash_name, "image", text1);
      hash_set_number(hash_name, "threshold", n1);
      hash_set_number(hash_name, "minArea", n2);
    }
    hash_rect_keys(hash_name, rects.data(), count);
  }
  mem_free(version);
}
