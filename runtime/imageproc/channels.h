// IMAGE copy, invert, channel split and channel merge: whole-array duplicates (QR data and
// texts kept), inversion of the colour channels, one channel of a colour model taken out
// into a plain array, and a pixel array built from up to four channel arrays. Split and
// merge describe the picture in an information hash that merge can read back.
#pragma once

#include <cstdint>

// The largest element count merge builds.
inline constexpr int64_t kChannelMergeMaxElements = 1073741823;

struct ChannelSplitInfo {
  int32_t valid;
  int32_t width;
  int32_t height;
  const char* colorType;  // borrowed constant
  const char* channel;    // borrowed constant
  double imageValueMax;
  int32_t pixelMode;
  double resolution;  // dots per inch
  int64_t sampleCount;
};

struct ChannelMergeInfo {
  int32_t valid;
  int32_t width;
  int32_t height;
  const char* colorType;  // borrowed constant
  double imageValueMax;
  int32_t pixelMode;
  double resolution;  // dots per inch
  int64_t sampleCount;
  int32_t usedR;
  int32_t usedG;
  int32_t usedB;
  int32_t usedA;
};

// Duplicates the source into the destination: every usable element (texts stay texts), the
// used count, width and height, the drawing state, resolution, unit, pixelMode, valueMax,
// the QR block with its own copy of the text, and the FFT block. Nothing when the
// destination is the source array itself. The source need not be a pixel array.
void image_copy(const char* destination, const char* source);
// R, G and B of every RGBA group become valueMax - value (alpha untouched); a pixel array
// over width*height pixels, any other array over its usable elements in groups of four.
// Fatal for negative sizes or too few elements; no elements: a copy-through.
void image_invert(const char* destination, const char* source);

// Channel code of a model word and a channel word (RGBA 1..4, HSV 101..103, HSL 201..203,
// YCbCr 301..303, YUV 311..313, YIQ 321..323, CMYK 401..404, Lab 501..503, XYZ 601..603,
// LCh 701..703), 0 for an unknown word. An absent or empty channel word is the model's first
// channel. Outputs (each may be null): the model's and channel's reported names and, for
// RGBA, the channel's offset 0..3 in the pixel.
int32_t parse_color_channel(const char* model, const char* channel, const char** model_name,
                            const char** channel_name, int32_t* rgba_offset);
// Model code of merge (RGB 1, RGBA 2, HSV 3, HSL 4, YCbCr 5, YUV 6, CMYK 7, XYZ 8, LCh 9,
// Lab 10, YIQ 11), 0 for an absent, empty or unknown word; outputs the reported name and the
// number of channel arrays ("RGBA" and 4 for an unknown word).
int32_t parse_color_model(const char* model, const char** model_name, int32_t* channel_count);

// One channel of the source as a plain array of width*height values. Unknown words or a
// source that is no picture empty the destination quietly and leave the hash empty.
void image_channel_split(const char* destination, const char* info_hash, const char* source,
                         const char* model, const char* channel, int32_t write_result,
                         int32_t write_info, ChannelSplitInfo* info);
// A pixel array from up to four channel arrays in a model. The size and range come from a
// metadata hash (take_size_from_hash) or from width and height; unknown words, NULL or
// non-positive sizes empty the destination quietly; more than 1073741823 elements is fatal
// "size overflow".
void image_channel_merge(const char* destination, const char* info_hash, const char* model,
                         int32_t take_size_from_hash, const char* metadata_hash, double width,
                         double height, const char* channel1, int32_t given1,
                         const char* channel2, int32_t given2, const char* channel3,
                         int32_t given3, const char* channel4, int32_t given4,
                         int32_t write_result, int32_t write_info, ChannelMergeInfo* info);

// Writes a record into the hash (found or created, cleared; filled only when valid).
void image_channel_split_info_hash(const char* hash_name, const ChannelSplitInfo* info);
void image_channel_merge_info_hash(const char* hash_name, const ChannelMergeInfo* info);
// The starting values of the records.
void image_channel_split_info_reset(ChannelSplitInfo* info);
void image_channel_merge_info_reset(ChannelMergeInfo* info);

// Dots per inch of a resolution: 72 when resolution_x is not positive, resolution_x * 0.0254
// per metre (unit 1), else resolution_x.
double image_resolution_dpi(double resolution_x, int32_t resolution_unit);
// Pixels per metre of a dpi, rounded half away from zero; 0 when not positive.
int32_t dpi_to_pixels_per_metre(double dpi);
// Finds or creates the hash and clears it. A null or empty name: nothing.
void hash_clear_named(const char* hash_name);
// Re-DIMs the array to max(count, 0) elements as a plain array: used count = that count,
// width, height, resolution, unit, pixelMode, valueMax and the FFT block cleared.
void image_channel_resize_plain(const char* name, int64_t count);
// The first key's number when present and not NULL, else the second key's on the same
// terms, else the default. No hash name gives the default; the lookup adds nothing.
double hash_number_two_keys(const char* hash_name, const char* first, const char* second,
                            double fallback);
// hash_number_two_keys rounded half away from zero, or the default when it is NULL. Values
// beyond +-2^53 are held there, so a huge size stays huge and never wraps.
int64_t hash_int_two_keys(const char* hash_name, const char* first, const char* second,
                          int64_t fallback);
// The element of pixel index of a channel array as a number, or the default when the flag is
// clear, the name absent or empty, the index outside the usable elements or the element
// NULL. A given name that resolves to no array is fatal "Array not found".
double channel_array_value(const char* name, int32_t given, int64_t index, double fallback);
