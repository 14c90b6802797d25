// The ZIP reader: the directory from the archive's tail, the ZIPLIST forms and UNZIP's
// extraction below a descriptor of the destination, each entry streamed by the entry reader.
#include "runtime/zip/zip_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/imagefile/saveimage_messages.h"
#include "runtime/io/safe_output.h"
#include "runtime/numeric/bytearrays.h"
#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"
#include "runtime/text/cp437.h"
#include "runtime/zip/zip_messages.h"

namespace {

constexpr const char* kIoCommand = "UNZIP";
// Attempts at a free temporary name for one extracted file.
constexpr int kTempNameAttempts = 100;
// Room for a folder entry's path with "/dummy" behind it.
constexpr size_t kFolderProbeBytes = 8191;
constexpr const char* kProbeLeaf = "/dummy";

struct KindWord {
  const char* word;
  int32_t kind;
  bool ascii;  // compared without regard to ASCII case
};
constexpr KindWord kKindWords[] = {
    {"FILES", kZipKindFiles, true},       {"FILE", kZipKindFiles, true},
    {"ファイル", kZipKindFiles, false},   {"DIRS", kZipKindFolders, true},
    {"DIRECTORIES", kZipKindFolders, true}, {"DIRECTORY", kZipKindFolders, true},
    {"DIR", kZipKindFolders, true},       {"ディレクトリ", kZipKindFolders, false},
    {"フォルダ", kZipKindFolders, false}, {"ALL", kZipKindAll, true},
    {"全部", kZipKindAll, false},         {"すべて", kZipKindAll, false},
};

// The open archive as the entry reader reads it.
ZipArchive file_archive(FILE* f, const char* path, int64_t length) {
  return ZipArchive{nullptr, f, path, kIoCommand, static_cast<uint64_t>(length)};
}

// Opens the archive and takes its length (below 2 GiB).
FILE* open_archive(const char* path, int64_t* length, char* errorText, size_t errorSize) {
  FILE* f = file_open_utf8(path, "rb");
  if (!f) {
    zip_format_reason(errorText, errorSize, kZipMsgOpenError, plat_error_text(errno));
    return nullptr;
  }
  if (std::fseek(f, 0, SEEK_END) != 0) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgSeekError);
    std::fclose(f);
    return nullptr;
  }
  long at = std::ftell(f);
  if (at < 0 || static_cast<uint64_t>(at) >= kZipMaxOffset) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgTellError);
    std::fclose(f);
    return nullptr;
  }
  *length = at;
  return f;
}

// An extracted file's descriptor and the bytes written to it.
struct FileSink {
  int fd;
  uint64_t written;
};

bool fd_sink(void* context, const unsigned char* bytes, size_t length) {
  auto* f = static_cast<FileSink*>(context);
  if (!plat_fd_write_all(f->fd, bytes, length)) return false;
  f->written += length;
  return true;
}

// Hosts ("version made by", upper byte) whose tools store names in the system's encoding,
// UTF-8, without setting the UTF-8 flag: Unix and macOS.
constexpr uint8_t kZipHostUnix = 3;
constexpr uint8_t kZipHostMacOs = 19;

// A directory name as a tracked UTF-8 text (see zip_read_directory).
char* decode_entry_name(const unsigned char* bytes, size_t length, uint16_t flags, uint8_t host) {
  const bool unixHost = host == kZipHostUnix || host == kZipHostMacOs;
  if ((flags & kZipFlagUtf8) || (unixHost && utf8_validate(bytes, length) == 0)) {
    auto* name = static_cast<char*>(mem_alloc(length + 1));
    std::memcpy(name, bytes, length);
    name[length] = 0;
    return name;
  }
  auto* name = static_cast<char*>(mem_alloc(3 * length + 1));
  cp437_to_utf8(bytes, length, name);
  return name;
}

// The record the entry reader checks, from a directory entry.
ZipRecord entry_record(const ZipEntry& e) {
  return ZipRecord{e.name, std::strlen(e.name), e.method, e.flags, e.crc32, e.compressedSize, e.uncompressedSize,
                   e.localHeaderOffset};
}

// The bytes a file entry will write as its record declares them: a stored entry its data.
uint64_t declared_output(const ZipEntry& e) { return e.method == 0 ? e.compressedSize : e.uncompressedSize; }

