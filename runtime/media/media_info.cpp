// The information hash of pictures and movies: path keys, dispatch by content then by
// extension, the JPEG, PNG, GIF and WebP header walks, EXIF, AVIF and movie facts.
#include "runtime/media/media_info.h"

#include <cmath>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/io/file_bytes.h"
#include "runtime/io/file_info.h"
#include "runtime/io/input_sources.h"
#include "runtime/media/loadmovie.h"
#include "runtime/media/tool_runner.h"
#include "runtime/platform/files.h"

namespace {

// Eight raw bytes with no ending zero, so they are compared with memcmp over a length of 8. Both
// media_info and media_info_png test them, because the walk can also be called directly on an open
// stream.
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The key is still created, holding the runtime's null value, so a script can tell a fact that
// could not be read from a real 0.
void set_null(const char* hash, const char* key) { hash_set_number(hash, key, rt_null_value()); }

// A short count at end of file and a read error both give false; the buffer may then be partly
// filled and must not be used.
bool read_exact(FILE* file, void* buffer, size_t n) { return std::fread(buffer, 1, n, file) == n; }

// Bytes from the current position to the end of the stream, or -1.
int64_t bytes_left(FILE* file) {
  // The size comes from seeking to the end and back, so the caller's position is unchanged on
  // success. After -1 the position may have moved, and the PNG walk stops there.
  off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<int64_t>(end - here);
}

// Seeks forward by a count taken from the file; false when it would leave the 64-bit range.
bool skip_forward(FILE* file, uint64_t count) {
  // Half the signed range is the limit, so the cast stays positive and adding the current position
  // cannot overflow. A seek past the end of a regular file still succeeds; the next read is what
  // finds the missing bytes.
  if (count > static_cast<uint64_t>(INT64_MAX / 2)) return false;
  off_t here = ftello(file);
  if (here < 0) return false;
  return fseeko(file, here + static_cast<off_t>(count), SEEK_SET) == 0;
}

// Fills the three path facts, each under a Japanese and an English key. They are set before the
// file is opened, so a missing file still reports its path.
void set_path_keys(const char* hash, const char* path) {
  char* full = path_full(path);
  const char* name = path_file_part(path);
  hash_set_pair_text(hash, "ファイルパス", "path", full);
  hash_set_pair_text(hash, "ファイル名", "name", name);
  hash_set_pair_text(hash, "拡張子", "ext", path_extension(name));
  // The full path is released after its last use; the name and extension come from the caller's
  // path, not from this copy.
  mem_free(full);
}

void set_empty_path_keys(const char* hash) {
  hash_set_pair_text(hash, "ファイルパス", "path", "");
  hash_set_pair_text(hash, "ファイル名", "name", "");
  hash_set_pair_text(hash, "拡張子", "ext", "");
}

// ----------------------------------------------------------------------------- EXIF

struct ExifReader {
  // Borrowed from the caller. Offsets stored in EXIF count from the first byte of this block, so
  // an offset is used directly as an index.
  const unsigned char* data;
  uint64_t length;
  // Set from the "II" or "MM" mark at the start of the block and applied to every later number.
  bool big_endian;

