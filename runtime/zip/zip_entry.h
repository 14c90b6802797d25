// The runtime's one ZIP entry reader. It finds the end record and walks the central
// directory of an archive held in memory, checks an entry's local header, data range and
// method against the archive, and streams the entry's bytes (stored, or inflated under an
// output limit) to a sink, from memory or from an open file. UNZIP streams each entry to
// its file through it; READWORD, READPOWERPOINT, READODT, READODP, READODS and the Excel
// readers take single entries into memory with zip_entry_read. A failure is a
// ZipEntryFailure, which each caller turns into its own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/zip/zip_inflate.h"

// The end record with the longest comment: the search window from the end of the archive.
constexpr int64_t kZipEndSearchBytes = 65557;
// The one size limit of entries taken into memory: a directory record declaring more than
// this, compressed or inflated, is refused (see ZipOversized), and an entry's inflated
// output is bounded by its declared size, so no entry read whole passes 256 MiB.
constexpr uint32_t kZipEntryMaxBytes = 0x10000000;

// What a directory record past kZipEntryMaxBytes refuses. The workbook loader ends every
// lookup that meets one; the office text readers refuse only the entry itself, so a large
// member they never read (an embedded video, say) does not hide the parts they do.
enum class ZipOversized : int32_t { kEndsLookup, kRefusesItsEntry };
// Compressed bytes read per step from an open archive.
constexpr size_t kZipReadChunkBytes = 65536;
// General-purpose flag bit 0: the entry's data is encrypted.
constexpr uint16_t kZipFlagEncrypted = 0x0001;

// How an entry could not be had.
enum ZipEntryFailure : int32_t {
  kZipEntryOk = 0,
  kZipEntryNoDirectory = 1,  // no end record in its window, or a directory past the archive
  kZipEntryDamaged = 2,      // a directory record before the entry fails its signature or fit
  kZipEntryTooLarge = 3,     // the entry's record (or one before it) passes kZipEntryMaxBytes
  kZipEntryMissing = 4,      // no entry of that name (or no name asked for)
  kZipEntryLocalHeader = 5,  // the local header is unreadable, outside the archive or unsigned
  kZipEntryDataRange = 6,    // the entry's data runs past the archive
  kZipEntryMethod = 7,       // neither stored (0) nor deflated (8)
  kZipEntrySeek = 8,         // the open archive could not be positioned at the data
  kZipEntryRead = 9,         // the open archive's data could not be read
  kZipEntryCorrupt = 10,     // the deflate data is corrupt or ends early
  kZipEntryOverflow = 11,    // the inflated output would pass the limit
  kZipEntrySinkFailed = 12,  // the sink refused the output (errno as the sink left it)
  kZipEntryEncrypted = 13,   // flag bit 0: the data is encrypted, which no reader here undoes
  kZipEntryCrc = 14,         // the whole output's CRC-32 is not the one the directory gives
};

// An archive's bytes: held whole in memory (bytes), or an open file (file, its path and the
// command the I/O watchdog names while it is read). length is the archive's size.
struct ZipArchive {
  const unsigned char* bytes;
  FILE* file;
  const char* path;
  const char* command;
  uint64_t length;
};

// One central-directory record as it lies in memory (the name is not NUL-terminated).
struct ZipRecord {
  const char* name;
  size_t nameLength;
  uint16_t method;
  uint16_t flags;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t localHeaderOffset;
};

// Where one entry's data lies in its archive, checked by zip_entry_locate.
struct ZipEntryData {
  uint64_t start;
  uint64_t size;  // compressed bytes
  uint16_t method;
  uint32_t crc32;  // what the whole output must check to
};

// Little-endian fields.
uint16_t zip_read_u16le(const unsigned char* bytes);
uint32_t zip_read_u32le(const unsigned char* bytes);

// The offset of the end record ("PK", 5, 6) nearest the end of the length bytes, searched
// within their last kZipEndSearchBytes; -1 when there is none (or fewer than 22 bytes).
int64_t zip_find_end_record(const unsigned char* bytes, size_t length);
// Exactly n bytes of the archive at offset into out; false on a failed seek or a short read,
// or a range outside an archive in memory.
bool zip_archive_read_at(const ZipArchive& archive, int64_t offset, unsigned char* out, size_t n);

// Calls visit for the central-directory records of the archive in memory, in order, while
// it answers true. kZipEntryOk when the walk reached the directory's end or visit stopped
// it; kZipEntryNoDirectory, or kZipEntryDamaged at a record with a wrong signature or a
// name past the archive (the records before it were visited).
using ZipRecordVisit = bool (*)(void* context, const ZipRecord& record);
ZipEntryFailure zip_walk_records(const unsigned char* bytes, size_t length, ZipRecordVisit visit, void* context);
// The record of the entry named exactly name (bytes compared, case counts). A record whose
// sizes pass kZipEntryMaxBytes fails the lookup (kZipEntryTooLarge) when it is the entry's,
// and with kEndsLookup also when it comes before it.
ZipEntryFailure zip_find_record(const unsigned char* bytes, size_t length, const char* name, ZipOversized oversized,
                                ZipRecord* record);

// Checks the entry of record (its local header offset, compressed size, flags, method and
// CRC-32): the 30-byte local header inside the archive with its signature, its data (name
// and extra field skipped) inside the archive, no encryption flag (in the record or the
// local header), the method stored or deflated, in that order. Fills data when all hold.
ZipEntryFailure zip_entry_locate(const ZipArchive& archive, const ZipRecord& record, ZipEntryData* data);
// Hands the entry's bytes to sink: stored data as it is, deflated data inflated with at
// most limit bytes of output (nothing past the limit is handed on). An archive in memory
// is fed whole, an open file in kZipReadChunkBytes steps. kZipEntryOk when the data ended
// the entry (a deflate stream must reach its end) and the CRC-32 of everything handed on
// is data.crc32; kZipEntryCrc when it is not (the sink has had every byte by then).
ZipEntryFailure zip_entry_stream(const ZipArchive& archive, const ZipEntryData& data, uint64_t limit,
                                 InflateSink sink, void* context);

// The entry named name of the archive in memory as a new tracked buffer, NUL-terminated,
// with its byte count: a stored entry's bytes, a deflated entry inflated to at most its
// declared size, either checked against its CRC-32. Null (count 0) with the failure, when
// failure is given, otherwise.
// oversized: as for zip_find_record.
unsigned char* zip_entry_read(const unsigned char* bytes, size_t length, const char* name, ZipOversized oversized,
                              size_t* count, ZipEntryFailure* failure);
