// The escape-time fractals (see escape_fractals.h). One pixel loop serves the four members;
// the member's step is a template parameter so the inner iteration stays a plain loop.
#include "runtime/generate/escape_fractals.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"

namespace {

// Paints four escape-time fractals into a pixel array and supplies their option readers and colour
// table. Each command hands its Member and mode name to run_member, which looks up the target,
// checks the numbers and rounds maxIter before render makes the array writable. Render then reads
// the option words once, averages the samples of each pixel and writes the picture row by row. The
// mode name serves only the notes, while the Member picks the iteration step and decides whether a
// pixel supplies the start value or the constant.
constexpr const char* kMandelbrotName = "マンデルブロ集合";
constexpr const char* kJuliaName = "ジュリア集合";
constexpr const char* kTricornName = "トライコーン集合";
constexpr const char* kBurningShipName = "バーニングシップ集合";

// An aa value within this of a whole number counts as that number.
constexpr double kAaWholeTolerance = 1e-6;
// The escape radius, squared.
constexpr double kEscapeRadius2 = 4.0;

enum class Member { kMandelbrot, kJulia, kTricorn, kBurningShip };

// The note template with the mode name filled in; its remaining conversion is the value.
struct NoteFormat {
  char text[kGenLongNoteBytes];
  NoteFormat(const char* templ, const char* mode) {
    // The template is itself a format string, so the conversion meant for the later value must be
    // written with a doubled percent sign to survive this pass. Text beyond the buffer is cut off.
    std::snprintf(text, sizeof text, templ, mode);
  }
};

int32_t parse_inside(const char* word, const char* mode) {
  static constexpr GenWord kWords[] = {
      {"BLACK", kGenInsideBlack, false}, {"黒", kGenInsideBlack, true},
      {"PEN", kGenInsidePen, false},     {"ペン", kGenInsidePen, true},
  };
  // A null or empty word means the default and returns before a note is prepared.
  if (word == nullptr || word[0] == '\0') return kGenInsideBlack;
  NoteFormat note(kGenNoteEscapeInside, mode);
  return gen_parse_word_sized(word, kWords, kGenInsideBlack, kGenLongNoteBytes, note.text);
}

int32_t parse_palette(const char* word, const char* mode) {
  static constexpr GenWord kWords[] = {
      {"CLASSIC", kGenPaletteClassic, false}, {"標準", kGenPaletteClassic, true},
      {"GRAY", kGenPaletteGray, false},       {"GREY", kGenPaletteGray, false},
      {"グレー", kGenPaletteGray, true},      {"灰色", kGenPaletteGray, true},
      {"FIRE", kGenPaletteFire, false},       {"炎", kGenPaletteFire, true},
      {"火", kGenPaletteFire, true},          {"OCEAN", kGenPaletteOcean, false},
      {"海", kGenPaletteOcean, true},         {"青", kGenPaletteOcean, true},
  };
  if (word == nullptr || word[0] == '\0') return kGenPaletteClassic;
  NoteFormat note(kGenNoteEscapePalette, mode);
  return gen_parse_word_sized(word, kWords, kGenPaletteClassic, kGenLongNoteBytes, note.text);
}

int32_t parse_aa(double aa, const char* mode) {
  if (!gen_is_finite(aa) || aa <= 1) return 1;
  int32_t n = gen_round_to_int(aa);
  // 2.0000005 rounds to 2 and is accepted, but 2.4 also rounds to 2 and is refused for being 0.4
  // away. A whole 3 passes this test and still falls through to the note.
  bool whole = !(std::fabs(aa - n) > kAaWholeTolerance);
  if (whole && (n == 2 || n == 4)) return n;
  NoteFormat note(kGenNoteEscapeAa, mode);
  gen_note(kGenLongNoteBytes, note.text, aa);
  return 1;
}

// Iterates one sample from z with constant c; returns the escape count m (maxIter when it
// never escaped).
template <Member M>
inline int32_t escape_count(double zr, double zi, double cr, double ci, int32_t maxIter) {
  int32_t m = 0;
  // The test comes before the step, so m counts completed steps. From z = 0 with c = 1 the values
  // are 0, 1, 2, 5: exactly 2 is still within the radius, and 5 ends the loop with m = 3. A NaN
  // fails every comparison and so runs to maxIter.
  while (m < maxIter) {
    if constexpr (M == Member::kBurningShip) {
      // The folded copies hold the old z, so zr can be overwritten before zi is computed.
      double a = std::fabs(zr);
      double b = std::fabs(zi);
      if (a * a + b * b > kEscapeRadius2) break;
      zr = a * a - b * b + cr;
      zi = 2 * a * b + ci;
    } else {
      if (zr * zr + zi * zi > kEscapeRadius2) break;
      // The new real part waits in nr because the imaginary part below still needs the old zr.
      double nr = zr * zr - zi * zi + cr;
      if constexpr (M == Member::kTricorn) {
        zi = -2 * zr * zi + ci;
      } else {
        zi = 2 * zr * zi + ci;
      }
      zr = nr;
    }
    ++m;
  }
  return m;
}

// The two mode pointers are borrowed from the caller and must stay valid until render has parsed
// them. maxIter is already rounded and at least 1.
struct EscapeParams {
  double cx, cy, viewWidth;
  int32_t maxIter;
  double cReal, cImag;  // Julia only
  double colorOffset;
  const char* insideMode;
  const char* paletteMode;
  double aa;
};

template <Member M>
void render(const GenTarget& t, const char* mode, const EscapeParams& p) {
  int32_t maxIter = p.maxIter;
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  int32_t inside = parse_inside(p.insideMode, mode);
  int32_t palette = parse_palette(p.paletteMode, mode);
  int32_t aa = parse_aa(p.aa, mode);

  double insideColor[4] = {0, 0, 0, 255};
  if (inside == kGenInsidePen) {
    const Paint& pen = t.array->draw.pen;
    insideColor[0] = pen.r;
    insideColor[1] = pen.g;
    insideColor[2] = pen.b;
    insideColor[3] = pen.a;
  }

  // The height follows the array's proportions: a 200 by 100 array with viewWidth 3 gets a view
  // height of 1.5.
  double viewHeight = p.viewWidth * t.height / t.width;
  // Dividing by width - 1 puts the first and last columns exactly on the view's edges. With width
  // 5, viewWidth 4 and cx 0 the columns fall on -2, -1, 0, 1 and 2. The special case avoids
  // dividing by zero.
  double dx = t.width == 1 ? 1 : t.width - 1;
  double dy = t.height == 1 ? 1 : t.height - 1;
  double stepX = p.viewWidth / dx;
  double stepY = viewHeight / dy;
  double samples = static_cast<double>(aa) * aa;

  // One row buffer serves the whole picture; every element is overwritten before each write.
  rt::vector<double> row(static_cast<size_t>(t.width) * 4);
  int64_t base = array_option_base();
  for (int32_t y = 0; y < t.height; ++y) {
    double rowIm = (y / dy - 0.5) * viewHeight + p.cy;
    for (int32_t x = 0; x < t.width; ++x) {
      double colRe = (x / dx - 0.5) * p.viewWidth + p.cx;
      double sum[4] = {0, 0, 0, 0};
      for (int32_t k = 0; k < aa; ++k) {
        // Samples are centred around the pixel's point: aa 2 gives offsets of -0.25 and +0.25 of a
        // step, and aa 1 gives 0.
        double im = rowIm + ((k + 0.5) / aa - 0.5) * stepY;
        for (int32_t l = 0; l < aa; ++l) {
          double re = colRe + ((l + 0.5) / aa - 0.5) * stepX;
          int32_t m;
          // For Julia the pixel is the starting z and c is fixed; for the others the pixel is c
          // and z starts at 0.
          if constexpr (M == Member::kJulia) {
            m = escape_count<M>(re, im, p.cReal, p.cImag, maxIter);
          } else {
            m = escape_count<M>(0, 0, re, im, maxIter);
          }
          // A sample that first leaves the radius on its last permitted step also returns maxIter,
          // so it is coloured as inside.
          if (m < maxIter) {
            double r, g, b;
            gen_escape_time_color(palette, m, p.colorOffset, &r, &g, &b);
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
            sum[3] += 255;
          } else {
            // Alpha is summed like the colours, so an edge pixel blends the pen's alpha with the
            // 255 of its escaped samples.
            for (int c = 0; c < 4; ++c) sum[c] += insideColor[c];
          }
        }
      }
      double* out = &row[static_cast<size_t>(x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = sum[c] / samples;
    }
    // Widening y before multiplying keeps the element index in 64 bits. With width 10, row 2
    // starts 80 elements after base.
    array_write_numbers(t.array, base + static_cast<int64_t>(y) * t.width * 4,
                        static_cast<int64_t>(t.width) * 4, row.data());
  }
  gen_finish_target(t);
}

// The checks of one member in their order, then the picture.
template <Member M>
void run_member(const char* name, const char* mode, double cx, double cy, double viewWidth,
                double maxIter, double cReal, double cImag, double colorOffset,
                const char* insideMode, const char* paletteMode, double aa) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(viewWidth) || !(viewWidth > 0)) {
    gen_fail_parameter("viewWidth", GenParamRule::kAboveZero);
  }
  if (!gen_is_finite(maxIter)) gen_fail_parameter("maxIter", GenParamRule::kFinite);
  if (M == Member::kJulia && (!gen_is_finite(cReal) || !gen_is_finite(cImag))) {
    rt_raise_error(kGenMsgJuliaConstant);
  }
  // The lower limit is tested after rounding, so 0.4 becomes 0 and fails.
  int32_t iterations = gen_round_to_int(maxIter);
  if (iterations < 1) gen_fail_parameter("maxIter", GenParamRule::kOneOrMore);
  // The values are matched by position, so their order must follow the fields of EscapeParams.
  EscapeParams p{cx, cy, viewWidth, iterations, cReal, cImag, colorOffset, insideMode,
                 paletteMode, aa};
  render<M>(t, mode, p);
}

}  // namespace

