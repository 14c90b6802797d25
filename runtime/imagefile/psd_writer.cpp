// The PSD writer: header, colour-mode data (the fixed block for 32-bit files), and the
// channel planes raw or as PackBits rows behind their byte-count table. Samples are read
// from the array's storage row by row through the typed slot spans.
#include "runtime/imagefile/psd_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/io/safe_output.h"

namespace {

// Writes a numeric array as an RGB or RGBA picture, one whole channel plane after another. Both
// writers first let the alpha scan choose 3 or 4 channels, then encode row by row through the same
// sample encoder and share the header and closing steps. The raw writer streams each row to the
// file, while the packed one holds all rows in memory until their byte counts are known. The bit
// depth derived from pixel_mode sets the header, the row size and the sample encoding, so these
// must agree.
constexpr unsigned char kPsdFloatBlock[kPsdFloatBlockBytes] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x05, 0x52, 0x1D, 0x67, 0x1F, 0x8A, 0x2D, 0x5B, 0x9A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00};
// Opaque thresholds of the 32-bit alpha test.
constexpr double kPsdFloatOpaque = 0.999999;

// Taken from the same function as the header's depth, so row buffers and header cannot disagree.
int32_t bytes_per_sample(int32_t pixel_mode) { return psd_bits_for_mode(pixel_mode) / 8; }

// A slot outside the array reads as 0, so an array shorter than the picture gives zero samples
// instead of a read past its end.
template <class T>
double slot_or_zero(SlotSpan<T> span, int64_t slot) {
  return (slot < 0 || slot >= span.count) ? 0.0 : slot_number(span.slots[slot]);
}

// With 4 or more elements per pixel the step is always 4: base 1, pixel 5, channel 2 reads slot
// 23. With fewer, a pixel is a single slot repeated for red, green and blue, and its alpha is
// value_max, meaning opaque.
template <class T>
double channel_of(SlotSpan<T> span, int64_t base, int64_t pixel, int32_t per_pixel, int32_t channel,
                  double value_max) {
  if (per_pixel >= 4) return slot_or_zero(span, base + pixel * 4 + channel);
  return channel == 3 ? value_max : slot_or_zero(span, base + pixel);
}

// Encodes one channel row into row (width x bytes per sample).
template <class T>
void encode_row(SlotSpan<T> span, int64_t base, int64_t first_pixel, int32_t width, int32_t per_pixel,
                int32_t channel, double value_max, int32_t pixel_mode, unsigned char* row) {
  const int32_t step = bytes_per_sample(pixel_mode);
  for (int32_t x = 0; x < width; ++x)
    psd_encode_sample(row + static_cast<size_t>(x) * step,
                      channel_of(span, base, first_pixel + x, per_pixel, channel, value_max), value_max, pixel_mode);
}

// PackBits appended to out.
void packbits_append(const unsigned char* bytes, size_t length, rt::vector<unsigned char>& out) {
  // Length of the run of equal bytes starting at a: at least 1, and capped so that it fits one
  // control byte.
  auto run_at = [&](size_t a) {
    size_t r = 1;
    while (a + r < length && r < static_cast<size_t>(kPackBitsMaxRun) && bytes[a + r] == bytes[a]) ++r;
    return r;
  };
  size_t a = 0;
  while (a < length) {
    const size_t r = run_at(a);
    // A run of two saves nothing, so it stays in the literal. A longer run is written as 1 - r in
    // a signed byte: three equal bytes give 0xFE followed by the byte.
    if (r >= 3) {
      out.push_back(static_cast<unsigned char>(static_cast<int8_t>(1 - static_cast<int>(r))));
      out.push_back(bytes[a]);
      a += r;
      continue;
    }
    // The literal grows until a run of three or more begins, the input ends or the cap is reached.
    // The bytes 7 7 9 9 9 become 01 07 07 and then FE 09.
    size_t n = 1;
    while (n < static_cast<size_t>(kPackBitsMaxRun) && a + n < length && run_at(a + n) < 3) ++n;
    out.push_back(static_cast<unsigned char>(n - 1));
    out.insert(out.end(), bytes + a, bytes + a + n);
    a += n;
  }
}