// The folder a name's steps lead to below the destination, each step made when missing
// and opened without following a link. For a file the last step is its leaf and is not
// opened. Owned descriptors are closed by close_steps.
struct StepFolder {
  int fd;
  bool owned;
  char* leaf;   // the file's own name inside fd (tracked); null for a folder entry
  char* steps;  // the tracked copy the leaf points into
};

void close_steps(StepFolder* s) {
  if (s->owned) (void)plat_fd_close(s->fd);
  mem_free(s->steps);
  s->fd = -1;
  s->owned = false;
  s->steps = nullptr;
  s->leaf = nullptr;
}

bool open_steps(int destinationFd, const char* name, bool isFolder, StepFolder* out) {
  out->fd = destinationFd;
  out->owned = false;
  out->leaf = nullptr;
  out->steps = mem_strdup(name);
  char* p = out->steps;
  char* end = p + std::strlen(p);
  if (!isFolder) {
    char* slash = std::strrchr(p, '/');
    out->leaf = slash ? slash + 1 : p;
    end = slash ? slash : p;
    if (slash) *slash = 0;
    if (!out->leaf[0] || std::strcmp(out->leaf, "..") == 0) {
      errno = EINVAL;
      return false;
    }
  }
  while (p < end) {
    char* slash = std::strchr(p, '/');
    if (slash) *slash = 0;
    const char* step = p;
    p = slash ? slash + 1 : end;
    if (!step[0] || std::strcmp(step, ".") == 0) continue;
    if (std::strcmp(step, "..") == 0) {
      errno = EINVAL;
      return false;
    }
    int next = plat_dir_open_at(out->fd, step, true);
    if (next < 0) return false;
    if (out->owned) (void)plat_fd_close(out->fd);
    out->fd = next;
    out->owned = true;
  }
  return true;
}

// Creates a free temporary sibling of leaf inside the folder: its name (tracked) and the
// open descriptor in *fd; null with errno set.
char* create_temp_sibling_at(int folderFd, const char* leaf, int* fd) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    char* name = file_temp_sibling_path(leaf);
    *fd = plat_file_create_at(folderFd, name);
    if (*fd >= 0) return name;
    int err = errno;
    mem_free(name);
    if (err == ENAMETOOLONG) {
      // A leaf near the name limit leaves no room for the infix: a short name instead.
      name = file_temp_sibling_path(".unzip");
      *fd = plat_file_create_at(folderFd, name);
      if (*fd >= 0) return name;
      err = errno;
      mem_free(name);
    }
    if (err != EEXIST) {
      errno = err;
      return nullptr;
    }
  }
  return nullptr;
}

// The reasons that name only the entry, by failure; any other failure of the stream is a
// fault of its deflate data.
struct EntryReason {
  ZipEntryFailure failure;
  const char* format;
};
constexpr EntryReason kEntryReasons[] = {
    {kZipEntryLocalHeader, kZipMsgLocalHeaderMissing}, {kZipEntryDataRange, kZipMsgDataOutOfRange},
    {kZipEntrySeek, kZipMsgEntrySeekError},            {kZipEntryRead, kZipMsgReadErrorOf},
    {kZipEntryOverflow, kZipMsgInflatedTooLarge},      {kZipEntryEncrypted, kZipMsgEncryptedEntry},
    {kZipEntryCrc, kZipMsgCrcMismatch},
};

// The reason of an entry that could not be located or streamed.
void entry_reason(ZipEntryFailure failure, const ZipEntry& e, char* errorText, size_t errorSize) {
  if (failure == kZipEntryMethod) {
    zip_format_reason(errorText, errorSize, kZipMsgUnsupportedMethod, e.method, e.name);
    return;
  }
  if (failure == kZipEntrySinkFailed) {
    zip_format_reason(errorText, errorSize, kZipMsgWriteError, e.name, plat_error_text(errno));
    return;
  }
  const char* format = kZipMsgInflateError;
  for (const EntryReason& r : kEntryReasons)
    if (r.failure == failure) format = r.format;
  zip_format_reason(errorText, errorSize, format, e.name);
}

