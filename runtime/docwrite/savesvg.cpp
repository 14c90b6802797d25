// SAVESVG: the document of an SVG element hash written through an exclusive temporary
// sibling (or on standard output), element texts copied byte for byte but for the rgba()
// paints of their start tags; comments, CDATA sections and processing instructions pass
// untouched. Every line feed written becomes CR LF.
#include "runtime/docwrite/savesvg.h"

#include <utility>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/docwrite/savesvg_messages.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/files.h"

namespace {

// Writes a hash of SVG element texts as one document, either through the safe-file driver or
// straight to standard output. cmd_savesvg passes a SvgSave to safe_write_file with kSvgPolicy:
// check_step finds the hash and write_step relies on it, so the check has to come first. Both
// routes meet in write_document, which sends the visible entries to svgfile_write_element. That
// function splits a text into runs copied as they are and start tags given to
// svgfile_rewrite_tag_colors. Document bytes go out through put, so the line-end rule lives in one
// place.
constexpr char kSvgNamespace[] = "http://www.w3.org/2000/svg";

// Writes bytes with every LF as CR LF; false on a write error.
bool put(FILE* stream, const char* bytes, size_t count) {
  // First byte not yet written. "a\nb" goes out as three writes: "a", CR LF, "b".
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\n') continue;
    // The i > start test skips the empty run between two line feeds or before a leading one.
    if (i > start && std::fwrite(bytes + start, 1, i - start, stream) != i - start) return false;
    if (std::fwrite("\r\n", 1, 2, stream) != 2) return false;
    start = i + 1;
  }
  // Nothing is left when count is 0 or the last byte was a line feed; that counts as success.
  return count == start || std::fwrite(bytes + start, 1, count - start, stream) == count - start;
}

bool put_text(FILE* stream, const char* text) { return put(stream, text, std::strlen(text)); }

// A half-open range into the tag text, which it does not own. An empty value such as fill="" is
// still present, with start equal to end.
struct Span {
  const char* start = nullptr;  // the value, without its quotes
  const char* end = nullptr;
  bool present() const { return start != nullptr; }
};

// One of fill, stroke and stop-color with the opacity attribute that goes with it.
struct ColorProperty {
  const char* name;
  const char* opacity_name;
  Span color;
  Span opacity;
  bool rewrite = false;
  double rgb[3] = {0, 0, 0};
  double alpha = 1;
};

// A NaN would pass through, since both comparisons are false for it; the callers check for finite
// numbers first.
double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Comparing lengths first keeps "fill" from matching "fill-opacity" and keeps strncmp inside the
// span. The match is case-sensitive.
bool span_equals(const char* start, const char* end, const char* name) {
  const size_t n = std::strlen(name);
  return static_cast<size_t>(end - start) == n && std::strncmp(start, name, n) == 0;
}

// rgba(r,g,b,a) filling the whole value, numbers finite.
bool parse_rgba(const Span& span, double out[4]) {
  const size_t length = static_cast<size_t>(span.end - span.start);
  // The span lies inside a longer text with no terminator of its own, and sscanf needs one, hence
  // the copy.
  const rt::owned_text text(static_cast<char*>(mem_alloc(length + 1)));
  std::memcpy(text.get(), span.start, length);
  text.get()[length] = 0;
  // sscanf already returns 4 when the closing parenthesis is missing. %n is then never reached and
  // consumed stays -1, which is how that case is told apart.
  int consumed = -1;
  const int n = std::sscanf(text.get(), "rgba(%lf,%lf,%lf,%lf)%n", &out[0], &out[1], &out[2], &out[3], &consumed);
  // The length test refuses anything after the parenthesis: "rgba(1,2,3,0.5) " has 16 bytes but
  // only 15 are consumed.
  if (n != 4 || consumed < 0 || static_cast<size_t>(consumed) != length) return false;
  // %lf also accepts "inf" and "nan", which must not reach the clamping and printing.
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(out[i])) return false;
  return true;
}

// One change to the rewritten tag: [start, end) of the tag replaced by text.
struct Edit {
  // Equal start and end mean a pure insertion. Each text holds at most three clamped numbers in
  // %.12g form, so 160 bytes are ample.
  const char* start;
  const char* end;
  char text[160];
};

