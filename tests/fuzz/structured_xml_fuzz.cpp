// Fuzz target for the READXML/READHTMLDATA tokenizer: the first byte's low bit picks HTML
// mode and the next bit the first index base (0 or 1); the rest is the UTF-8 document,
// parsed into a staging hash of a read transaction that is discarded after each input.
// Linked with replay_main.cpp it replays the seeds of tests/fuzz/seeds/structured_xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_runtime.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_prepare_runtime_once(false);
  bool html = (data[0] & 1) != 0;
  int32_t base = (data[0] >> 1) & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  read_tx_begin();
  xml_parse_into(read_tx_staging_hash("fuzzed"), text.c_str(), html, base);
  read_tx_pop();
  return 0;
}
