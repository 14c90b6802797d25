// Fuzz target for the READJSON parser: the input is the document, parsed into one hash of
// the global frame (emptied before each input) with the first index base 1. A failure must
// come back as a message, never as a crash or an exhausted stack. Linked with
// replay_main.cpp it replays the seeds of tests/fuzz/seeds/structured_json as a ctest test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_runtime.h"
#include "runtime/core/hashes.h"
#include "runtime/docread/readjson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_prepare_runtime_once(false);
  std::string text(reinterpret_cast<const char*>(data), size);
  HashVar* hash = hash_find_or_create("fuzzed");
  hash_clear(hash);
  json_parse_into(hash, text.c_str(), 1);
  hash_clear(hash);
  return 0;
}
