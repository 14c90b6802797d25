// PRINTBIN and BYTE: checked number-to-integer conversions, the __ENDIAN byte order, guarded
// writes of standard output in 4096-byte pieces, whole arrays collected 8192 bytes at a
// time, and the byte views of numbers, texts and elements.
#include "runtime/io/printbin.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/io/print_messages.h"
#include "runtime/numeric/arrayops.h"

namespace {

constexpr char kCommand[] = "PRINTBIN";
constexpr char kStdoutName[] = "<stdout>";
constexpr char kArgsName[] = "ARGS";
// 2^63 is exact as a double while 2^63 - 1 is not, so range tests take this as an exclusive upper
// limit and its negative as an inclusive lower one.
constexpr double kTwoPow63 = 9223372036854775808.0;
// Numbers written per array_write_numbers call by printbin_to_array.
constexpr size_t kStoreChunk = 1024;

bool big_endian() { return opt_code(kOptEndian) != 0; }

// The low width bytes of value in __ENDIAN order into out.
void encode(uint64_t value, int width, unsigned char* out) {
  // The loop takes bytes from the low end up and only the target index depends on the order:
  // 0x0102 in two bytes gives 01 02 when big, 02 01 otherwise.
  const bool big = big_endian();
  for (int i = 0; i < width; ++i) {
    unsigned char b = static_cast<unsigned char>(value >> (8 * i));
    out[big ? width - 1 - i : i] = b;
  }
}

// Negative values go out in two's complement, cut to width bytes: -2 in two bytes is FF FE in
// big-endian order. Width must not exceed 8, the size of the local buffer.
void write_int(int64_t value, int width) {
  unsigned char bytes[8];
  encode(static_cast<uint64_t>(value), width, bytes);
  printbin_write(bytes, static_cast<size_t>(width));
}

// Keeps the low 8 bits after the checked conversion: 300 gives 44, -1 gives 255. An infinity or an
// out-of-range number is fatal here too.
unsigned char low_byte(double number) { return static_cast<unsigned char>(printbin_to_int64(number)); }

// Number bytes of a whole array, written when the buffer is full or a text intervenes.
class ByteCollector {
 public:
  ~ByteCollector() { flush(); }
  void add(unsigned char b) {
    // Emptying a full buffer before the store keeps used_ a valid index; the last partial block
    // goes out when the collector is destroyed.
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = b;
  }
  void flush() {
    if (used_) printbin_write(buffer_, used_);
    used_ = 0;
  }

 private:
  unsigned char buffer_[kPrintbinCollectBytes];
  size_t used_ = 0;
};

}  // namespace

int64_t printbin_to_int64(double value) {
  // NULL must be answered before the tests below, which are meant for real numbers.
  if (rt_is_null(value)) return 0;
  if (std::isinf(value)) rt_raise_error(kPrintMsgBinInfinite);
  const double t = std::trunc(value);
  // Written as a negated test so that a NaN, which fails every comparison, is rejected too. The
  // cast below is defined only for values inside this range.
  if (!(t >= -kTwoPow63 && t < kTwoPow63)) rt_raise_error(kPrintMsgBinRange);
  return static_cast<int64_t>(t);
}

double printbin_byte_value(double value) { return static_cast<double>(low_byte(value)); }

float printbin_float_value(double value) {
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
    rt_raise_error(kPrintMsgBinFloatRange);
  return static_cast<float>(value);
}

void printbin_write(const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  // A short write is not an error: the loop goes on from the first unwritten byte. 10000 bytes go
  // out as 4096, 4096 and 1808 when every piece is taken whole.
  while (done < length) {
    size_t piece = length - done < kPrintbinPieceBytes ? length - done : kPrintbinPieceBytes;
    size_t wrote = iowatch_fwrite(p + done, 1, piece, stdout, kCommand, kStdoutName);
    // Zero progress has to end the loop, or it would repeat forever. The stream's error flag is
    // sticky, so one set by earlier output is fatal here as well.
    if (wrote == 0 || std::ferror(stdout)) rt_raise_error(kPrintMsgBinWrite);
    done += wrote;
  }
}

void printbin_byte(int64_t value) {
  unsigned char b = static_cast<unsigned char>(value);
  printbin_write(&b, 1);
}

void printbin_u16(int64_t value) { write_int(value, 2); }
void printbin_u32(int64_t value) { write_int(value, 4); }
void printbin_u64(int64_t value) { write_int(value, 8); }

void printbin_int_list(int32_t width_code, int32_t count, const int64_t* values) {
  if (count <= 0 || !values) return;
  const int width = width_code <= 1 ? 1 : width_code == 2 ? 2 : width_code == 4 ? 4 : 8;
  for (int32_t i = 0; i < count; ++i) write_int(values[i], width);
}

