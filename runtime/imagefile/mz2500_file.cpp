// MZ-2500 graphic files: colour codes, the three conversions, the plane writer and the
// read-back check. The largest picture is 640 x 400, so one code byte per pixel is kept.
#include "runtime/imagefile/mz2500_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/imagefile/color_quantizer.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/io/safe_output.h"

namespace {

// Turns RGBA pixels into one code byte each, packs every eight codes of a row into plane bytes and
// stores these behind a fixed-size header. The writer checks the size, converts the whole picture,
// writes header and groups, closes the file and only then runs the read-back check on it. Writer
// and check share the size rule, the plane count and the header builder, so a layout change made
// there reaches both. Colour to code and code to colour are an inverse pair: error diffusion needs
// both, and they must change together.
constexpr const char* kMzSignature = "graphic data 000";
constexpr unsigned char kMzMode16 = 16;
constexpr unsigned char kMzMode256 = 32;
// Code bit held by each plane byte of a 256-colour group.
constexpr int kPlaneBits256[8] = {4, 5, 6, 7, 0, 1, 2, 3};

int planes_of(int32_t colours) { return colours == 256 ? 8 : 4; }

bool size_allowed(int32_t width, int32_t height, int32_t colours) {
  if (colours != 16 && colours != 256) return false;
  if (width < 1 || width > kMz2500MaxWidth || height < 1 || height > kMz2500MaxHeight) return false;
  // 16 colours take any size up to the maximum, widths that are not a multiple of 8 included; 256
  // colours take exactly one size.
  return colours != 256 || (width == kMz2500Width256 && height == kMz2500Height256);
}

// Truncates the fraction, so a caller that wants rounding adds 0.5 and floors first.
int32_t clamp_u8(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

// The 16-colour level of a component: 85 with the intensity bit, plus 170 with its own bit.
int32_t grbi_level(uint8_t code, int bit) { return ((code & 8) ? 85 : 0) + ((code >> bit) & 1 ? 170 : 0); }

// Planes of one group of 8 codes (missing pixels count as code 0).
void group_planes(const uint8_t* codes, int count, int32_t colours, unsigned char* out) {
  const int planes = planes_of(colours);
  for (int p = 0; p < planes; ++p) {
    const int bit = colours == 256 ? kPlaneBits256[p] : p;
    unsigned char byte = 0;
    // Pixel k lands in bit k, so the leftmost pixel is the lowest bit: codes 1, 0, 1 give plane 0
    // the byte 5. With fewer than 8 codes the high bits stay clear, which the read-back check
    // relies on.
    for (int k = 0; k < count; ++k) byte |= static_cast<unsigned char>(((codes[k] >> bit) & 1) << k);
    out[p] = byte;
  }
}

void put_header(unsigned char* header, int32_t width, int32_t height, int32_t colours) {
  std::memset(header, 0, kMz2500HeaderBytes);
  // The signature is exactly 16 characters; its terminating zero is not copied.
  std::memcpy(header, kMzSignature, 16);
  put_u16_le(header + 20, static_cast<uint32_t>(width));
  put_u16_le(header + 22, static_cast<uint32_t>(height));
  header[24] = colours == 256 ? kMzMode256 : kMzMode16;
}

}  // namespace

bool parse_colour_count(const char* word, int32_t* colours, int32_t* mode) {
  const char* w = word ? word : "";
  int32_t count = 0;
  if (text_ascii_equal_nocase(w, "16COLOR") || text_ascii_equal_nocase(w, "16COLORS") || std::strcmp(w, "16色") == 0)
    count = 16;
  else if (text_ascii_equal_nocase(w, "256COLOR") || text_ascii_equal_nocase(w, "256COLORS") ||
           std::strcmp(w, "256色") == 0)
    count = 256;
  int32_t dither = kDitherFloydSteinberg;
  // The dither parser runs only when no colour count matched. A word neither accepts returns
  // before either output is written.
  if (count == 0 && !parse_dither_word(w, &dither)) return false;
  if (count != 0 && colours) *colours = count;
  if (mode) *mode = dither;
  return true;
}

uint8_t mz2500_colour_code(int32_t colours, int32_t r, int32_t g, int32_t b) {
  if (colours == 256) {
    // Adding 127 before dividing rounds to the nearest level: 18 gives level 0, 19 gives level 1
    // and 255 gives level 7.
    const int32_t r7 = (r * 7 + 127) / 255;
    const int32_t g7 = (g * 7 + 127) / 255;
    const int32_t b3 = (b * 3 + 127) / 255;
    // The level bits are scattered over the code: red 0, 1, 2 go to bits 7, 1, 5, green 0, 1, 2 to
    // bits 3, 2, 6 and blue 0, 1 to bits 0, 4. Pure red has level 7 and becomes 0xA2.
    return static_cast<uint8_t>(((r7 & 1) << 7) | (((g7 >> 2) & 1) << 6) | (((r7 >> 2) & 1) << 5) |
                                (((b3 >> 1) & 1) << 4) | ((g7 & 1) << 3) | (((g7 >> 1) & 1) << 2) |
                                (((r7 >> 1) & 1) << 1) | (b3 & 1));
  }
  uint8_t best = 0;
  // -1 means no candidate yet. The strict comparison below lets the lowest code win a tie.
  int64_t best_distance = -1;
  for (uint8_t code = 0; code < 16; ++code) {
    int32_t cr, cg, cb;
    mz2500_code_to_rgb(16, code, &cr, &cg, &cb);
    const int64_t dr = r - cr, dg = g - cg, db = b - cb;
    // Weighted squared distance in which green counts most. Grey 128 is 42 away from code 7 (170
    // each) and 43 away from code 8 (85 each), so it becomes code 7.
    const int64_t d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
    if (best_distance < 0 || d < best_distance) {
      best = code;
      best_distance = d;
    }
  }
  return best;
}

void mz2500_code_to_rgb(int32_t colours, uint8_t code, int32_t* r, int32_t* g, int32_t* b) {
  int32_t cr, cg, cb;
  if (colours == 256) {
    const int32_t r7 = ((code >> 7) & 1) | (((code >> 1) & 1) << 1) | (((code >> 5) & 1) << 2);
    const int32_t g7 = ((code >> 3) & 1) | (((code >> 2) & 1) << 1) | (((code >> 6) & 1) << 2);
    const int32_t b3 = (code & 1) | (((code >> 4) & 1) << 1);
    // Rounded so that encoding the result again returns the same level: level 3 becomes 109, and
    // 109 maps back to 3.
    cr = (r7 * 255 + 3) / 7;
    cg = (g7 * 255 + 3) / 7;
    cb = (b3 * 255 + 1) / 3;
  } else {
    // Bit 2 is green, bit 1 red, bit 0 blue and bit 3 raises all three: code 10 is red 255, green
    // 85, blue 85.
    cr = grbi_level(code, 1);
    cg = grbi_level(code, 2);
    cb = grbi_level(code, 0);
  }
  if (r) *r = cr;
  if (g) *g = cg;
  if (b) *b = cb;
}

uint8_t* convert_mz2500_pixels(const unsigned char* pixels, int32_t width, int32_t height, int32_t colours,
                               int32_t mode) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The caller owns this buffer and releases it with mem_free.
  auto* codes = static_cast<uint8_t*>(mem_alloc(count));
  auto over_black = [&](size_t p, int k) {
    return static_cast<int32_t>((pixels[p * 4 + k] * static_cast<unsigned>(pixels[p * 4 + 3]) + 127) / 255);
  };
  if (mode == kDitherFloydSteinberg) {
    // Two error rows with a spare entry at each end, three components per entry.
    const size_t row_entries = static_cast<size_t>(width) + 2;
    rt::vector<double> rows(row_entries * 3 * 2, 0.0);
    double* current = rows.data();
    double* next = rows.data() + row_entries * 3;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t p = static_cast<size_t>(y) * width + x;
        // The shift by one entry keeps the writes to the left and right neighbours inside the rows
        // at both picture edges; what lands in the spare entries is never read.
        double* e = current + (static_cast<size_t>(x) + 1) * 3;
        int32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = clamp_u8(std::floor(over_black(p, k) + e[k] + 0.5));
        const uint8_t code = mz2500_colour_code(colours, c[0], c[1], c[2]);
        codes[p] = code;
        int32_t q[3];
        mz2500_code_to_rgb(colours, code, &q[0], &q[1], &q[2]);
        double* below = next + (static_cast<size_t>(x) + 1) * 3;
        for (int k = 0; k < 3; ++k) {
          // The error is measured from the clamped colour, so overshoot beyond 0..255 is not
          // passed on. Grey 128 stored as 170 in 16 colours leaves -42; the right neighbour
          // receives -18.375 and, if also 128, is coded as 110.
          const double d = c[k] - q[k];
          e[3 + k] += d * 7.0 / 16.0;
          below[k - 3] += d * 3.0 / 16.0;
          below[k] += d * 5.0 / 16.0;
          below[k + 3] += d * 1.0 / 16.0;
        }
      }
      // The finished row is cleared before the swap, so it serves as an empty next row while the
      // errors gathered below become current.
      std::fill(current, current + row_entries * 3, 0.0);
      std::swap(current, next);
    }
    return codes;
  }
  const int scale = colours == 256 ? 2 : 4;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t p = static_cast<size_t>(y) * width + x;
      // A matrix entry of 15 adds 60 in 16 colours and 30 in 256, the coarser palette needing the
      // wider spread. Modes other than ordered get no offset and so plain nearest colour.
      const int32_t offset = mode == kDitherOrdered ? (2 * kBayer4x4[y & 3][x & 3] - 15) * scale : 0;
      int32_t c[3];
      for (int k = 0; k < 3; ++k) c[k] = clamp_u8(over_black(p, k) + offset);
      codes[p] = mz2500_colour_code(colours, c[0], c[1], c[2]);
    }
  }
  return codes;
}

