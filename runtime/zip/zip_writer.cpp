// The ZIP command (sources from a string array, folder walk, stored archive through a
// temporary sibling and the atomic replace, each file copied in bounded pieces; failures
// recorded and logged) and the package writer of the office savers.
#include "runtime/zip/zip_writer.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/values.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/path_names.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/numeric/checksums.h"
#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/streams.h"
#include "runtime/zip/zip_messages.h"

namespace {

constexpr int32_t kFirstSourceCapacity = 16;

bool reason_set(const char* text) { return text && text[0]; }

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The fields of one entry as both headers write them.
struct HeaderFields {
  uint16_t madeBy;  // "version made by" of the central header
  uint16_t flags;
  uint32_t crc;
  uint32_t size;
  uint16_t nameLength;
  uint32_t attributes;
  uint32_t offset;
};

void fill_local_header(unsigned char* h, const HeaderFields& f) {
  std::memset(h, 0, kZipLocalHeaderBytes);
  put32(h + 0, kZipLocalSignature);
  put16(h + 4, kZipVersion);
  put16(h + 6, f.flags);
  // method 0, time 0, date 0
  put32(h + 14, f.crc);
  put32(h + 18, f.size);
  put32(h + 22, f.size);
  put16(h + 26, f.nameLength);
}

void fill_central_header(unsigned char* h, const HeaderFields& f) {
  std::memset(h, 0, kZipCentralHeaderBytes);
  put32(h + 0, kZipCentralSignature);
  put16(h + 4, f.madeBy);
  put16(h + 6, kZipVersion);
  put16(h + 8, f.flags);
  put32(h + 16, f.crc);
  put32(h + 20, f.size);
  put32(h + 24, f.size);
  put16(h + 28, f.nameLength);
  put32(h + 38, f.attributes);
  put32(h + 42, f.offset);
}

void fill_end_record(unsigned char* h, uint16_t count, uint32_t directorySize, uint32_t directoryOffset) {
  std::memset(h, 0, kZipEndRecordBytes);
  put32(h + 0, kZipEndSignature);
  put16(h + 8, count);
  put16(h + 10, count);
  put32(h + 12, directorySize);
  put32(h + 16, directoryOffset);
}

bool write_bytes(FILE* stream, const void* bytes, size_t n) {
  return n == 0 || std::fwrite(bytes, 1, n, stream) == n;
}

// The ZIP command's output: a temporary sibling of the target, through the safe-output
// driver, which leaves its failures' reasons in the command's reason buffer.
struct ArchiveOutput {
  SafeWrite file;
  FILE* stream;
  char* errorText;
  size_t errorSize;
};

void report_archive_failure(const SafeFailure& failure, void* context) {
  auto* out = static_cast<ArchiveOutput*>(context);
  switch (failure.stage) {
    case SafeStage::kWrite:  // the writer has given its reason
      break;
    case SafeStage::kFlush:
    case SafeStage::kClose:
      zip_format_reason(out->errorText, out->errorSize, kSafeMsgWriteError, plat_error_text(failure.error));
      break;
    case SafeStage::kReplace:
      zip_format_reason(out->errorText, out->errorSize, kZipMsgReplaceError, plat_error_text(failure.error));
      break;
    default:
      zip_format_reason(out->errorText, out->errorSize, "%s", failure.reason);
      break;
  }
}

const SafePolicy kArchivePolicy = {.folders = SafeFolders::kMake, .stream = true, .report = report_archive_failure};

bool open_archive_output(const char* archivePath, ArchiveOutput* out, char* errorText, size_t errorSize) {
  out->errorText = errorText;
  out->errorSize = errorSize;
  out->stream = nullptr;
  if (!safe_write_begin(&out->file, archivePath, kArchivePolicy, out)) return false;
  out->stream = out->file.stream;
  return true;
}

// Closes the output and, when everything was written, moves it over the target; otherwise
// the temporary file goes and an old archive stays.
bool finish_archive_output(ArchiveOutput* out, bool ok) {
  out->stream = nullptr;
  if (!ok) {
    safe_write_abort(&out->file);
    return false;
  }
  return safe_write_commit(&out->file);
}

// One walked item: a folder is added and descended; a file is added. Below the top, a link
// to a folder is neither.
void collect_kind(const char* diskPath, const char* archivePath, int32_t kind, ZipSourceList* list,
                  char* errorText, size_t errorSize);

// A link whose target cannot be reached holds nothing to store: said in the notes, left out.
void note_link_skipped(const char* diskPath) {
  char note[kZipWalkPathBytes + 64];
  std::snprintf(note, sizeof note, kZipNoteLinkSkipped, diskPath);
  log_note(note);
}

// The kind of a path taken as it is (links followed); a link without a reachable target
// is noted and answered as kPlatKindLink, a failed query leaves the reason.
int32_t followed_kind(const char* diskPath, char* errorText, size_t errorSize) {
  int32_t kind = plat_path_kind(diskPath);
  if (kind != kPlatKindMissing) return kind;
  const int error = errno;
  if (plat_path_kind_nofollow(diskPath) == kPlatKindLink) {
    note_link_skipped(diskPath);
    return kPlatKindLink;
  }
  zip_format_reason(errorText, errorSize, kZipMsgStatError, diskPath, plat_error_text(error));
  return kPlatKindMissing;
}

void collect_child(const char* diskPath, const char* archivePath, ZipSourceList* list, char* errorText,
                   size_t errorSize) {
  int32_t kind = plat_path_kind_nofollow(diskPath);
  if (kind == kPlatKindLink) {
    kind = followed_kind(diskPath, errorText, errorSize);
    // A link to a folder may lead back up the tree or out of it: not descended.
    if (kind == kPlatKindDir || kind == kPlatKindLink) return;
  }
  if (kind == kPlatKindMissing) {
    if (!reason_set(errorText))
      zip_format_reason(errorText, errorSize, kZipMsgStatError, diskPath, plat_error_text(errno));
    return;
  }
  collect_kind(diskPath, archivePath, kind, list, errorText, errorSize);
}

void collect_kind(const char* diskPath, const char* archivePath, int32_t kind, ZipSourceList* list,
                  char* errorText, size_t errorSize) {
  bool isDir = kind == kPlatKindDir;
  char* normalized = zip_normalize_archive_path(archivePath, isDir);
  if (normalized[0]) zip_add_source(list, diskPath, normalized, isDir ? 1 : 0);
  mem_free(normalized);
  if (!isDir) return;
  PlatDir* dir = plat_dir_open(diskPath);
  if (!dir) {
    zip_format_reason(errorText, errorSize, kZipMsgFolderReadError, diskPath, plat_error_text(errno));
    return;
  }
  const size_t diskLength = std::strlen(diskPath);
  const size_t archiveLength = std::strlen(archivePath);
  while (const char* name = plat_dir_next(dir)) {
    const size_t nameLength = std::strlen(name);
    if (diskLength + 1 + nameLength >= kZipWalkPathBytes) continue;
    char* childDisk = static_cast<char*>(mem_alloc(diskLength + nameLength + 2));
    std::memcpy(childDisk, diskPath, diskLength);
    childDisk[diskLength] = '/';
    std::memcpy(childDisk + diskLength + 1, name, nameLength + 1);
    // The name is one step on this system, but in an archive path '\' would be read as a
    // separator, and the reader refuses every entry name that holds one.
    if (std::strchr(name, '\\')) {
      zip_format_reason(errorText, errorSize, kZipMsgBackslashName, childDisk);
      mem_free(childDisk);
      continue;
    }
    char* childArchive = static_cast<char*>(mem_alloc(kZipWalkPathBytes));
    if (archiveLength == 0)
      std::snprintf(childArchive, kZipWalkPathBytes, "%s", name);
    else
      std::snprintf(childArchive, kZipWalkPathBytes, "%s/%s", archivePath, name);
    collect_child(childDisk, childArchive, list, errorText, errorSize);
    mem_free(childDisk);
    mem_free(childArchive);
  }
  plat_dir_close(dir);
}

}  // namespace

