// Fuzz target for the READCSV/READTSV field grammar and the keyed storing: the first byte
// picks the delimiter, the key style and the text flag; the rest is the text. A parse that
// succeeds must give columns x rows cells, which are then stored into a staging hash; the
// transaction is discarded after each input. Linked with replay_main.cpp it replays the
// seeds of tests/fuzz/seeds/readcsv as a ctest test.
#include <cstddef>
#include <cstdint>

#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readcsv.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_prepare_runtime_once(true);
  const char delimiters[] = {',', '\t', ';', '"'};
  char delimiter = delimiters[data[0] & 3];
  int32_t style = (data[0] >> 2) % 6;
  int32_t as_text = (data[0] >> 5) & 1;
  read_tx_begin();
  CsvCellList list{};
  const char* error = csv_parse_cells_status(reinterpret_cast<const char*>(data + 1), size - 1, delimiter, &list);
  if (error == nullptr) {
    if (list.count != static_cast<uint64_t>(list.columns) * static_cast<uint64_t>(list.rows)) __builtin_trap();
    csv_store_cells("fuzzed", &list, style, as_text);
  }
  read_tx_pop();
  return 0;
}