  // Neither reader checks bounds: the caller must already know that at + 2, or at + 4 for u32,
  // lies within length.
  uint32_t u16(uint64_t at) const { return big_endian ? imgfile_get_u16_be(data + at) : imgfile_get_u16_le(data + at); }
  uint32_t u32(uint64_t at) const { return big_endian ? imgfile_get_u32_be(data + at) : imgfile_get_u32_le(data + at); }
};

struct ExifEntry {
  // The count is a number of values of the given type, not bytes.
  uint32_t tag, type, count;
  const unsigned char* value;  // null when the value does not lie wholly inside the block
  uint64_t value_bytes;
};

// Entry i of the IFD at offset (its count already checked to fit); false past the block.
bool exif_entry(const ExifReader& r, uint64_t ifd, uint32_t i, ExifEntry* e) {
  // An IFD is a two-byte count followed by 12-byte entries: tag, type, count, then four bytes of
  // value or offset. With ifd 8 and i 1, at is 8 + 2 + 12 = 22, so the count is at 26 and the
  // value field at 30.
  uint64_t at = ifd + 2 + 12ULL * i;
  if (at + 12 > r.length) return false;
  e->tag = r.u16(at);
  e->type = r.u16(at + 2);
  e->count = r.u32(at + 4);
  e->value = nullptr;
  e->value_bytes = 0;
  // Bytes per value, indexed by the type number; index 0 is a filler. Three rationals (type 5)
  // take 3 * 8 = 24 bytes.
  static const uint64_t kUnit[6] = {0, 1, 1, 2, 4, 8};
  // An unsupported type is not an error: the entry comes back with a null value and the scan goes
  // on to the next one.
  if (e->type < 1 || e->type > 5) return true;
  uint64_t bytes = static_cast<uint64_t>(e->count) * kUnit[e->type];  // below 2^36: no overflow
  // Values of up to four bytes sit in the entry itself; longer ones are reached through an offset
  // stored there. A count of 0 also lands here and gives a non-null pointer with no bytes, which
  // is why callers test count as well as value.
  if (bytes <= 4) {
    e->value = r.data + at + 8;
  } else {
    uint64_t offset = r.u32(at + 8);
    // Written as a subtraction after the first test, so a huge offset cannot wrap round. A value
    // outside the block costs this entry its value but does not end the scan.
    if (offset > r.length || bytes > r.length - offset) return true;
    e->value = r.data + offset;
  }
  e->value_bytes = bytes;
  return true;
}

// An ASCII value trimmed (trailing zero, space, CR, LF, tab; leading space, CR, LF, tab);
// empty when nothing remains. Dates get '/' for the two date colons.
void exif_store_ascii(const char* hash, const char* key, const ExifEntry& e, bool is_date) {
  // Leaving the key untouched lets an earlier value stand, which matters for exif_datetime, stored
  // from two places.
  if (!e.value || e.count == 0) return;
  size_t end = static_cast<size_t>(e.value_bytes);
  const unsigned char* v = e.value;
  while (end > 0 && (v[end - 1] == 0 || ascii_is_xml_space(v[end - 1]))) --end;
  size_t start = 0;
  while (start < end && ascii_is_xml_space(v[start])) ++start;
  // A value made up of zeros and blanks stores nothing, not an empty string.
  if (start >= end) return;
  size_t n = end - start;
  char* text = static_cast<char*>(mem_alloc(n + 1));
  std::memcpy(text, v + start, n);
  text[n] = 0;
  // A zero byte inside ends the text as stored.
  n = std::strlen(text);
  if (n > 0) {
    // "2024:05:01 12:30:00" becomes "2024/05/01 12:30:00"; the colons of the time stay. The length
    // test asks for at least a whole ten-character date.
    if (is_date && n > 9 && text[4] == ':' && text[7] == ':') text[4] = text[7] = '/';
    hash_set_string(hash, key, text);
  }
  mem_free(text);
}

// Offset of an IFD that leaves room for its count, else 0.
uint64_t exif_ifd_ok(const ExifReader& r, uint64_t offset) {
  // Offset 0 stands for a pointer tag that was not found, so the result can serve directly as the
  // condition for reading the IFD.
  if (offset == 0 || offset > r.length || r.length - offset < 2) return 0;
  return offset;
}

// Degrees, minutes and seconds to decimal degrees: 35/1, 39/1, 36/1 gives 35 + 0.65 + 0.01 =
// 35.66. The caller must have checked for a non-null value and a count of at least 3, as 24 bytes
// are read.
double exif_rational_dms(const ExifReader& r, const ExifEntry& e) {
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    // The pointer is turned back into a block offset so that the reads go through the reader and
    // its byte order.
    uint64_t at = static_cast<uint64_t>(e.value - r.data) + 8ULL * i;
    uint32_t num = r.u32(at), den = r.u32(at + 4);
    // A zero denominator makes that part 0 and keeps the other two.
    parts[i] = den == 0 ? 0.0 : static_cast<double>(num) / den;
  }
  return parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
}

}  // namespace