// One file entry's byte range in the archive: its local header to the end of its data.
struct EntrySpan {
  uint64_t start;
  uint64_t end;
  int32_t index;
};

// Checks every file entry before anything is written (see zip_extract_entries) and fills
// data[i] for each file entry i. False with the reason.
bool check_entries(const ZipArchive& archive, const ZipDirectory* list, ZipEntryData* data, char* errorText,
                   size_t errorSize) {
  rt::vector<EntrySpan> spans;
  uint64_t total = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    if (e.isDir) continue;
    const ZipEntryFailure failure = zip_entry_locate(archive, entry_record(e), &data[i]);
    if (failure != kZipEntryOk) {
      entry_reason(failure, e, errorText, errorSize);
      return false;
    }
    total += declared_output(e);
    if (total > kZipExtractMaxBytes) {
      zip_format_reason(errorText, errorSize, kZipMsgExtractionTooLarge,
                        static_cast<unsigned long long>(kZipExtractMaxBytes), e.name);
      return false;
    }
    spans.push_back(EntrySpan{e.localHeaderOffset, data[i].start + data[i].size, i});
  }
  // Entries that share bytes let a small archive write its one stream many times over.
  std::sort(spans.begin(), spans.end(), [](const EntrySpan& a, const EntrySpan& b) {
    return a.start != b.start ? a.start < b.start : a.index < b.index;
  });
  uint64_t reached = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k > 0 && spans[k].start < reached) {
      zip_format_reason(errorText, errorSize, kZipMsgOverlappingEntries, list->items[spans[k].index].name);
      return false;
    }
    reached = std::max(reached, spans[k].end);
  }
  return true;
}

// Writes one file entry's data (located by check_entries) through a temporary sibling and
// renames it over its name once the whole output checked. *written counts the bytes this
// extraction has written so far, against kZipExtractMaxBytes.
bool extract_file(const ZipArchive& archive, int destinationFd, const ZipEntry& e, const ZipEntryData& data,
                  uint64_t* written, char* errorText, size_t errorSize) {
  StepFolder folder;
  if (!open_steps(destinationFd, e.name, false, &folder)) {
    zip_format_reason(errorText, errorSize, kZipMsgFolderError, e.name, plat_error_text(errno));
    close_steps(&folder);
    return false;
  }
  FileSink out{-1, 0};
  char* tempName = create_temp_sibling_at(folder.fd, folder.leaf, &out.fd);
  if (!tempName) {
    zip_format_reason(errorText, errorSize, kZipMsgCreateError, e.name, plat_error_text(errno));
    close_steps(&folder);
    return false;
  }
  // The entry goes to disk as it inflates, so no size holds it in memory; a declared size
  // may be a little wrong, but a stream that runs on far past it is a bomb. The call's own
  // bound may be nearer.
  uint64_t limit = static_cast<uint64_t>(e.uncompressedSize) + kZipInflateSlackBytes;
  if (limit > kZipInflateHardLimit) limit = kZipInflateHardLimit;
  const uint64_t room = kZipExtractMaxBytes - *written;
  const bool boundByCall = room < limit;
  if (boundByCall) limit = room;
  ZipEntryFailure failure = zip_entry_stream(archive, data, limit, fd_sink, &out);
  *written += out.written;
  bool ok = failure == kZipEntryOk;
  if (failure == kZipEntryOverflow && boundByCall)
    zip_format_reason(errorText, errorSize, kZipMsgExtractionTooLarge,
                      static_cast<unsigned long long>(kZipExtractMaxBytes), e.name);
  else if (!ok)
    entry_reason(failure, e, errorText, errorSize);
  if (plat_fd_close(out.fd) != 0 && ok) {
    zip_format_reason(errorText, errorSize, kZipMsgWriteError, e.name, plat_error_text(errno));
    ok = false;
  }
  if (ok && plat_rename_at(folder.fd, tempName, folder.leaf) != 0) {
    zip_format_reason(errorText, errorSize, kZipMsgRenameError, e.name, plat_error_text(errno));
    ok = false;
  }
  if (!ok) plat_unlink_at(folder.fd, tempName);
  mem_free(tempName);
  close_steps(&folder);
  return ok;
}