double gen_wrap_palette_channel(double a, double b) {
  double v = std::fmod(a + b, 256.0);
  // fmod of an infinite sum is NaN, so this one test catches both cases.
  if (!std::isfinite(v)) return 0;
  // fmod keeps the sign of the sum: -10 becomes 246 here, while 260 has already become 4.
  if (v < 0) v += 256;
  // Only the upper bound can be passed here (a tiny negative value plus 256 rounds to 256).
  return v > 255 ? 255 : v;
}

void gen_escape_time_color(int32_t paletteMode, int32_t m, double colorOffset, double* r,
                           double* g, double* b) {
  // The shift grows by 3 per step, and the channels take different shares of it. Classic with m =
  // 10 and offset 0 has s = 30, giving 120, 92.5 and 65.
  double s = colorOffset + 3.0 * m;
  double md = m;
  switch (paletteMode) {
    case kGenPaletteGray:
      *r = gen_wrap_palette_channel(10 * md, s);
      *g = *r;
      *b = *r;
      break;
    case kGenPaletteFire:
      *r = gen_wrap_palette_channel(12 * md + 64, s);
      *g = gen_wrap_palette_channel(6 * md, 0.5 * s);
      *b = gen_wrap_palette_channel(2 * md, 0.25 * s);
      break;
    case kGenPaletteOcean:
      *r = gen_wrap_palette_channel(2 * md, 0.25 * s);
      *g = gen_wrap_palette_channel(6 * md + 24, 0.5 * s);
      *b = gen_wrap_palette_channel(12 * md + 96, s);
      break;
    // Classic also serves any code not listed above.
    default:
      *r = gen_wrap_palette_channel(9 * md, s);
      *g = gen_wrap_palette_channel(7 * md, 0.75 * s);
      *b = gen_wrap_palette_channel(5 * md, 0.5 * s);
      break;
  }
}