// The bytes 12 34 (hex) read as 0x1234 here and as 0x3412 in the little-endian reader. These four
// take a bare pointer, so the caller guarantees that the two or four bytes exist.
uint32_t imgfile_get_u16_be(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t imgfile_get_u32_be(const unsigned char* p) { return imgfile_read_u32_be(p); }
uint32_t imgfile_get_u16_le(const unsigned char* p) { return imgfile_read_u16_le(p); }
uint32_t imgfile_get_u32_le(const unsigned char* p) { return imgfile_read_u32_le(p); }

void imgfile_parse_exif(const unsigned char* block, size_t length, const char* hash) {
  // The TIFF header takes eight bytes: byte-order mark, the number 42 and the offset of IFD0.
  // Shorter blocks are dropped before anything is read.
  if (!block || length < 8) return;
  ExifReader r{block, length, false};
  if (block[0] == 'I' && block[1] == 'I') r.big_endian = false;
  else if (block[0] == 'M' && block[1] == 'M') r.big_endian = true;
  else return;
  // Read in the order just chosen, so a mark that does not match the data fails here.
  if (r.u16(2) != 42) return;
  uint64_t ifd0 = r.u32(4);
  if (ifd0 > r.length || r.length - ifd0 < 2) return;
  // IFD0 holds pointers to the other two IFDs. They are noted during the scan and followed after
  // it, so the order of the tags does not matter.
  uint64_t exif_ifd = 0, gps_ifd = 0;
  ExifEntry e;
  uint32_t count = r.u16(ifd0);
  // The stored count is not trusted alone: exif_entry ends the loop at the first entry past the
  // block, and the facts found before it are kept.
  for (uint32_t i = 0; i < count && exif_entry(r, ifd0, i, &e); ++i) {
    if (e.count == 0) continue;
    if (e.tag == 271 && e.type == 2) exif_store_ascii(hash, "camera_maker", e, false);
    else if (e.tag == 272 && e.type == 2) exif_store_ascii(hash, "camera_model", e, false);
    else if (e.tag == 306 && e.type == 2) exif_store_ascii(hash, "exif_datetime", e, true);
    else if (e.tag == 274 && e.type == 3 && e.value) hash_set_number(hash, "orientation", r.u16(e.value - r.data));
    else if (e.tag == 34665 && e.type == 4 && e.value) exif_ifd = r.u32(e.value - r.data);
    else if (e.tag == 34853 && e.type == 4 && e.value) gps_ifd = r.u32(e.value - r.data);
  }
  // The assignment inside the condition is intended: an unusable offset becomes 0 and skips the
  // block.
  if ((exif_ifd = exif_ifd_ok(r, exif_ifd))) {
    count = r.u16(exif_ifd);
    // Runs after IFD0, so the date of tag 36867 replaces the one of tag 306 under the same key; if
    // it is empty or unreadable, the earlier date stays.
    for (uint32_t i = 0; i < count && exif_entry(r, exif_ifd, i, &e); ++i)
      if (e.tag == 36867 && e.type == 2 && e.count > 0) exif_store_ascii(hash, "exif_datetime", e, true);
  }
  if ((gps_ifd = exif_ifd_ok(r, gps_ifd))) {
    // The hemisphere letters are kept apart from the angles, because the sign can be applied
    // safely only after the scan, whichever entry comes first.
    char lat_ref = 0, lon_ref = 0;
    bool has_lat = false, has_lon = false;
    double lat = 0, lon = 0;
    count = r.u16(gps_ifd);
    for (uint32_t i = 0; i < count && exif_entry(r, gps_ifd, i, &e); ++i) {
      if (!e.value || e.count == 0) continue;
      if (e.tag == 1 && e.type == 2) lat_ref = static_cast<char>(e.value[0]);
      else if (e.tag == 3 && e.type == 2) lon_ref = static_cast<char>(e.value[0]);
      else if (e.tag == 2 && e.type == 5 && e.count >= 3) lat = exif_rational_dms(r, e), has_lat = true;
      else if (e.tag == 4 && e.type == 5 && e.count >= 3) lon = exif_rational_dms(r, e), has_lon = true;
    }
    // South and west become negative: 35.66 with 'S' is stored as -35.66. With no letter the value
    // stays positive.
    if (has_lat) hash_set_number(hash, "gps_lat", (lat_ref == 'S' || lat_ref == 's') ? -lat : lat);
    if (has_lon) hash_set_number(hash, "gps_lon", (lon_ref == 'W' || lon_ref == 'w') ? -lon : lon);
  }
}

void imgfile_store_png_text(const char* hash, const char* keyword, const char* text, size_t length) {
  if (!keyword || !*keyword) return;
  size_t key_length = std::strlen(keyword);
  // Five bytes for "text:" and one for the ending zero; the second memcpy brings the keyword's own
  // zero along.
  char* key = static_cast<char*>(mem_alloc(key_length + 6));
  std::memcpy(key, "text:", 5);
  std::memcpy(key + 5, keyword, key_length + 1);
  // The text is bounded by length and need not end in zero. A null or empty text still stores the
  // key, with an empty value.
  size_t n = 0;
  while (n < length && text && text[n]) ++n;
  char* value = static_cast<char*>(mem_alloc(n + 1));
  if (n) std::memcpy(value, text, n);
  value[n] = 0;
  hash_set_string(hash, key, value);
  mem_free(value);
  mem_free(key);
}

bool gif_skip_sub_blocks(FILE* file) {
  for (;;) {
    // Each sub-block is a size byte and that many data bytes: 03 a b c 00 is one skip of three,
    // then the terminator. The stream must stand on a size byte when this is called.
    int size = std::fgetc(file);
    if (size == EOF) return false;
    if (size == 0) return true;
    if (fseeko(file, size, SEEK_CUR) != 0) return false;
  }
}

// ----------------------------------------------------------------------------- JPEG

void media_info_jpeg(const char* hash, FILE* file) {
  unsigned char head[2];
  if (!read_exact(file, head, 2) || head[0] != 0xFF || head[1] != 0xD8) {
    hash_set_string(hash, "format", "unknown");
    return;
  }
  hash_set_string(hash, "format", "JPEG");
  for (;;) {
    int c;
    // Looks for the next 0xFF, passing over stray bytes, then over repeated 0xFF fill bytes, so c
    // ends up as the marker code.
    while ((c = std::fgetc(file)) != EOF && c != 0xFF) {}
    while (c == 0xFF) c = std::fgetc(file);
    // End of image or start of scan: compressed data follows the latter, so the header walk ends
    // here.
    if (c == EOF || c == 0xD9 || c == 0xDA) return;
    // These markers stand alone with no length field; reading one would take the next marker's
    // bytes for a length.
    if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;
    unsigned char lb[2];
    if (!read_exact(file, lb, 2)) return;
    uint32_t length = imgfile_get_u16_be(lb);
    // The length counts its own two bytes. A smaller one would make the seek below go backwards
    // and the walk could repeat.
    if (length < 2) return;
    off_t after = ftello(file);
    if (after < 0) return;
    // The frame headers that carry the picture size; C4, C8 and CC lie in the same range but mean
    // other things.
    bool sof = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
    // Two length bytes plus the five read here make 7, the least length accepted. The five are
    // sample precision, height, then width.
    if (sof && length > 6) {
      unsigned char f[5];
      if (!read_exact(file, f, 5)) return;
      hash_set_number(hash, "height", imgfile_get_u16_be(f + 1));
      hash_set_number(hash, "width", imgfile_get_u16_be(f + 3));
    } else if (c == 0xE1 && length > 7) {
      size_t n = length - 2;  // at most 65533 bytes
      unsigned char* seg = static_cast<unsigned char*>(mem_alloc(n));
      bool whole = read_exact(file, seg, n);
      // APP1 is used for other data too, so the six-byte "Exif" mark is required; the TIFF block,
      // from which its offsets count, begins right after it.
      if (whole && std::memcmp(seg, "Exif\0\0", 6) == 0) imgfile_parse_exif(seg + 6, n - 6, hash);
      mem_free(seg);
    }
    // Seeks from the remembered position, whatever the branches read. With after 6 and length 16
    // the next marker is at 6 + 16 - 2 = 20.
    if (fseeko(file, after + static_cast<off_t>(length) - 2, SEEK_SET) != 0) return;
  }
}

// ----------------------------------------------------------------------------- PNG

void media_info_png(const char* hash, FILE* file) {
  unsigned char sig[8];
  if (!read_exact(file, sig, 8) || std::memcmp(sig, kPngSignature, 8) != 0) {
    hash_set_string(hash, "format", "unknown");
    return;
  }
  hash_set_string(hash, "format", "PNG");
  bool animated = false;
  uint32_t frames = 0, plays = 0;
  for (;;) {
    unsigned char head[8];
    if (!read_exact(file, head, 8)) break;
    uint32_t length = imgfile_get_u32_be(head);
    char type[5] = {static_cast<char>(head[4]), static_cast<char>(head[5]), static_cast<char>(head[6]),
                    static_cast<char>(head[7]), 0};
    // Remembered before the chunk is handled, so the loop can end after IEND has been passed.
    bool is_end = std::strcmp(type, "IEND") == 0;
    // A length beyond what the file still holds ends the walk before anything is allocated.
    int64_t left = bytes_left(file);
    if (left < 0 || static_cast<uint64_t>(length) > static_cast<uint64_t>(left)) break;
    bool is_text = std::strcmp(type, "tEXt") == 0 || std::strcmp(type, "iTXt") == 0;
    bool wanted = std::strcmp(type, "IHDR") == 0 || std::strcmp(type, "acTL") == 0 ||
                  ((is_text || std::strcmp(type, "eXIf") == 0) && length <= kMediaTextChunkLimit);
    if (!wanted) {
      // The extra four bytes are the chunk's CRC, which is not checked.
      if (!skip_forward(file, uint64_t{length} + 4)) break;
      if (is_end) break;
      continue;
    }
    unsigned char* data = static_cast<unsigned char*>(mem_alloc(length + 1));
    if (!read_exact(file, data, length)) {
      mem_free(data);
      break;
    }
    data[length] = 0;
    if (std::strcmp(type, "IHDR") == 0 && length >= 8) {
      hash_set_number(hash, "width", imgfile_get_u32_be(data));
      hash_set_number(hash, "height", imgfile_get_u32_be(data + 4));
    } else if (std::strcmp(type, "acTL") == 0 && length >= 8) {
      animated = true;
      frames = imgfile_get_u32_be(data);
      plays = imgfile_get_u32_be(data + 4);
    } else if (std::strcmp(type, "tEXt") == 0) {
      const void* zero = std::memchr(data, 0, length);
      if (zero) {
        // The keyword ends at the first zero byte and the rest of the chunk is the text. Without a
        // zero the chunk is ignored.
        size_t key_length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - data);
        imgfile_store_png_text(hash, reinterpret_cast<const char*>(data),
                               reinterpret_cast<const char*>(data) + key_length + 1, length - key_length - 1);
      }
    } else if (std::strcmp(type, "iTXt") == 0) {
      // keyword \0 flag method language \0 translated \0 text
      size_t p = 0;
      while (p < length && data[p]) ++p;
      size_t key_end = p;
      // Makes sure the flag and method bytes after the keyword's zero exist before the flag is
      // read.
      if (p < length && p + 3 <= length) {
        unsigned char flag = data[p + 1];
        size_t q = p + 3;
        while (q < length && data[q]) ++q;  // language tag
        ++q;
        while (q < length && data[q]) ++q;  // translated keyword
        ++q;
        // With "Title", p is 5, the flag is at 6 and the search starts at 8; empty language and
        // translation put the text at 10. A missing zero pushes q past length, so the test also
        // proves both were found. Compressed text (flag not 0) is not stored.
        if (q <= length && flag == 0 && key_end > 0)
          imgfile_store_png_text(hash, reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + q,
                                 length - q);
      }
    } else if (std::strcmp(type, "eXIf") == 0 && length > 7) {
      imgfile_parse_exif(data, length, hash);
    }
    mem_free(data);
    if (!skip_forward(file, 4) || is_end) break;
  }
  // Reached after a broken walk too, so a damaged PNG keeps the facts read so far and still gets
  // its closing keys.
  if (!animated) {
    hash_set_string(hash, "imageFormat", "PNG");
    return;
  }
  hash_set_string(hash, "format", "APNG");
  hash_set_string(hash, "imageFormat", "APNG");
  // An acTL chunk that states 0 frames is reported as one frame, which is not animated.
  uint32_t count = frames == 0 ? 1 : frames;
  hash_set_number(hash, "frameCount", count);
  hash_set_number(hash, "isAnimated", count >= 2 ? 1 : 0);
  hash_set_number(hash, "loopCount", plays);
}

