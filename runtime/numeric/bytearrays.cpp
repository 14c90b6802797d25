// BITWRITE/BITREAD, TOUTF8/FROMUTF8 and the checksums over byte arrays. Elements are
// reached only through positions checked against the storage actually allocated.
#include "runtime/numeric/bytearrays.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/numeric/checksums.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/itemlists.h"
#include "runtime/numeric/numeric_messages.h"

namespace {

// Moves data between the interpreter's arrays and byte-level formats, one byte per element. The
// checksum and FROMUTF8 entry points share one path: a name and optional slices are resolved into
// position runs, and for_each_byte_run checks each element and hands the bytes on in chunks.
// BITWRITE and BITREAD keep their state in the array's own bit cursor, so a stream continues from
// call to call, and the last partial byte reaches the array only through bitcursor_flush. Errors
// go through rt_raise_error, and the code after such a call relies on it not returning.
constexpr size_t kMessageBytes = 512;

// The two FROMUTF8 working buffers: the decoded bytes and the text being built. Each is
// set while held, so an exit in between (a fatal error) can still free it.
unsigned char* g_fromutf8_bytes = nullptr;
// Takes over the same block from g_fromutf8_bytes once the bytes are validated. The two are not
// set to the same block when a fatal call can happen, so the exit handler frees it once.
char* g_fromutf8_text = nullptr;

// Parses an order text: optional spaces, LSB or MSB in any case, optional spaces. Null
// takes the __BITORDER setting. False for anything else.
bool parse_order(const char* order, int32_t* out) {
  // The setting is read at each call, so a changed setting applies to the next command that passes
  // no order. Code 0 means LSB, any other code MSB.
  if (!order) {
    *out = opt_code(kOptBitOrder) == 0 ? 0 : 1;
    return true;
  }
  const char* p = order;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Three letters plus a terminator, so strcmp can compare the upper-cased copy.
  char w[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // Stops at the terminator, so a text shorter than three letters is refused before anything
    // behind it is read.
    if (!p[i]) return false;
    w[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
  }
  p += 3;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Only spaces may follow the word: " msb " is accepted, "MSBX" is not.
  if (*p) return false;
  if (std::strcmp(w, "LSB") == 0) *out = 0;
  else if (std::strcmp(w, "MSB") == 0) *out = 1;
  else return false;
  return true;
}

// A byte element (none: beyond the storage) for CRC32, ADLER32 and FROMUTF8; fatal messages
// name the command.
template <class Slot>
unsigned char array_byte_at(const Slot* v, const char* what) {
  char msg[kMessageBytes];
  // NULL is tested before text because slot_number is only meaningful for a slot that is not text.
  // A null slot pointer, meaning a position beyond the storage, is reported in the same way as a
  // NULL element.
  if (!v || (!slot_is_text(*v) && rt_is_null(slot_number(*v)))) {
    std::snprintf(msg, sizeof msg, kByteMsgNull, what, what);
    rt_raise_error(msg);
  }
  if (slot_is_text(*v)) {
    std::snprintf(msg, sizeof msg, kByteMsgNotNumeric, what, what, what);
    rt_raise_error(msg);
  }
  double d = slot_number(*v);
  // Written as a negated test so that NaN fails too. Fractions are allowed and floored afterwards:
  // 255.9 gives 255, while 256 and -0.5 are fatal.
  if (!(d >= 0 && d < 256)) {
    std::snprintf(msg, sizeof msg, kByteMsgRange, what, what);
    rt_raise_error(msg);
  }
  return static_cast<unsigned char>(std::floor(d));
}

// Positions [lo, hi) per slice; a run over all used elements when count < 0.
struct Run {
  // Zero-based and independent of the option base, which is added only when a slot is fetched. A
  // run with lo equal to hi holds nothing.
  int64_t lo, hi;
};

// Visits the bytes of the selected runs in order; visit(bytes, n) in chunks.
template <class Visit>
void for_each_byte_run(const ArrayDesc* a, const Run* runs, int32_t run_count, const char* what,
                       Visit visit) {
  // Batches bytes so that visit runs once per 4096 elements instead of once per element. The chunk
  // is reused, so visit must consume or copy the bytes before it returns.
  unsigned char chunk[4096];
  const int64_t base = array_option_base();
  array_visit_slots(a, [&](auto span) {
    for (int32_t r = 0; r < run_count; ++r) {
      // Filling starts afresh for each run, so a chunk never spans two slices. The consumers carry
      // their own state across chunks, which makes several slices act as one continuous stream.
      size_t filled = 0;
      for (int64_t p = runs[r].lo; p < runs[r].hi; ++p) {
        // Negative positions become a null slot here, so they end in the NULL message instead of
        // indexing in front of the storage.
        chunk[filled++] = array_byte_at(p >= 0 ? span_slot(span, base + p) : nullptr, what);
        if (filled == sizeof chunk) {
          visit(chunk, filled);
          filled = 0;
        }
      }
      // Hands over the rest of a run: 5000 elements arrive as one chunk of 4096 and one of 904.
      if (filled) visit(chunk, filled);
    }
  });
}

// Resolves the selection of a command: whole array (count < 0) or the slices.
int32_t resolve_runs(const ArrayDesc* a, int32_t count, const double* starts,
                     const double* seconds, const int32_t* modes, Run* runs) {
  // A negative count is the internal sign for the whole array, and the slice pointers may then be
  // null. An array with no used elements yields no run at all.
  if (count < 0) {
    runs[0].lo = 0;
    runs[0].hi = a->used_count > 0 ? a->used_count : 0;
    return runs[0].hi > 0 ? 1 : 0;
  }
  int32_t n = 0;
  for (int32_t k = 0; k < count; ++k) {
    int64_t lo = 0, hi = 0;
    // Slices that do not resolve are left out, so the result can be smaller than count. The order
    // given by the caller is kept, and overlapping slices are each visited in full.
    if (arrayop_resolve_slice(a, starts[k], seconds[k], modes[k], &lo, &hi)) runs[n++] = {lo, hi};
  }
  return n;
}

// Runs resolve_runs into a tracked block sized for count slices.
struct RunBlock {
  // Owned by this struct and freed by its destructor. It is filled through a pointer, since a
  // copied RunBlock would free the same block twice.
  Run* runs = nullptr;
  int32_t count = 0;
  ~RunBlock() { mem_free(runs); }
};

// Allocates at least one Run even for a count of 0 or less, because the whole-array case writes
// runs[0].
void select_runs(const ArrayDesc* a, int32_t count, const double* starts, const double* seconds,
                 const int32_t* modes, RunBlock* out) {
  size_t slots = count < 1 ? 1 : static_cast<size_t>(count);
  out->runs = static_cast<Run*>(mem_calloc(slots, sizeof(Run)));
  out->count = resolve_runs(a, count, starts, seconds, modes, out->runs);
}

// The register starts at 0 and passes through every chunk, so the slices give the CRC of their
// bytes joined in order. With nothing selected the result is 0. A double holds any 32-bit value
// exactly.
double crc_of(const char* name, int32_t count, const double* starts, const double* seconds,
              const int32_t* modes) {
  ArrayDesc* a = array_find_or_error(name);
  RunBlock block;
  select_runs(a, count, starts, seconds, modes, &block);
  uint32_t crc = 0;
  for_each_byte_run(a, block.runs, block.count, "CRC32",
                    [&](const unsigned char* b, size_t n) { crc = crc32_update(crc, b, n); });
  return static_cast<double>(crc);
}

// Works like crc_of, but the Adler-32 register starts at 1, which is also the result when nothing
// is selected.
double adler_of(const char* name, int32_t count, const double* starts, const double* seconds,
                const int32_t* modes) {
  ArrayDesc* a = array_find_or_error(name);
  RunBlock block;
  select_runs(a, count, starts, seconds, modes, &block);
  uint32_t adler = 1;
  for_each_byte_run(a, block.runs, block.count, "ADLER32",
                    [&](const unsigned char* b, size_t n) { adler = adler32_update(adler, b, n); });
  return static_cast<double>(adler);
}

// Sizes the selection, collects the bytes in a global working buffer, validates them as a whole
// and returns a temporary copy. Validation has to wait for all the bytes because a character may
// be split across chunks or even across two slices.
const char* fromutf8_of(const char* name, int32_t count, const double* starts,
                        const double* seconds, const int32_t* modes, const char* oom_message) {
  ArrayDesc* a = array_find_or_error(name);
  RunBlock block;
  select_runs(a, count, starts, seconds, modes, &block);
  uint64_t total = 0;
  // Summed in 64 bits, since overlapping slices can select more bytes than the array has elements.
  for (int32_t r = 0; r < block.count; ++r) total += static_cast<uint64_t>(block.runs[r].hi - block.runs[r].lo);
  if (total == 0) return temp_copy_string("");
  if (total > kMaxTextBytes) rt_raise_error(kByteMsgFromUtf8TooLong);
  (void)oom_message;  // the tracked allocator reports its own fatal memory error
  // Held in the global before any element is read: array_byte_at can raise a fatal error in the
  // middle of the copy, and the exit handler then still finds the buffer. The extra byte is for
  // the terminator.
  g_fromutf8_bytes = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(total) + 1));
  uint64_t at = 0;
  for_each_byte_run(a, block.runs, block.count, "FROMUTF8", [&](const unsigned char* b, size_t n) {
    std::memcpy(g_fromutf8_bytes + at, b, n);
    at += n;
  });
  int fault = utf8_validate(g_fromutf8_bytes, total);
  // A zero byte is refused although UTF-8 permits it, because the result is a zero-terminated text
  // and would end there.
  if (fault == 1) {
    fromutf8_free_buffers_at_exit();
    rt_raise_error(kByteMsgFromUtf8Nul);
  }
  if (fault == 2) {
    fromutf8_free_buffers_at_exit();
    rt_raise_error(kByteMsgFromUtf8Invalid);
  }
  g_fromutf8_bytes[total] = 0;
  g_fromutf8_text = reinterpret_cast<char*>(g_fromutf8_bytes);
  // Cleared right after the handover and before temp_copy_string, so an exit during that call
  // frees the block through g_fromutf8_text alone.
  g_fromutf8_bytes = nullptr;
  char* result = temp_copy_string(g_fromutf8_text);
  mem_free(g_fromutf8_text);
  g_fromutf8_text = nullptr;
  return result;
}

