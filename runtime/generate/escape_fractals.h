// The escape-time fractals of CREATEIMAGE: the Mandelbrot set, Julia sets, the Tricorn and
// the Burning Ship over a whole pixel array, with one view mapping, aa x aa supersampling,
// escape test, palette table and option words. Pixels are written directly as 0..255
// values whatever the array's valueMax.
#pragma once

#include <cstdint>

enum : int32_t { kGenInsideBlack = 0, kGenInsidePen = 1 };
enum : int32_t {
  kGenPaletteClassic = 0,
  kGenPaletteGray = 1,
  kGenPaletteFire = 2,
  kGenPaletteOcean = 3,
};

// Each command checks viewWidth (finite, above 0), maxIter (finite, rounded, at least 1)
// and, for Julia, cReal and cImag (finite) before the target is touched; cx, cy and
// colorOffset are taken as given (a NULL centre paints every sample inside). insideMode and
// paletteMode may be NULL. Every failure is fatal.
void cmd_createimage_mandelbrot(const char* name, double cx, double cy, double viewWidth,
                                double maxIter, double colorOffset, const char* insideMode,
                                const char* paletteMode, double aa);
void cmd_createimage_julia(const char* name, double cx, double cy, double viewWidth,
                           double maxIter, double cReal, double cImag, double colorOffset,
                           const char* insideMode, const char* paletteMode, double aa);
void cmd_createimage_tricorn(const char* name, double cx, double cy, double viewWidth,
                             double maxIter, double colorOffset, const char* insideMode,
                             const char* paletteMode, double aa);
void cmd_createimage_burning_ship(const char* name, double cx, double cy, double viewWidth,
                                  double maxIter, double colorOffset, const char* insideMode,
                                  const char* paletteMode, double aa);

// The option readers, one per member (they differ only in the mode name of their notes).
// insideMode: BLACK or PEN; paletteMode: CLASSIC, GRAY, FIRE or OCEAN; an unknown word gives
// the default with one note. aa: 1, 2 or 4; a non-finite value or one of 1 or less gives 1
// silently, any other value 1 with a note (beyond int32: fatal "integer value out of range").
int32_t gen_parse_inside_mode_mandelbrot(const char* word);
int32_t gen_parse_inside_mode_julia(const char* word);
int32_t gen_parse_inside_mode_tricorn(const char* word);
int32_t gen_parse_inside_mode_burning_ship(const char* word);
int32_t gen_parse_palette_mode_mandelbrot(const char* word);
int32_t gen_parse_palette_mode_julia(const char* word);
int32_t gen_parse_palette_mode_tricorn(const char* word);
int32_t gen_parse_palette_mode_burning_ship(const char* word);
int32_t gen_parse_aa_mandelbrot(double aa);
int32_t gen_parse_aa_julia(double aa);
int32_t gen_parse_aa_tricorn(double aa);
int32_t gen_parse_aa_burning_ship(double aa);

// The colour of a sample that escaped after m steps, by palette, unrounded 0..255.
void gen_escape_time_color(int32_t paletteMode, int32_t m, double colorOffset, double* r,
                           double* g, double* b);
// fmod(a + b, 256) brought into 0..255: NaN or infinite gives 0, a negative value gets 256
// added, and the result is at most 255.
double gen_wrap_palette_channel(double a, double b);