// The empty array of the list forms: no elements, used count 0, plain metadata.
void make_empty_array(const char* arrayName) {
  ArrayDesc* array = cmd_dim(arrayName, static_cast<double>(array_option_base()) - 1.0);
  array_reset_metadata(array);
}

}  // namespace

// ---------------------------------------------------------------- fields and names

int32_t zip_parse_entry_kind(const char* word, int32_t fallback) {
  if (!text_given(word)) return fallback;
  for (const KindWord& k : kKindWords) {
    if (k.ascii ? text_ascii_equal_nocase(word, k.word) : std::strcmp(word, k.word) == 0) return k.kind;
  }
  return fallback;
}

bool zip_entry_matches_kind(const ZipEntry* entry, int32_t kind) {
  if (!entry) return false;
  if (kind == kZipKindAll) return true;
  if (kind == kZipKindFolders) return entry->isDir != 0;
  return entry->isDir == 0;
}

char* zip_join_base_dir(const char* baseDir, const char* name) {
  if (!name) name = "";
  if (!text_given(baseDir) || std::strcmp(baseDir, ".") == 0) return mem_strdup(name);
  char buffer[kZipJoinBytes];
  if (!path_join(buffer, sizeof buffer, baseDir, name)) return nullptr;
  return mem_strdup(buffer);
}

bool zip_directory_has_unsafe_name(const ZipDirectory* list) {
  for (int32_t i = 0; i < list->count; ++i)
    if (zip_is_unsafe_entry_name(list->items[i].name)) return true;
  return false;
}

// ---------------------------------------------------------------- the directory

void zip_free_directory(ZipDirectory* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) mem_free(list->items[i].name);
  mem_free(list->items);
  list->items = nullptr;
  list->count = 0;
}