// Appends one byte to the array's stream at its usable element count.
void emit_byte(ArrayDesc* a, unsigned char byte) {
  if (!a) rt_raise_error(kBitMsgWriteNoTarget);
  array_copy_elements(a);
  // The write position is derived from the element count each time and not kept in the cursor, so
  // bytes are appended after whatever the array holds now. With base 0 and three usable elements
  // the byte goes to slot 3 and used_count becomes 4.
  int64_t k = pix_usable_element_count(a);
  int64_t slot = static_cast<int64_t>(array_option_base()) + k;
  // Slot numbers are computed in 64 bits but stored as int32, so the limit is tested before the
  // casts below.
  if (slot > INT32_MAX || slot < 0) rt_raise_error(kBitMsgWriteOutOfMemory);
  if (slot > a->upper_index || !array_slot_valid(a, slot)) {
    // Grows like PUSH: geometric underneath, exact upper index.
    arrayop_resize(a, static_cast<int32_t>(slot));
  }
  array_slot_set_number(a, slot, byte);
  a->used_count = static_cast<int32_t>(k + 1);
}

}  // namespace

// --- UTF-8 ---------------------------------------------------------------------------------

int utf8_validate(const unsigned char* s, uint64_t n) {
  uint64_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c == 0) return 1;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    // Only the second byte ever has a narrower range. After 0xE0 it must be at least 0xA0 and
    // after 0xF0 at least 0x90, which rules out overlong forms: E0 80 80 is refused.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c == 0xE0) {
      len = 3;
      lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      len = 3;
    } else if (c == 0xED) {
      len = 3;
      hi = 0x9F;  // no surrogates
    } else if (c == 0xF0) {
      len = 4;
      lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      len = 4;
    } else if (c == 0xF4) {
      len = 4;
      hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return 2;
    }
    // Must come before the continuation bytes are read, so that a sequence cut off at the end
    // never reads past n. The subtraction cannot wrap because i is below n here.
    if (n - i < static_cast<uint64_t>(len)) return 2;
    if (s[i + 1] < lo || s[i + 1] > hi) return 2;
    for (int k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return 2;
    }
    i += static_cast<uint64_t>(len);
  }
  return 0;
}

