// BIN, OCT, HEX and DEC conversions (see radix.h). The number and text-byte forms write
// into fixed ring slots; the array forms size their joined text in a first pass into heap
// rings.
#include "runtime/numeric/radix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/text_results.h"
#include "runtime/text/format.h"

// Turns 64-bit values, text bytes and whole arrays into binary, octal, hexadecimal or decimal
// digits, either as returned text or straight to stdout. Single numbers go through
// write_bin_digits or format_number; text goes byte by byte through bytes_text; array forms call
// one of these paths per element from join_elements. Returned pointers belong to static rings
// inside the functions, so a caller must copy a text it wants to keep before its slot comes round
// again. RadixKind values index the message rows directly, so the enum and the table must keep the
// same order.
const RadixTexts& radix_names(RadixKind r) { return kRadixMsgRows[static_cast<int>(r)]; }

namespace {

using NumberRing = ResultRing<8, 128>;

// Binary digits of value into out (room for width + 1, or 65): exactly width digits when
// width > 0, else the natural digits ("0" for 0).
void write_bin_digits(uint64_t value, int32_t width, char* out) {
  // A positive width keeps only the low bits: value 10 with width 6 gives 001010, with width 3 it
  // gives 010.
  char* p = out;
  if (width > 0) {
    uint64_t v = value & radix_low_bits_mask(width);
    // Positions from 64 up print 0 without shifting, since shifting a 64-bit value by 64 or more
    // is undefined.
    for (int32_t pos = width - 1; pos >= 0; --pos) *p++ = (pos < 64 && ((v >> pos) & 1u)) ? '1' : '0';
  } else if (value == 0) {
    *p++ = '0';
  } else {
    // The search for the top set bit ends only because zero was handled by the branch before.
    int top = 63;
    while (((value >> top) & 1u) == 0) --top;
    for (int pos = top; pos >= 0; --pos) *p++ = ((value >> pos) & 1u) ? '1' : '0';
  }
  *p = '\0';
}

// "%0*ll?" of the width and the value (masked for OCT and HEX), or the natural form, into
// a 128-byte slot; a text that does not fit is fatal rather than cut.
const char* format_number(RadixKind r, NumberRing& ring, uint64_t value, int32_t width) {
  char* slot = ring.next();
  int n = 0;
  switch (r) {
    case RadixKind::kOct:
      // Each octal digit holds 3 bits, so width 2 masks 6 bits and 668 (octal 1234) prints as 34.
      // From width 22 on all 64 bits are kept, which also keeps 3 * width from overflowing.
      n = width > 0 ? std::snprintf(slot, NumberRing::kBytes, "%0*llo", static_cast<int>(width),
                                    static_cast<unsigned long long>(value & radix_low_bits_mask(width >= 22 ? 64 : 3 * width)))
                    : std::snprintf(slot, NumberRing::kBytes, "%llo", static_cast<unsigned long long>(value));
      break;
    case RadixKind::kHex:
      // Four bits per digit: 511 with width 2 is masked to 255 and prints FF. Width 16 already
      // covers the whole value.
      n = width > 0 ? std::snprintf(slot, NumberRing::kBytes, "%0*llX", static_cast<int>(width),
                                    static_cast<unsigned long long>(value & radix_low_bits_mask(width >= 16 ? 64 : 4 * width)))
                    : std::snprintf(slot, NumberRing::kBytes, "%llX", static_cast<unsigned long long>(value));
      break;
    case RadixKind::kDec:
      // DEC reads the bits as signed and never cuts digits; width is only a minimum and counts the
      // minus sign. -5 with width 4 gives -005, and 12345 with width 3 stays 12345.
      n = width > 0 ? std::snprintf(slot, NumberRing::kBytes, "%0*lld", static_cast<int>(width),
                                    static_cast<long long>(value))
                    : std::snprintf(slot, NumberRing::kBytes, "%lld", static_cast<long long>(value));
      break;
    // BIN is written by text_bin through write_bin_digits; this case only completes the switch.
    case RadixKind::kBin:
      break;
  }
  // snprintf returns the length the full text would have had, so this comparison also catches a
  // text cut at the slot's end.
  if (n < 0 || n > kRadixNumberMaxChars) rt_raise_error(radix_names(r).too_long);
  return slot;
}

const char* number_text(RadixKind r, uint64_t value, int32_t width) {
  switch (r) {
    case RadixKind::kBin: return text_bin(value, width);
    case RadixKind::kOct: return text_oct(value, width);
    case RadixKind::kHex: return text_hex(value, width);
    case RadixKind::kDec: return text_dec(value, width);
  }
  return "";
}

// The array's dimensioned range, or false when it has none.
bool array_range(const char* name, const ArrayDesc** array, int64_t* first, int64_t* last) {
  const ArrayDesc* a = array_find(name);
  int32_t base = array_option_base();
  // The outputs are set only on success, so callers must not rely on them after false.
  if (a == nullptr || a->upper_index < base) return false;
  *array = a;
  *first = base;
  *last = a->upper_index;
  return true;
}

// Joins one text per element in two passes into the next slot of ring.
template <class ElementText>
const char* join_elements(HeapRing& ring, const char* name, const char* separator, ElementText&& text_of) {
  // Each element's text is made twice, once to measure and once to copy. text_of must give the
  // same text both times, or the copy would no longer match the allocated size.
  const ArrayDesc* array = nullptr;
  int64_t first = 0, last = -1;
  if (!array_range(name, &array, &first, &last)) return ring.take(1);
  uint64_t sep_len = std::strlen(separator);
  // Starts at 1 for the terminator. Elements 1, 10 and 11 joined by a comma add 1, then 1 + 2
  // twice, giving 8 bytes for 7 characters.
  uint64_t total = 1;
  for (int64_t slot = first; slot <= last; ++slot) {
    uint64_t len = std::strlen(text_of(array, slot));
    if (slot > first && mem_add_overflows(total, sep_len, &total)) rt_fatal_memory_error(3, UINT64_MAX);
    if (mem_add_overflows(total, len, &total)) rt_fatal_memory_error(3, UINT64_MAX);
  }
  char* out = ring.take(total);
  char* p = out;
  for (int64_t slot = first; slot <= last; ++slot) {
    if (slot > first) {
      std::memcpy(p, separator, sep_len);
      p += sep_len;
    }
    // The element text is copied at once, because it may sit in a ring slot that later elements
    // reuse.
    const char* t = text_of(array, slot);
    size_t len = std::strlen(t);
    std::memcpy(p, t, len);
    p += len;
  }
  *p = '\0';
  return out;
}

const char* number_array_text(RadixKind r, HeapRing& ring, const char* name, int32_t width, const char* separator) {
  // A null separator means a comma. Text elements and NULLs both appear as the word NULL, so
  // positions in the joined list still match the array.
  return join_elements(ring, name, separator ? separator : ",", [&](const ArrayDesc* a, int64_t slot) -> const char* {
    if (array_slot_is_text(a, slot)) return "NULL";
    double x = array_slot_number(a, slot);
    if (rt_is_null(x)) return "NULL";
    // The cast to unsigned keeps the two's complement bits, so an int64 of -1 gives sixteen F
    // digits in HEX, and text_dec casts it back to -1.
    return number_text(r, static_cast<uint64_t>(format_value_int64(x)), width);
  });
}

// Appends one byte text to a text-byte form's slot after the limit check.
const char* bytes_text(RadixKind r, const char* text, int32_t width) {
  // One ring per radix, since each has its own slot size. Every slot has one byte beyond its limit
  // for the terminator.
  static ResultRing<8, kHexBytesMaxChars + 1> hex_ring;
  static ResultRing<8, kBinBytesMaxChars + 1> bin_ring;
  static ResultRing<8, kDecBytesMaxChars + 1> dec_ring;
  static ResultRing<8, kOctBytesMaxChars + 1> oct_ring;
  char* out = nullptr;
  uint64_t limit = 0;
  switch (r) {
    case RadixKind::kHex: out = hex_ring.next(); limit = kHexBytesMaxChars; break;
    case RadixKind::kBin: out = bin_ring.next(); limit = kBinBytesMaxChars; break;
    case RadixKind::kDec: out = dec_ring.next(); limit = kDecBytesMaxChars; break;
    case RadixKind::kOct: out = oct_ring.next(); limit = kOctBytesMaxChars; break;
  }
  out[0] = '\0';
  if (text == nullptr) return out;
  // Three digits hold any byte in decimal (255) and in octal (377). HEX and BIN ignore width and
  // write 2 and 8 digits per byte, with nothing between bytes.
  if (width < 1) width = 3;
  uint64_t used = 0;
  const char* message = radix_names(r).text_too_long;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    switch (r) {
      case RadixKind::kHex:
        if (used + 2 > limit) rt_raise_error(message);
        std::snprintf(out + used, 3, "%02X", *p);
        used += 2;
        break;
      case RadixKind::kBin:
        if (used + 8 > limit) rt_raise_error(message);
        for (int b = 7; b >= 0; --b) out[used++] = ((*p >> b) & 1u) ? '1' : '0';
        out[used] = '\0';
        break;
      case RadixKind::kDec:
      case RadixKind::kOct: {
        // Reserves width + 1 characters but at least 4, as a byte such as 200 takes three digits
        // even at width 1. Widening to 64 bits before adding 1 avoids overflow at the largest
        // width.
        uint64_t need = static_cast<uint64_t>(width) + 1 > 4 ? static_cast<uint64_t>(width) + 1 : 4;
        if (used + need > limit) rt_raise_error(message);
        int n = std::snprintf(out + used, limit + 1 - used, r == RadixKind::kDec ? "%0*u" : "%0*o",
                              static_cast<int>(width), static_cast<unsigned>(*p));
        if (n < 0 || static_cast<uint64_t>(n) > limit - used) rt_raise_error(message);
        used += static_cast<uint64_t>(n);
        break;
      }
    }
  }
  return out;
}

