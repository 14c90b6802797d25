// The MAG reader and writer. The reader decodes the flag-and-copy-vector stream into an
// index plane and expands it through the palette; the writer writes the uncompressed form
// (every flag zero) and reads the file back before it answers.
#include "runtime/imagefile/mag_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/wide_text.h"
#include "runtime/imagefile/color_quantizer.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/loadimage_messages.h"
#include "runtime/io/safe_output.h"

namespace {

// Must not contain the byte 0x1A, since readers take the first one after the signature as the
// comment's end. At 19 characters it puts that byte at offset 27 and the header at 28, well inside
// the range verify_mag_file scans.
constexpr const char* kMagCreator = "ORVALINDE SAVEIMAGE";
constexpr unsigned char kMagCommentEnd = 0x1A;
// The writer's layout: comment end after signature and creator, flag A right after the
// 16-entry palette.
constexpr uint32_t kMagWriterFlagA = 80;

// Copy vectors of the flag nibbles 1..15: back by dx 2-byte units and dy rows.
struct CopyVector {
  int dx;
  int dy;
};
// Entry 0 is a placeholder: nibble 0 means a literal from the pixel stream. Nibble 5 is {-1, -1},
// so with a stride of 320 it copies from 320 + 2 = 322 bytes back.
constexpr CopyVector kCopyVectors[16] = {{0, 0},   {-1, 0},  {-2, 0},  {-4, 0},  {0, -1},  {-1, -1},
                                         {0, -2},  {-1, -2}, {-2, -2}, {0, -4},  {-1, -4}, {-2, -4},
                                         {0, -8},  {-1, -8}, {-2, -8}, {0, -16}};

// Returns false so that a check can store its reason and leave the function in one statement.
bool fail(const char* text) {
  imgfile_set_decode_message(text);
  return false;
}

// Significant bits of each palette byte by machine code and colour count.
int palette_bits(unsigned machine, int colours) {
  // These machine codes decide before the colour count is looked at.
  if (machine == 0x03) return 3;
  if (machine == 0x68) return 5;
  if (machine == 0x99) return 8;
  // Groups as (colours == 256 && machine != 0x88) ? 8 : 4, so machine 0x88 keeps 4 bits even with
  // 256 colours.
  return colours == 256 && machine != 0x88 ? 8 : 4;
}

// The index plane from the flag A, flag B and pixel streams. All positions in 64 bits.
bool decode_plane(const unsigned char* flag_a, uint64_t flag_a_len, const unsigned char* flag_b,
                  uint64_t flag_b_len, const unsigned char* pixels, uint64_t pixels_len, int64_t stride,
                  int64_t units, unsigned char* flag_line, unsigned char* plane) {
  // One flag byte has two nibbles of two output bytes each, so it covers 4 bytes of a row; a
  // stride of 320 needs 80 flag bytes.
  const int64_t line_bytes = stride / 4;
  uint64_t b_at = 0;
  uint64_t p_at = 0;
  int64_t o = 0;
  for (int64_t u = 0; u < units; ++u) {
    const int64_t c = u % line_bytes;
    if (static_cast<uint64_t>(u / 8) >= flag_a_len) return fail(kLoadImageMsgMagFlagA);
    // Flag A is read from the highest bit down, one bit per unit, and runs on across rows without
    // realigning to a byte.
    if (flag_a[u / 8] & (0x80 >> (u % 8))) {
      if (b_at >= flag_b_len) return fail(kLoadImageMsgMagFlagB);
      // The line persists from row to row: a clear bit repeats the flag byte of the same column
      // one row up, a set bit changes it by XOR. The first row relies on the caller passing a
      // zeroed line.
      flag_line[c] ^= flag_b[b_at++];
    }
    // The high nibble describes the left two bytes, so it has to be handled first.
    const int nibbles[2] = {flag_line[c] >> 4, flag_line[c] & 0x0F};
    for (int n : nibbles) {
      if (n == 0) {
        // The subtraction cannot wrap, because p_at grows by 2 only after this test has passed.
        if (pixels_len - p_at < 2) return fail(kLoadImageMsgMagPixels);
        plane[o] = pixels[p_at];
        plane[o + 1] = pixels[p_at + 1];
        p_at += 2;
      } else {
        const int64_t s = o + 2 * static_cast<int64_t>(kCopyVectors[n].dx) + stride * kCopyVectors[n].dy;
        // The source must lie in the plane and be fully decoded already. At o = 0 nibble 1 gives s
        // = -2 and is refused; a vector that crosses the left edge later on simply reads the end
        // of an earlier row.
        if (s < 0 || s + 1 >= o) return fail(kLoadImageMsgMagCopy);
        plane[o] = plane[s];
        plane[o + 1] = plane[s + 1];
      }
      o += 2;
    }
  }
  return true;
}

}  // namespace