// ----------------------------------------------------------------------------- GIF

void media_info_gif(const char* hash, FILE* file) {
  unsigned char h[13];
  if (!read_exact(file, h, 13) || (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)) {
    hash_set_string(hash, "format", "unknown");
    return;
  }
  hash_set_string(hash, "format", "GIF");
  hash_set_string(hash, "imageFormat", "GIF");
  hash_set_number(hash, "width", imgfile_get_u16_le(h + 6));
  hash_set_number(hash, "height", imgfile_get_u16_le(h + 8));
  // The low three bits n mean 2^(n+1) colours of three bytes: n = 7 skips 3 << 8 = 768 bytes. The
  // high bit tells whether the table exists at all.
  if ((h[10] & 0x80) && !skip_forward(file, 3ULL << ((h[10] & 7) + 1))) return;
  int64_t frames = 0;
  bool loop_seen = false;
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF || c == 0x3B) break;
    if (c == 0x2C) {
      // Counted before its descriptor is read, so a frame cut off by the end of the file is
      // included.
      ++frames;
      unsigned char d[9];
      if (!read_exact(file, d, 9)) break;
      if ((d[8] & 0x80) && !skip_forward(file, 3ULL << ((d[8] & 7) + 1))) break;
      // The byte before the image data, the LZW code size, is not a sub-block and must be passed
      // before the sub-blocks are skipped.
      if (std::fgetc(file) == EOF) break;
    } else if (c == 0x21) {
      int label = std::fgetc(file);
      if (label == EOF) break;
      if (label == 0xFF) {
        int size = std::fgetc(file);
        if (size == EOF) break;
        // A zero size is already the terminator; going on to gif_skip_sub_blocks would eat into
        // the next block.
        if (size == 0) continue;
        unsigned char block[255];
        if (!read_exact(file, block, static_cast<size_t>(size))) break;
        if (size == 11 && (std::memcmp(block, "NETSCAPE2.0", 11) == 0 || std::memcmp(block, "ANIMEXTS1.0", 11) == 0)) {
          int sub = std::fgetc(file);
          if (sub == EOF) break;
          if (sub == 3) {
            unsigned char v[3];
            if (!read_exact(file, v, 3)) break;
            // The sub-block holds an id of 1 and a two-byte loop count; what remains up to the
            // terminator is skipped below.
            if (v[0] == 1) {
              hash_set_number(hash, "loopCount", imgfile_get_u16_le(v + 1));
              loop_seen = true;
            }
          } else if (sub != 0 && !skip_forward(file, static_cast<uint64_t>(sub))) {
            break;
          } else if (sub == 0) {
            continue;  // the terminator is read: the extension ends here
          }
        }
      }
    } else {
      break;
    }
    if (!gif_skip_sub_blocks(file)) break;
  }
  int64_t count = frames < 1 ? 1 : frames;
  hash_set_number(hash, "frameCount", static_cast<double>(count));
  hash_set_number(hash, "isAnimated", count >= 2 ? 1 : 0);
  // An animation without a loop extension plays once. A still picture gets no loopCount from this
  // line.
  if (count >= 2 && !loop_seen) hash_set_number(hash, "loopCount", 1);
}