// Numbers are first turned into their display text and then converted by character: a number shown
// as 12 gives 3132 in HEX. A NULL uses the text from opt_print_null, not the fixed word that
// number_array_text writes.
const char* string_array_text(RadixKind r, HeapRing& ring, const char* name, int32_t width, const char* separator) {
  return join_elements(ring, name, separator ? separator : ",", [&](const ArrayDesc* a, int64_t slot) -> const char* {
    const char* t;
    if (array_slot_is_text(a, slot)) {
      t = array_slot_text(a, slot);
    } else {
      double x = array_slot_number(a, slot);
      t = rt_is_null(x) ? opt_print_null() : format_number_temp(x);
    }
    return bytes_text(r, t, width);
  });
}

void put_text(const char* text) { std::fputs(text, stdout); }

}  // namespace

// The n >= 64 case is separate because a shift by 64 is undefined. For n = 4 the result is 15.
uint64_t radix_low_bits_mask(int32_t n) {
  if (n <= 0) return 0;
  if (n >= 64) return ~uint64_t{0};
  return (uint64_t{1} << n) - 1;
}

const char* text_bin(uint64_t value, int32_t width) {
  static NumberRing ring;
  char* slot = ring.next();
  // The width must be checked before writing, because write_bin_digits has no limit of its own and
  // fills width + 1 bytes.
  if (width > kRadixNumberMaxChars) rt_raise_error(radix_names(RadixKind::kBin).too_long);
  write_bin_digits(value, width, slot);
  return slot;
}