char* empty_result() { return temp_copy_short_string(""); }

void log_if(int32_t report, const char* path, int32_t line, const char* message) {
  if (report) svgfile_log_failure(path, line, message);
}

// The opening line, every visible key's element, the closing line. With stop_on_error the
// first failed write ends it (false); a file writer checks afterwards instead.
bool write_document(FILE* stream, HashVar* hash, const char* hash_name, bool* element_failed) {
  char head[256];
  std::snprintf(head, sizeof head, "<svg xmlns=\"%s\" width=\"%d\" height=\"%d\" version=\"1.1\">\n", kSvgNamespace,
                svgfile_meta_side(hash_name, "__svgmeta.width"), svgfile_meta_side(hash_name, "__svgmeta.height"));
  if (!put_text(stream, head)) return false;
  // The loop below walks sorted_keys and sorted_entries, so the view has to be brought up to date
  // before sorted_count is read.
  hash_rebuild_sorted_view(hash);
  for (int32_t i = 0; i < hash->sorted_count; ++i) {
    if (!hash_is_visible_key(hash->sorted_keys[i])) continue;
    if (!svgfile_write_element(stream, hash_value_to_text(&hash->sorted_entries[i]->value))) {
      // Lets a caller tell a failed element from a failed opening or closing line; both return
      // false.
      if (element_failed) *element_failed = true;
      return false;
    }
  }
  return put_text(stream, "</svg>\n");
}

// One save as the driver's steps see it.
struct SvgSave {
  const char* hash_name;
  // Null until check_step has run; write_step uses it without a test.
  HashVar* hash;
  int32_t report;
  int32_t line;
};

bool check_step(SafeWrite* write, void* context) {
  auto* save = static_cast<SvgSave*>(context);
  save->hash = hash_find(save->hash_name);
  if (!save->hash) write->failure = kSaveSvgMsgHashNotFound;
  return save->hash != nullptr;
}

bool write_step(SafeWrite* write, void* context) {
  const auto* save = static_cast<const SvgSave*>(context);
  // No element flag is needed here, because a false result fails the whole save whatever the
  // cause.
  return write_document(write->stream, save->hash, save->hash_name, nullptr);
}

void report_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const SvgSave*>(context);
  log_if(save->report, failure.path, save->line, failure.reason);
}

void notice_step(const char* path, const char* text, void* context) {
  const auto* save = static_cast<const SvgSave*>(context);
  if (save->report) svgfile_log_notice(path, save->line, text);
}

// A read-locked target goes to its fallback folder; the checks and the temporary file are
// reported under the sibling's name, the writing under the temporary file's.
const SafePolicy kSvgPolicy = {
    .extension = ".svg",
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kFallback,
    .lib_refusal = kSafeMsgUnsafeTarget,
    .folders = SafeFolders::kMake,
    .stream = true,
    .check = check_step,
    .report = report_step,
    .notice = notice_step,
};

}  // namespace