// Header through the compression field.
bool write_psd_header(FILE* f, int32_t channels, int32_t width, int32_t height, int32_t pixel_mode,
                      int compression) {
  // The elements not listed start as zero, which supplies the reserved bytes and the high bytes
  // that are never set.
  unsigned char header[26] = {'8', 'B', 'P', 'S', 0, 1};
  header[12] = 0;
  header[13] = static_cast<unsigned char>(channels);
  const uint32_t h = static_cast<uint32_t>(height), w = static_cast<uint32_t>(width);
  // Numbers are stored high byte first, with the height before the width.
  for (int k = 0; k < 4; ++k) {
    header[14 + k] = static_cast<unsigned char>(h >> (24 - 8 * k));
    header[18 + k] = static_cast<unsigned char>(w >> (24 - 8 * k));
  }
  const int32_t bits = psd_bits_for_mode(pixel_mode);
  header[22] = 0;
  header[23] = static_cast<unsigned char>(bits);
  header[25] = 3;  // RGB
  if (!fwrite_all(f, header, sizeof header)) return false;
  const bool float_block = bits == 32;
  // Length of the colour-mode section. Only its lowest byte is filled in, so the block must stay
  // under 256 bytes; other depths write a length of 0 and no block.
  const unsigned char lengths[4] = {0, 0, 0, static_cast<unsigned char>(float_block ? kPsdFloatBlockBytes : 0)};
  if (!fwrite_all(f, lengths, sizeof lengths)) return false;
  if (float_block && !fwrite_all(f, kPsdFloatBlock, sizeof kPsdFloatBlock)) return false;
  // Two empty sections, image resources and layers, with 4 length bytes each, then the two-byte
  // compression field: 0 for raw, 1 for PackBits.
  const unsigned char tail[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(compression)};
  return fwrite_all(f, tail, sizeof tail);
}

bool finish(FILE* f, bool ok) {
  ok = ok && std::fflush(f) == 0 && !std::ferror(f);
  // fclose comes first in the expression so that it runs even when ok is already false.
  return (std::fclose(f) == 0) && ok;
}

bool arguments_ok(const char* path, const ArrayDesc* array, int32_t width, int32_t height) {
  return path && array && width >= 1 && height >= 1;
}

}  // namespace

// Mode 2 is 16 bits and mode 0 is 32-bit float; every other value falls back to 8 bits.
int32_t psd_bits_for_mode(int32_t pixel_mode) { return pixel_mode == 2 ? 16 : pixel_mode == 0 ? 32 : 8; }

double psd_unit_value(double value, double value_max) {
  if (std::isnan(value)) return 0.0;
  // Written as a negated comparison so that a NaN maximum is caught too. Zero, negative, NaN and
  // infinite maxima all become 1, which also rules out a division by zero.
  if (!(value_max > 0) || !std::isfinite(value_max)) value_max = 1.0;
  const double v = value / value_max;
  return v < 0 ? 0.0 : v > 1 ? 1.0 : v;
}

void psd_encode_sample(unsigned char* out, double value, double value_max, int32_t pixel_mode) {
  switch (psd_bits_for_mode(pixel_mode)) {
    case 16: {
      const uint16_t v = scale_sample_to_u16(value, value_max);
      out[0] = static_cast<unsigned char>(v >> 8);
      out[1] = static_cast<unsigned char>(v & 0xFF);
      break;
    }
    case 32: {
      const float f = static_cast<float>(psd_unit_value(value, value_max));
      uint32_t bits;
      // Copies the bit pattern of the float, which is then stored high byte first: 1.0 becomes 3F
      // 80 00 00.
      std::memcpy(&bits, &f, sizeof bits);
      for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>(bits >> (24 - 8 * k));
      break;
    }
    default:
      out[0] = imgfile_scale_to_u8(value, value_max);
      break;
  }
}

double psd_channel_value(const ArrayDesc* array, int64_t pixel, int32_t elements_per_pixel, int32_t channel,
                         double value_max) {
  if (!array) return 0.0;
  const int64_t base = array_option_base();
  return array_visit_slots(
      array, [&](auto span) { return channel_of(span, base, pixel, elements_per_pixel, channel, value_max); });
}

// Returns the channel count, not a flag: 4 as soon as one pixel is not fully opaque, otherwise 3.
// Missing alpha slots read as 0 and so count as translucent.
int32_t psd_alpha_mode(const ArrayDesc* array, int32_t width, int32_t height, int32_t elements_per_pixel,
                       double value_max, int32_t pixel_mode) {
  if (!array || elements_per_pixel < 4 || width < 1 || height < 1) return 3;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  const int64_t base = array_option_base();
  const bool translucent = array_visit_slots(array, [&](auto span) {
    for (int64_t p = 0; p < pixels; ++p) {
      const double a = slot_or_zero(span, base + p * 4 + 3);
      switch (pixel_mode) {
        case 2:
          // The test is made on the scaled value that would be stored, so an alpha that rounds to
          // full does not cost a fourth channel.
          if (scale_sample_to_u16(a, value_max) != 65535) return true;
          break;
        case 0:
          // A float has no such rounding step, so a small tolerance takes its place: 0.9999995
          // still counts as opaque.
          if (psd_unit_value(a, value_max) < kPsdFloatOpaque) return true;
          break;
        default:
          if (imgfile_scale_to_u8(a, value_max) != 255) return true;
          break;
      }
    }
    return false;
  });
  return translucent ? 4 : 3;
}

