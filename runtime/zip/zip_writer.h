// ZIP archives written in the classic layout (local headers with their data, central
// directory, end record; little-endian, every entry stored, no ZIP64, no extra fields,
// time and date 0): the ZIP command, which stores files and folder trees from the disk,
// and the package writer the office savers feed from memory. Also the entry-name safety
// test that the reader applies before it extracts anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The format's bounds: 16-bit entry counts, sizes and offsets below 2 GiB (positions are
// taken as signed 32-bit values).
constexpr int32_t kZipMaxEntries = 65535;
constexpr uint64_t kZipMaxOffset = 2147483648ull;  // every size and position stays below
constexpr size_t kZipMaxNameBytes = 65535;
// Folder walk: a child disk path of this many bytes or more is skipped; a child archive
// path is cut to one byte less.
constexpr size_t kZipWalkPathBytes = 4096;
// The reason buffer of the ZIP command.
constexpr size_t kZipReasonBytes = 512;
// A source file goes into the archive in pieces of this size through one buffer, so the
// memory a file takes does not grow with it.
constexpr size_t kZipStreamChunkBytes = size_t{1} << 20;
// A failure of the ZIP command: recoverable error kZipErrorCode (command and category
// "ZIP") and a line in kZipLog, both "ZIP failed: <reason> / 【ZIP処理エラー】<reason>".
constexpr int32_t kZipErrorCode = 2101;
constexpr const char* kZipLog = "__ZIP_ERROR.log";

constexpr uint32_t kZipLocalSignature = 0x04034B50u;
constexpr uint32_t kZipCentralSignature = 0x02014B50u;
constexpr uint32_t kZipEndSignature = 0x06054B50u;
constexpr size_t kZipLocalHeaderBytes = 30;
constexpr size_t kZipCentralHeaderBytes = 46;
constexpr size_t kZipEndRecordBytes = 22;
constexpr uint16_t kZipVersion = 20;
// "Version made by" of the ZIP command: host 3 (Unix) in the upper byte, so readers take the
// external attributes as the Unix mode they hold and the names as the UTF-8 flag says. The
// package writer keeps host 0 with attributes 0.
constexpr uint16_t kZipVersionMadeByUnix = (3u << 8) | kZipVersion;
constexpr uint16_t kZipFlagUtf8 = 0x0800;
// External attributes of the ZIP command: a Unix mode in the upper half (drwxr-xr-x,
// -rw-r--r--) and the MS-DOS attribute byte below (0x10 directory).
constexpr uint32_t kZipFolderAttributes = 0x41ED0010u;
constexpr uint32_t kZipFileAttributes = 0x81A40000u;

// One item the ZIP command stores. Both texts are tracked copies owned by the list.
struct ZipSource {
  char* diskPath;
  char* archivePath;  // ends with '/' for a folder
  int32_t isDir;
};

struct ZipSourceList {
  ZipSource* items;
  int32_t count;
  int32_t capacity;  // 16 at the first item, doubling
};

// One central-directory record, written by the ZIP command and read back by the reader.
struct ZipEntry {
  char* name;  // tracked, NUL-terminated
  uint16_t method;
  uint16_t flags;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t localHeaderOffset;
  int32_t isDir;
};

// One part of a document package; name and data belong to the caller.
struct ZipPackageEntry {
  const char* name;
  const unsigned char* data;
  uint64_t size;
  uint32_t crc32;
  uint32_t localHeaderOffset;  // set by the writer
};

// ZIP archivePath from the string array sourcesArrayName (files and folders): -1 when the
// archive was written, NULL on any failure, which is recorded as recoverable error
// kZipErrorCode and logged to kZipLog with its reason (an empty archive path gives NULL
// alone). A symbolic link whose target is missing is left out with a notice. The archive is
// written to a temporary sibling and replaces an old one only on success. A missing array
// is the fatal "Array not found".
double cmd_zip(const char* archivePath, const char* sourcesArrayName);

// Fills list from the array's elements (OPTION BASE on, as many as its usable count, read
// as byte texts; empty ones skipped). False with a short reason when an element's archive
// path is unsafe or its walk failed.
bool zip_collect_sources(const char* sourcesArrayName, ZipSourceList* list, char* errorText,
                         size_t errorSize);
// Adds diskPath under archivePath, walking a folder: each folder entry comes right before
// its contents, children in the order the system lists them. diskPath is a path as the
// program gives it ('\' a separator, as in every file call); each source keeps it in the
// system's form, and a child's name is taken byte for byte. The path given is taken as it
// is (a link to a folder is walked); below it a link to a folder is not descended. A link
// whose target is missing is skipped with a notice. A child that fails (its status, its
// folder's listing, a name holding '\') leaves its reason and the walk goes on.
void zip_collect_path(const char* diskPath, const char* archivePath, ZipSourceList* list,
                      char* errorText, size_t errorSize);
void zip_add_source(ZipSourceList* list, const char* diskPath, const char* archivePath, int32_t isDir);
void zip_free_sources(ZipSourceList* list);

// New tracked text: the archive form of a path: normalised (separators, kana, "." steps),
// leading "./" pairs and '/' skipped, trailing '/' dropped, then one '/' appended for a
// non-empty folder.
char* zip_normalize_archive_path(const char* path, bool isDir);
// True when name may not stand as an entry name: missing or empty, beginning with '/' or
// '\', a drive letter and ':', any '\', "..", beginning "../" or "./", containing "/../"
// or "/./", or ending "/.." or "/.".
bool zip_is_unsafe_entry_name(const char* name);
// The text after the last '/' or '\' (the whole text without one; "" after a trailing one).
const char* zip_path_base_name(const char* path);

// Writes the archive of list to archivePath (parents created; temporary sibling, then the
// atomic replace). Each file is sized from its open descriptor before a byte is read and
// then copied in kZipStreamChunkBytes pieces, its CRC-32 taken on the way; a file longer
// than one piece has its local header's CRC and sizes filled in after its data. False with
// a reason: more than 65535 entries, a name over 65535 bytes, a source that cannot be
// opened or read or is no regular file, an archive reaching 2 GiB, a failed write or
// replace.
bool zip_write_archive(const char* archivePath, const ZipSourceList* list, char* errorText,
                       size_t errorSize);
// The 22-byte end record alone ("PK", 5, 6 and 18 zero bytes), written the same safe way.
bool zip_write_empty_archive(const char* archivePath, char* errorText, size_t errorSize);

// Writes a failure reason into the caller's buffer (cut to its size); nothing without one.
void zip_format_reason(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Little-endian field writers: true when every byte was written.
bool zip_write_u32le(FILE* stream, uint32_t value);
bool zip_write_u16le(FILE* stream, uint16_t value);

// Writes entries (name, data, size and crc32 filled by the caller) as a package into an
// open binary stream: local headers with flags 0, central directory with attributes 0, end
// record. False as soon as a write is short or a position is negative; false with errno
// EFBIG for more than 65535 entries or a size or position reaching 2 GiB. The caller
// flushes and closes the stream.
bool zip_write_package(FILE* stream, ZipPackageEntry* entries, int32_t count);
bool zip_write_package_local_header(FILE* stream, ZipPackageEntry* entry);