// Checks run from the signature through the header to the stream offsets, then the plane is
// decoded and expanded through the palette. On success the caller owns *samples; each failure
// after the outputs are cleared leaves them at zero and null.
bool decode_mag(const unsigned char* bytes, size_t size, int32_t pixel_mode, int32_t* width,
                int32_t* height, double** samples) {
  // Leaves without storing a reason, so the message buffer keeps its earlier text.
  if (!width || !height || !samples) return false;
  *width = 0;
  *height = 0;
  *samples = nullptr;
  if (!bytes || size < kMagSignatureBytes || std::memcmp(bytes, kMagSignature, kMagSignatureBytes) != 0) {
    if (bytes && size >= 6 && std::memcmp(bytes, "MAKI01", 6) == 0) return fail(kLoadImageMsgMagMaki01);
    return fail(kLoadImageMsgMagSignature);
  }
  const void* end_mark = std::memchr(bytes + kMagSignatureBytes, kMagCommentEnd, size - kMagSignatureBytes);
  if (!end_mark) return fail(kLoadImageMsgMagHeader);
  // Offsets in the header count from the header's first byte, so h_at is added to each before it
  // indexes the file.
  const uint64_t h_at = static_cast<uint64_t>(static_cast<const unsigned char*>(end_mark) - bytes) + 1;
  // h_at is at most size, because the mark was found inside the buffer, so the unsigned difference
  // cannot wrap.
  if (size - h_at < kMagHeaderBytes) return fail(kLoadImageMsgMagHeader);
  const unsigned char* header = bytes + h_at;
  if (header[0] != 0) return fail(kLoadImageMsgMagMarker);
  const unsigned machine = header[1];
  const unsigned machine_flags = header[2];
  if (machine == 0x03 && (machine_flags == 0x24 || machine_flags == 0x34 || machine_flags == 0x44))
    return fail(kLoadImageMsgMagYjk);
  const int64_t x_start = imgfile_read_u16_le(header + 4);
  const int64_t y_start = imgfile_read_u16_le(header + 6);
  const int64_t x_end = imgfile_read_u16_le(header + 8);
  const int64_t y_end = imgfile_read_u16_le(header + 10);
  const uint64_t flag_a_off = imgfile_read_u32_le(header + 12);
  const uint64_t flag_b_off = imgfile_read_u32_le(header + 16);
  const uint64_t pixel_off = imgfile_read_u32_le(header + 24);
  if (x_end < x_start || y_end < y_start) return fail(kLoadImageMsgMagCoordinates);
  // Both ends are inclusive: 0 to 639 is a width of 640.
  const int64_t w = x_end - x_start + 1;
  const int64_t h = y_end - y_start + 1;
  if (!image_size_fits(w, h)) return fail(kLoadImageMsgMagTooLarge);
  const int colours = (header[3] & 0x80) ? 256 : 16;
  const int bits = palette_bits(machine, colours);
  const int64_t per_byte = colours == 256 ? 1 : 2;
  // Rows are stored in whole 4-byte groups, so the start rounds down and the end rounds up. With
  // 16 colours and x from 10 to 20, start_byte is 4, end_byte is 12, stride is 8 and skip is 10 -
  // 8 = 2 pixels.
  const int64_t start_byte = (x_start / per_byte) / 4 * 4;
  const int64_t end_byte = (x_end / per_byte + 4) / 4 * 4;
  const int64_t stride = end_byte - start_byte;
  const int64_t skip = x_start - start_byte * per_byte;
  // These comparisons also keep the palette read inside the file, since flag A starts behind the
  // palette and no later than the pixel stream. They make the unsigned stream lengths below
  // non-negative.
  if (flag_a_off < static_cast<uint64_t>(colours) * 3 + kMagHeaderBytes || flag_b_off < flag_a_off ||
      pixel_off < flag_b_off || h_at + pixel_off > size)
    return fail(kLoadImageMsgMagOffsets);
  // Exact, because stride is a multiple of 4.
  const int64_t units = stride * h / 4;
  const uint64_t flag_a_len = flag_b_off - flag_a_off;
  if (flag_a_len < static_cast<uint64_t>(units + 7) / 8) return fail(kLoadImageMsgMagFlagA);

  unsigned char palette[256][3];
  for (int k = 0; k < colours; ++k) {
    const unsigned char* entry = header + kMagHeaderBytes + 3 * k;
    // Palette entries are stored green, red, blue and are put into red, green, blue order here.
    palette[k][0] = imgfile_expand_bits_to_u8(entry[1], bits);
    palette[k][1] = imgfile_expand_bits_to_u8(entry[0], bits);
    palette[k][2] = imgfile_expand_bits_to_u8(entry[2], bits);
  }
  // Must start zeroed, since decode_plane XORs the first row's flag bytes into it.
  auto* flag_line = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(stride / 4), 1));
  auto* plane = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(stride), static_cast<size_t>(h)));
  if (!flag_line || !plane) {
    mem_free(flag_line);
    mem_free(plane);
    return fail(kLoadImageMsgMagPlaneMemory);
  }
  const bool decoded = decode_plane(bytes + h_at + flag_a_off, flag_a_len, bytes + h_at + flag_b_off,
                                    pixel_off - flag_b_off, bytes + h_at + pixel_off, size - (h_at + pixel_off),
                                    stride, units, flag_line, plane);
  mem_free(flag_line);
  if (!decoded) {
    mem_free(plane);
    return false;
  }
  const size_t pixel_count = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* out = static_cast<double*>(mem_calloc(pixel_count, 4 * sizeof(double)));
  if (!out) {
    mem_free(plane);
    return fail(kLoadImageMsgMagSampleMemory);
  }
  // Converting the 256 possible levels once spares a conversion call for each channel of each
  // pixel.
  double level[256];
  for (int v = 0; v < 256; ++v) level[v] = imgfile_sample_from_u8(static_cast<unsigned>(v), pixel_mode);
  for (int64_t y = 0; y < h; ++y) {
    const unsigned char* row = plane + y * stride;
    double* dst = out + y * w * 4;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t q = skip + x;
      // With 16 colours the even column is the high nibble. start_byte * 2 is even, so skip keeps
      // the parity of x_start; with skip = 2, x = 1 gives q = 3, the low nibble of byte 1.
      const int index = colours == 256 ? row[q] : ((q & 1) ? row[q / 2] & 0x0F : row[q / 2] >> 4);
      dst[x * 4 + 0] = level[palette[index][0]];
      dst[x * 4 + 1] = level[palette[index][1]];
      dst[x * 4 + 2] = level[palette[index][2]];
      // The palette has no alpha, so each pixel gets the converted value of 255.
      dst[x * 4 + 3] = level[255];
    }
  }
  mem_free(plane);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *samples = out;
  return true;
}

