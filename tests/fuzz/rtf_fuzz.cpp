// Fuzz target for the RTF tokenizer: the input is the RTF data. A result, when there is
// one, is a NUL-terminated tracked text; the sanitizers watch every step. Linked with replay_main.cpp
// it replays the seeds of tests/fuzz/seeds/rtf as a ctest test.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/docread/readrtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = rtf_extract_text(data, size);
  if (text != nullptr) {
    // The result is a NUL-terminated text of the tracked allocator.
    (void)strlen(text);
    mem_free(text);
  }
  return 0;
}