bool write_mz2500_gsave(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                        int32_t colours, int32_t mode) {
  if (!path || !pixels || !size_allowed(width, height, colours)) return false;
  uint8_t* codes = convert_mz2500_pixels(pixels, width, height, colours, mode);
  if (!codes) return false;
  FILE* f = file_open_output(path);
  if (!f) {
    mem_free(codes);
    return false;
  }
  unsigned char header[kMz2500HeaderBytes];
  put_header(header, width, height, colours);
  bool ok = fwrite_all(f, header, sizeof header);
  const int planes = planes_of(colours);
  for (int32_t y = 0; y < height && ok; ++y) {
    for (int32_t x = 0; x < width && ok; x += 8) {
      // The last group of a row may be short: width 10 gives groups of 8 and 2 pixels, yet each
      // still writes a full set of plane bytes.
      const int n = width - x < 8 ? width - x : 8;
      unsigned char group[8];
      group_planes(codes + static_cast<size_t>(y) * width + x, n, colours, group);
      ok = fwrite_all(f, group, static_cast<size_t>(planes));
    }
  }
  mem_free(codes);
  ok = ok && std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands first so that the file is closed even after a failed write; it must also be
  // closed before the check opens it again.
  ok = (std::fclose(f) == 0) && ok;
  ok = ok && verify_mz2500_file(path, width, height, colours);
  if (!ok) file_remove_temp(path);
  return ok;
}