// ---------------------------------------------------------------- names

void zip_format_reason(char* text, size_t size, const char* format, ...) {
  if (!text || size == 0) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, size, format, ap);
  va_end(ap);
}

char* zip_normalize_archive_path(const char* path, bool isDir) {
  char* normalized = path_normalize_slashes(path ? path : "");
  const char* p = normalized;
  while (p[0] == '.' && p[1] == '/') p += 2;
  while (*p == '/') ++p;
  size_t n = std::strlen(p);
  while (n > 0 && p[n - 1] == '/') --n;
  char* out = static_cast<char*>(mem_alloc(n + 2));
  std::memcpy(out, p, n);
  if (isDir && n > 0) out[n++] = '/';
  out[n] = 0;
  mem_free(normalized);
  return out;
}

bool zip_is_unsafe_entry_name(const char* name) {
  if (!text_given(name)) return true;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
    return true;
  if (std::strchr(name, '\\')) return true;
  if (std::strcmp(name, "..") == 0) return true;
  if (std::strncmp(name, "../", 3) == 0 || std::strncmp(name, "./", 2) == 0) return true;
  if (std::strstr(name, "/../") || std::strstr(name, "/./")) return true;
  // A last step ".." or "." names the folder above or the folder itself.
  size_t n = std::strlen(name);
  if (n >= 3 && std::strcmp(name + n - 3, "/..") == 0) return true;
  if (n >= 2 && std::strcmp(name + n - 2, "/.") == 0) return true;
  return false;
}

