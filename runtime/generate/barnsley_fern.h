// The Barnsley fern of CREATEIMAGE: the chaos game of four affine maps driven by the private
// 64-bit generator, fitted into the picture with a margin, coloured by height and written
// straight into the pixels scaled to the array's valueMax.
#pragma once

#include <cstdint>

enum : int32_t { kFernClassic = 0, kFernThin = 1, kFernWide = 2, kFernDense = 3 };
enum : int32_t { kFernGreen = 0, kFernLightGreen = 1, kFernAutumn = 2, kFernMono = 3 };

// steps (finite, rounded as a count, at least 1) points are plotted after twenty warm-up
// rounds; margin is a fraction of the picture in [0, 0.5). A NULL or infinite seed counts
// as 1.0. Every check, the fit included, stops the program before a pixel changes.
void cmd_createimage_barnsley_fern(const char* name, double steps, const char* colorMode,
                                   double seed, double margin, const char* variant);
// GREEN (default), LIGHTGREEN, AUTUMN or MONO; an unknown word gives GREEN with one note.
int32_t gen_parse_fern_color_mode(const char* word);
// CLASSIC (default), THIN, WIDE or DENSE; an unknown word gives CLASSIC with one note.
int32_t gen_parse_fern_variant(const char* word);
// The map chosen by selector n (0..9999) of the variant applied to (x, y).
void gen_fern_transform(int32_t variant, int32_t n, double x, double y, double* nx, double* ny);
// The colour ramp at height t (clamped to 0..1), channels on the 0..255 scale.
void gen_fern_color(int32_t colorMode, double t, double* r, double* g, double* b);