bool zip_read_directory(const char* archivePath, ZipDirectory* list, char* errorText, size_t errorSize) {
  list->items = nullptr;
  list->count = 0;
  if (errorText && errorSize) errorText[0] = 0;
  if (!text_given(archivePath)) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgEmptyPath);
    return false;
  }
  int64_t length = 0;
  FILE* f = open_archive(archivePath, &length, errorText, errorSize);
  if (!f) return false;
  if (length < static_cast<int64_t>(kZipEndRecordBytes)) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgFileTooSmall);
    std::fclose(f);
    return false;
  }
  // Only the tail is read: the end record's window, then the directory it points to.
  const int64_t windowStart = length > kZipEndSearchBytes ? length - kZipEndSearchBytes : 0;
  const size_t windowLength = static_cast<size_t>(length - windowStart);
  auto* window = static_cast<unsigned char*>(mem_alloc(windowLength));
  if (!zip_archive_read_at(file_archive(f, archivePath, length), windowStart, window, windowLength)) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgReadError);
    mem_free(window);
    std::fclose(f);
    return false;
  }
  const int64_t endAt = zip_find_end_record(window, windowLength);
  if (endAt < 0) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgEndRecordNotFound);
    mem_free(window);
    std::fclose(f);
    return false;
  }
  const uint16_t count = zip_read_u16le(window + endAt + 10);
  const int64_t directoryOffset = zip_read_u32le(window + endAt + 16);
  mem_free(window);
  if (count == 0) {
    std::fclose(f);
    return true;
  }
  if (directoryOffset >= length) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgDirectoryOutOfRange);
    std::fclose(f);
    return false;
  }
  const size_t directoryLength = static_cast<size_t>(length - directoryOffset);
  auto* directory = static_cast<unsigned char*>(mem_alloc(directoryLength));
  bool read = zip_archive_read_at(file_archive(f, archivePath, length), directoryOffset, directory, directoryLength);
  std::fclose(f);
  if (!read) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgReadError);
    mem_free(directory);
    return false;
  }
  list->items = static_cast<ZipEntry*>(mem_calloc(count, sizeof(ZipEntry)));
  size_t at = 0;
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    if (directoryLength - at < kZipCentralHeaderBytes) {
      zip_format_reason(errorText, errorSize, "%s", kZipMsgDirectoryTruncated);
      ok = false;
      break;
    }
    const unsigned char* h = directory + at;
    if (zip_read_u32le(h) != kZipCentralSignature) {
      zip_format_reason(errorText, errorSize, "%s", kZipMsgDirectorySignature);
      ok = false;
      break;
    }
    const size_t nameLength = zip_read_u16le(h + 28);
    const size_t step = kZipCentralHeaderBytes + nameLength + zip_read_u16le(h + 30) + zip_read_u16le(h + 32);
    if (step > directoryLength - at) {
      zip_format_reason(errorText, errorSize, "%s", kZipMsgDirectoryEntryTruncated);
      ok = false;
      break;
    }
    ZipEntry& e = list->items[i];
    e.flags = zip_read_u16le(h + 8);
    e.method = zip_read_u16le(h + 10);
    e.crc32 = zip_read_u32le(h + 16);
    e.compressedSize = zip_read_u32le(h + 20);
    e.uncompressedSize = zip_read_u32le(h + 24);
    e.localHeaderOffset = zip_read_u32le(h + 42);
    e.name = decode_entry_name(h + kZipCentralHeaderBytes, nameLength, e.flags, h[5]);
    const uint32_t attributes = zip_read_u32le(h + 38);
    const size_t shown = std::strlen(e.name);
    e.isDir = (shown > 0 && e.name[shown - 1] == '/') || (attributes >> 28) == 4 ? 1 : 0;
    list->count = i + 1;
    at += step;
  }
  mem_free(directory);
  if (!ok) {
    zip_free_directory(list);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- extraction

bool zip_extract_entries(const char* archivePath, const char* destination, const ZipDirectory* list,
                         char* errorText, size_t errorSize) {
  if (errorText && errorSize) errorText[0] = 0;
  int64_t length = 0;
  FILE* archive = text_given(archivePath) ? open_archive(archivePath, &length, errorText, errorSize) : nullptr;
  if (!archive) return false;
  if (length < static_cast<int64_t>(kZipEndRecordBytes)) {
    zip_format_reason(errorText, errorSize, "%s", kZipMsgFileTooSmall);
    std::fclose(archive);
    return false;
  }
  const ZipArchive source = file_archive(archive, archivePath, length);
  auto* data = static_cast<ZipEntryData*>(mem_calloc(list->count > 0 ? list->count : 1, sizeof(ZipEntryData)));
  // Everything that can be known from the archive and the names is checked first, so a
  // damaged archive leaves the disk as it was.
  bool ok = check_entries(source, list, data, errorText, errorSize);
  for (int32_t i = 0; ok && i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    char* output = zip_join_base_dir(destination, e.name);
    if (!output) rt_raise_error(kZipMsgExtractOutOfMemory);
    if (e.isDir && std::strlen(output) + std::strlen(kProbeLeaf) > kFolderProbeBytes) {
      zip_format_reason(errorText, errorSize, kZipMsgFolderPathTooLong, e.name);
      ok = false;
    }
    mem_free(output);
  }
  const char* target = text_given(destination) ? destination : ".";
  char probe[kZipJoinBytes];
  if (ok) {
    const int n = std::snprintf(probe, sizeof probe, "%s%s", target, kProbeLeaf);
    if (n < 0 || static_cast<size_t>(n) > kFolderProbeBytes) {
      zip_format_reason(errorText, errorSize, kZipMsgFolderPathTooLong, target);
      ok = false;
    } else {
      ok = file_make_parent_dirs(probe, errorText, errorSize);
    }
  }
  int destinationFd = -1;
  if (ok) {
    char* native = path_to_native(target);
    destinationFd = plat_dir_open_fd(native);
    mem_free(native);
    if (destinationFd < 0) {
      zip_format_reason(errorText, errorSize, kZipMsgDestinationError, plat_error_text(errno));
      ok = false;
    }
  }
  uint64_t written = 0;
  for (int32_t i = 0; ok && i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    if (e.isDir) {
      StepFolder folder;
      ok = open_steps(destinationFd, e.name, true, &folder);
      if (!ok) zip_format_reason(errorText, errorSize, kZipMsgFolderError, e.name, plat_error_text(errno));
      close_steps(&folder);
    } else {
      ok = extract_file(source, destinationFd, e, data[i], &written, errorText, errorSize);
    }
  }
  mem_free(data);
  if (destinationFd >= 0) (void)plat_fd_close(destinationFd);
  std::fclose(archive);
  return ok;
}

// ---------------------------------------------------------------- errors and lists

void zip_raise_error(const char* command, const char* reason) {
  char message[kZipErrorMessageBytes];
  std::snprintf(message, sizeof message, kZipMsgFailed, text_given(command) ? command : kZipMsgDefaultCommand,
                text_given(reason) ? reason : kSaveImageMsgUnknownError, text_given(reason) ? reason : kZipMsgUnknownReasonJa);
  rt_raise_error(message);
}

void zip_list_to_hash(const char* hashName, const ZipDirectory* list, int32_t kind) {
  hash_clear(hash_get_or_create(frame_find_hash_owner(hashName), hashName));
  int32_t n = 0;
  char key[64];
  for (int32_t i = 0; i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    if (!zip_entry_matches_kind(&e, kind)) continue;
    ++n;
    std::snprintf(key, sizeof key, "%d", n);
    hash_set_string(hashName, key, e.name);
    std::snprintf(key, sizeof key, "%d.path", n);
    hash_set_string(hashName, key, e.name);
    std::snprintf(key, sizeof key, "%d.kind", n);
    hash_set_string(hashName, key, e.isDir ? "DIR" : "FILE");
    const struct {
      const char* field;
      double value;
    } numbers[] = {
        {"isDir", e.isDir ? -1.0 : 0.0},
        {"method", static_cast<double>(e.method)},
        {"flags", static_cast<double>(e.flags)},
        {"crc32", static_cast<double>(e.crc32)},
        {"compressedSize", static_cast<double>(e.compressedSize)},
        {"uncompressedSize", static_cast<double>(e.uncompressedSize)},
    };
    for (const auto& f : numbers) {
      std::snprintf(key, sizeof key, "%d.%s", n, f.field);
      hash_set_number(hashName, key, f.value);
    }
  }
  hash_set_number(hashName, "count", static_cast<double>(n));
}

void zip_list_to_array(const char* arrayName, const ZipDirectory* list, int32_t kind, const char* baseDir,
                       bool joinFlag) {
  int32_t matches = 0;
  for (int32_t i = 0; i < list->count; ++i)
    if (zip_entry_matches_kind(&list->items[i], kind)) ++matches;
  const int32_t base = array_option_base();
  ArrayDesc* array = cmd_dim(arrayName, static_cast<double>(base) + matches - 1);
  int32_t k = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    if (!zip_entry_matches_kind(&e, kind)) continue;
    char* text = joinFlag ? zip_join_base_dir(baseDir, e.name) : mem_strdup(e.name);
    if (!text) rt_raise_error(kZipMsgArrayListOutOfMemory);
    array_set_string_at(arrayName, static_cast<double>(base) + k, text);
    mem_free(text);
    ++k;
  }
  array_reset_metadata(array);
}