const char* text_oct(uint64_t value, int32_t width) {
  static NumberRing ring;
  return format_number(RadixKind::kOct, ring, value, width);
}

const char* text_hex(uint64_t value, int32_t width) {
  static NumberRing ring;
  return format_number(RadixKind::kHex, ring, value, width);
}

const char* text_dec(uint64_t value, int32_t width) {
  static NumberRing ring;
  return format_number(RadixKind::kDec, ring, value, width);
}

// Components are clamped before rounding, so num_round_int32 sees only values between 0 and 255.
// Red 300, green -5 and blue 16 give #FF0010; NULL counts as 0.
const char* text_rgb_hex(double red, double green, double blue) {
  static ResultRing<8, 16> ring;
  auto component = [](double x) -> unsigned {
    if (rt_is_null(x) || x <= 0) return 0;
    if (x >= 255) return 255;
    int32_t v = num_round_int32(x);
    return static_cast<unsigned>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  char* slot = ring.next();
  std::snprintf(slot, 16, "#%02X%02X%02X", component(red), component(green), component(blue));
  return slot;
}

// The static ring sits inside each generated function, so every command and form has its own, and
// a BIN result is not displaced by a HEX one.
#define ORV_RADIX_ARRAY_FORMS(lower, R)                                                        \
  const char* text_##lower##_of_array(const char* name, int32_t width, const char* separator) { \
    static HeapRing ring;                                                                      \
    return number_array_text(R, ring, name, width, separator);                                 \
  }                                                                                            \
  const char* text_##lower##_of_string_array(const char* name, int32_t width, const char* separator) { \
    static HeapRing ring;                                                                      \
    return string_array_text(R, ring, name, width, separator);                                 \
  }