const char* zip_path_base_name(const char* path) { return path_base_name(path); }

// ---------------------------------------------------------------- sources

void zip_add_source(ZipSourceList* list, const char* diskPath, const char* archivePath, int32_t isDir) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity ? list->capacity * 2 : kFirstSourceCapacity;
    list->items = static_cast<ZipSource*>(mem_realloc(list->items, sizeof(ZipSource) * static_cast<size_t>(capacity)));
    list->capacity = capacity;
  }
  ZipSource& s = list->items[list->count++];
  s.diskPath = mem_strdup(diskPath);
  s.archivePath = mem_strdup(archivePath);
  s.isDir = isDir;
}

void zip_free_sources(ZipSourceList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) {
    mem_free(list->items[i].diskPath);
    mem_free(list->items[i].archivePath);
  }
  mem_free(list->items);
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
}

void zip_collect_path(const char* diskPath, const char* archivePath, ZipSourceList* list,
                      char* errorText, size_t errorSize) {
  // The program's path in the system's form; below it the walk joins the names it lists.
  char* native = path_to_native(diskPath);
  // The source itself is taken as it is: a link named in the array is followed.
  int32_t kind = followed_kind(native, errorText, errorSize);
  if (kind != kPlatKindMissing && kind != kPlatKindLink)
    collect_kind(native, archivePath ? archivePath : "", kind, list, errorText, errorSize);
  mem_free(native);
}

