// The encoder table of MOVIE and its probe of what the ffmpeg at hand offers, the
// fallback notes, the even-size padding of libx264, the sequence-pattern check and the small
// text helpers of the media commands (trimmed lines, the encoder's last error lines).
#include <cstdio>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/wide_text.h"
#include "runtime/media/movie_messages.h"
#include "runtime/media/movie_state.h"

namespace {

struct EncoderRow {
  const char* extension;
  const char* first;
  const char* first_args;
  const char* fallback;  // null: none
  const char* fallback_args;
};

constexpr EncoderRow kEncoders[] = {
    {".mp4", "libx264", "-c:v libx264 -pix_fmt yuv420p -movflags +faststart", "mpeg4",
     "-c:v mpeg4 -q:v 5 -movflags +faststart"},
    {".mov", "libx264", "-c:v libx264 -pix_fmt yuv420p", "mpeg4", "-c:v mpeg4 -q:v 5"},
    {".mkv", "libx264", "-c:v libx264 -pix_fmt yuv420p", "mpeg4", "-c:v mpeg4 -q:v 5"},
    {".webm", "libvpx-vp9", "-c:v libvpx-vp9 -pix_fmt yuv420p", nullptr, nullptr},
    {".avi", "mpeg4", "-c:v mpeg4 -q:v 5", nullptr, nullptr},
};

// Runs ffmpeg with one listing option and calls match(line) on each trimmed line until it
// answers true. False when ffmpeg cannot be started or nothing matched.
template <class F>
bool scan_listing(const char* option, F&& match) {
  ToolCommand c;
  tool_arg(c, movie_ffmpeg_command());
  tool_arg(c, option);
  ToolPipe* pipe = tool_open_pipe(c, "r");
  if (!pipe) return false;
  bool found = false;
  char line[kMovieLineBytes];
  while (!found && std::fgets(line, sizeof line, pipe->stream)) found = match(movie_trim_line(line));
  tool_close_pipe(pipe);
  return found;
}

}  // namespace

const char* movie_select_encoder(const char* path, const char** unavailable, const char** selected,
                                 int32_t* is_fallback) {
  if (unavailable) *unavailable = nullptr;
  if (selected) *selected = nullptr;
  if (is_fallback) *is_fallback = 0;
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  if (!dot) return nullptr;
  for (const EncoderRow& row : kEncoders) {
    if (!text_ascii_equal_nocase(dot, row.extension)) continue;
    if (unavailable) *unavailable = row.first;
    if (movie_encoder_available(row.first)) {
      if (selected) *selected = row.first;
      return row.first_args;
    }
    if (row.fallback && movie_encoder_available(row.fallback)) {
      if (selected) *selected = row.fallback;
      if (is_fallback) *is_fallback = 1;
      return row.fallback_args;
    }
    return nullptr;
  }
  return nullptr;
}

bool movie_encoder_available(const char* name) {
  if (!name || !*name || rt_tool_disabled_ffmpeg()) return false;
  const size_t name_len = std::strlen(name);
  bool listed = scan_listing("-encoders", [&](const char* line) {
    if (!*line || std::strncmp(line, "Encoders:", 9) == 0 || std::strncmp(line, "------", 6) == 0) return false;
    const char* p = line;
    while (*p == ' ') ++p;
    while (*p && !ascii_is_xml_space(*p)) ++p;  // the capability flags
    while (*p == ' ') ++p;
    const char* word = p;
    while (*p && !ascii_is_xml_space(*p)) ++p;
    return static_cast<size_t>(p - word) == name_len && std::strncmp(word, name, name_len) == 0;
  });
  if (listed) return true;
  return scan_listing("-codecs", [&](const char* line) { return std::strstr(line, name) != nullptr; });
}

void movie_note_encoder_fallback(const char* unavailable, const char* selected, int32_t is_fallback) {
  if (!is_fallback) return;
  char line[512];
  std::snprintf(line, sizeof line, kMovieNoteEncoderUnavailable, unavailable ? unavailable : "");
  log_note(line);
  std::snprintf(line, sizeof line, kMovieNoteFallbackEncoder, selected ? selected : "");
  log_note(line);
}

const char* movie_encoder_pad_filter(const char* selected) {
  // H.264 in 4:2:0 crops only whole chroma samples, so libx264 refuses an odd side.
  if (!selected || std::strcmp(selected, "libx264") != 0) return nullptr;
  return "pad=ceil(iw/2)*2:ceil(ih/2)*2";
}

bool movie_check_sequence_pattern(const char* pattern) {
  if (!pattern || !*pattern) return false;
  int placeholders = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '0') ++p;
    while (ascii_is_digit(*p)) ++p;
    if (*p != 'd') return false;
    ++placeholders;
  }
  return placeholders == 1;
}

char* movie_trim_line(char* text) {
  if (!text) return text;
  size_t n = std::strlen(text);
  while (n > 0 && ascii_is_xml_space(text[n - 1])) text[--n] = 0;
  size_t start = 0;
  while (start < n && ascii_is_xml_space(text[start])) ++start;
  if (start > 0) std::memmove(text, text + start, n - start + 1);
  return text;
}

char* movie_read_text_file(const char* path) {
  FILE* f = path && *path ? file_open_utf8(path, "rb") : nullptr;
  if (!f) return mem_strdup("");
  char* text = static_cast<char*>(mem_alloc(kMovieStderrTextBytes + 1));
  size_t n = std::fread(text, 1, kMovieStderrTextBytes, f);
  std::fclose(f);
  text[n] = 0;
  return movie_trim_line(text);
}

char* movie_stderr_reason(const char* path) {
  FILE* f = path && *path ? file_open_utf8(path, "rb") : nullptr;
  if (!f) return mem_strdup("");
  // Only the end of a long error output is read: the reason ffmpeg gives last.
  long start = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    if (end > static_cast<long>(kMovieStderrTextBytes)) start = end - static_cast<long>(kMovieStderrTextBytes);
  }
  if (std::fseek(f, start, SEEK_SET) != 0) start = -1;
  rt::owned_text text(static_cast<char*>(mem_alloc(kMovieStderrTextBytes + 1)));
  const size_t n = start < 0 ? 0 : std::fread(text.get(), 1, kMovieStderrTextBytes, f);
  std::fclose(f);
  text.get()[n] = 0;

  // The last kMovieStderrReasonLines lines that hold more than white space, trimmed.
  struct Line {
    const char* at;
    size_t size;
  };
  Line lines[kMovieStderrReasonLines];
  size_t count = 0;
  char* p = text.get();
  if (start > 0) p += std::strcspn(p, "\n");  // the first line read may be cut at its front
  while (*p) {
    char* end = p + std::strcspn(p, "\n");
    const char next = *end;
    *end = 0;
    movie_trim_line(p);
    if (*p) {
      if (count == kMovieStderrReasonLines) {
        for (size_t i = 1; i < count; ++i) lines[i - 1] = lines[i];
        --count;
      }
      lines[count++] = {p, std::strlen(p)};
    }
    if (!next) break;
    p = end + 1;
  }

  rt::string joined;
  for (size_t i = 0; i < count; ++i) {
    if (i) joined += kMovieMsgReasonJoin;
    joined.append(lines[i].at, lines[i].size);
  }
  // Keep the end, starting at a character.
  size_t from = joined.size() > kMovieStderrReasonBytes ? joined.size() - kMovieStderrReasonBytes : 0;
  while (from < joined.size() && (static_cast<unsigned char>(joined[from]) & 0xC0) == 0x80) ++from;
  return mem_strdup(joined.c_str() + from);
}