double text_first_code_point(const char* text) {
  if (!text || !*text) return rt_null_value();
  int len = utf8_char_length(text);
  if (len <= 0) return rt_null_value();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  // The length comes from the lead byte alone. Looking for the terminator first keeps
  // utf8_validate from reading behind a text that ends in the middle of a character.
  for (int i = 1; i < len; ++i) {
    if (!s[i]) return rt_null_value();
  }
  if (utf8_validate(s, static_cast<uint64_t>(len)) != 0) return rt_null_value();
  return static_cast<double>(utf8_decode(text, len));
}

void cmd_toutf8(const char* target, const char* text) {
  if (!text) rt_raise_error(kByteMsgToUtf8Null);
  uint64_t n = std::strlen(text);
  int32_t base = array_option_base();
  if (n > static_cast<uint64_t>(INT32_MAX) - 1) rt_raise_error(kCoreMsgDimRange);
  // The upper index includes the option base: 3 bytes give upper index 2 with base 0 and 3 with
  // base 1.
  ArrayDesc* a = cmd_dim(target, static_cast<double>(n) + base - 1);
  array_visit_slots_mut(a, ElemKind::kU8, [&](auto span) {
    for (int64_t i = 0; i < static_cast<int64_t>(n) && base + i < span.count; ++i) {
      // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed: 0xC3 is
      // stored as 195, not -61.
      slot_set_number(span.slots[base + i], static_cast<unsigned char>(text[i]));
    }
  });
  a->used_count = static_cast<int32_t>(n);
}

