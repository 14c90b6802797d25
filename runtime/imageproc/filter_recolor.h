// FILTER modes that recolour pixels without moving them: threshold inversion (channels above
// a threshold become their complement), FIND_EDGES (Sobel edge strength of the luminance as
// grey lines) and CINEMALOOK (seven colour-grading presets chained from the tone operations,
// with optional TVNOISE grain).
#pragma once

#include <cstdint>

enum EdgeLines : int32_t { kEdgeBlack = 1, kEdgeWhite = 2 };
enum CinemaPreset : int32_t {
  kCinemaClassic = 0,
  kCinemaWarm,
  kCinemaCool,
  kCinemaDark,
  kCinemaSoft,
  kCinemaMono,
  kCinemaVintage,
};

// BLACK/黒線, WHITE/白線 (English in any case); null or empty BLACK; anything else -1.
int32_t parse_edge_lines(const char* word);
// CLASSIC/標準, WARM/暖色, COOL/寒色, DARK/ダーク, SOFT/ソフト, MONO/モノクロ,
// VINTAGE/ヴィンテージ; null or empty CLASSIC; anything else -1.
int32_t parse_cinema_preset(const char* word);

// The values a CINEMALOOK preset hands its stages, for strength S (0..100) and the held
// satStrength sat.
struct CinemaGrade {
  double exposure, contrast, highlight, shadow, temperature, tint, saturation;
};
CinemaGrade cinema_grade(int32_t preset, double strength, double sat);

// Luminance 0.299 R + 0.587 G + 0.114 B of the pixel at (x, y) clamped into the picture, each
// channel divided by value_max and clamped to 0..1 first.
double edge_luma_tap(const double* buffer, int32_t width, int32_t height, int32_t x, int32_t y,
                     double value_max);

// Each of R, G, B above threshold (NULL: valueMax / 2) becomes valueMax minus it; A stays.
// The in-place flag is not read.
void filter_solarize(const char* destination, const char* source, int32_t in_place,
                     double threshold);
// Sobel edge strength e (0..1) of the luminance: WHITE writes e * valueMax, BLACK
// valueMax - e * valueMax to R, G, B; an unknown word runs as BLACK with a note written once
// the destination exists.
void filter_find_edges(const char* destination, const char* source, int32_t in_place,
                       const char* mode);
// Exposure, contrast, highlight, shadow, colour temperature, tint and saturation of the
// preset's row, then TVNOISE grain (seed 1) when grain is neither NULL nor 0. strength 0..100
// (NULL 60), satStrength -100..100 (NULL -20), held with one note.
void filter_cinemalook(const char* destination, const char* source, int32_t in_place,
                       double strength, double grain, double sat_strength, const char* preset);