int32_t svgfile_meta_side(const char* hash_name, const char* key) {
  const char* text = hash_get_text(hash_name, key);
  if (!text || !*text) return kSvgDefaultSide;
  char* end = nullptr;
  errno = 0;
  // Parsing stops at the first non-digit, so "640px" gives 640, while "abc" gives 0 and falls back
  // to the default.
  const long long v = std::strtoll(text, &end, 10);
  if (v <= 0) return kSvgDefaultSide;
  // strtoll saturates on overflow, so a huge text such as "99999999999999999999" ends as INT32_MAX
  // instead of wrapping to a negative size.
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

bool svgfile_parse_opacity(const char* start, const char* end, double* value) {
  if (!start || !end || end < start) return false;
  const size_t length = static_cast<size_t>(end - start);
  // Leaves room for the terminator in the fixed buffer below.
  if (length >= kSvgOpacityTextBytes) return false;
  char text[kSvgOpacityTextBytes];
  std::memcpy(text, start, length);
  text[length] = 0;
  char* p = nullptr;
  double v = plat_strtod_c(text, &p);
  // An end pointer still at the start means that no number was read.
  if (p == text || !std::isfinite(v)) return false;
  while (ascii_is_space(*p)) ++p;
  // "50%" and "50 %" both give 0.5; a plain "0.5" is taken as it stands.
  if (*p == '%') {
    v /= 100.0;
    ++p;
    while (ascii_is_space(*p)) ++p;
  }
  // Left-over text such as the x of "0.5x" refuses the whole value, and *value stays untouched.
  if (*p) return false;
  *value = v;
  return true;
}

// Works in three steps: scan the attributes without writing, collect the edits, then copy the tag
// with the edits put in. Malformed markup only ends the scan early; the attributes found before it
// still count and the rest of the tag is copied.
bool svgfile_rewrite_tag_colors(FILE* stream, const char* start, const char* end) {
  ColorProperty props[3] = {{"fill", "fill-opacity", {}, {}}, {"stroke", "stroke-opacity", {}, {}},
                            {"stop-color", "stop-opacity", {}, {}}};
  bool has_style = false;
  // Steps over '<' and the element name to reach the attributes.
  const char* p = start + 1;
  while (p < end && !ascii_is_space(*p) && *p != '>' && *p != '/') ++p;
  for (;;) {
    while (p < end && ascii_is_space(*p)) ++p;
    if (p >= end || *p == '/' || *p == '>') break;
    const char* name = p;
    while (p < end && !ascii_is_space(*p) && *p != '=' && *p != '>') ++p;
    const char* name_end = p;
    while (p < end && ascii_is_space(*p)) ++p;
    if (p >= end || *p != '=') break;
    ++p;
    while (p < end && ascii_is_space(*p)) ++p;
    if (p >= end || (*p != '"' && *p != '\'')) break;
    // Only the same quote character closes the value, so the other kind may stand inside it.
    const char quote = *p++;
    const char* value = p;
    while (p < end && *p != quote) ++p;
    // A value without its closing quote is not recorded. The insertion further down relies on a
    // quote standing at color.end.
    if (p >= end) break;
    const Span span{value, p};
    ++p;
    if (span_equals(name, name_end, "style")) has_style = true;
    for (ColorProperty& prop : props) {
      // With a repeated attribute the last one wins, and only that one is edited.
      if (span_equals(name, name_end, prop.name)) prop.color = span;
      if (span_equals(name, name_end, prop.opacity_name)) prop.opacity = span;
    }
  }
  // A style attribute leaves the whole tag unchanged, its rgba() attributes included, since CSS in
  // it would override the presentation attributes.
  if (has_style) return put(stream, start, static_cast<size_t>(end - start));
  // Three properties with two edits each: the colour and its opacity.
  Edit edits[6];
  int32_t count = 0;
  for (ColorProperty& prop : props) {
    double c[4];
    if (!prop.color.present() || !parse_rgba(prop.color, c)) continue;
    double opacity = 1;
    // An unreadable opacity skips the property before any edit is stored, so colour and opacity
    // change together or not at all.
    if (prop.opacity.present() && !svgfile_parse_opacity(prop.opacity.start, prop.opacity.end, &opacity)) continue;
    // The two opacities multiply: fill="rgba(255,0,0,0.5)" with fill-opacity="50%" becomes
    // fill="rgb(255,0,0)" with fill-opacity="0.25".
    const double alpha = clamp(c[3], 0, 1) * clamp(opacity, 0, 1);
    Edit& color = edits[count++];
    color.start = prop.color.start;
    color.end = prop.color.end;
    std::snprintf(color.text, sizeof color.text, "rgb(%.12g,%.12g,%.12g)", clamp(c[0], 0, 255), clamp(c[1], 0, 255),
                  clamp(c[2], 0, 255));
    Edit& extra = edits[count++];
    if (prop.opacity.present()) {
      extra.start = prop.opacity.start;
      extra.end = prop.opacity.end;
      std::snprintf(extra.text, sizeof extra.text, "%.12g", alpha);
    } else {  // a new attribute right after the colour's closing quote
      extra.start = extra.end = prop.color.end + 1;
      std::snprintf(extra.text, sizeof extra.text, " %s=\"%.12g\"", prop.opacity_name, alpha);
    }
  }
  // In tag order (at most six edits: a plain insertion sort).
  for (int32_t i = 1; i < count; ++i)
    for (int32_t j = i; j > 0 && edits[j].start < edits[j - 1].start; --j) std::swap(edits[j], edits[j - 1]);
  // End of the tag text already dealt with. The gap lengths below are edits[i].start - at, so
  // unsorted edits, as when stroke stands before fill, would make them negative.
  const char* at = start;
  for (int32_t i = 0; i < count; ++i) {
    if (!put(stream, at, static_cast<size_t>(edits[i].start - at)) || !put_text(stream, edits[i].text)) return false;
    at = edits[i].end;
  }
  return put(stream, at, static_cast<size_t>(end - at));
}

bool svgfile_write_element(FILE* stream, const char* element) {
  // A null element is treated as an empty one and gives just a line end.
  const char* p = element ? element : "";
  const char* run = p;  // bytes copied as they are, not yet written
  auto flush_run = [&](const char* upto) { return put(stream, run, static_cast<size_t>(upto - run)); };
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    const char* terminator = nullptr;
    if (std::strncmp(p, "<!--", 4) == 0) terminator = "-->";
    if (std::strncmp(p, "<![CDATA[", 9) == 0) terminator = "]]>";
    if (std::strncmp(p, "<?", 2) == 0) terminator = "?>";
    if (terminator) {
      // The search starts two bytes in, so "<?>" is not closed by its own question mark.
      const char* found = std::strstr(p + 2, terminator);
      // An unterminated section reaches to the end of the text. run is not moved, so the section
      // goes out with the plain bytes.
      p = found ? found + std::strlen(terminator) : p + std::strlen(p);
      continue;
    }
    // End tags, declarations such as <!DOCTYPE and a stray '<' stay in the current run. At the end
    // of the text p[1] is the terminator, which is no letter.
    if (!ascii_is_letter(p[1])) {
      ++p;
      continue;
    }
    // The bytes before the tag must go out first, because the rewriter writes to the stream
    // directly.
    if (!flush_run(p)) return false;
    const char* q = p + 1;
    // Tracks the open quote so that a '>' inside an attribute value does not end the tag.
    char quote = 0;
    while (*q) {
      if (quote) {
        if (*q == quote) quote = 0;
      } else if (*q == '"' || *q == '\'') {
        quote = *q;
      } else if (*q == '>') {
        ++q;
        break;
      }
      ++q;
    }
    if (!svgfile_rewrite_tag_colors(stream, p, q)) return false;
    // The tag is already written, so the next run starts behind it.
    p = run = q;
  }
  return flush_run(p) && put(stream, "\n", 1);
}

