// Analogue television looks: NTSCCOLOR (soft, paler chroma), COLORBLEED (chroma smeared along
// rows and/or columns), INTERLACE (dimmed alternate rows, or two frames woven), and the fixed
// recipes CRTNTSC and RFVIDEO that chain them with TVNOISE; RFVIDEO adds its aerial stage.
#pragma once

#include <cstdint>

// COLORBLEED's range is held at this many pixels (with the range note): every pixel costs
// work in proportion to it.
inline constexpr double kColorBleedMaxRange = 1024.0;

enum BleedDirection : int32_t { kBleedH = 1, kBleedV = 2, kBleedHV = 3 };
enum InterlaceMode : int32_t { kInterlaceMix = 0, kInterlaceOdd = 1, kInterlaceEven = 2 };

// H/HORIZONTAL/横, V/VERTICAL/縦, HV/BOTH/両方 (English in any case); null or empty H;
// anything else -1.
int32_t parse_bleed_direction(const char* word);
// MIX/混合, ODD/奇数, EVEN/偶数; null or empty MIX; anything else -1.
int32_t parse_interlace_mode(const char* word);

// Channel c of pixel (x, y) of a w x h RGBA buffer, x and y first clamped into the picture.
double buffer_tap_clamped(const double* buffer, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t channel);

// Each pixel in YIQ mixed with its left and right neighbours (Y by 0.06 s, I by 0.55 s, Q by
// 0.7 s) and its chroma lowered; strength 0..100 (NULL 0; beyond, held with a note). R, G, B
// stay within 0..valueMax. The in-place flag is not read.
void filter_ntsccolor(const char* destination, const char* source, int32_t in_place,
                      double strength);
// Each pixel's I and Q mixed with a weighted window of `range` pixels along the direction;
// Y and A stay. strength 0..100 and range 0..kColorBleedMaxRange (NULL 0 each; beyond, held
// with one note); an unknown direction runs as H with a note.
void filter_colorbleed(const char* destination, const char* source, int32_t in_place,
                       const char* direction, double strength, double range);
// Dims alternate rows, or with has_next weaves the rows of next_frame (same size, fatal
// otherwise, checked before anything is written) into the picture; strength 0..100 (NULL 0).
void filter_interlace(const char* destination, const char* source, int32_t in_place,
                      int32_t has_next, const char* next_frame, const char* mode,
                      double strength);
// NTSCCOLOR 0.8 S, COLORBLEED H 0.7 S range 2.5, INTERLACE MIX 0.6 S, TVNOISE 0.5 S with seed 1
// and density 0.5 S; strength S 0..100 (NULL 60).
void filter_crtntsc(const char* destination, const char* source, int32_t in_place,
                    double strength);
// NTSCCOLOR, COLORBLEED, INTERLACE (with an optional next frame) and TVNOISE, then the aerial
// stage: per-pixel horizontal jitter, a three-tap row blur, two ghosts, ringing, gain wobble
// and dropouts, all from the position hash and the seed (NULL 1). Strength 0..100 (NULL 60).
void filter_rfvideo(const char* destination, const char* source, int32_t in_place,
                    double strength, double seed, int32_t has_next, const char* next_frame);