// Expects 4-byte pixels and ignores the fourth byte. Sampled colours seed the palette, then
// averaging rounds move each entry to the mean of its nearest samples. Black is left to the
// caller, which keeps a separate entry for it.
int32_t build_mag_palette(const unsigned char* pixels, int32_t width, int32_t height, PaletteColor* palette,
                          int32_t max_colours) {
  if (!pixels || !palette || width <= 0 || height <= 0 || max_colours <= 0) return 0;
  const int64_t n = static_cast<int64_t>(width) * height;
  const int32_t budget = color_sample_count(n, max_colours);
  // Rounded up so the samples span the whole image within the budget: 1000 pixels and a budget of
  // 300 give a step of 4 and 250 samples.
  const int64_t step = budget >= n ? 1 : (n + budget - 1) / budget;
  rt::vector<PaletteColor> samples;
  samples.reserve(static_cast<size_t>(budget));
  for (int64_t p = 0; p < n && static_cast<int32_t>(samples.size()) < budget; p += step) {
    const unsigned char* px = pixels + p * 4;
    if (px[0] == 0 && px[1] == 0 && px[2] == 0) continue;  // black is the file's entry 0
    samples.push_back(PaletteColor{static_cast<double>(px[0]), static_cast<double>(px[1]),
                                   static_cast<double>(px[2])});
  }
  if (samples.empty()) return 0;
  const int32_t m = static_cast<int32_t>(samples.size());
  // Farthest-point seeds: each new entry is the sample farthest from the entries so far.
  palette[0] = samples[0];
  int32_t placed = 1;
  while (placed < max_colours) {
    double farthest = -1.0;
    int32_t pick = 0;
    for (int32_t i = 0; i < m; ++i) {
      const PaletteColor& s = samples[static_cast<size_t>(i)];
      const PaletteColor& e = palette[color_nearest_index(palette, placed, s.r, s.g, s.b)];
      const double dr = s.r - e.r, dg = s.g - e.g, db = s.b - e.b;
      const double d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the earliest sample on a tie, which makes the result
      // repeatable.
      if (d > farthest) {
        farthest = d;
        pick = i;
      }
    }
    // A distance of zero means each sample already equals an entry. Stopping here avoids
    // duplicates, so an image with three sampled colours yields three entries.
    if (farthest <= 0.0) break;
    palette[placed++] = samples[static_cast<size_t>(pick)];
  }
  rt::vector<double> sums(static_cast<size_t>(placed) * 3);
  rt::vector<int64_t> members(static_cast<size_t>(placed));
  for (int32_t round = 0; round < kMagPaletteRounds; ++round) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(members.begin(), members.end(), 0);
    for (const PaletteColor& s : samples) {
      const size_t k = static_cast<size_t>(color_nearest_index(palette, placed, s.r, s.g, s.b));
      sums[k * 3] += s.r;
      sums[k * 3 + 1] += s.g;
      sums[k * 3 + 2] += s.b;
      ++members[k];
    }
    for (int32_t k = 0; k < placed; ++k) {
      const size_t at = static_cast<size_t>(k);
      // An entry that attracted no samples keeps its colour; averaging it would divide by zero.
      if (members[at] == 0) continue;
      palette[k] = PaletteColor{sums[at * 3] / static_cast<double>(members[at]),
                                sums[at * 3 + 1] / static_cast<double>(members[at]),
                                sums[at * 3 + 2] / static_cast<double>(members[at])};
    }
  }
  return placed;
}

