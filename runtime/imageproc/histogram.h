// Histogram counts and the histogram bar graph of one channel, of R, G and B together or of
// luminance, with their statistics in a HistogramInfo record and an info hash. The source is
// only read; binning is that of equalisation (histogram_bin_index).
#pragma once

#include <cstdint>

// The largest element count of a graph, and the most bins a histogram takes.
inline constexpr int64_t kHistogramGraphMaxElements = 1073741823;
inline constexpr int32_t kHistogramMaxBins = 4096;

struct HistogramInfo {
  int32_t filled;
  const char* channel;  // borrowed constant, the canonical name
  int32_t bins;
  double imageValueMax;
  int64_t pixelCount;
  int64_t sampleCount;
  double min, max, mean;
  int32_t modeBin;
  int64_t modeCount;
  int32_t outputWidth, outputHeight;
  int32_t barColorR, barColorG, barColorB;
  int32_t backgroundColorR, backgroundColorG, backgroundColorB;
};

// Channel word: absent, empty or "RGB" 1; "R" 2, "G" 3, "B" 4, "A" 5; "LUMINANCE", "Y",
// "輝度" 6; any other word 0. name (may be null) gets the canonical name.
int32_t parse_histogram_channel(const char* word, const char** name);
// Bins from the argument: histogram_bin_count without the flag; with it 0 for NULL, the
// number rounded half away from zero, 0 when not positive, 4096 above 4096 (compared as a
// double, so a huge number never wraps).
int32_t histogram_bins_from_arg(double value_max, int32_t has_bins, double bins);
void histogram_info_clear(HistogramInfo* info);

// Counts of the selected channel's samples into a plain array of `bins` elements. Invalid
// channel words or bin counts empty the counts array and leave the hash empty.
void image_histogram(const char* counts, const char* info_hash, const char* source,
                     int32_t has_channel, const char* channel, int32_t has_bins, double bins,
                     int32_t write_array, int32_t write_info, HistogramInfo* info);
void image_histogram_simple(const char* counts, const char* source, int32_t has_channel,
                            const char* channel, int32_t has_bins, double bins);
// Finds or creates the hash, clears it and, for a filled record, writes the 10 statistics.
void histogram_info_to_hash(const char* hash_name, const HistogramInfo* info);

// A width x height bar graph of the histogram: white background, one bar per column scaled
// to the largest count. A NULL or non-positive size, an invalid channel or bin count empties
// the graph array; more than 1073741823 elements is fatal "output image too large".
void image_histogram_graph(const char* graph, const char* info_hash, const char* source,
                           int32_t has_channel, const char* channel, int32_t has_bins,
                           double bins, double width, double height, int32_t write_image,
                           int32_t write_info, HistogramInfo* info);
void image_histogram_graph_simple(const char* graph, const char* source, int32_t has_channel,
                                  const char* channel, int32_t has_bins, double bins,
                                  double width, double height);
// The 10 statistics, then the 8 graph keys. No hash name: nothing.
void histogram_graph_info_to_hash(const char* hash_name, const HistogramInfo* info);
