// BIN, OCT, HEX and DEC of input sources and files (see radix_streams.h): every byte read
// through the watchdog, its text appended into one shared heap ring that doubles.
#include "runtime/io/radix_streams.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "runtime/numeric/radix.h"
#include "runtime/numeric/text_results.h"

namespace {

using ByteFormatter = void (*)(unsigned, int32_t, char*);

ByteFormatter formatter_of(RadixKind r) {
  switch (r) {
    case RadixKind::kBin: return radix_byte_bin;
    case RadixKind::kOct: return radix_byte_oct;
    case RadixKind::kHex: return radix_byte_hex;
    case RadixKind::kDec: return radix_byte_dec;
  }
  return radix_byte_hex;
}

// The ring shared by every source and file form.
HeapRing& stream_ring() {
  static HeapRing ring;
  return ring;
}

// Appends text to the slot (size doubling from its size, or from 256, until it fits).
void format_buffer_append(int slot, uint64_t* used, const char* text, uint64_t len) {
  HeapRing& ring = stream_ring();
  uint64_t need = 0;
  if (mem_add_overflows(*used, len + 1, &need)) rt_fatal_memory_error(3, UINT64_MAX);
  uint64_t size = ring.sizes[slot] ? ring.sizes[slot] : 256;
  while (size < need) {
    if (mem_mul_overflows(size, 2, &size)) rt_fatal_memory_error(3, UINT64_MAX);
  }
  if (size != ring.sizes[slot]) {
    char* grown = static_cast<char*>(mem_realloc(ring.slots[slot], static_cast<size_t>(size)));
    if (grown == nullptr) rt_fatal_memory_error(2, size);
    ring.slots[slot] = grown;
    ring.sizes[slot] = size;
  }
  std::memcpy(ring.slots[slot] + *used, text, len);
  *used += len;
  ring.slots[slot][*used] = '\0';
}

// Reads stream to its end into the next slot of the shared ring. Returns false on a read
// error (the slot then holds what was read).
bool read_file_formatted(FILE* stream, const char* path, RadixKind r, int32_t width, const char* separator,
                         const char** result) {
  HeapRing& ring = stream_ring();
  int slot = ring.index;
  ring.take(ring.sizes[slot] ? ring.sizes[slot] : 256);
  uint64_t used = 0;
  uint64_t sep_len = separator ? std::strlen(separator) : 0;
  ByteFormatter format = formatter_of(r);
  const char* command = radix_names(r).command;
  bool first = true;
  char buffer[kRadixByteMaxChars + 1];
  int c;
  while ((c = iowatch_fgetc(stream, command, path)) != EOF) {
    if (!first && sep_len > 0) format_buffer_append(slot, &used, separator, sep_len);
    first = false;
    format(static_cast<unsigned>(c), width, buffer);
    format_buffer_append(slot, &used, buffer, std::strlen(buffer));
  }
  *result = ring.slots[slot];
  return !std::ferror(stream);
}

const char* source_text(RadixKind r, int32_t source, int32_t width, const char* separator) {
  const InputSourceTable* table = input_source_table();
  if (source < 0) source = table->default_source;
  if (source >= table->count) rt_raise_error(radix_names(r).source_failed);
  // Checked before the stream is touched, so a bad width never consumes input.
  if ((r == RadixKind::kDec || r == RadixKind::kOct) && width > kRadixByteMaxChars) rt_raise_error(radix_names(r).too_long);
  FILE* stream = input_source_stream(source);
  const char* path = input_source_name(stream);
  const char* result = "";
  if (!read_file_formatted(stream, path, r, width, separator, &result)) rt_raise_error(radix_names(r).source_failed);
  return result;
}

const char* file_text(RadixKind r, const char* path, int32_t width, const char* separator) {
  const char* message = radix_names(r).file_failed;
  if (path == nullptr || path[0] == '\0') rt_raise_error(message);
  if ((r == RadixKind::kDec || r == RadixKind::kOct) && width > kRadixByteMaxChars) rt_raise_error(radix_names(r).too_long);
  char* copy = mem_strdup_or_null(path);
  FILE* stream = file_open_utf8(copy, "rb");
  if (stream == nullptr) {
    mem_free(copy);
    rt_raise_error(message);
  }
  const char* result = "";
  bool ok = read_file_formatted(stream, copy, r, width, separator, &result);
  std::fclose(stream);
  mem_free(copy);
  if (!ok) rt_raise_error(message);
  return result;
}

}  // namespace

#define ORV_RADIX_STREAM_FORMS(lower, R)                                                        \
  const char* text_##lower##_of_source(int32_t source, int32_t width, const char* separator) { \
    return source_text(R, source, width, separator);                                           \
  }                                                                                            \
  const char* text_##lower##_of_file(const char* path, int32_t width, const char* separator) { \
    return file_text(R, path, width, separator);                                               \
  }
ORV_RADIX_STREAM_FORMS(bin, RadixKind::kBin)
ORV_RADIX_STREAM_FORMS(oct, RadixKind::kOct)
ORV_RADIX_STREAM_FORMS(hex, RadixKind::kHex)
ORV_RADIX_STREAM_FORMS(dec, RadixKind::kDec)
#undef ORV_RADIX_STREAM_FORMS