const char* fromutf8_array(const char* name) {
  return fromutf8_of(name, -1, nullptr, nullptr, nullptr, kByteMsgFromUtf8OutOfMemory);
}

const char* fromutf8_slice(const char* name, double start, double second, int32_t end_flag) {
  int32_t mode = end_flag ? kSliceModeEnd : kSliceModeLength;
  return fromutf8_of(name, 1, &start, &second, &mode, kByteMsgFromUtf8SliceOutOfMemory);
}

const char* fromutf8_slices(const char* name, int32_t count, const double* starts,
                            const double* seconds, const int32_t* modes) {
  // A negative count is turned into 0, because fromutf8_of would read it as the whole array. Zero
  // slices give an empty text.
  return fromutf8_of(name, count < 0 ? 0 : count, starts, seconds, modes, kByteMsgFromUtf8SlicesOutOfMemory);
}

void fromutf8_free_buffers_at_exit() {
  mem_free(g_fromutf8_bytes);
  g_fromutf8_bytes = nullptr;
  mem_free(g_fromutf8_text);
  g_fromutf8_text = nullptr;
}

// --- Checksums -------------------------------------------------------------------------------

double crc32_array(const char* name) { return crc_of(name, -1, nullptr, nullptr, nullptr); }
double crc32_slice(const char* name, double start, double second, int32_t end_flag) {
  int32_t mode = end_flag ? kSliceModeEnd : kSliceModeLength;
  return crc_of(name, 1, &start, &second, &mode);
}
double crc32_slices(const char* name, int32_t count, const double* starts, const double* seconds,
                    const int32_t* modes) {
  // Clamped for the same reason as in fromutf8_slices: a negative count must not select the whole
  // array.
  return crc_of(name, count < 0 ? 0 : count, starts, seconds, modes);
}
double adler32_array(const char* name) { return adler_of(name, -1, nullptr, nullptr, nullptr); }
double adler32_slice(const char* name, double start, double second, int32_t end_flag) {
  int32_t mode = end_flag ? kSliceModeEnd : kSliceModeLength;
  return adler_of(name, 1, &start, &second, &mode);
}
double adler32_slices(const char* name, int32_t count, const double* starts,
                      const double* seconds, const int32_t* modes) {
  return adler_of(name, count < 0 ? 0 : count, starts, seconds, modes);
}

// --- Bit streams -------------------------------------------------------------------------------

void cmd_bitwrite(const char* name, double value, double count, const char* order) {
  var_check_array_name(name);
  ArrayDesc* a = array_get_or_create(frame_find_array_owner(name), name);
  // NULL is refused before the comparisons below, which a NaN would slip through.
  if (rt_is_null(value)) rt_raise_error(kBitMsgWriteValueNull);
  if (rt_is_null(count)) rt_raise_error(kBitMsgWriteCountNull);
  if (value < 0) rt_raise_error(kBitMsgWriteValueNegative);
  double fc = std::floor(count);
  if (!(fc >= 1 && fc <= 32)) {
    rt_raise_error(kBitMsgWriteCountRange);
  }
  int32_t ord = 0;
  if (!parse_order(order, &ord)) {
    rt_raise_error(kBitMsgWriteOrder);
  }
  BitCursor* c = &a->bits;
  // The order may change only on a byte boundary, since the pending bits are already laid out for
  // the old order.
  if (c->pendingCount > 0 && c->writeOrder != ord) {
    rt_raise_error(kBitMsgWriteMixedOrder);
  }
  int n = static_cast<int>(fc);
  uint64_t v = num_floor_u64_or_zero(value);
  // Drops bits above the count, so value 9 with count 3 writes 001. The count is at most 32, so
  // the shift stays defined.
  if (n < 64) v &= (uint64_t{1} << n) - 1;
  c->writeOrder = ord;
  if (ord == 1) {
    // MSB order sends the highest of the n bits first and shifts the buffer left. Value 5 in 3
    // bits and then 3 in 5 bits gives 10100011, stored as 163.
    for (int i = n - 1; i >= 0; --i) {
      c->writeBuffer = (c->writeBuffer << 1) | ((v >> i) & 1u);
      if (++c->pendingCount == 8) {
        emit_byte(a, static_cast<unsigned char>(c->writeBuffer & 0xFFu));
        c->writeBuffer = 0;
        c->pendingCount = 0;
      }
    }
  } else {
    // LSB order places new bits above the pending ones. Value 5 in 3 bits and then 3 in 5 bits
    // gives 5 | 24 = 29. At most 7 bits are pending here, so the shifted value needs at most 39
    // bits.
    c->writeBuffer |= v << c->pendingCount;
    c->pendingCount += n;
    while (c->pendingCount >= 8) {
      emit_byte(a, static_cast<unsigned char>(c->writeBuffer & 0xFFu));
      c->writeBuffer >>= 8;
      c->pendingCount -= 8;
    }
  }
}