char* zip_list_to_text(const ZipDirectory* list, int32_t kind, const char* baseDir, bool joinFlag) {
  rt::string out;
  bool first = true;
  for (int32_t i = 0; i < list->count; ++i) {
    const ZipEntry& e = list->items[i];
    if (!zip_entry_matches_kind(&e, kind)) continue;
    char* text = joinFlag ? zip_join_base_dir(baseDir, e.name) : mem_strdup(e.name);
    if (!text) rt_raise_error(kZipMsgPathListOutOfMemory);
    if (!first) out.push_back('\n');
    out.append(text);
    first = false;
    mem_free(text);
  }
  return mem_strdup(out.c_str());
}

// ---------------------------------------------------------------- the BASIC forms

void cmd_ziplist_to_hash(const char* hashName, const char* archivePath, const char* kindWord) {
  ZipDirectory list;
  char reason[kZipReasonBytes];
  if (!zip_read_directory(archivePath, &list, reason, sizeof reason)) zip_raise_error("ZIPLIST", reason);
  zip_list_to_hash(hashName, &list, zip_parse_entry_kind(kindWord, kZipKindAll));
  zip_free_directory(&list);
}

void cmd_ziplist_to_array(const char* arrayName, const char* archivePath, const char* kindWord) {
  ZipDirectory list;
  char reason[kZipReasonBytes];
  if (!zip_read_directory(archivePath, &list, reason, sizeof reason)) zip_raise_error("ZIPLIST", reason);
  zip_list_to_array(arrayName, &list, zip_parse_entry_kind(kindWord, kZipKindAll), nullptr, false);
  zip_free_directory(&list);
}

