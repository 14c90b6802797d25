// Raw deflate through zlib's inflate (windowBits -15), output in chunks to a sink and
// counted against a limit; zlib's blocks come from the tracked allocator.
#include "runtime/zip/zip_inflate.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "runtime/core/memory.h"

namespace {

voidpf tracked_zalloc(voidpf, uInt items, uInt size) { return mem_calloc(items, size); }
void tracked_zfree(voidpf, voidpf block) { mem_free(block); }

// zlib counts in uInt: feed at most this much in one call.
constexpr size_t kMaxFeed = UINT_MAX;

}  // namespace

bool zip_inflate_buffer_sink(void* context, const unsigned char* bytes, size_t length) {
  auto* b = static_cast<InflateBuffer*>(context);
  if (b->length + length + 1 > b->capacity) {
    size_t cap = b->capacity ? b->capacity : 4096;
    while (cap < b->length + length + 1) cap *= 2;
    b->data = static_cast<unsigned char*>(mem_realloc(b->data, cap));
    b->capacity = cap;
  }
  std::memcpy(b->data + b->length, bytes, length);
  b->length += length;
  return true;
}

unsigned char* zip_inflate_buffer_take(InflateBuffer* buffer, size_t* length) {
  unsigned char* bytes = buffer->data ? buffer->data : static_cast<unsigned char*>(mem_alloc(1));
  bytes[buffer->length] = 0;
  if (length) *length = buffer->length;
  *buffer = InflateBuffer{nullptr, 0, 0};
  return bytes;
}

void zip_inflate_begin(ZipInflater* inflater, uint64_t limit) {
  auto* z = static_cast<z_stream*>(mem_calloc(1, sizeof(z_stream)));
  z->zalloc = tracked_zalloc;
  z->zfree = tracked_zfree;
  z->opaque = nullptr;
  // Only a bad version or parameters fail here, neither of which can happen; a failed
  // set-up shows as corrupt data on the first feed.
  if (inflateInit2(z, -MAX_WBITS) != Z_OK) {
    mem_free(z);
    z = nullptr;
  }
  inflater->stream = z;
  inflater->out = static_cast<unsigned char*>(mem_alloc(kInflateChunkBytes));
  inflater->produced = 0;
  inflater->limit = limit;
  inflater->finished = false;
}

InflateStatus zip_inflate_feed(ZipInflater* inflater, const unsigned char* bytes, size_t length,
                               InflateSink sink, void* context) {
  auto* z = static_cast<z_stream*>(inflater->stream);
  if (!z) return kInflateCorrupt;
  if (inflater->finished) return kInflateDone;
  for (;;) {
    if (z->avail_in == 0 && length > 0) {
      size_t take = length < kMaxFeed ? length : kMaxFeed;
      z->next_in = const_cast<Bytef*>(bytes);
      z->avail_in = static_cast<uInt>(take);
      bytes += take;
      length -= take;
    }
    z->next_out = inflater->out;
    z->avail_out = static_cast<uInt>(kInflateChunkBytes);
    int rc = inflate(z, Z_NO_FLUSH);
    size_t made = kInflateChunkBytes - z->avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return kInflateCorrupt;
    if (made > 0) {
      if (made > inflater->limit - inflater->produced) return kInflateTooLarge;
      inflater->produced += made;
      if (!sink(context, inflater->out, made)) return kInflateSinkFailed;
    }
    if (rc == Z_STREAM_END) {
      inflater->finished = true;
      z->avail_in = 0;
      return kInflateDone;
    }
    // A full chunk may leave output pending inside zlib: go round again. Otherwise, with
    // every input byte taken, the stream needs the caller's next piece.
    if (made < kInflateChunkBytes && z->avail_in == 0 && length == 0) break;
    if (rc == Z_BUF_ERROR && made == 0) break;
  }
  return kInflateMore;
}

void zip_inflate_end(ZipInflater* inflater) {
  if (auto* z = static_cast<z_stream*>(inflater->stream)) {
    inflateEnd(z);
    mem_free(z);
  }
  mem_free(inflater->out);
  inflater->stream = nullptr;
  inflater->out = nullptr;
}

unsigned char* zip_inflate_to_buffer(const unsigned char* bytes, size_t length, uint64_t limit,
                                     size_t* out_length) {
  if (out_length) *out_length = 0;
  ZipInflater inf;
  zip_inflate_begin(&inf, limit);
  InflateBuffer buffer{nullptr, 0, 0};
  InflateStatus st = zip_inflate_feed(&inf, bytes, length, zip_inflate_buffer_sink, &buffer);
  zip_inflate_end(&inf);
  if (st != kInflateDone) {
    mem_free(buffer.data);
    return nullptr;
  }
  return zip_inflate_buffer_take(&buffer, out_length);
}