void printbin_float32(float value) { write_int(static_cast<int64_t>(std::bit_cast<uint32_t>(value)), 4); }

void printbin_float64(double value) { write_int(static_cast<int64_t>(std::bit_cast<uint64_t>(value)), 8); }

void printbin_text(const char* text) {
  if (!text) return;
  printbin_write(text, static_cast<size_t>(text_length_checked(text)));
}

void printbin_value(const Value* value) {
  if (!value) return;
  if (value->type == kValueText) {
    printbin_text(value->text);
  } else {
    printbin_byte(printbin_to_int64(value->number));
  }
}

void printbin_array(const char* name) {
  ArrayDesc* a = array_find(name);
  if (!a) return;
  const int64_t base = array_option_base();
  const int64_t count = pix_usable_element_count(a);
  ByteCollector bytes;
  array_visit_slots(a, [&](auto span) {
    // The end is an absolute slot number, since slots below the option base are skipped, and it is
    // cut to what the span holds.
    const int64_t end = base + count < span.count ? base + count : span.count;
    for (int64_t slot = base; slot < end; ++slot) {
      const auto& element = span.slots[slot];
      // Decided at compile time for each slot type: byte slots need neither the text test nor the
      // number conversion.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(element)>, uint8_t>) {
        bytes.add(element);
      } else {
        if (slot_is_text(element)) {
          // printbin_text writes at once, so the numbers collected so far must go out first to
          // keep element order.
          bytes.flush();
          printbin_text(array_slot_text(a, slot));
        } else {
          bytes.add(low_byte(slot_number(element)));
        }
      }
    }
  });
}

void printbin_array_trim(const char* name, int32_t trim) {
  ArrayDesc* a = array_find(name);
  if (!a) return;
  const int64_t base = array_option_base();
  int64_t count = pix_usable_element_count(a);
  if (trim) {
    while (count > 0) {
      Value v = array_slot_peek(a, base + count - 1);
      // The type is tested first because number is only meaningful for a non-text slot. The test
      // is on the byte, not the number: from 65, 0, 256 only 65 stays, as 256 has low byte 0.
      if (v.type == kValueText || rt_is_null(v.number) || low_byte(v.number) != 0) break;
      --count;
    }
  }
  for (int64_t k = 0; k < count; ++k) {
    Value v = array_slot_peek(a, base + k);
    printbin_value(&v);
  }
}

void printbin_array_count(const char* name, double start, double count) {
  ArrayDesc* a = array_find_or_error(name);
  // The comparison with floor rejects fractions, and the limits make the cast to an integer below
  // well defined.
  if (rt_is_null(count) || count != std::floor(count) || count < 0 || count > INT_MAX)
    rt_raise_error(kPrintMsgBinLength);
  const int64_t first = array_resolve_index_of(a, start);
  int64_t end = first + static_cast<int64_t>(count);
  // Computed in 64 bits so that adding 1 to the upper index cannot overflow. With upper index 10,
  // start 8 and count 5, end drops from 13 to 11 and slots 8 to 10 are written.
  if (end > static_cast<int64_t>(a->upper_index) + 1) end = static_cast<int64_t>(a->upper_index) + 1;
  for (int64_t slot = first; slot < end; ++slot) {
    Value v = array_slot_peek(a, slot);
    printbin_value(&v);
  }
}

void printbin_array_range(const char* name, double first, double last) {
  ArrayDesc* a = array_find_or_error(name);
  const int64_t from = array_resolve_index_of(a, first);
  const int64_t to = array_resolve_index_of(a, last);
  // Both ends are resolved and compared before the first byte is written, so a bad range leaves no
  // partial output.
  if (to < from) rt_raise_error(kPrintMsgBinReversedRange);
  for (int64_t slot = from; slot <= to; ++slot) {
    Value v = array_slot_peek(a, slot);
    printbin_value(&v);
  }
}

void printbin_hash_element(const char* name, const char* key) {
  if (name && std::strcmp(name, kArgsName) == 0) {
    printbin_text(hash_get_text(name, key));
    return;
  }
  HashVar* h = hash_find(name);
  HashEntry* e = h && key ? hash_find_entry(h, key) : nullptr;
  if (e && (e->value.type == kHashText || e->value.type == kHashBytes)) {
    // The stored length: a binary value keeps its NUL bytes.
    if (e->value.bytes) printbin_write(e->value.bytes, static_cast<size_t>(e->value.length));
    // Returns even when the entry has no bytes, so an empty text writes nothing instead of falling
    // through to a number byte.
    return;
  }
  printbin_byte(printbin_to_int64(arrayop_hash_number_or_length(name, key)));
}

void printbin_flush() {
  if (iowatch_fflush(stdout, kCommand, kStdoutName) != 0 || std::ferror(stdout))
    rt_raise_error(kPrintMsgBinFlush);
}

// ---------------------------------------------------------------- byte views