namespace {

// The file body after opening: header, palette, zero flag A, the index plane.
bool write_mag_stream(FILE* f, const unsigned char* table, const unsigned char* indices, int32_t padded,
                      int32_t height, uint32_t flag_a_bytes) {
  // Two pixels share a byte. Even at the largest size write_mag accepts, the result is below 2^31
  // and fits the 32-bit header field.
  const uint32_t plane_bytes = static_cast<uint32_t>(static_cast<uint64_t>(padded) * height / 2);
  if (!fwrite_all(f, kMagSignature, kMagSignatureBytes) || !fwrite_all(f, kMagCreator, std::strlen(kMagCreator)) ||
      !fwrite_all(f, &kMagCommentEnd, 1))
    return false;
  // The zeroed bytes matter: they give start coordinates of 0 and a clear 256-colour bit, which
  // decode_mag reads as 16 colours.
  unsigned char header[kMagHeaderBytes] = {};
  // End coordinates are inclusive, hence the minus one; the padded width is stored, so a 13-pixel
  // image reads back 16 wide.
  put_u16_le(header + 8, static_cast<uint32_t>(padded - 1));
  put_u16_le(header + 10, static_cast<uint32_t>(height - 1));
  // 32 header bytes plus 16 * 3 palette bytes make 80, so flag A follows the palette directly.
  put_u32_le(header + 12, kMagWriterFlagA);
  put_u32_le(header + 16, kMagWriterFlagA + flag_a_bytes);
  // Equal to the flag B offset because flag B is empty: no bit of flag A is set, so no byte of it
  // is ever requested.
  put_u32_le(header + 24, kMagWriterFlagA + flag_a_bytes);
  put_u32_le(header + 28, plane_bytes);
  if (!fwrite_all(f, header, sizeof header)) return false;
  unsigned char palette[48];
  for (int k = 0; k < 16; ++k) {
    // Swaps red and green, as the file stores green first; decode_mag undoes this.
    palette[k * 3] = table[k * 3 + 1];
    palette[k * 3 + 1] = table[k * 3];
    palette[k * 3 + 2] = table[k * 3 + 2];
  }
  if (!fwrite_all(f, palette, sizeof palette)) return false;
  // With each flag bit zero the reader's flag line stays zero, so it takes the whole plane as
  // literals.
  unsigned char zeros[kMagZeroPiece] = {};
  for (uint32_t left = flag_a_bytes; left > 0;) {
    const size_t n = left < kMagZeroPiece ? left : kMagZeroPiece;
    if (!fwrite_all(f, zeros, n)) return false;
    left -= static_cast<uint32_t>(n);
  }
  return fwrite_all(f, indices, plane_bytes);
}

}  // namespace

