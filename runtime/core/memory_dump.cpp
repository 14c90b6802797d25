// The memory dump: the frames' scalars, arrays and hashes written to a dump directory when a
// fatal memory error stops the program, and OPTION MEMORYDUMPDIR. Every file is created
// exclusively without following a link, inside a work directory "<final>.tmp" that is
// renamed to its final name (which holds the time and the process id) once complete.
#include "runtime/core/memory_dump.h"

#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/wide_text.h"
#include "runtime/platform/files.h"
#include "runtime/platform/system.h"

namespace {

constexpr char kDefaultDumpDirectory[] = "err_dump";
// An exclusive bound: dump_make_dirs takes a path of 4095 bytes and refuses one of 4096.
constexpr size_t kDumpMakeDirsMaxBytes = 4096;

// One byte longer than the longest accepted setting, for the NUL; cmd_option_memorydumpdir checks
// the length before it copies into it.
char g_dump_dir[kDumpDirMaxBytes + 1] = "err_dump";
uint64_t (*g_free_space_hook)(const char*) = nullptr;

// snprintf into out; false when it did not fit.
bool format_into(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// vsnprintf returns the length the whole text needs without its NUL, so a result equal to size
// already means a cut: with size 8, seven characters fit and eight do not. A negative result is a
// formatting error and also gives false.
bool format_into(char* out, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(out, size, format, ap);
  va_end(ap);
  return n >= 0 && static_cast<size_t>(n) < size;
}

// A new file, created exclusively and never through a link, as a "wb" stream; null when
// the name is taken or the creation fails (errno set).
FILE* create_exclusive(const char* path) {
  char* native = path_to_native(path);
  FILE* f = plat_stream_create_new(native);
  // Kept across mem_free, which may change errno: create_data_file reads it to tell a taken name
  // from any other failure.
  const int err = errno;
  mem_free(native);
  errno = err;
  return f;
}

// Creates "<dir>/<safe name><suffix>" (with "_2", "_3", ... before the suffix when the
// name is taken, as by another variable whose safe name coincides). The file name written
// into name_out.
FILE* create_data_file(const char* dir, const char* name, const char* suffix, char* path_out,
                       size_t path_size, char* name_out, size_t name_size) {
  // Names are cut to 95 bytes here, so two long names that differ only after that point also
  // collide and are told apart by the copy number below.
  char safe[kDumpSafeNameBytes];
  dump_safe_file_name(name, safe, sizeof safe);
  // The names a$ and a% both become "a_", so the first gets "a_.txt" and the second "a__2.txt".
  // The exclusive creation itself is the test for a taken name, which leaves no gap between
  // looking and creating.
  for (int copy = 1; copy <= kDumpNameCopies; ++copy) {
    bool fits = copy == 1 ? format_into(name_out, name_size, "%s%s", safe, suffix)
                          : format_into(name_out, name_size, "%s_%d%s", safe, copy, suffix);
    if (!fits || !format_into(path_out, path_size, "%s/%s", dir, name_out)) return nullptr;
    if (FILE* f = create_exclusive(path_out)) return f;
    // Only a taken name is worth another number; any other error ends the search at once instead
    // of being met again for up to 1000 names.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// A CSV field: the text in double quotes, each double quote doubled; none is "".
void write_csv_field(FILE* f, const char* text, uint64_t length) {
  std::fputc('"', f);
  // A null text skips the loop whatever its length, which leaves just the two quotes. Line breaks
  // inside the text are written as they are, so one record may span several lines.
  for (uint64_t i = 0; text && i < length; ++i) {
    if (text[i] == '"') std::fputc('"', f);
    std::fputc(text[i], f);
  }
  std::fputc('"', f);
}

// The flush comes before ferror so that an error in the last buffered bytes is seen as well. The
// stream is closed even when the flush failed, and f must not be used afterwards.
bool finish_file(FILE* f) {
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// The checksum is taken by reading path back from disk, so the data file must be closed before
// this call; otherwise bytes still in its buffer would be missing from the CRC.
void write_manifest_file_line(FILE* manifest, const char* file_name, const char* type, uint64_t rows,
                              const char* path) {
  std::fprintf(manifest, "file=%s type=%s elements=%llu crc32=%08lX\n", file_name, type,
               static_cast<unsigned long long>(rows), static_cast<unsigned long>(dump_file_crc32(path)));
}

}  // namespace

// ---------------------------------------------------------------- setting

const char* mem_dump_directory() { return g_dump_dir; }

// All three checks come before the copy, so a refused path leaves the earlier directory in force,
// and the length check keeps the copy with its NUL inside g_dump_dir.
void cmd_option_memorydumpdir(const char* path) {
  if (!path || !*path) rt_raise_error(kCoreMsgDumpDirEmpty);
  if (std::strlen(path) > kDumpDirMaxBytes) rt_raise_error(kCoreMsgDumpDirTooLong);
  if (!dump_path_is_safe(path)) rt_raise_error(kCoreMsgDumpDirDotDot);
  std::memcpy(g_dump_dir, path, std::strlen(path) + 1);
}

void dump_set_free_space_hook(uint64_t (*hook)(const char*)) { g_free_space_hook = hook; }

void mem_dump_reset() {
  std::memcpy(g_dump_dir, kDefaultDumpDirectory, sizeof kDefaultDumpDirectory);
  g_free_space_hook = nullptr;
}

// ---------------------------------------------------------------- paths

bool dump_path_is_safe(const char* path) {
  if (!path || !*path) return false;
  const char* start = path;
  // The terminating NUL is handled like a separator, so the last component is checked too. Only a
  // component of exactly two dots is refused: "a/../b" fails, while "a..b" and "..." pass.
  for (const char* p = path;; ++p) {
    if (*p == 0 || path_is_separator(*p)) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
      if (*p == 0) break;
      start = p + 1;
    }
  }
  return true;
}

bool dump_make_dirs(const char* path) {
  if (!dump_path_is_safe(path)) return false;
  // This length is measured on path but used to index native, so the conversion has to keep the
  // byte count and turn separators into '/'.
  const size_t length = std::strlen(path);
  if (length >= kDumpMakeDirsMaxBytes) return false;
  char* native = path_to_native(path);
  bool ok = true;
  // Cuts the path at each separator and at its end, so "a/b/c" is checked and created as "a",
  // "a/b" and "a/b/c". Starting at 1 keeps the leading '/' of an absolute path from being cut to
  // an empty text.
  for (size_t i = 1; i <= length && ok; ++i) {
    if (i < length && native[i] != '/') continue;
    const char saved = native[i];
    native[i] = 0;
    // Tested before the directory check, so a link ends the walk even when it leads to an existing
    // directory. This applies to every component, including those that were there before.
    if (plat_path_is_symlink(native)) {
      ok = false;
    } else if (native[0] && !plat_path_is_directory(native)) {
      // An "already exists" error counts as success, since another process may create the
      // directory between the check and this call.
      if (plat_make_dir(native) != 0 && !plat_error_is_exists(errno)) ok = false;
    }
    // The separator is put back before the next round, which needs the longer prefix in one piece.
    native[i] = saved;
  }
  mem_free(native);
  return ok;
}

uint64_t dump_free_space(const char* dir) {
  if (g_free_space_hook) return g_free_space_hook(dir);
  char* native = path_to_native(dir);
  uint64_t free_bytes = plat_free_space(native);
  mem_free(native);
  return free_bytes;
}

void dump_safe_file_name(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  const char* source = name ? name : "unnamed";
  size_t n = 0;
  // Stops one byte short of size to leave room for the NUL. The replacement goes byte by byte, so
  // a character of three UTF-8 bytes becomes three underscores.
  for (; source[n] && n + 1 < size; ++n) {
    const char c = source[n];
    const bool keep = ascii_is_alnum(c) || c == '_' || c == '-';
    out[n] = keep ? c : '_';
  }
  out[n] = 0;
  if (n == 0 && size >= 2) {
    out[0] = '_';
    out[1] = 0;
  }
}

uint32_t dump_file_crc32(const char* path) {
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return 0;
  // zlib's call with a null buffer returns the start value for a running checksum; each block read
  // below then continues from the previous result.
  uLong crc = crc32(0L, Z_NULL, 0);
  unsigned char block[kDumpCrcBlock];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) crc = crc32(crc, block, static_cast<uInt>(n));
  std::fclose(f);
  return static_cast<uint32_t>(crc);
}

// ---------------------------------------------------------------- estimate and files

uint64_t dump_estimate_size() {
  uint64_t total = kDumpBaseEstimate;
  const int64_t base = array_option_base();
  int32_t frames = 0;
  // Bounded by kMaxFrames like the walk in mem_write_dump, so the estimate covers the same frames
  // that are dumped.
  for (VarFrame* f = frame_current(); f && frames < kMaxFrames; f = f->outer, ++frames) {
    // With base 0 and upper index 9 an array adds 10 * 32 = 320 bytes. An array that ends below
    // the base is skipped, as a negative count would turn into a huge unsigned one.
    for (const ArrayDesc* a = f->arrays; a; a = a->next)
      if (a->upper_index >= base) total += kDumpBytesPerElement * static_cast<uint64_t>(a->upper_index - base + 1);
    for (const HashVar* h = f->hashes; h; h = h->next)
      total += kDumpBytesPerEntry * static_cast<uint64_t>(h->entry_count > 0 ? h->entry_count : 0);
    for (const StringScalar* s = f->strings; s; s = s->next)
      if (s->text) total += std::strlen(s->text) + kDumpBytesPerString;
  }
  return total;
}

void dump_array_csv(const char* frame_dir, const ArrayDesc* array, FILE* manifest) {
  if (!frame_dir || !array) return;
  char path[kDumpPathBytes];
  char file_name[kDumpSafeNameBytes + 16];
  FILE* f = create_data_file(frame_dir, array->name, ".txt", path, sizeof path, file_name, sizeof file_name);
  if (!f) return;
  std::fprintf(f, "ORVALINDE_MEMORY_DUMP,1,array,%s\nindex,type,value\n", array->name);
  uint64_t rows = 0;
  // Both ends are included. An array whose upper index is below the base gives a file with only
  // its two header lines, and elements=0 in the manifest.
  for (int64_t k = array_option_base(); k <= array->upper_index; ++k, ++rows) {
    Value v = array_slot_peek(array, k);
    std::fprintf(f, "%" PRId64 ",", k);
    if (v.type == kValueText) {
      std::fputs("string,", f);
      write_csv_field(f, v.text, v.text ? std::strlen(v.text) : 0);
    } else if (rt_is_null(v.number)) {
      std::fputs("null,", f);
    } else {
      // 17 significant digits let every finite double be read back exactly, at the price of longer
      // texts: 0.1 is written as 0.10000000000000001.
      std::fprintf(f, "number,%.17g", v.number);
    }
    std::fputc('\n', f);
  }
  // Closes the file before the manifest line is written, because that line reads it back for the
  // CRC.
  finish_file(f);
  if (manifest) write_manifest_file_line(manifest, file_name, "array", rows, path);
}

void dump_hash_csv(const char* frame_dir, const HashVar* hash, FILE* manifest) {
  if (!frame_dir || !hash) return;
  char path[kDumpPathBytes];
  // Room for the longest name: 95 bytes of safe name, "_1000", "_hash.txt" and the NUL make 110 of
  // the 112 bytes.
  char file_name[kDumpSafeNameBytes + 16];
  FILE* f = create_data_file(frame_dir, hash->name, "_hash.txt", path, sizeof path, file_name, sizeof file_name);
  if (!f) return;
  std::fprintf(f, "ORVALINDE_MEMORY_DUMP,1,hash,%s\nkey,type,value\n", hash->name);
  uint64_t rows = 0;
  static const char kHex[] = "0123456789ABCDEF";
  for (const HashEntry* e = hash->entries; e; e = e->next, ++rows) {
    write_csv_field(f, e->key, e->key ? std::strlen(e->key) : 0);
    std::fputc(',', f);
    if (e->value.type == kHashNumber && rt_is_null(e->value.number)) {
      std::fputs("null,", f);  // as an array's NULL element, never "number,nan"
    } else if (e->value.type == kHashNumber) {
      std::fprintf(f, "number,%.17g", e->value.number);
    } else if (e->value.type == kHashBytes) {
      std::fputs("binary_hex,", f);
      for (uint64_t i = 0; e->value.bytes && i < e->value.length; ++i) {
        // Made unsigned first: a plain char may be negative, and the shift would then index
        // outside kHex. The byte 0x4F comes out as "4F".
        const unsigned char c = static_cast<unsigned char>(e->value.bytes[i]);
        std::fputc(kHex[c >> 4], f);
        std::fputc(kHex[c & 15], f);
      }
    } else {
      std::fputs("string,", f);
      // Any type other than number, bytes or text ends up here as well and is written as an empty
      // string. Text goes by its stored length, so a NUL inside it does not end the field, whereas
      // the key is measured with strlen.
      const char* text = e->value.type == kHashText ? e->value.bytes : nullptr;
      write_csv_field(f, text, text ? e->value.length : 0);
    }
    std::fputc('\n', f);
  }
  finish_file(f);
  if (manifest) write_manifest_file_line(manifest, file_name, "hash", rows, path);
}

// ---------------------------------------------------------------- the dump

int mem_write_dump(char* out_path, size_t out_size) {
  const uint64_t now = static_cast<uint64_t>(plat_unix_time());
  const unsigned long pid = plat_process_id();
  int status = kDumpFull;
  if (!opt_code(kOptMemoryDump) || !dump_path_is_safe(g_dump_dir)) return kDumpNone;
  char base[kDumpPathBytes];
  std::snprintf(base, sizeof base, "%s", g_dump_dir);
  if (!dump_make_dirs(base)) return kDumpNone;
  const uint64_t available = dump_free_space(base);
  const uint64_t estimated = dump_estimate_size();
  // Keeps a fifth of the free space unused: with 1000000 bytes available, an estimate of 800000
  // still gives a full dump and 800001 only metadata. An available value of 0 means the query gave
  // no answer, and the full dump is then tried.
  if (available > 0 && estimated > available - available / 5) status = kDumpMetadataOnly;
  char final_dir[kDumpPathBytes];
  char work[kDumpPathBytes];
  if (!format_into(final_dir, sizeof final_dir, "%s/%llu_%lu", base, static_cast<unsigned long long>(now), pid) ||
      !format_into(work, sizeof work, "%s.tmp", final_dir))
    return kDumpNone;
  if (!dump_make_dirs(work)) return kDumpNone;
  char path[kDumpPathBytes];
  if (!format_into(path, sizeof path, "%s/manifest.txt", work)) return kDumpNone;
  // dump_make_dirs accepts a work directory that already exists, so this exclusive creation is
  // what stops a second dump with the same second and process id from mixing its files into the
  // first.
  FILE* manifest = create_exclusive(path);
  if (!manifest) return kDumpNone;
  const char* status_text = status == kDumpFull ? "FULL" : "METADATA_ONLY";
  std::fprintf(manifest,
               "ORVALINDE_MEMORY_DUMP\nversion=1\nstatus=%s\nused=%llu\npeak=%llu\nlimit=%llu\n"
               "estimated=%llu\navailable=%llu\noptionBase=%d\n",
               status_text, static_cast<unsigned long long>(mem_used_bytes()),
               static_cast<unsigned long long>(mem_peak_bytes()), static_cast<unsigned long long>(mem_limit_bytes()),
               static_cast<unsigned long long>(estimated), static_cast<unsigned long long>(available),
               static_cast<int>(array_option_base()));

  // Frames from the current one outwards, then visited from the outermost inwards.
  VarFrame* chain[kMaxFrames];
  int32_t count = 0;
  for (VarFrame* f = frame_current(); f && count < kMaxFrames; f = f->outer) chain[count++] = f;
  for (int32_t k = 0; k < count; ++k) {
    // The chain is read backwards: with three frames, k = 0 takes chain[2] as "global", then
    // chain[1] becomes frame_001 and chain[0], the current frame, frame_002.
    VarFrame* f = chain[count - 1 - k];
    char dir[kDumpPathBytes];
    bool fits = k == 0 ? format_into(dir, sizeof dir, "%s/global", work)
                       : format_into(dir, sizeof dir, "%s/frame_%03d", work, static_cast<int>(k));
    // A frame without a directory is left out completely, its scalars in the manifest included,
    // and the dump goes on with the next one.
    if (!fits || !dump_make_dirs(dir)) continue;
    std::fprintf(manifest, "scope=%s\n", k == 0 ? "global" : dir);
    for (const NumericScalar* n = f->numbers; n; n = n->next)
      std::fprintf(manifest, "number=%s value=%.17g null=%d\n", n->name, n->value, static_cast<int>(n->null_flag));
    for (const StringScalar* s = f->strings; s; s = s->next)
      std::fprintf(manifest, "string=%s bytes=%llu\n", s->name,
                   static_cast<unsigned long long>(s->text ? std::strlen(s->text) : 0));
    // In a metadata-only dump the scalars above are still listed, but the frame directories stay
    // empty.
    if (status == kDumpFull) {
      for (const ArrayDesc* a = f->arrays; a; a = a->next) dump_array_csv(dir, a, manifest);
      for (const HashVar* h = f->hashes; h; h = h->next) dump_hash_csv(dir, h, manifest);
    }
  }
  finish_file(manifest);
  // Created after the manifest and the data files are closed, so a work directory without COMPLETE
  // was interrupted or could not create it.
  if (format_into(path, sizeof path, "%s/COMPLETE", work)) {
    if (FILE* complete = create_exclusive(path)) {
      std::fprintf(complete, "ORVALINDE_MEMORY_DUMP version=1 status=%s\n", status_text);
      finish_file(complete);
    }
  }
  char* from = path_to_native(work);
  char* to = path_to_native(final_dir);
  // Never replaces an existing final directory. When the rename fails, the ".tmp" directory stays
  // on disk and the caller gets kDumpNone.
  const int err = plat_rename_noreplace(from, to);
  if (err == 0) plat_sync_parent_dir(to);
  mem_free(from);
  mem_free(to);
  if (err != 0) return kDumpNone;
  if (out_path && out_size > 0) std::snprintf(out_path, out_size, "%s", final_dir);
  return status;
}

void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size) {
  // mem_write_dump writes the path only on success, so it is emptied here to give the caller a
  // valid text in the other cases.
  if (path && path_size) path[0] = 0;
  const int result = mem_write_dump(path, path_size);
  if (status) *status = result;
}
