// The entry reader: the end record, the directory walk over an archive in memory, the local
// header and data checks, and one streaming loop for archives in memory and open files.
#include "runtime/zip/zip_entry.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/watchdog.h"
#include "runtime/numeric/checksums.h"
#include "runtime/zip/zip_writer.h"

namespace {

// Finds one named entry in a ZIP archive and delivers its bytes, stored or inflated, to a sink.
// zip_find_record walks the directory in memory with find_name, zip_entry_locate turns the record
// into a checked data range, and zip_entry_stream sends that range through crc_sink to the
// caller's sink. The range is not checked again while streaming, so the steps must run in this
// order. zip_entry_read chains them for an archive in memory and collects the output in a buffer;
// locating and streaming also work on an open file.
struct FindName {
  const char* name;
  size_t nameLength;
  ZipOversized oversized;
  ZipRecord* record;
  ZipEntryFailure failure;
};

// Returning true lets the walk go on; false ends it with the outcome in failure. The first of
// several entries with the same name wins. An oversized entry under another name is passed over
// unless the caller chose kEndsLookup. The copied record's name still points into the archive's
// bytes.
bool find_name(void* context, const ZipRecord& r) {
  auto* f = static_cast<FindName*>(context);
  const bool named = r.nameLength == f->nameLength && std::memcmp(r.name, f->name, f->nameLength) == 0;
  const bool oversized = r.compressedSize > kZipEntryMaxBytes || r.uncompressedSize > kZipEntryMaxBytes;
  if (oversized && (named || f->oversized == ZipOversized::kEndsLookup)) {
    f->failure = kZipEntryTooLarge;
    return false;
  }
  if (!named) return true;
  *f->record = r;
  f->failure = kZipEntryOk;
  return false;
}

// The sink between the stream and the caller's: the CRC-32 of every byte handed on.
struct CrcSink {
  InflateSink sink;
  void* context;
  uint32_t crc;
};

bool crc_sink(void* context, const unsigned char* bytes, size_t length) {
  auto* c = static_cast<CrcSink*>(context);
  c->crc = crc32_update(c->crc, bytes, length);
  return c->sink(c->context, bytes, length);
}

// The end of a stream that inflated: its status as a failure.
ZipEntryFailure inflate_outcome(InflateStatus status) {
  switch (status) {
    case kInflateDone:
      return kZipEntryOk;
    case kInflateTooLarge:
      return kZipEntryOverflow;
    case kInflateSinkFailed:
      return kZipEntrySinkFailed;
    default:
      return kZipEntryCorrupt;  // corrupt, or the data ended before the stream
  }
}

// The data of an open file, read in chunks: stored bytes go to the sink, deflated ones
// through the inflater.
ZipEntryFailure stream_file(const ZipArchive& archive, const ZipEntryData& data, ZipInflater* inflater,
                            InflateSink sink, void* context, InflateStatus* status) {
  if (std::fseek(archive.file, static_cast<long>(data.start), SEEK_SET) != 0) return kZipEntrySeek;
  unsigned char* chunk = static_cast<unsigned char*>(mem_alloc(kZipReadChunkBytes));
  ZipEntryFailure failure = kZipEntryOk;
  uint64_t remaining = data.size;
  // For stored data status stays kInflateMore, so the byte count ends the loop. For deflated data
  // any other status ends it early, and chunks after the end of the stream are not read.
  while (remaining > 0 && *status == kInflateMore) {
    size_t n = remaining < kZipReadChunkBytes ? static_cast<size_t>(remaining) : kZipReadChunkBytes;
    if (iowatch_fread(chunk, 1, n, archive.file, archive.command, archive.path) != n) {
      failure = kZipEntryRead;
      break;
    }
    remaining -= n;
    if (!inflater) {
      if (!sink(context, chunk, n)) {
        failure = kZipEntrySinkFailed;
        break;
      }
    } else {
      *status = zip_inflate_feed(inflater, chunk, n, sink, context);
    }
  }
  // Keeps the errno of a failed read, which mem_free could overwrite.
  const int err = errno;
  mem_free(chunk);
  errno = err;
  return failure;
}

}  // namespace