ORV_RADIX_ARRAY_FORMS(bin, RadixKind::kBin)
ORV_RADIX_ARRAY_FORMS(oct, RadixKind::kOct)
ORV_RADIX_ARRAY_FORMS(hex, RadixKind::kHex)
ORV_RADIX_ARRAY_FORMS(dec, RadixKind::kDec)
#undef ORV_RADIX_ARRAY_FORMS

const char* text_hex_of_bytes(const char* text) { return bytes_text(RadixKind::kHex, text, 0); }
const char* text_bin_of_bytes(const char* text) { return bytes_text(RadixKind::kBin, text, 0); }
// Width is a minimum per byte: the letter A with width 5 gives 00065, and a width below 1 becomes
// 3.
const char* text_dec_of_bytes(const char* text, int32_t width) { return bytes_text(RadixKind::kDec, text, width); }
const char* text_oct_of_bytes(const char* text, int32_t width) { return bytes_text(RadixKind::kOct, text, width); }

// The unnamed width gives the four radix_byte functions one signature. out needs 3 bytes here.
void radix_byte_hex(unsigned value, int32_t, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = kDigits[(value >> 4) & 15u];
  out[1] = kDigits[value & 15u];
  out[2] = '\0';
}

// Writes eight digits, highest bit first, so out must have room for 9 bytes.
void radix_byte_bin(unsigned value, int32_t, char* out) {
  for (int b = 7; b >= 0; --b) *out++ = ((value >> b) & 1u) ? '1' : '0';
  *out = '\0';
}

void radix_byte_dec(unsigned value, int32_t width, char* out) {
  if (width <= 0) width = 3;
  // out must hold kRadixByteMaxChars + 1 bytes; stopping on a larger width keeps snprintf from
  // cutting the digits short.
  if (width > kRadixByteMaxChars) rt_raise_error(radix_names(RadixKind::kDec).too_long);
  std::snprintf(out, kRadixByteMaxChars + 1, "%0*u", static_cast<int>(width), value & 255u);
}

void radix_byte_oct(unsigned value, int32_t width, char* out) {
  if (width <= 0) width = 3;
  if (width > kRadixByteMaxChars) rt_raise_error(radix_names(RadixKind::kOct).too_long);
  std::snprintf(out, kRadixByteMaxChars + 1, "%0*o", static_cast<int>(width), value & 255u);
}

// Digits go out one at a time without a ring slot, so the length limit of text_bin does not apply.
// Width 70 prints six zeros before the 64 value bits.
void print_bin(uint64_t value, int32_t width) {
  if (width > 0) {
    uint64_t v = value & radix_low_bits_mask(width);
    for (int32_t pos = width - 1; pos >= 0; --pos) std::fputc((pos < 64 && ((v >> pos) & 1u)) ? '1' : '0', stdout);
    return;
  }
  char digits[65];
  write_bin_digits(value, 0, digits);
  put_text(digits);
}

// Goes through the ring slot of text_oct, so a width that is too long is fatal here, unlike in
// print_bin and print_hex.
void print_oct(uint64_t value, int32_t width) { put_text(text_oct(value, width)); }

void print_hex(uint64_t value, int32_t width) {
  if (width > 0) {
    std::printf("%0*llX", static_cast<int>(width),
                static_cast<unsigned long long>(value & radix_low_bits_mask(width >= 16 ? 64 : 4 * width)));
  } else {
    std::printf("%llX", static_cast<unsigned long long>(value));
  }
}

// Length decides where to stop, so zero bytes inside the buffer are printed too; print_bin_of_text
// stops at the first one.
void print_bin_of_buffer(const char* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  char digits[kRadixByteMaxChars + 1];
  for (int32_t i = 0; i < length; ++i) {
    radix_byte_bin(static_cast<unsigned char>(bytes[i]), 0, digits);
    put_text(digits);
  }
}

void print_hex_of_buffer(const char* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  // The cast to unsigned char matters where char is signed: byte E3 would otherwise widen to
  // FFFFFFE3.
  for (int32_t i = 0; i < length; ++i) std::printf("%02X", static_cast<unsigned char>(bytes[i]));
}

void print_bin_of_text(const char* text) {
  if (text == nullptr) return;
  char digits[kRadixByteMaxChars + 1];
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    radix_byte_bin(*p, 0, digits);
    put_text(digits);
  }
}

// Always three digits per byte, enough for the largest value 377, so the output can be split back
// into bytes; the letter A prints 101.
void print_oct_of_text(const char* text) {
  if (text == nullptr) return;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) std::printf("%03o", *p);
}

void print_hex_of_text(const char* text) {
  if (text == nullptr) return;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) std::printf("%02X", *p);
}
