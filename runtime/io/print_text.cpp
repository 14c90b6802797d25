// PRINT$ of elements, arrays and hashes through a TextBuilder in statement temporaries.
#include "runtime/io/print_text.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/io/print_walk.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/text/strings.h"

namespace {

// Bytes of input that still fit the escaped form: 3 per byte plus the braces.
constexpr uint64_t kMaxEscapedInputBytes = 22369621;

// The escaped flag reaches only put_array. A name that turns out to be a hash takes the same
// text_print_hash path from both public forms, so its texts come out unescaped even for
// text_print_array_escaped.
const char* print_array(const char* name, bool escaped) {
  ArrayDesc* a = array_find(name);
  if (!a) return text_print_hash(name);
  print_walk::BuilderSink sink;
  print_walk::put_array(sink, a, escaped);
  return sink.result();
}

}  // namespace

const char* text_print_element(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  Value v = array_slot_peek(a, array_resolve_index_of(a, index));
  if (v.type == kValueText) return v.text;
  // NULL is held in the number field, so it has to be caught here, before the value reaches the
  // number formatter.
  if (rt_is_null(v.number)) return opt_print_null();
  return format_number_as_printed(v.number);
}

const char* text_element_char(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  Value v = array_slot_peek(a, array_resolve_index_of(a, index));
  if (v.type == kValueText) return v.text;
  if (rt_is_null(v.number)) return opt_print_null();
  // The sign is tested before the floor: 65.9 gives code 65, while 0.5 passes the test and asks
  // for code 0. Zero and negative numbers fall through to the empty text.
  if (v.number > 0) return text_char_from_code(std::floor(v.number));
  return "";
}

const char* text_print_array(const char* name) { return print_array(name, false); }
const char* text_print_array_escaped(const char* name) { return print_array(name, true); }

const char* text_print_hash(const char* name) {
  HashVar* h = hash_find(name);
  if (!h) return "";
  print_walk::BuilderSink sink;
  print_walk::put_hash(sink, h);
  return sink.result();
}

const char* text_hex_escape_bytes(const char* text) {
  if (!text) return opt_print_null();
  if (!text_has_non_ascii(text)) return text;
  const uint64_t n = text_length_checked(text);
  // For n input bytes the result has 3n + 1 characters, so the limit of 22369621 bytes gives
  // 67108864, exactly 64 MiB. Testing n first keeps the size below from growing past that.
  if (n > kMaxEscapedInputBytes) rt_raise_error(kCoreMsgPrintResultTooLong);
  static const char kHex[] = "0123456789ABCDEF";
  // Two braces, 2n digits, n - 1 commas and the NUL make 3n + 2. The two bytes C3 A9 become
  // "{C3,A9}", 7 characters in a block of 8.
  char* out = static_cast<char*>(temp_alloc(n * 3 + 2));
  char* w = out;
  *w++ = '{';
  for (uint64_t i = 0; i < n; ++i) {
    // Where char is signed, a byte such as 0xC3 would be negative and its shifted value would
    // index before kHex; the cast keeps both digits in 0..15.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (i > 0) *w++ = ',';
    *w++ = kHex[c >> 4];
    *w++ = kHex[c & 15];
  }
  *w++ = '}';
  *w = 0;
  return out;
}

const char* text_concat_array(const char* name) { return arrayop_concat_elements(name); }