bool zip_collect_sources(const char* sourcesArrayName, ZipSourceList* list, char* errorText,
                         size_t errorSize) {
  if (errorText && errorSize) errorText[0] = 0;
  const ArrayDesc* array = array_find_or_error(sourcesArrayName);
  const int32_t base = array_option_base();
  const int32_t count = pix_usable_element_count(array);
  for (int32_t k = 0; k < count; ++k) {
    Value element = array_slot_peek(array, static_cast<int64_t>(base) + k);
    char* text = mem_strdup(elem_to_byte_text(&element));
    if (!text[0]) {
      mem_free(text);
      continue;
    }
    const char* archivePath = path_is_absolute(text) ? zip_path_base_name(text) : text;
    char* checked = zip_normalize_archive_path(archivePath, false);
    bool unsafe = checked[0] && zip_is_unsafe_entry_name(checked);
    mem_free(checked);
    if (unsafe) {
      zip_format_reason(errorText, errorSize, kZipMsgUnsafePath, text);
      mem_free(text);
      return false;
    }
    zip_collect_path(text, archivePath, list, errorText, errorSize);
    mem_free(text);
    if (reason_set(errorText)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- the archive

namespace {

// Offset of the CRC-32 in a local header; the two sizes follow it.
constexpr long kLocalCrcOffset = 14;

// One file source on its way into the archive: the open source, the archive's stream and
// the one buffer every file is copied through.
struct FileCopy {
  const ZipSource* source;
  FILE* in;
  FILE* out;
  unsigned char* buffer;
  char* errorText;
  size_t errorSize;
};

// The next piece of the source into the buffer: its length, or -1 with the reason left.
int64_t read_piece(FileCopy* copy) {
  size_t got =
      iowatch_fread(copy->buffer, 1, kZipStreamChunkBytes, copy->in, kZipMsgDefaultCommand, copy->source->diskPath);
  if (got < kZipStreamChunkBytes && std::ferror(copy->in)) {
    zip_format_reason(copy->errorText, copy->errorSize, kZipMsgSourceReadError, copy->source->diskPath,
                      plat_error_text(errno));
    return -1;
  }
  return static_cast<int64_t>(got);
}

bool write_failed(FileCopy* copy) {
  zip_format_reason(copy->errorText, copy->errorSize, kSafeMsgWriteError, plat_error_text(errno));
  return false;
}

// Writes the local header, the name and the data of an open source file at *position
// (advanced past them) and fills f's CRC and size. The size the system gives is checked
// against the format's bound before anything is read; a file that grows meanwhile is
// checked again at every piece. A file that fits one piece is written as it always was;
// a longer one gets its CRC and sizes written over the header's zeros after its data.
bool copy_file(FileCopy* copy, HeaderFields* f, uint64_t* position) {
  const size_t nameLength = f->nameLength;
  const uint64_t dataStart = *position + kZipLocalHeaderBytes + nameLength;
  const int64_t statSize = plat_stream_file_size(copy->in);
  if (statSize < 0) {
    zip_format_reason(copy->errorText, copy->errorSize, kZipMsgStatError, copy->source->diskPath,
                      plat_error_text(errno));
    return false;
  }
  auto too_large = [&](uint64_t size) {
    if (dataStart + size < kZipMaxOffset) return false;
    zip_format_reason(copy->errorText, copy->errorSize, kZipMsgArchiveTooLarge);
    return true;
  };
  if (too_large(static_cast<uint64_t>(statSize))) return false;
  int64_t got = read_piece(copy);
  if (got < 0) return false;
  uint64_t size = static_cast<uint64_t>(got);
  if (too_large(size)) return false;
  const bool whole = size < kZipStreamChunkBytes;
  uint32_t crc = crc32_update(0, copy->buffer, size);
  f->offset = static_cast<uint32_t>(*position);
  f->crc = whole ? crc : 0;
  f->size = whole ? static_cast<uint32_t>(size) : 0;
  unsigned char header[kZipLocalHeaderBytes];
  fill_local_header(header, *f);
  if (!write_bytes(copy->out, header, sizeof header) ||
      !write_bytes(copy->out, copy->source->archivePath, nameLength) || !write_bytes(copy->out, copy->buffer, size))
    return write_failed(copy);
  while (got == static_cast<int64_t>(kZipStreamChunkBytes)) {
    if ((got = read_piece(copy)) < 0) return false;
    if (too_large(size + static_cast<uint64_t>(got))) return false;
    crc = crc32_update(crc, copy->buffer, static_cast<size_t>(got));
    size += static_cast<uint64_t>(got);
    if (!write_bytes(copy->out, copy->buffer, static_cast<size_t>(got))) return write_failed(copy);
  }
  *position = dataStart + size;
  if (whole) return true;
  f->crc = crc;
  f->size = static_cast<uint32_t>(size);
  unsigned char fields[12];
  put32(fields, crc);
  put32(fields + 4, f->size);
  put32(fields + 8, f->size);
  if (std::fseek(copy->out, static_cast<long>(f->offset) + kLocalCrcOffset, SEEK_SET) != 0 ||
      !write_bytes(copy->out, fields, sizeof fields) ||
      std::fseek(copy->out, static_cast<long>(*position), SEEK_SET) != 0)
    return write_failed(copy);
  return true;
}

// Opens a file source and copies it into the archive (copy_file); only regular files are
// read, so a FIFO or a device can neither wait for ever nor pour out without end.
bool store_file(const ZipSource& source, FILE* out, unsigned char* buffer, HeaderFields* f, uint64_t* position,
                char* errorText, size_t errorSize) {
  FILE* in = plat_open_read_nowait(source.diskPath);
  if (!in) {
    zip_format_reason(errorText, errorSize, kZipMsgSourceOpenError, source.diskPath, plat_error_text(errno));
    return false;
  }
  bool ok = plat_stream_kind(in) == kStreamRegular;
  if (!ok) {
    zip_format_reason(errorText, errorSize, kZipMsgNotRegularFile, source.diskPath);
  } else {
    FileCopy copy{&source, in, out, buffer, errorText, errorSize};
    ok = copy_file(&copy, f, position);
  }
  plat_stream_forget(in);
  iowatch_fclose(in, kZipMsgDefaultCommand, source.diskPath);
  return ok;
}

// The failure of one ZIP command, recorded and logged with its reason.
void report_zip_failure(const char* reason) {
  char text[kZipReasonBytes * 2 + 64];
  std::snprintf(text, sizeof text, kZipMsgFailed, kZipMsgDefaultCommand, reason, reason);
  rt_record_recoverable_error(kZipErrorCode, text, kZipMsgDefaultCommand, rt_source_path, rt_basic_line,
                              kZipMsgDefaultCommand);
  log_append(kZipLog, text);
}

}  // namespace

bool zip_write_empty_archive(const char* archivePath, char* errorText, size_t errorSize) {
  ArchiveOutput out;
  if (!open_archive_output(archivePath, &out, errorText, errorSize)) return false;
  unsigned char end[kZipEndRecordBytes];
  fill_end_record(end, 0, 0, 0);
  bool ok = write_bytes(out.stream, end, sizeof end);
  if (!ok) zip_format_reason(errorText, errorSize, kSafeMsgWriteError, plat_error_text(errno));
  return finish_archive_output(&out, ok);
}

bool zip_write_archive(const char* archivePath, const ZipSourceList* list, char* errorText,
                       size_t errorSize) {
  if (errorText && errorSize) errorText[0] = 0;
  if (list->count == 0) return zip_write_empty_archive(archivePath, errorText, errorSize);
  // Past these the 16-bit counts cannot say what the archive holds: refused before any
  // byte is written.
  if (list->count > kZipMaxEntries) {
    zip_format_reason(errorText, errorSize, kZipMsgTooManyEntries);
    return false;
  }
  for (int32_t i = 0; i < list->count; ++i) {
    if (std::strlen(list->items[i].archivePath) > kZipMaxNameBytes) {
      zip_format_reason(errorText, errorSize, kZipMsgNameTooLong, list->items[i].diskPath);
      return false;
    }
  }
  ArchiveOutput out;
  if (!open_archive_output(archivePath, &out, errorText, errorSize)) return false;
  auto* fields = static_cast<HeaderFields*>(mem_calloc(static_cast<size_t>(list->count), sizeof(HeaderFields)));
  // One buffer for every file, never more than a piece however large the files are.
  unsigned char* buffer = nullptr;
  uint64_t position = 0;
  bool ok = true;
  for (int32_t i = 0; ok && i < list->count; ++i) {
    const ZipSource& source = list->items[i];
    HeaderFields& f = fields[i];
    const size_t nameLength = std::strlen(source.archivePath);
    f.madeBy = kZipVersionMadeByUnix;
    f.flags = kZipFlagUtf8;
    f.nameLength = static_cast<uint16_t>(nameLength);
    f.attributes = source.isDir ? kZipFolderAttributes : kZipFileAttributes;
    if (!source.isDir) {
      if (!buffer) buffer = static_cast<unsigned char*>(mem_alloc(kZipStreamChunkBytes));
      ok = store_file(source, out.stream, buffer, &f, &position, errorText, errorSize);
      continue;
    }
    if (position + kZipLocalHeaderBytes + nameLength >= kZipMaxOffset) {
      zip_format_reason(errorText, errorSize, kZipMsgArchiveTooLarge);
      ok = false;
      break;
    }
    f.offset = static_cast<uint32_t>(position);
    unsigned char header[kZipLocalHeaderBytes];
    fill_local_header(header, f);
    ok = write_bytes(out.stream, header, sizeof header) && write_bytes(out.stream, source.archivePath, nameLength);
    if (!ok) zip_format_reason(errorText, errorSize, kSafeMsgWriteError, plat_error_text(errno));
    position += kZipLocalHeaderBytes + nameLength;
  }
  mem_free(buffer);
  const uint64_t directoryOffset = position;
  for (int32_t i = 0; ok && i < list->count; ++i) {
    unsigned char header[kZipCentralHeaderBytes];
    fill_central_header(header, fields[i]);
    ok = write_bytes(out.stream, header, sizeof header) &&
         write_bytes(out.stream, list->items[i].archivePath, fields[i].nameLength);
    if (!ok) zip_format_reason(errorText, errorSize, kSafeMsgWriteError, plat_error_text(errno));
    position += kZipCentralHeaderBytes + fields[i].nameLength;
  }
  if (ok && position + kZipEndRecordBytes >= kZipMaxOffset) {
    zip_format_reason(errorText, errorSize, kZipMsgArchiveTooLarge);
    ok = false;
  }
  if (ok) {
    unsigned char end[kZipEndRecordBytes];
    fill_end_record(end, static_cast<uint16_t>(list->count), static_cast<uint32_t>(position - directoryOffset),
                    static_cast<uint32_t>(directoryOffset));
    ok = write_bytes(out.stream, end, sizeof end);
    if (!ok) zip_format_reason(errorText, errorSize, kSafeMsgWriteError, plat_error_text(errno));
  }
  mem_free(fields);
  return finish_archive_output(&out, ok);
}

double cmd_zip(const char* archivePath, const char* sourcesArrayName) {
  if (!text_given(archivePath)) return rt_null_value();
  char* target = mem_strdup(archivePath);
  ZipSourceList list{nullptr, 0, 0};
  char reason[kZipReasonBytes] = "";
  bool ok = zip_collect_sources(sourcesArrayName, &list, reason, sizeof reason) &&
            zip_write_archive(target, &list, reason, sizeof reason);
  zip_free_sources(&list);
  mem_free(target);
  if (!ok) report_zip_failure(reason_set(reason) ? reason : kSafeMsgUnknownError);
  return ok ? -1.0 : rt_null_value();
}

// ---------------------------------------------------------------- package writer

bool zip_write_u32le(FILE* stream, uint32_t value) {
  unsigned char b[4];
  put32(b, value);
  return write_bytes(stream, b, 4);
}

bool zip_write_u16le(FILE* stream, uint16_t value) {
  unsigned char b[2];
  put16(b, value);
  return write_bytes(stream, b, 2);
}

namespace {

// The stream position as an archive offset: false for a failed query (errno as left) or
// one past the format (EFBIG).
bool package_position(FILE* stream, uint32_t* out) {
  long at = std::ftell(stream);
  if (at < 0) return false;
  if (static_cast<uint64_t>(at) >= kZipMaxOffset) {
    errno = EFBIG;
    return false;
  }
  *out = static_cast<uint32_t>(at);
  return true;
}

}  // namespace

bool zip_write_package_local_header(FILE* stream, ZipPackageEntry* entry) {
  const size_t nameLength = entry->name ? std::strlen(entry->name) : 0;
  if (nameLength > kZipMaxNameBytes || entry->size >= kZipMaxOffset) {
    errno = EFBIG;
    return false;
  }
  uint32_t at = 0;
  if (!package_position(stream, &at)) return false;
  if (at + kZipLocalHeaderBytes + nameLength + entry->size >= kZipMaxOffset) {
    errno = EFBIG;
    return false;
  }
  entry->localHeaderOffset = at;
  HeaderFields f{kZipVersion, 0, entry->crc32, static_cast<uint32_t>(entry->size), static_cast<uint16_t>(nameLength), 0,
                 at};
  unsigned char header[kZipLocalHeaderBytes];
  fill_local_header(header, f);
  return write_bytes(stream, header, sizeof header) && write_bytes(stream, entry->name, nameLength) &&
         write_bytes(stream, entry->data, static_cast<size_t>(entry->size));
}

bool zip_write_package(FILE* stream, ZipPackageEntry* entries, int32_t count) {
  if (!stream || count < 0 || (count > 0 && !entries)) {
    errno = EINVAL;
    return false;
  }
  if (count > kZipMaxEntries) {
    errno = EFBIG;
    return false;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!zip_write_package_local_header(stream, &entries[i])) return false;
  uint32_t directoryOffset = 0;
  if (!package_position(stream, &directoryOffset)) return false;
  uint64_t directorySize = 0;
  for (int32_t i = 0; i < count; ++i) {
    const size_t nameLength = entries[i].name ? std::strlen(entries[i].name) : 0;
    HeaderFields f{kZipVersion,
                   0,
                   entries[i].crc32,
                   static_cast<uint32_t>(entries[i].size),
                   static_cast<uint16_t>(nameLength),
                   0,
                   entries[i].localHeaderOffset};
    directorySize += kZipCentralHeaderBytes + nameLength;
    if (directoryOffset + directorySize + kZipEndRecordBytes >= kZipMaxOffset) {
      errno = EFBIG;
      return false;
    }
    unsigned char header[kZipCentralHeaderBytes];
    fill_central_header(header, f);
    if (!write_bytes(stream, header, sizeof header) || !write_bytes(stream, entries[i].name, nameLength)) return false;
  }
  uint32_t endAt = 0;
  if (!package_position(stream, &endAt)) return false;
  unsigned char end[kZipEndRecordBytes];
  fill_end_record(end, static_cast<uint16_t>(count), endAt - directoryOffset, directoryOffset);
  return write_bytes(stream, end, sizeof end);
}