// ----------------------------------------------------------------------------- WebP

void media_info_webp(const char* hash, FILE* file) {
  unsigned char h[12];
  if (!read_exact(file, h, 12) || !is_webp(h, 12)) {
    hash_set_string(hash, "format", "unknown");
    return;
  }
  hash_set_string(hash, "format", "WEBP");
  hash_set_string(hash, "imageFormat", "WEBP");
  bool size_known = false, anim_flag = false, anim_seen = false;
  int64_t frames = 0;
  for (;;) {
    unsigned char head[8];
    if (!read_exact(file, head, 8)) break;
    uint32_t size = imgfile_get_u32_le(head + 4);
    off_t at = ftello(file);
    if (at < 0) break;
    unsigned char d[32];
    // At most 32 bytes of a chunk are read, enough for the fields used here; each branch checks
    // got before touching d.
    size_t want = size < 32 ? size : 32;
    size_t got = std::fread(d, 1, want, file);
    if (std::memcmp(head, "VP8X", 4) == 0 && got > 9) {
      // The 24-bit fields hold size minus one: 7F 07 00 is 1919, so the width is 1920. This canvas
      // size takes precedence over the sizes in the picture data, which are read only while
      // size_known is false.
      hash_set_number(hash, "width", 1 + (d[4] | (d[5] << 8) | (d[6] << 16)));
      hash_set_number(hash, "height", 1 + (d[7] | (d[8] << 8) | (d[9] << 16)));
      size_known = true;
      anim_flag = (d[0] & 2) != 0;
    } else if (std::memcmp(head, "ANIM", 4) == 0 && got > 5) {
      hash_set_number(hash, "loopCount", imgfile_get_u16_le(d + 4));
      anim_seen = true;
    } else if (std::memcmp(head, "ANMF", 4) == 0) {
      ++frames;
    } else if (std::memcmp(head, "VP8 ", 4) == 0 && got >= 10 && !size_known && d[3] == 0x9D && d[4] == 0x01 &&
               d[5] == 0x2A) {
      // The lower 14 bits are the size; the upper two are a scaling hint and are masked off.
      hash_set_number(hash, "width", imgfile_get_u16_le(d + 6) & 0x3FFF);
      hash_set_number(hash, "height", imgfile_get_u16_le(d + 8) & 0x3FFF);
      size_known = true;
    } else if (std::memcmp(head, "VP8L", 4) == 0 && got > 4 && !size_known && d[0] == 0x2F) {
      // Width and height, each minus one, are packed as 14-bit fields, lowest bits first, after
      // the signature byte.
      uint32_t b = imgfile_get_u32_le(d + 1);
      hash_set_number(hash, "width", (b & 0x3FFF) + 1);
      hash_set_number(hash, "height", ((b >> 14) & 0x3FFF) + 1);
      size_known = true;
    }
    // A chunk cut short means the file ends here; what it held has already been used. Otherwise
    // the next chunk starts on an even offset, so a size of 5 moves on by 6.
    if (got < want) break;
    // The next chunk: computed in 64 bits from the remembered position.
    if (fseeko(file, at + static_cast<off_t>(uint64_t{size} + (size & 1)), SEEK_SET) != 0) break;
  }
  int64_t count = frames < 1 ? 1 : frames;
  bool animated = anim_flag || frames >= 2;
  hash_set_number(hash, "frameCount", static_cast<double>(count));
  hash_set_number(hash, "isAnimated", animated ? 1 : 0);
  // Without an ANIM chunk the count is given as 0, which in WebP means endless.
  if (animated && !anim_seen) hash_set_number(hash, "loopCount", 0);
}

