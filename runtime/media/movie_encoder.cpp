// The encoder table of MOVIE and its probe of what the ffmpeg at hand offers, the
// fallback notes, the sequence-pattern check and the small text helpers of the media commands.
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