namespace {

// Limiting positions to the int range keeps the later floor, cast and end-relative addition free
// of overflow.
bool position_usable(double position) {
  return std::isfinite(position) && position >= INT_MIN && position <= INT_MAX;
}

}  // namespace

double byte_of_number(double value, double position) {
  if (rt_is_null(value)) return rt_null_value();
  if (!position_usable(position)) return 0;
  if (!std::isfinite(value) || !(value >= -kTwoPow63 && value < kTwoPow63)) rt_raise_error(kPrintMsgByteRange);
  const double f = std::floor(value);
  if (!(f >= -kTwoPow63)) rt_raise_error(kPrintMsgByteRange);
  const int64_t v = static_cast<int64_t>(f);
  // Negative values keep all eight bytes of their two's complement form; others use the fewest
  // bytes that hold them, at least one, so 0 has one byte.
  int64_t count = 8;
  if (v >= 0) {
    count = 1;
    while (count < 8 && (static_cast<uint64_t>(v) >> (8 * count)) != 0) ++count;
  }
  int64_t p = static_cast<int64_t>(std::floor(position));
  // Maps -1 to the last byte. For 258 (01 02, count 2), position -1 becomes 2 and gives 2, while
  // position 1 shifts right by 8 and gives 1.
  if (p < 0) p += count + 1;
  if (p < 1 || p > count) return 0;
  return static_cast<double>((static_cast<uint64_t>(v) >> (8 * (count - p))) & 0xFFu);
}

double byte_of_text(const char* text, double position) {
  if (!text || !position_usable(position)) return 0;
  int64_t p = static_cast<int64_t>(std::floor(position));
  const int64_t n = static_cast<int64_t>(std::strlen(text));
  // For "ABC", position -1 becomes 3 and gives 67; position 0 stays 0 and is rejected below.
  if (p < 0) p += n + 1;
  if (p < 1 || p > n) return 0;
  return static_cast<double>(static_cast<unsigned char>(text[p - 1]));
}

double byte_of_element(const Value* value, double position) {
  if (!value) return 0;
  if (value->type == kValueText) return byte_of_text(value->text, position);
  return byte_of_number(value->number, position);
}

double element_byte_length(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  const char* text = array_slot_text(a, array_resolve_index_of(a, index));
  // A null text marks a number element, which counts as one byte.
  return text ? static_cast<double>(std::strlen(text)) : 1.0;
}

void printbin_to_array(const char* name, int32_t bytes_per_value, int32_t count, const int64_t* values) {
  const int64_t base = array_option_base();
  // Both factors must be positive: a negative width times a negative count is no size.
  const int64_t width = bytes_per_value <= 1 ? 1 : bytes_per_value;
  // The product is formed in 64 bits, where two 32-bit factors cannot overflow.
  const int64_t total = bytes_per_value <= 0 || count <= 0 ? 0 : width * count;
  if (total <= 0 || !values) {
    // An upper index one below the base leaves the array with no elements.
    cmd_dim(name, static_cast<double>(base - 1));
    return;
  }
  ArrayDesc* a = cmd_dim(name, static_cast<double>(base + total - 1));
  double chunk[kStoreChunk];
  size_t used = 0;
  int64_t slot = base;
  unsigned char bytes[8];
  for (int32_t i = 0; i < count; ++i) {
    if (width == 1) {
      bytes[0] = static_cast<unsigned char>(values[i]);
    } else {
      // Widths above eight bytes hold the value in their low eight, the rest zero.
      unsigned char wide[8];
      const int w = width > 8 ? 8 : static_cast<int>(width);
      encode(static_cast<uint64_t>(values[i]), w, wide);
      std::memcpy(bytes, wide, 8);
      (void)w;
    }
    for (int64_t k = 0; k < width; ++k) {
      double b = 0;
      if (width == 1) {
        b = bytes[0];
      } else if (width <= 8) {
        b = bytes[k];
      } else {
        // Wider than eight: the pad bytes sit on the most significant side.
        const int64_t pad = width - 8;
        const bool big = big_endian();
        // For width 10 in big-endian order pad is 2, so k = 0 and 1 give zeros and k = 2 reads
        // bytes[0]; in little-endian order k = 8 and 9 give the zeros.
        const int64_t at = big ? k - pad : k;
        b = at >= 0 && at < 8 ? bytes[at] : 0;
      }
      chunk[used++] = b;
      // A chunk may fill in the middle of a value; slot moves on by the amount stored, so the next
      // chunk continues right behind it.
      if (used == kStoreChunk) {
        array_write_numbers(a, slot, static_cast<int64_t>(used), chunk);
        slot += static_cast<int64_t>(used);
        used = 0;
      }
    }
  }
  if (used) array_write_numbers(a, slot, static_cast<int64_t>(used), chunk);
}