// Ends a written stream. Without it up to 7 bits stay in the cursor and never reach the array.
// Calling it with nothing pending adds no byte, and afterwards the next write may use the other
// order.
void bitcursor_flush(const char* name) {
  var_check_array_name(name);
  ArrayDesc* a = array_get_or_create(frame_find_array_owner(name), name);
  BitCursor* c = &a->bits;
  if (c->pendingCount > 0) {
    // MSB bits sit at the low end of the buffer and must move up so that the zero padding follows
    // them: pending 101 becomes 10100000, or 160. LSB bits are already in place and 101 stays 5.
    uint64_t byte = c->writeOrder == 1 ? (c->writeBuffer << (8 - c->pendingCount)) : c->writeBuffer;
    emit_byte(a, static_cast<unsigned char>(byte & 0xFFu));
  }
  c->writeBuffer = 0;
  c->pendingCount = 0;
}

void bitcursor_reset(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  // Discards pending write bits without emitting them and sends reading back to the first bit. The
  // elements themselves are unchanged.
  std::memset(&a->bits, 0, sizeof a->bits);
}

double cmd_bitread(const char* name, double count, const char* order) {
  ArrayDesc* a = array_find_or_error(name);
  if (rt_is_null(count)) rt_raise_error(kBitMsgReadCountNull);
  double fc = std::floor(count);
  if (!(fc >= 1 && fc <= 32)) {
    rt_raise_error(kBitMsgReadCountRange);
  }
  int32_t ord = 0;
  if (!parse_order(order, &ord)) {
    rt_raise_error(kBitMsgReadOrder);
  }
  BitCursor* c = &a->bits;
  // As with writing, the order may change only when the read position is on a byte boundary.
  if (c->readStarted && (c->readPosition % 8) != 0 && c->readOrder != ord) {
    rt_raise_error(kBitMsgReadMixedOrder);
  }
  int n = static_cast<int>(fc);
  int64_t available = static_cast<int64_t>(pix_usable_element_count(a)) * 8;
  // Checked for the whole count before any bit is taken, so a short stream fails without moving
  // the read position.
  if (available < c->readPosition + n) {
    rt_raise_error(kBitMsgReadShort);
  }
  c->readStarted = 1;
  c->readOrder = ord;
  uint64_t result = 0;
  for (int i = 0; i < n; ++i) {
    int64_t pos = c->readPosition;
    // Position 0..7 is the first element and 8..15 the second, offset by the option base.
    const int64_t slot = array_option_base() + pos / 8;
    const bool text = array_slot_is_text(a, slot);
    if (!array_slot_valid(a, slot) || (!text && rt_is_null(array_slot_number(a, slot)))) {
      rt_raise_error(kBitMsgReadNull);
    }
    if (text) {
      rt_raise_error(kBitMsgReadNotNumeric);
    }
    double f = std::floor(array_slot_number(a, slot));
    if (!(f >= 0 && f <= 255)) {
      rt_raise_error(kBitMsgReadByteRange);
    }
    unsigned byte = static_cast<unsigned>(f);
    // Position 0 is the top bit of a byte in MSB order and the bottom bit in LSB order.
    unsigned bit = ord == 1 ? (byte >> (7 - pos % 8)) & 1u : (byte >> (pos % 8)) & 1u;
    // MSB bits are shifted in from the right, LSB bits are set at place i. The first 3 bits of 163
    // in MSB order, or of 29 in LSB order, both give back 5.
    if (ord == 1) result = (result << 1) | bit;
    else result |= static_cast<uint64_t>(bit) << i;
    c->readPosition = pos + 1;
  }
  return static_cast<double>(result);
}
