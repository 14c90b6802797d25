// ZIP archives read: the end record found in its window, the central directory walked into
// ZipEntry records, ZIPLIST in hash, array and text forms, and UNZIP in status, array and
// text forms. Extraction refuses the whole archive when any entry name could leave the
// destination, works below a descriptor of the destination without following a link,
// writes each entry to a temporary sibling that replaces the name on success, and stops
// an entry whose inflated output runs far past its declared size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/zip/zip_entry.h"
#include "runtime/zip/zip_writer.h"

// Buffers of the joined output paths and of the fatal message.
constexpr size_t kZipJoinBytes = 8192;
constexpr size_t kZipErrorMessageBytes = 1024;
// UNZIP's bound on an entry it inflates to disk (it holds none whole, so kZipEntryMaxBytes
// does not apply): the declared size plus this much, never reaching the second bound.
constexpr uint64_t kZipInflateSlackBytes = 1048576;
constexpr uint64_t kZipInflateHardLimit = 4294967295ull;
// UNZIP's bound on everything one call writes: the declared sizes together (stored entries
// by their data) are refused past it before anything is written, and the bytes written are
// counted against it as they go, so declared sizes a little short cannot add up past it.
constexpr uint64_t kZipExtractMaxBytes = 17179869184ull;  // 16 GiB
// UNZIP's recoverable error (category "ZIP", beside the ZIP command's 2101) and its log.
constexpr int32_t kUnzipErrorCode = 2102;
constexpr const char* kUnzipLog = "__UNZIP_ERROR.log";

// Entry kinds of the list forms.
constexpr int32_t kZipKindFiles = 0;
constexpr int32_t kZipKindFolders = 1;
constexpr int32_t kZipKindAll = 2;

// A directory listing: entries in central-directory order.
struct ZipDirectory {
  ZipEntry* items;
  int32_t count;
};

// Reads the archive's central directory into list. A name without the UTF-8 flag (bit 11)
// is code page 437, the format's default, and comes out as UTF-8; only a well-formed UTF-8
// name written on a Unix host (whose tools store the system's UTF-8 without the flag) is
// kept as it is, as is every name with the flag. False with the list empty and one of
// the reasons "empty zip path", "open error: %s", "seek error", "tell error", "file too
// small", "read error", "EOCD not found", "central directory offset out of range",
// "central directory truncated", "central directory signature mismatch", "central
// directory entry truncated".
bool zip_read_directory(const char* archivePath, ZipDirectory* list, char* errorText, size_t errorSize);
void zip_free_directory(ZipDirectory* list);

// The kind of a kind word ("FILES", "DIRS", "ALL" and their forms; English without regard
// to case, Japanese exactly); fallback for a missing, empty or unknown word.
int32_t zip_parse_entry_kind(const char* word, int32_t fallback);
bool zip_entry_matches_kind(const ZipEntry* entry, int32_t kind);
// New tracked text: name under baseDir (a copy of name for an empty or "." base); null
// when the joined path does not fit in 8192 bytes.
char* zip_join_base_dir(const char* baseDir, const char* name);
// True when any entry's name fails the entry-name safety test.
bool zip_directory_has_unsafe_name(const ZipDirectory* list);

// Extracts every entry of list (already checked safe) below destination, which must exist.
// Before anything is written every file entry is checked: its local header, data range,
// encryption flag and method, no two entries' local headers and data sharing a byte, and
// the declared sizes together within kZipExtractMaxBytes; a damaged archive writes
// nothing. Folders are made and files written relative to the destination's descriptor,
// refusing a link at any step below it; each file goes to a temporary sibling renamed over
// its name once its CRC-32 checks. Stored data is copied, deflated data inflated in a
// stream; an inflated output passing the declared size by more than 1 MiB, or reaching
// 4 GiB, or the call's output passing kZipExtractMaxBytes, fails. On failure the entry's
// partial output is removed; entries already written stay. False with a reason naming the
// entry.
bool zip_extract_entries(const char* archivePath, const char* destination, const ZipDirectory* list,
                         char* errorText, size_t errorSize);

// Fatal "%s failed: %s / 【ZIP処理エラー】%s" (command default "ZIP", reason default
// "unknown error", its Japanese place "処理に失敗しました。").
[[noreturn]] void zip_raise_error(const char* command, const char* reason);

// The matching entries into the hash (cleared first): "%d", "%d.path", "%d.kind",
// "%d.isDir", "%d.method", "%d.flags", "%d.crc32", "%d.compressedSize",
// "%d.uncompressedSize" from 1, then "count".
void zip_list_to_hash(const char* hashName, const ZipDirectory* list, int32_t kind);
// The matching entries' names (joined under baseDir when joinFlag) into the array from
// OPTION BASE on; the empty array when none match.
void zip_list_to_array(const char* arrayName, const ZipDirectory* list, int32_t kind, const char* baseDir,
                       bool joinFlag);
// New tracked text: the same names joined by LF.
char* zip_list_to_text(const ZipDirectory* list, int32_t kind, const char* baseDir, bool joinFlag);

// ZIPLIST. The hash and array forms stop the program when the directory cannot be read
// ("ZIPLIST failed: <reason> / 【ZIP処理エラー】<reason>"); the text form gives the null
// text then, else a statement temporary (fatal "Temporary string too long" at 8192 bytes).
void cmd_ziplist_to_hash(const char* hashName, const char* archivePath, const char* kindWord);
void cmd_ziplist_to_array(const char* arrayName, const char* archivePath, const char* kindWord);
const char* cmd_ziplist_to_string(const char* archivePath, const char* kindWord);

// UNZIP into destination (null: "."): -1 when every entry was extracted, NULL on any
// failure (an unsafe name or a damaged entry refuses the archive before anything is
// written). Every failure of the three forms is recoverable error kUnzipErrorCode with
// "UNZIP failed: <reason> / 【ZIP処理エラー】<reason>", also a line in kUnzipLog. The kind
// word does not restrict the extraction.
double cmd_unzip(const char* archivePath, const char* destination, const char* kindWord);
// UNZIP, then the joined paths of the entries of the kind (default files) into the array,
// or the empty array on failure.
void cmd_unzip_to_array(const char* arrayName, const char* archivePath, const char* destination,
                        const char* kindWord);
// UNZIP, then the joined paths joined by LF as a statement temporary; null on failure.
const char* cmd_unzip_to_string(const char* archivePath, const char* destination, const char* kindWord);
