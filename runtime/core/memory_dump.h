// The memory dump that a fatal memory error writes when OPTION MEMORYDUMP is on, and the
// dump directory setting (OPTION MEMORYDUMPDIR) it writes into. A dump is a directory
// "<dir>/<seconds>_<pid>" holding manifest.txt (allocator counters, every scalar of every
// frame, one line per data file with its CRC-32), one CSV file per array and hash in
// "global" and "frame_NNN", and COMPLETE. It is written as "<name>.tmp" and renamed when
// done; with too little free disk space only the manifest's metadata is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ArrayDesc;
struct HashVar;

constexpr size_t kDumpPathBytes = 8192;
constexpr size_t kDumpDirMaxBytes = 4095;  // OPTION MEMORYDUMPDIR text
constexpr size_t kDumpSafeNameBytes = 96;
constexpr size_t kDumpCrcBlock = 8192;
constexpr uint64_t kDumpBaseEstimate = 65536;
constexpr uint64_t kDumpBytesPerElement = 32;
constexpr uint64_t kDumpBytesPerEntry = 192;
constexpr uint64_t kDumpBytesPerString = 128;
// Copies of one safe file name tried in a frame directory ("name", "name_2", ...).
constexpr int kDumpNameCopies = 1000;

enum : int { kDumpNone = 0, kDumpFull = 1, kDumpMetadataOnly = 2 };

// OPTION MEMORYDUMPDIR text ("err_dump" by default).
const char* mem_dump_directory();
// OPTION MEMORYDUMPDIR: fatal "OPTION MEMORYDUMPDIR requires a non-empty path", "... path is
// too long" (above 4095 bytes), "... must not contain .. path components"; else stored.
void cmd_option_memorydumpdir(const char* path);
// Writes the dump when OPTION MEMORYDUMP is on: kDumpNone, kDumpFull or kDumpMetadataOnly;
// on a written dump its final directory is copied into out_path (cut to out_size - 1).
int mem_write_dump(char* out_path, size_t out_size);
// mem_write_dump for the fatal memory error: *status and path (emptied first when no dump
// was written). Either output may be null.
void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size);

// False for a missing or empty path and for one with a ".." component ('/' or '\' between
// components).
bool dump_path_is_safe(const char* path);
// Creates every directory of path; false for an unsafe or too long path, a component that
// is a symbolic link, or a creation that fails (other than "already exists").
bool dump_make_dirs(const char* path);
// Bytes free for the caller on the volume of dir; 0 when the query fails.
uint64_t dump_free_space(const char* dir);
// 65536 + 32 per array element + 192 per hash entry + (bytes + 128) per string, over every
// frame of the current chain.
uint64_t dump_estimate_size();
// One array or hash file in frame_dir and its manifest line; a file that cannot be created
// is left out. A NULL number is the row "null," (empty value) in both.
void dump_array_csv(const char* frame_dir, const ArrayDesc* array, FILE* manifest);
void dump_hash_csv(const char* frame_dir, const HashVar* hash, FILE* manifest);
// ASCII letters, digits, '_' and '-' kept, every other byte '_'; "unnamed" for none; "_"
// when empty. At most size - 1 bytes.
void dump_safe_file_name(const char* name, char* out, size_t size);
// CRC-32 (zlib's) of the whole file read back in 8192-byte pieces; 0 when it cannot be opened.
uint32_t dump_file_crc32(const char* path);

// Tests: the free-space query is answered by hook (null: the volume's); back to the
// default directory and no hook.
void dump_set_free_space_hook(uint64_t (*hook)(const char* dir));
void mem_dump_reset();
