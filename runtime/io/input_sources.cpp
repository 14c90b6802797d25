// The input-source table as start-up prepares it and the exit handlers release it.
#include "runtime/io/input_sources.h"

#include <cerrno>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/files.h"
#include "runtime/platform/streams.h"

namespace {
InputSourceTable g_sources = {0, 0, nullptr, nullptr, nullptr, nullptr};
}

InputSourceTable* input_source_table() { return &g_sources; }

void input_prepare_sources(int32_t argc, char** argument_texts) {
  int32_t count = argc > 1 ? argc : 1;
  size_t n = static_cast<size_t>(count);
  // mem_calloc ends the program with the fatal memory error itself, so the table's own
  // out-of-memory messages cannot be reached on this allocator.
  g_sources.streams = static_cast<FILE**>(mem_calloc(n, sizeof(FILE*)));
  g_sources.paths = static_cast<const char**>(mem_calloc(n, sizeof(const char*)));
  g_sources.saved_positions = static_cast<fpos_t*>(mem_calloc(n, sizeof(fpos_t)));
  g_sources.saved_flags = static_cast<uint8_t*>(mem_calloc(n, 1));
  g_sources.count = count;
  g_sources.streams[0] = stdin;
  g_sources.paths[0] = nullptr;
  g_sources.default_source = argc > 1 ? 1 : 0;
  for (int32_t i = 1; i < argc; ++i) {
    g_sources.paths[i] = argument_texts ? argument_texts[i] : nullptr;
  }
}

void input_free_sources_at_exit() {
  if (g_sources.streams) {
    for (int32_t i = 1; i < g_sources.count; ++i) {
      if (g_sources.streams[i]) {
        plat_stream_forget(g_sources.streams[i]);
        std::fclose(g_sources.streams[i]);
      }
    }
  }
  mem_free(g_sources.streams);
  mem_free(g_sources.paths);
  mem_free(g_sources.saved_positions);
  mem_free(g_sources.saved_flags);
  g_sources = InputSourceTable{0, 0, nullptr, nullptr, nullptr, nullptr};
}

// not yet built: the text and binary input caches (the text path cache and the READBIN
// cache); until then nothing is cached and there is nothing to close or free.
void input_free_text_cache_at_exit() {}
void input_free_binary_cache_at_exit() {}

// not yet built: READDATA's token and target blocks and READLINE's destination batches;
// until then the lists stay empty and there is nothing to free.
void readdata_free_tokens_at_exit() {}
void readdata_free_targets_at_exit() {}
void readline_free_batches_at_exit() {}

// --- Opening sources on demand -------------------------------------------------------------

namespace {

int32_t open_source_count() {
  int32_t open = 0;
  for (int32_t i = 1; i < g_sources.count; ++i) open += g_sources.streams[i] != nullptr;
  return open;
}

// Closes the lowest-numbered open source other than keep, remembering where it stood.
void close_one_source(int32_t keep) {
  for (int32_t i = 1; i < g_sources.count; ++i) {
    FILE* f = g_sources.streams[i];
    if (i == keep || f == nullptr) continue;
    g_sources.saved_flags[i] = std::fgetpos(f, &g_sources.saved_positions[i]) == 0 ? 1 : 0;
    plat_stream_forget(f);
    std::fclose(f);
    g_sources.streams[i] = nullptr;
    return;
  }
}

}  // namespace

FILE* input_source_stream(int32_t n) {
  if (g_sources.streams == nullptr || n < 0 || n >= g_sources.count) {
    rt_raise_errorf("File index #%d out of range", n);
  }
  if (n == 0 || g_sources.streams[n] != nullptr) return g_sources.streams[n];
  const char* path = g_sources.paths[n];
  if (path == nullptr) rt_raise_errorf("File index #%d out of range", n);
  while (open_source_count() >= kMaxOpenInputSources) close_one_source(n);
  FILE* f = file_open_utf8(path, "rb");
  if (f == nullptr) {
    rt_raise_errorf("Could not open input file: %s: %s / 【ファイル読込エラー】入力ファイルを開けません。"
                    "パスと記憶媒体の接続状態を確認してください。",
                    path, plat_error_text(errno));
  }
  if (g_sources.saved_flags[n]) {
    if (std::fsetpos(f, &g_sources.saved_positions[n]) != 0) {
      std::fclose(f);
      rt_raise_error("Could not restore indexed input position / 【ファイル読込エラー】番号付き入力ファイルの"
                     "読み込み位置を復元できません。ファイルの破損または交換を確認してください。");
    }
    g_sources.saved_flags[n] = 0;
  }
  g_sources.streams[n] = f;
  file_register_read_path(path);
  return f;
}

const char* input_source_name(FILE* stream) {
  if (stream == nullptr) return "<stream>";
  if (stream == stdin) return "<stdin>";
  for (int32_t i = 1; i < g_sources.count; ++i) {
    if (g_sources.streams[i] == stream && g_sources.paths[i] != nullptr) return g_sources.paths[i];
  }
  return "<stream>";
}