bool packbits_encode(const unsigned char* bytes, size_t length, unsigned char** out, size_t* out_length) {
  if (!out || !out_length || (!bytes && length > 0)) return false;
  rt::vector<unsigned char> packed;
  // Room for the bytes plus one control byte per full literal, so incompressible input rarely
  // needs to grow the buffer.
  packed.reserve(length + length / kPackBitsMaxRun + 2);
  packbits_append(bytes, length, packed);
  // Empty input still yields a block of one byte with a length of 0, so on success the caller
  // always has a block to release.
  auto* result = static_cast<unsigned char*>(mem_alloc(packed.size() ? packed.size() : 1));
  if (!packed.empty()) std::memcpy(result, packed.data(), packed.size());
  *out = result;
  *out_length = packed.size();
  return true;
}

bool write_psd_raw(const char* path, const ArrayDesc* array, int32_t width, int32_t height,
                   int32_t elements_per_pixel, double value_max, int32_t pixel_mode) {
  if (!arguments_ok(path, array, width, height)) return false;
  const int32_t channels = psd_alpha_mode(array, width, height, elements_per_pixel, value_max, pixel_mode);
  FILE* f = file_open_output(path);
  if (!f) return false;
  bool ok = write_psd_header(f, channels, width, height, pixel_mode, 0);
  rt::vector<unsigned char> row(static_cast<size_t>(width) * bytes_per_sample(pixel_mode));
  const int64_t base = array_option_base();
  array_visit_slots(array, [&](auto span) {
    // Channel outside, row inside: all rows of red come first, then green, blue and, if present,
    // alpha. Each loop stops at the first failed write.
    for (int32_t c = 0; c < channels && ok; ++c) {
      for (int32_t y = 0; y < height && ok; ++y) {
        encode_row(span, base, static_cast<int64_t>(y) * width, width, elements_per_pixel, c, value_max, pixel_mode,
                   row.data());
        ok = fwrite_all(f, row.data(), row.size());
      }
    }
  });
  return finish(f, ok);
}

bool write_psd_rle(const char* path, const ArrayDesc* array, int32_t width, int32_t height,
                   int32_t elements_per_pixel, double value_max, int32_t pixel_mode) {
  if (!arguments_ok(path, array, width, height)) return false;
  const int32_t channels = psd_alpha_mode(array, width, height, elements_per_pixel, value_max, pixel_mode);
  // Every row is packed first: the byte-count table comes before the rows in the file.
  const size_t rows = static_cast<size_t>(channels) * static_cast<size_t>(height);
  // Two bytes per row of each channel, in the order in which the rows are packed.
  rt::vector<unsigned char> counts(rows * 2);
  rt::vector<unsigned char> packed;
  rt::vector<unsigned char> row(static_cast<size_t>(width) * bytes_per_sample(pixel_mode));
  const int64_t base = array_option_base();
  const bool packed_ok = array_visit_slots(array, [&](auto span) {
    size_t r = 0;
    for (int32_t c = 0; c < channels; ++c) {
      // r runs on across channels and is not reset, so it indexes the count table directly: with a
      // height of 10, row 3 of channel 2 is entry 23.
      for (int32_t y = 0; y < height; ++y, ++r) {
        encode_row(span, base, static_cast<int64_t>(y) * width, width, elements_per_pixel, c, value_max, pixel_mode,
                   row.data());
        const size_t before = packed.size();
        packbits_append(row.data(), row.size(), packed);
        // All rows share one buffer, so a row's packed size is the growth since before. Each row
        // is packed on its own, so no run crosses a row boundary.
        const size_t length = packed.size() - before;
        // The count must fit its table entry; a row that is too long ends the work here, before
        // the output file is opened.
        if (length > kPsdMaxPackedRow) return false;
        counts[r * 2] = static_cast<unsigned char>(length >> 8);
        counts[r * 2 + 1] = static_cast<unsigned char>(length & 0xFF);
      }
    }
    return true;
  });
  if (!packed_ok) return false;
  FILE* f = file_open_output(path);
  if (!f) return false;
  // The order is that of the file: header, count table, packed rows. A failed step skips those
  // after it, and finish still closes the file.
  const bool ok = write_psd_header(f, channels, width, height, pixel_mode, 1) &&
                  fwrite_all(f, counts.data(), counts.size()) && fwrite_all(f, packed.data(), packed.size());
  return finish(f, ok);
}