const char* cmd_ziplist_to_string(const char* archivePath, const char* kindWord) {
  ZipDirectory list;
  char reason[kZipReasonBytes];
  if (!zip_read_directory(archivePath, &list, reason, sizeof reason)) return nullptr;
  char* text = zip_list_to_text(&list, zip_parse_entry_kind(kindWord, kZipKindAll), nullptr, false);
  zip_free_directory(&list);
  // The text form is a short statement temporary: 8192 bytes or more stop the program
  // there. The names move to a statement temporary first, so nothing is left behind then.
  const char* names = temp_copy_string(text);
  mem_free(text);
  return temp_copy_short_string(names);
}

namespace {

// A failed UNZIP: its reason as the recoverable error (and its log line).
void record_unzip_failure(const char* reason) {
  char message[kZipErrorMessageBytes];
  const char* shown = text_given(reason) ? reason : kSaveImageMsgUnknownError;
  std::snprintf(message, sizeof message, kZipMsgFailed, "UNZIP", shown, shown);
  rt_record_recoverable_error(kUnzipErrorCode, message, "UNZIP", rt_source_path, rt_basic_line, "ZIP");
  log_append(kUnzipLog, message);
}

// UNZIP of every form: reads the directory, refuses an unsafe name, extracts. True with the
// directory in list (the caller frees it); false with the failure recorded and list empty.
bool unzip_archive(const char* archivePath, const char* destination, ZipDirectory* list) {
  list->items = nullptr;
  list->count = 0;
  char reason[kZipReasonBytes] = "";
  if (!text_given(archivePath)) {
    record_unzip_failure(kZipMsgEmptyPath);
    return false;
  }
  const char* chosen = destination ? destination : ".";
  if (!*chosen) {
    zip_format_reason(reason, sizeof reason, kZipMsgDestinationError, plat_error_text(EINVAL));
    record_unzip_failure(reason);
    return false;
  }
  // The caller's texts may be temporaries that the work below reuses.
  rt::owned_text archive(mem_strdup(archivePath));
  rt::owned_text target(mem_strdup(chosen));
  bool ok = zip_read_directory(archive.get(), list, reason, sizeof reason);
  for (int32_t i = 0; ok && i < list->count; ++i) {
    if (zip_is_unsafe_entry_name(list->items[i].name)) {
      zip_format_reason(reason, sizeof reason, kZipMsgUnsafePath, list->items[i].name);
      ok = false;
    }
  }
  if (ok) ok = zip_extract_entries(archive.get(), target.get(), list, reason, sizeof reason);
  if (!ok) {
    zip_free_directory(list);
    record_unzip_failure(reason);
  }
  return ok;
}

}  // namespace

double cmd_unzip(const char* archivePath, const char* destination, const char* kindWord) {
  (void)kindWord;  // every entry is extracted, whatever the word
  ZipDirectory list;
  const bool ok = unzip_archive(archivePath, destination, &list);
  zip_free_directory(&list);
  return ok ? -1.0 : rt_null_value();
}

void cmd_unzip_to_array(const char* arrayName, const char* archivePath, const char* destination,
                        const char* kindWord) {
  const int32_t kind = zip_parse_entry_kind(kindWord, kZipKindFiles);
  ZipDirectory list;
  if (!unzip_archive(archivePath, destination, &list)) {
    make_empty_array(arrayName);
    return;
  }
  zip_list_to_array(arrayName, &list, kind, destination ? destination : ".", true);
  zip_free_directory(&list);
}

const char* cmd_unzip_to_string(const char* archivePath, const char* destination, const char* kindWord) {
  const int32_t kind = zip_parse_entry_kind(kindWord, kZipKindFiles);
  ZipDirectory list;
  if (!unzip_archive(archivePath, destination, &list)) return nullptr;
  char* text = zip_list_to_text(&list, kind, destination ? destination : ".", true);
  zip_free_directory(&list);
  char* result = temp_copy_string(text);
  mem_free(text);
  return result;
}
