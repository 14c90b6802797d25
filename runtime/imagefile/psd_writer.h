// The PSD writer SAVEIMAGE uses for ".psd" paths: a single-layer RGB document of 8, 16 or
// 32 bits per channel by pixel mode, with an alpha channel only when a pixel is not opaque,
// raw or PackBits-compressed. It reads the array's elements itself (not the 8-bit buffer
// of the other writers), so 16-bit and fractional samples keep their precision.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;

// Size of the fixed colour-mode block of 32-bit files, and the longest packed row the u16
// byte-count table can hold.
inline constexpr uint32_t kPsdFloatBlockBytes = 68;
inline constexpr size_t kPsdMaxPackedRow = 65535;
inline constexpr int32_t kPackBitsMaxRun = 128;

// Bits per channel of a pixel mode: 2 -> 16, 0 -> 32 (float), else 8.
int32_t psd_bits_for_mode(int32_t pixel_mode);
// NaN reads as 0; a max that is not positive and finite as 1; value / max limited to 0..1.
double psd_unit_value(double value, double value_max);
// 3, or 4 when the array has 4 elements per pixel and one alpha is not full in the depth's
// own terms.
int32_t psd_alpha_mode(const ArrayDesc* array, int32_t width, int32_t height, int32_t elements_per_pixel,
                       double value_max, int32_t pixel_mode);
// Channel 0..3 of a pixel: the element itself with 4 elements per pixel; otherwise the grey
// element for channels 0..2 and value_max for channel 3. Elements past the storage read 0.
double psd_channel_value(const ArrayDesc* array, int64_t pixel, int32_t elements_per_pixel, int32_t channel,
                         double value_max);
// One sample in the depth of pixel_mode, big-endian, into out (1, 2 or 4 bytes).
void psd_encode_sample(unsigned char* out, double value, double value_max, int32_t pixel_mode);
// PackBits of the bytes into a new tracked buffer (at most 2 x length + 2 bytes); false for
// missing arguments.
bool packbits_encode(const unsigned char* bytes, size_t length, unsigned char** out, size_t* out_length);

// The elements of the array from OPTION BASE (elements_per_pixel 4 for RGBA, 1 for grey)
// as an uncompressed or PackBits file. False on a missing path or array, a size below 1,
// an open, write or close failure; the PackBits form also when a packed row exceeds 65535
// bytes, before any file is opened.
bool write_psd_raw(const char* path, const ArrayDesc* array, int32_t width, int32_t height,
                   int32_t elements_per_pixel, double value_max, int32_t pixel_mode);
bool write_psd_rle(const char* path, const ArrayDesc* array, int32_t width, int32_t height,
                   int32_t elements_per_pixel, double value_max, int32_t pixel_mode);
