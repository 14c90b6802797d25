// The runtime's one raw-deflate decoder (RFC 1951, no zlib header), over zlib with every
// allocation on the tracked allocator. It streams: input is fed in pieces, output is handed
// to the caller's sink as it grows and counted against the caller's limit, so an entry is
// never held whole unless the caller asks for a buffer. The entry reader (zip_entry.h)
// inflates through it for UNZIP and the document readers.
#pragma once

#include <cstddef>
#include <cstdint>

// Output handed to the sink per call at most.
constexpr size_t kInflateChunkBytes = 65536;

enum InflateStatus : int32_t {
  kInflateMore = 0,        // all input taken; the stream has not ended yet
  kInflateDone = 1,        // the deflate stream ended
  kInflateCorrupt = 2,     // the data is no valid deflate stream
  kInflateTooLarge = 3,    // the output would pass the limit (nothing past it was handed on)
  kInflateSinkFailed = 4,  // the sink answered false
};

// Receives each piece of output; false stops the inflate with kInflateSinkFailed.
using InflateSink = bool (*)(void* context, const unsigned char* bytes, size_t length);

// One inflate in progress. Start it with zip_inflate_begin and always end it with
// zip_inflate_end.
struct ZipInflater {
  void* stream;       // zlib's z_stream (tracked)
  unsigned char* out; // the chunk buffer (tracked, kInflateChunkBytes)
  uint64_t produced;  // output bytes handed to the sink so far
  uint64_t limit;     // the most output allowed
  bool finished;      // the stream's end was seen
};

// Prepares an inflate whose whole output may be at most limit bytes.
void zip_inflate_begin(ZipInflater* inflater, uint64_t limit);
// Feeds length bytes of input. Bytes after the end of the stream are ignored.
InflateStatus zip_inflate_feed(ZipInflater* inflater, const unsigned char* bytes, size_t length,
                               InflateSink sink, void* context);
void zip_inflate_end(ZipInflater* inflater);

// A tracked buffer that zip_inflate_buffer_sink fills: its capacity doubles from 4096 as
// output comes (a capacity reserved beforehand is used first), one byte always left for a
// closing NUL. Start it zeroed.
struct InflateBuffer {
  unsigned char* data;
  size_t length;
  size_t capacity;
};
// The sink that appends to the InflateBuffer at context; it never refuses.
bool zip_inflate_buffer_sink(void* context, const unsigned char* bytes, size_t length);
// The buffer's bytes, NUL-terminated (a one-byte block when none came), with their count in
// *length when given; the buffer is empty afterwards and the caller frees the bytes.
unsigned char* zip_inflate_buffer_take(InflateBuffer* buffer, size_t* length);

// Inflates a whole raw deflate stream into a new tracked buffer (one byte more than the
// output, NUL-terminated) with its length. Null when the data is corrupt or truncated, or
// when the output would pass limit bytes.
unsigned char* zip_inflate_to_buffer(const unsigned char* bytes, size_t length, uint64_t limit,
                                     size_t* out_length);