uint16_t zip_read_u16le(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int. The bytes 50 4B 01 02 give 0x02014B50.
uint32_t zip_read_u32le(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

int64_t zip_find_end_record(const unsigned char* bytes, size_t length) {
  if (!bytes || length < kZipEndRecordBytes) return -1;
  // Only the match nearest the end counts: a comment may hold the signature too.
  const size_t lowest = length > static_cast<size_t>(kZipEndSearchBytes) ? length - kZipEndSearchBytes : 0;
  // Starts one past the last place where a whole record fits; at-- compares before it steps down,
  // so lowest itself is tested and no wrapped index is used. With a 22-byte record in 100 bytes,
  // positions 78 down to 0 are tried.
  for (size_t at = length - kZipEndRecordBytes + 1; at-- > lowest;) {
    const unsigned char* p = bytes + at;
    if (p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06) return static_cast<int64_t>(at);
  }
  return -1;
}

bool zip_archive_read_at(const ZipArchive& archive, int64_t offset, unsigned char* out, size_t n) {
  if (archive.bytes) {
    // Comparing n with the room left, instead of adding it to offset, avoids an overflow for a
    // huge n.
    if (offset < 0 || static_cast<uint64_t>(offset) > archive.length || n > archive.length - offset) return false;
    std::memcpy(out, archive.bytes + offset, n);
    return true;
  }
  if (std::fseek(archive.file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return n == 0 || iowatch_fread(out, 1, n, archive.file, archive.command, archive.path) == n;
}

ZipEntryFailure zip_walk_records(const unsigned char* bytes, size_t length, ZipRecordVisit visit, void* context) {
  const int64_t end = zip_find_end_record(bytes, length);
  if (end < 0) return kZipEntryNoDirectory;
  // Held in 64 bits so that the sum of two 32-bit fields cannot wrap round and pass the check
  // below.
  const uint64_t directorySize = zip_read_u32le(bytes + end + 12);
  const uint64_t directoryOffset = zip_read_u32le(bytes + end + 16);
  if (directoryOffset + directorySize > length) return kZipEntryNoDirectory;
  const uint64_t directoryEnd = directoryOffset + directorySize;
  for (uint64_t at = directoryOffset; at + kZipCentralHeaderBytes <= directoryEnd;) {
    const unsigned char* h = bytes + at;
    if (zip_read_u32le(h) != kZipCentralSignature) return kZipEntryDamaged;
    const size_t nameLength = zip_read_u16le(h + 28);
    // The name is the only variable part handed to the visitor, so it must lie inside the archive.
    // The extra field and comment are just stepped over, and a step past the directory's end
    // finishes the loop.
    if (at + kZipCentralHeaderBytes + nameLength > length) return kZipEntryDamaged;
    const ZipRecord record{reinterpret_cast<const char*>(h + kZipCentralHeaderBytes),
                           nameLength,
                           zip_read_u16le(h + 10),
                           zip_read_u16le(h + 8),
                           zip_read_u32le(h + 16),
                           zip_read_u32le(h + 20),
                           zip_read_u32le(h + 24),
                           zip_read_u32le(h + 42)};
    if (!visit(context, record)) return kZipEntryOk;
    at += kZipCentralHeaderBytes + nameLength + zip_read_u16le(h + 30) + zip_read_u16le(h + 32);
  }
  return kZipEntryOk;
}

ZipEntryFailure zip_find_record(const unsigned char* bytes, size_t length, const char* name, ZipOversized oversized,
                                ZipRecord* record) {
  if (!text_given(name)) return kZipEntryMissing;
  FindName find{name, std::strlen(name), oversized, record, kZipEntryMissing};
  ZipEntryFailure walked = zip_walk_records(bytes, length, find_name, &find);
  // Damage is reported only if the walk met it before a match; a match ends the walk, so later
  // records are not examined.
  return walked != kZipEntryOk && find.failure == kZipEntryMissing ? walked : find.failure;
}

ZipEntryFailure zip_entry_locate(const ZipArchive& archive, const ZipRecord& record, ZipEntryData* data) {
  const int64_t header = record.localHeaderOffset;
  const int64_t length = static_cast<int64_t>(archive.length);
  unsigned char local[kZipLocalHeaderBytes];
  if (header + static_cast<int64_t>(kZipLocalHeaderBytes) > length ||
      !zip_archive_read_at(archive, header, local, sizeof local) || zip_read_u32le(local) != kZipLocalSignature)
    return kZipEntryLocalHeader;
  // The name and extra lengths come from the local header, whose extra field may differ from the
  // directory's. A header at 100 with an 8-byte name and 20 extra bytes puts the data at 100 + 30
  // + 8 + 20 = 158.
  const int64_t start = header + static_cast<int64_t>(kZipLocalHeaderBytes) + zip_read_u16le(local + 26) +
                        zip_read_u16le(local + 28);
  // From here on the whole range lies inside the archive, which the in-memory branch of
  // zip_entry_stream relies on.
  if (start + static_cast<int64_t>(record.compressedSize) > length) return kZipEntryDataRange;
  // Encrypted data would come out as its ciphertext (or as corrupt deflate): refuse it by
  // its flag, whichever header carries it.
  if ((record.flags | zip_read_u16le(local + 6)) & kZipFlagEncrypted) return kZipEntryEncrypted;
  // Method 0 is stored, 8 is deflate. Size and checksum come from the directory record, as a local
  // header may hold zeros when they were written after the data.
  if (record.method != 0 && record.method != 8) return kZipEntryMethod;
  *data = ZipEntryData{static_cast<uint64_t>(start), record.compressedSize, record.method, record.crc32};
  return kZipEntryOk;
}

// The sink gets bytes before the checksum is known, so the caller must discard them unless the
// result is kZipEntryOk. limit bounds only inflated output; stored data is bounded by its size.
ZipEntryFailure zip_entry_stream(const ZipArchive& archive, const ZipEntryData& data, uint64_t limit,
                                 InflateSink sink, void* context) {
  const bool deflated = data.method == 8;
  CrcSink checked{sink, context, 0};
  ZipInflater inflater{};
  if (deflated) zip_inflate_begin(&inflater, limit);
  InflateStatus status = kInflateMore;
  ZipEntryFailure failure = kZipEntryOk;
  if (archive.bytes) {
    const unsigned char* bytes = archive.bytes + data.start;
    const size_t size = static_cast<size_t>(data.size);
    // An empty stored entry does not call the sink, and its checksum stays at the starting 0, the
    // CRC-32 of no bytes.
    if (deflated)
      status = zip_inflate_feed(&inflater, bytes, size, crc_sink, &checked);
    else if (size > 0 && !crc_sink(&checked, bytes, size))
      failure = kZipEntrySinkFailed;
  } else {
    failure = stream_file(archive, data, deflated ? &inflater : nullptr, crc_sink, &checked, &status);
  }
  if (deflated) {
    const int err = errno;
    zip_inflate_end(&inflater);
    errno = err;
    // An earlier seek or read failure wins; otherwise the half-fed inflater would turn it into
    // kZipEntryCorrupt.
    if (failure == kZipEntryOk) failure = inflate_outcome(status);
  }
  if (failure == kZipEntryOk && checked.crc != data.crc32) failure = kZipEntryCrc;
  return failure;
}

unsigned char* zip_entry_read(const unsigned char* bytes, size_t length, const char* name, ZipOversized oversized,
                              size_t* count, ZipEntryFailure* failure) {
  if (count) *count = 0;
  ZipRecord record{};
  ZipEntryData data{};
  const ZipArchive archive{bytes, nullptr, nullptr, nullptr, length};
  ZipEntryFailure result = bytes ? zip_find_record(bytes, length, name, oversized, &record) : kZipEntryNoDirectory;
  if (result == kZipEntryOk)
    result = zip_entry_locate(archive, record, &data);
  InflateBuffer buffer{nullptr, 0, 0};
  if (result == kZipEntryOk) {
    // Stored bytes are copied once into a block of their size; inflated ones grow.
    if (data.method == 0) {
      buffer.capacity = static_cast<size_t>(data.size) + 1;
      buffer.data = static_cast<unsigned char*>(mem_alloc(buffer.capacity));
    }
    // The directory's uncompressed size is the limit, so a stream cannot inflate past what its
    // record declares and still succeed.
    result = zip_entry_stream(archive, data, record.uncompressedSize, zip_inflate_buffer_sink, &buffer);
  }
  if (failure) *failure = result;
  // A failure can come after part of the data was collected: that part is dropped, and count is
  // still the 0 set at the start.
  if (result != kZipEntryOk) {
    mem_free(buffer.data);
    return nullptr;
  }
  return zip_inflate_buffer_take(&buffer, count);
}
