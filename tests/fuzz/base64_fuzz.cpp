// Fuzz target for the BASE64 decoder (base64_decode): the input as a text (cut at its first
// NUL) is decoded and compared with a plain model of the decoding rules: white space ignored,
// groups of four, two alphabet characters then an alphabet character or "=" twice ("=" in
// the third place only with "=" in the fourth), a padded group ending only itself. The valid
// flag, the byte count and every byte must agree; a valid result must encode back (through
// base64_encode) to a text that decodes to the same bytes. The whole input as bytes is also
// encoded and decoded back.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/numeric/base64.h"

namespace {

int model_value(char c) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

bool model_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decoding rules written out plainly; false for an invalid text.
bool model_decode(const std::string& text, std::string* out) {
  std::string chars;
  for (char c : text) {
    if (!model_space(c)) chars += c;
  }
  if (chars.size() % 4 != 0) return false;
  for (size_t i = 0; i < chars.size(); i += 4) {
    const int a = model_value(chars[i]), b = model_value(chars[i + 1]);
    const bool pad3 = chars[i + 2] == '=', pad4 = chars[i + 3] == '=';
    const int c = pad3 ? 0 : model_value(chars[i + 2]), d = pad4 ? 0 : model_value(chars[i + 3]);
    if (a < 0 || b < 0 || c < 0 || d < 0 || (pad3 && !pad4)) return false;
    *out += static_cast<char>((a << 2) | (b >> 4));
    if (!pad3) *out += static_cast<char>(((b << 4) | (c >> 2)) & 255);
    if (!pad4) *out += static_cast<char>(((c << 6) | d) & 255);
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "base64: %s\n", what);
  std::abort();
}

// Decodes text and checks it against the model; the decoded bytes in *bytes when valid.
bool checked_decode(const std::string& text, std::string* bytes) {
  uint64_t count = 99;
  int32_t valid = 99;
  char* got = base64_decode(text.c_str(), &count, &valid);
  std::string want;
  const bool model_valid = model_decode(text, &want);
  if ((valid != 0) != model_valid || (got != nullptr) != model_valid) fail("validity differs from the model");
  if (model_valid) {
    if (count != want.size() || std::memcmp(got, want.data(), want.size()) != 0) fail("bytes differ from the model");
    *bytes = want;
  }
  mem_free(got);
  return model_valid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, input.find('\0'));
  std::string bytes;
  if (checked_decode(text, &bytes)) {
    char* again = base64_encode(bytes.data(), bytes.size());
    std::string round;
    if (!checked_decode(again, &round) || round != bytes) fail("a decoded text does not encode back");
    mem_free(again);
  }
  char* encoded = base64_encode(input.data(), input.size());
  std::string decoded;
  if (!checked_decode(encoded, &decoded) || decoded != input) fail("the bytes do not come back");
  mem_free(encoded);
  return 0;
}