int32_t gen_parse_inside_mode_mandelbrot(const char* word) { return parse_inside(word, kMandelbrotName); }
int32_t gen_parse_inside_mode_julia(const char* word) { return parse_inside(word, kJuliaName); }
int32_t gen_parse_inside_mode_tricorn(const char* word) { return parse_inside(word, kTricornName); }
int32_t gen_parse_inside_mode_burning_ship(const char* word) {
  return parse_inside(word, kBurningShipName);
}
int32_t gen_parse_palette_mode_mandelbrot(const char* word) {
  return parse_palette(word, kMandelbrotName);
}
int32_t gen_parse_palette_mode_julia(const char* word) { return parse_palette(word, kJuliaName); }
int32_t gen_parse_palette_mode_tricorn(const char* word) { return parse_palette(word, kTricornName); }
int32_t gen_parse_palette_mode_burning_ship(const char* word) {
  return parse_palette(word, kBurningShipName);
}
int32_t gen_parse_aa_mandelbrot(double aa) { return parse_aa(aa, kMandelbrotName); }
int32_t gen_parse_aa_julia(double aa) { return parse_aa(aa, kJuliaName); }
int32_t gen_parse_aa_tricorn(double aa) { return parse_aa(aa, kTricornName); }
int32_t gen_parse_aa_burning_ship(double aa) { return parse_aa(aa, kBurningShipName); }

void cmd_createimage_mandelbrot(const char* name, double cx, double cy, double viewWidth,
                                double maxIter, double colorOffset, const char* insideMode,
                                const char* paletteMode, double aa) {
  // The two zeros fill the Julia constant, which this member neither checks nor reads.
  run_member<Member::kMandelbrot>(name, kMandelbrotName, cx, cy, viewWidth, maxIter, 0, 0,
                                  colorOffset, insideMode, paletteMode, aa);
}

void cmd_createimage_julia(const char* name, double cx, double cy, double viewWidth,
                           double maxIter, double cReal, double cImag, double colorOffset,
                           const char* insideMode, const char* paletteMode, double aa) {
  run_member<Member::kJulia>(name, kJuliaName, cx, cy, viewWidth, maxIter, cReal, cImag,
                             colorOffset, insideMode, paletteMode, aa);
}

void cmd_createimage_tricorn(const char* name, double cx, double cy, double viewWidth,
                             double maxIter, double colorOffset, const char* insideMode,
                             const char* paletteMode, double aa) {
  run_member<Member::kTricorn>(name, kTricornName, cx, cy, viewWidth, maxIter, 0, 0, colorOffset,
                               insideMode, paletteMode, aa);
}

void cmd_createimage_burning_ship(const char* name, double cx, double cy, double viewWidth,
                                  double maxIter, double colorOffset, const char* insideMode,
                                  const char* paletteMode, double aa) {
  run_member<Member::kBurningShip>(name, kBurningShipName, cx, cy, viewWidth, maxIter, 0, 0,
                                   colorOffset, insideMode, paletteMode, aa);
}