// ----------------------------------------------------------------------------- dispatch

bool is_movie_path(const char* path) {
  static const char* const kMovieExtensions[] = {"mp4", "mov", "m4v", "avi", "mkv", "webm", "mpg", "mpeg", "wmv"};
  if (!path) return false;
  // The last dot decides: "clip.old.MP4" is a movie, and a path without a dot is not.
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  for (const char* ext : kMovieExtensions)
    if (text_ascii_equal_nocase(dot + 1, ext)) return true;
  return false;
}

namespace {

void media_info_avif(const char* hash, const char* path) {
  hash_set_string(hash, "format", "AVIF");
  hash_set_string(hash, "imageFormat", "AVIF");
  size_t length = 0;
  unsigned char* bytes = file_read_all(path, &length);
  int32_t width = 0, height = 0;
  double* samples = nullptr;
  // A file that could not be read takes the same way out as one the decoder refused: the null keys
  // at the end.
  int32_t status = bytes ? imgfile_decode_avif(bytes, length, 0, &width, &height, &samples) : -1;
  mem_free(samples);
  mem_free(bytes);
  if (status == 1 && width > 0 && height > 0) {
    // The decoder hook reports no animation or alpha facts: one still frame.
    hash_set_number(hash, "width", width);
    hash_set_number(hash, "height", height);
    hash_set_number(hash, "frameCount", 1);
    hash_set_number(hash, "isAnimated", 0);
    hash_set_number(hash, "hasAlpha", 0);
    hash_set_number(hash, "sourceFrame", 1);
    return;
  }
  for (const char* key : {"width", "height", "frameCount", "isAnimated", "hasAlpha", "sourceFrame"}) set_null(hash, key);
}

void media_info_movie(const char* hash, const char* path) {
  hash_set_string(hash, "format", "MOVIE");
  hash_set_string(hash, "type", "MOVIE");
  int32_t width = 0, height = 0, frames = 0, audio = 0;
  double fps = 0, duration = 0;
  // The tool check comes first, so no probe is tried without ffprobe; either failure leaves the
  // format and type set and the facts null.
  if (movie_ffprobe_available() && movie_probe_info(path, &width, &height, &frames, &fps, &duration, &audio)) {
    hash_set_number(hash, "width", width);
    hash_set_number(hash, "height", height);
    hash_set_number(hash, "frameCount", frames);
    hash_set_number(hash, "fps", fps);
    hash_set_number(hash, "duration", duration);
    hash_set_number(hash, "hasAudio", audio ? 1 : 0);
    hash_set_number(hash, "isAnimated", frames > 1 ? 1 : 0);
    return;
  }
  for (const char* key : {"width", "height", "frameCount", "fps", "duration", "hasAudio", "isAnimated"})
    set_null(hash, key);
}

}  // namespace

