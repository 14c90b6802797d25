// Fuzz target for the document readers' input decoder: the first byte picks the encoding
// name (every code, under its spellings, and unknown names) and the scan mode; the rest is
// the input. A decoded text must be valid UTF-8 of the reported length without NUL bytes.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays the seeds of tests/fuzz/seeds/input_decoding as a ctest test.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/docread/input_decoding.h"
#include "runtime/docread/read_tx.h"

namespace {

const char* const kNames[] = {
    "",        "auto",   "utf8",     "UTF-8",   "utf16le", "utf16be",     "utf32le", "utf32be",
    "Shift_JIS", "sjis", "cp932",    "Windows-31J", "MS_Kanji", "EUC-JP", "utf16",   "utf32",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  int32_t mode = (data[0] >> 4) % 3 - 1;  // kScanNone, kScanXml, kScanHtml
  read_tx_begin();
  DecodedText out;
  if (input_decode_bytes(data + 1, size - 1, name, mode, &out)) {
    if (std::strlen(out.text) != out.length) __builtin_trap();
    if (!try_decode_as(reinterpret_cast<const uint8_t*>(out.text), out.length, kEncodingUtf8)) __builtin_trap();
  } else if (out.error == nullptr) {
    __builtin_trap();
  }
  read_tx_pop();
  return 0;
}