// Flattens the pixels, builds the palette and the index plane in memory, and opens the output
// after that, so a refused size or palette leaves the path untouched.
bool write_mag(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  // Eight pixels are four bytes, the unit one flag bit covers. A width of 13 becomes 16, which is
  // 8 bytes per row.
  const int64_t padded64 = (static_cast<int64_t>(width) + 7) / 8 * 8;
  // Keeps the inclusive end coordinates within their 16-bit header fields.
  if (padded64 > kMagMaxPaddedWidth || height > kMagMaxHeight) return false;
  const int32_t padded = static_cast<int32_t>(padded64);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Over black: alpha is dropped once the colours are multiplied by it.
  auto* flat = static_cast<unsigned char*>(mem_alloc(count * 4));
  for (size_t p = 0; p < count; ++p) {
    const unsigned a = pixels[p * 4 + 3];
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
    for (int k = 0; k < 3; ++k) flat[p * 4 + k] = static_cast<unsigned char>((pixels[p * 4 + k] * a + 127) / 255);
    flat[p * 4 + 3] = 255;
  }
  // Entry 0 stays black because the palette is built from entry 1 on; the padding columns depend
  // on that.
  PaletteColor colours[kMagWriterColours + 1] = {};
  const int32_t extra = build_mag_palette(flat, width, height, colours + 1, kMagWriterColours);
  if (extra < 0) {
    mem_free(flat);
    return false;
  }
  const int32_t used = extra + 1;
  unsigned char table[16 * 3] = {};
  for (int32_t k = 0; k < used; ++k) {
    const double channels[3] = {colours[k].r, colours[k].g, colours[k].b};
    for (int c = 0; c < 3; ++c) {
      // Rounds the averaged channel to the nearest integer; the clamp comes before the narrowing
      // cast, which would otherwise wrap.
      double v = std::floor(channels[c] + 0.5);
      table[k * 3 + c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  unsigned char* lut = build_rgb_lut32(table, used);
  const size_t plane_bytes = static_cast<size_t>(padded) / 2 * static_cast<size_t>(height);
  // Zeroing is required twice over: the nibbles are joined with |=, and the padding columns are
  // never written, so they keep index 0, black.
  auto* plane = static_cast<unsigned char*>(mem_calloc(plane_bytes, 1));
  for (int32_t y = 0; y < height; ++y) {
    unsigned char* row = plane + static_cast<size_t>(y) * (static_cast<size_t>(padded) / 2);
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* px = flat + (static_cast<size_t>(y) * width + x) * 4;
      const int32_t index = lookup_palette_index(lut, table, used, px[0], px[1], px[2]);
      // The left pixel of a pair goes into the high nibble, matching how decode_mag reads it.
      row[x / 2] |= static_cast<unsigned char>((x & 1) ? index : index << 4);
    }
  }
  mem_free(lut);
  mem_free(flat);
  // One bit per 8-pixel unit, rounded up over the whole image and not per row: 13 x 3 pads to 2
  // units * 3 rows = 6 bits, 1 byte.
  const uint32_t flag_a_bytes =
      static_cast<uint32_t>((static_cast<uint64_t>(padded / 8) * static_cast<uint64_t>(height) + 7) / 8);
  FILE* f = file_open_output(path);
  if (!f) {
    mem_free(plane);
    return false;
  }
  bool ok = write_mag_stream(f, table, plane, padded, height, flag_a_bytes);
  mem_free(plane);
  ok = ok && std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands on the left of && so the file is closed even when an earlier step failed.
  ok = (std::fclose(f) == 0) && ok;
  // Runs after the close, so it reads the finished file through a fresh handle.
  ok = ok && verify_mag_file(path, width, height);
  if (!ok) file_remove_temp(path);
  return ok;
}

// Recomputes the expected layout from the image size and compares signature, header fields, flag A
// and the exact file length with it.
bool verify_mag_file(const char* path, int32_t width, int32_t height) {
  if (!path || width <= 0 || height <= 0) return false;
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  // Signature, comment end, header and palette alone take 8 + 1 + 80 = 89 bytes.
  ok = ok && size > 88 && std::fseek(f, 0, SEEK_SET) == 0;
  unsigned char* data = ok ? static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(size))) : nullptr;
  ok = ok && std::fread(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  std::fclose(f);
  if (!ok) {
    mem_free(data);
    return false;
  }
  const uint64_t length = static_cast<uint64_t>(size);
  const uint64_t padded = (static_cast<uint64_t>(width) + 7) / 8 * 8;
  // Same rounding as in write_mag; the two must change together, or good files would be rejected
  // and deleted.
  const uint64_t flag_b = kMagWriterFlagA + ((static_cast<uint64_t>(width) + 7) / 8 * height + 7) / 8;
  ok = std::memcmp(data, kMagSignature, kMagSignatureBytes) == 0;
  uint64_t h_at = 0;
  if (ok) {
    // Limits the scan to the last byte of a short file, so data[at] stays inside the buffer.
    const uint64_t scan_end = length - 1 < kMagCommentScanEnd ? length - 1 : kMagCommentScanEnd;
    for (uint64_t at = kMagSignatureBytes; at <= scan_end; ++at)
      if (data[at] == kMagCommentEnd) {
        h_at = at + 1;
        break;
      }
    ok = h_at != 0 && length - h_at >= kMagHeaderBytes;
  }
  if (ok) {
    const unsigned char* hd = data + h_at;
    ok = hd[0] == 0 && hd[1] == 0 && hd[2] == 0 && hd[3] == 0 && imgfile_read_u16_le(hd + 4) == 0 &&
         imgfile_read_u16_le(hd + 6) == 0 && imgfile_read_u16_le(hd + 8) + 1u == padded &&
         imgfile_read_u16_le(hd + 10) + 1u == static_cast<uint64_t>(height) &&
         imgfile_read_u32_le(hd + 12) == kMagWriterFlagA && imgfile_read_u32_le(hd + 16) == flag_b &&
         imgfile_read_u32_le(hd + 24) == flag_b && length == h_at + flag_b + padded * height / 2;
    // Relies on the length equation above: once it holds, h_at + flag_b cannot pass the end of the
    // data. If it failed, ok is false and the loop does not start.
    for (uint64_t at = h_at + kMagWriterFlagA; ok && at < h_at + flag_b; ++at) ok = data[at] == 0;
  }
  mem_free(data);
  return ok;
}
