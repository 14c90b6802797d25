// The input-source table as start-up prepares it and the exit handlers release it.
#include "runtime/io/input_sources.h"

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"

namespace {
InputSourceTable g_sources = {0, 0, nullptr, nullptr, nullptr, nullptr};
}

InputSourceTable* input_source_table() { return &g_sources; }

const char* input_source_path(int32_t n) {
  if (n < 1 || n >= g_sources.count || !g_sources.paths) rt_raise_errorf("File index #%d out of range", n);
  return g_sources.paths[n];
}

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
      if (g_sources.streams[i]) std::fclose(g_sources.streams[i]);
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