bool verify_mz2500_file(const char* path, int32_t width, int32_t height, int32_t colours) {
  if (!path || !size_allowed(width, height, colours)) return false;
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return false;
  const int planes = planes_of(colours);
  const int64_t groups = (width + 7) / 8;
  // A 640 x 400 picture in 16 colours takes 256 + 80 * 400 * 4 = 128256 bytes.
  const int64_t expected = static_cast<int64_t>(kMz2500HeaderBytes) + groups * height * planes;
  bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == expected && std::fseek(f, 0, SEEK_SET) == 0;
  unsigned char header[kMz2500HeaderBytes];
  unsigned char wanted[kMz2500HeaderBytes];
  put_header(wanted, width, height, colours);
  ok = ok && std::fread(header, 1, sizeof header, f) == sizeof header &&
       std::memcmp(header, wanted, sizeof header) == 0;
  // Bits past the width in a row's last group must be clear.
  const int tail = width % 8;
  // With a width of 10 the tail is 2 and the mask 0xFC, covering bits 2 to 7. A full last group
  // gives mask 0, which passes any byte.
  const unsigned char spare = tail ? static_cast<unsigned char>(0xFF << tail) : 0;
  for (int32_t y = 0; y < height && ok; ++y) {
    for (int64_t g = 0; g < groups && ok; ++g) {
      unsigned char group[8];
      ok = std::fread(group, 1, static_cast<size_t>(planes), f) == static_cast<size_t>(planes);
      if (ok && g == groups - 1)
        for (int p = 0; p < planes; ++p) ok = ok && (group[p] & spare) == 0;
    }
  }
  unsigned char extra;
  // One more read must return nothing and set end of file, which tells a true end from a read
  // error.
  ok = ok && std::fread(&extra, 1, 1, f) == 0 && std::feof(f) && !std::ferror(f);
  std::fclose(f);
  return ok;
}