void media_info(const char* hash, const char* path) {
  // Emptied first, so no key of an earlier file survives, whichever way this call ends.
  hash_clear_by_name(hash);
  if (!path || !*path) {
    set_empty_path_keys(hash);
    hash_set_string(hash, "format", "missing");
    return;
  }
  set_path_keys(hash, path);
  FILE* file = plat_open_read_nowait(path);
  if (!file) {
    hash_set_string(hash, "format", "missing");
    return;
  }
  unsigned char head[8];
  // A file shorter than eight bytes is fine: each content test compares n first. The rewind is
  // needed because the walks read the signature again.
  size_t n = std::fread(head, 1, 8, file);
  std::rewind(file);
  // Content is tested before the name, so a PNG called clip.mp4 is described as a PNG.
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
    media_info_jpeg(hash, file);
  } else if (n == 8 && std::memcmp(head, kPngSignature, 8) == 0) {
    media_info_png(hash, file);
  } else if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
    media_info_gif(hash, file);
  } else if (path_is_avif(path)) {
    // Closed here because the AVIF and movie branches work from the path; their early returns keep
    // the stream from being closed twice.
    std::fclose(file);
    media_info_avif(hash, path);
    return;
  } else if (n == 8 && std::memcmp(head, "RIFF", 4) == 0) {
    media_info_webp(hash, file);
  } else if (is_movie_path(path)) {
    std::fclose(file);
    media_info_movie(hash, path);
    return;
  } else {
    hash_set_string(hash, "format", "unknown");
  }
  std::fclose(file);
}

void media_info_by_index(const char* hash, int32_t n) {
  if (n != 0) {
    media_info(hash, input_source_path(n));
    return;
  }
  // Standard input is not read, so its data stays available to the program; the path keys exist
  // but are empty.
  hash_clear_by_name(hash);
  set_empty_path_keys(hash);
  hash_set_string(hash, "format", "stdin");
}
