// READTEXT and its plain and HTML modes: one whole-rest read through the input layer, no
// decoding, no mark removal and no line-end conversion.
#include "runtime/docread/readtext.h"

#include <cstdio>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/readhtml_messages.h"
#include "runtime/docread/readtext_messages.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"

namespace {


}  // namespace

// Reads a named file or the rest of an input source as one text. The wrappers at the end only
// choose a mode; readtext_argument reads source 0 itself and resolves other numbers to a path for
// readtext_path. An empty path, a file that cannot be opened or an unresolved number gives this
// new empty string, while a failed read is fatal.
char* empty_readtext_value() { return mem_strdup(""); }

char* readtext_path(const char* path, int32_t mode) {
  if (path == nullptr || *path == '\0') return empty_readtext_value();
  FILE* stream = file_open_utf8(path, "rb");
  if (stream == nullptr) return empty_readtext_value();
  file_register_read_path(path);
  int32_t status = 0;
  char* text = input_read_unit(stream, mode, &status);
  // Closed before the status is looked at, so the fatal exits below leave no open stream.
  fclose(stream);
  if (status == kInputReadNul) rt_raise_error(mode == kReadModeHtml ? kReadHtmlMsgNul : kReadTextMsgNul);
  if (status != kInputReadOk) input_raise_status(status, nullptr, kReadTextMsgReadFailed);
  return text;
}

char* readtext_argument(int32_t n, int32_t mode) {
  if (n == 0) {
    int32_t status = 0;
    // Source 0 belongs to the input layer, so it is not closed here as an opened file is.
    char* text = input_read_unit(input_source_stream(0), mode, &status);
    if (status == kInputReadNul) rt_raise_error(kReadTextMsgNul);
    if (status != kInputReadOk) input_raise_status(status, nullptr, kReadTextMsgReadFailed);
    return text;
  }
  int32_t index = 0;
  char reason[128];
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason) || index == 0) return empty_readtext_value();
  return readtext_path(rt_argument_path(index), mode);
}

char* cmd_readtext(const char* path) { return readtext_path(path, kReadModeText); }
char* cmd_readtext_by_index(int32_t n) { return readtext_argument(n, kReadModeText); }
char* readtext_path_plain(const char* path) { return readtext_path(path, kReadModeWhole); }
char* readtext_argument_plain(int32_t n) { return readtext_argument(n, kReadModeWhole); }
char* readhtml_read_path(const char* path) { return readtext_path(path, kReadModeHtml); }