void svgfile_log_failure(const char* path, int32_t line, const char* message) {
  imgfile_log_save_failure(kSaveSvgLog, line, path ? path : "", message ? message : "", false);
}

void svgfile_log_notice(const char* path, int32_t line, const char* message) {
  // The last argument is what sets a notice apart from a failure in the shared log call.
  imgfile_log_save_failure(kSaveSvgLog, line, path ? path : "", message ? message : "", true);
}

char* cmd_savesvg(const char* path, const char* hash_name, int32_t report, int32_t line) {
  SvgSave save{hash_name, nullptr, report, line};
  const rt::owned_text written(safe_write_file(path, kSvgPolicy, write_step, &save));
  // written is freed on return, so the path is copied into a temporary first. A null result means
  // the save failed.
  return written ? temp_copy_short_string(written.get()) : empty_result();
}

char* cmd_savesvg_by_index(int32_t n, const char* hash_name, int32_t report, int32_t line) {
  char reason[kSaveSvgMessageBytes];
  int32_t index = 0;
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    log_if(report, "", line, reason);
    return empty_result();
  }
  // Index 0 is standard output; any higher one names a path and takes the file route.
  if (index > 0) return cmd_savesvg(rt_argument_path(index), hash_name, report, line);
  // The driver and its check_step are not involved here, so the lookup and its failure log are
  // repeated.
  HashVar* hash = hash_find(hash_name);
  if (!hash) {
    log_if(report, "#0", line, kSaveSvgMsgHashNotFound);
    return empty_result();
  }
  bool element_failed = false;
  write_document(stdout, hash, hash_name, &element_failed);
  std::fflush(stdout);
  return element_failed ? empty_result() : temp_copy_short_string("#0");
}
