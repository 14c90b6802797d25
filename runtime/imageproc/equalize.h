// Histogram equalisation, AUTOLEVEL and contrast: same-size tone operations on R, G and B
// (alpha never changes), with the shared binning of samples by valueMax. AUTOLEVEL and
// contrast describe what they did in a record that can be written into an info hash.
#pragma once

#include <cstdint>

struct AutoLevelInfo {
  int32_t filled;
  double inputBlackR, inputWhiteR, inputBlackG, inputWhiteG, inputBlackB, inputWhiteB;
  double minR, maxR, minG, maxG, minB, maxB;
  int32_t changedR, changedG, changedB;
  double clipLow, clipHigh;
  double imageValueMax;
  int64_t pixelCount;
  int32_t histogramBins;
};

struct ContrastInfo {
  int32_t filled;
  double value, factor, center;
  const char* channel;  // borrowed constant: "RGB", "R", "G" or "B"
  double imageValueMax;
  int32_t changedR, changedG, changedB;
};

// Bins of a valueMax: 1024 up to 1, 256 up to 255, else 4096.
int32_t histogram_bin_count(double value_max);
// Bin of a sample: floor(x / valueMax * (bins - 1)) held to 0..bins - 1 (compared as a double,
// so a huge or infinite sample lands on an end); 0 for NULL, valueMax <= 0 or bins <= 1.
int32_t histogram_bin_index(double x, double value_max, int32_t bins);
// Level of a bin: 0 at and below bin 0, valueMax at and above the last, else
// i / (bins - 1) * valueMax.
double histogram_bin_level(int32_t bin, int32_t bins, double value_max);
// Equalised sample from the cumulative counts; x unchanged when every pixel is in the lowest
// occupied bin.
double equalize_map_value(double x, const int64_t* cdf, int32_t bins, int64_t pixel_count,
                          int64_t cdf_min, double value_max);
// Percentile points of AUTOLEVEL from a channel histogram (clip in percent).
double autolevel_black_point(const int64_t* histogram, int32_t bins, int64_t pixel_count,
                             double clip, double value_max);
double autolevel_white_point(const int64_t* histogram, int32_t bins, int64_t pixel_count,
                             double clip, double value_max);
// (x - black) / (white - black) * valueMax clamped to 0..valueMax when black < white, else x.
double autolevel_map_value(double x, double black, double white, double value_max);

// Equalises R, G and B over their own histograms.
void image_equalize(const char* destination, const char* source, int32_t in_place);

// AUTOLEVEL: stretches each channel between its extremes, or between percentile points with
// has_clip. Invalid clips (NULL, negative, summing to 100 or more) empty the destination.
void image_autolevel(const char* destination, const char* source, int32_t in_place,
                     int32_t has_clip, double clip_low, double clip_high, int32_t write_image,
                     AutoLevelInfo* info);
void image_autolevel_simple(const char* destination, const char* source, int32_t in_place,
                            int32_t has_clip, double clip_low, double clip_high);
void autolevel_info_clear(AutoLevelInfo* info);
// Finds or creates the hash, clears it and, for a filled record, writes its 20 keys in order.
void autolevel_info_to_hash(const char* hash_name, const AutoLevelInfo* info);

// Contrast: each selected channel becomes (x - centre) * (1 + value / 100) + centre, clamped
// to 0..valueMax. A NULL value or centre or an unknown channel word empties the destination.
void image_contrast(const char* destination, const char* info_hash, const char* source,
                    int32_t in_place, int32_t has_channel, const char* channel, double value,
                    int32_t has_center, double center, int32_t write_image, int32_t write_info,
                    ContrastInfo* info);
void image_contrast_simple(const char* destination, const char* source, int32_t in_place,
                           int32_t has_channel, const char* channel, double value,
                           int32_t has_center, double center);
void contrast_info_clear(ContrastInfo* info);
// Finds or creates the hash, clears it and, for a filled record, writes its 8 keys in order.
void contrast_info_to_hash(const char* hash_name, const ContrastInfo* info);
