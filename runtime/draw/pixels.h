// Pixel arrays: numeric arrays with a width and a height whose elements hold R, G, B, A
// per pixel from OPTION BASE, row-major. SCREEN makes them, PSET and PGET touch single
// pixels, DRAW("PSET") and DRAW("BITROW") go through the array's transform. Every cell
// access is bounded by the storage actually allocated: a missing pixel counts as outside.
#pragma once

#include <cstdint>

#include "runtime/core/values.h"

struct ArrayDesc;
struct DrawState;

// SCREEN refuses width x height x 4 above this many cells.
constexpr int32_t kMaxScreenCellsPerSide = 268435455;

// SCREEN. width/height truncated toward zero; coord_word "MATH" or absent; fill_count 4
// with fill values (a text component counts as its first grapheme's code) paints grown
// cells, and every pixel when fill_flag or short_form is set (masked by fill_mask when
// given). max_value <= 0 or NULL asks for the default. Fatal on bad sizes and values.
ArrayDesc* cmd_screen(const char* name, double width, double height, const char* coord_word,
                      int32_t fill_count, const int32_t* fill_mask, const int32_t* fill_text_flags,
                      const double* fill_numbers, const char* const* fill_texts, int32_t fill_flag,
                      double max_value, int32_t short_form);
// SCREEN's size limit: width <= 268435455 / height and OPTION BASE + width*height*4 a
// non-negative int32. True with the cell count.
bool pix_screen_cell_count(int32_t width, int32_t height, int32_t base, int64_t* count);
// Normalises the drawing state, then applies "MATH" (origin at the centre) or notes an
// unknown word.
void screen_apply_coord_mode(ArrayDesc* array, const char* name, int32_t width, int32_t height,
                             const char* word);
// Resets the transform, opacity, blend mode and alignment and repairs the line style.
ArrayDesc* pix_normalize_draw_state(ArrayDesc* array);
// The pixel mode of a MAXVALUE: kPixelUnit up to 1, kPixel8 up to 255, else kPixel16;
// non-finite or <= 0 is the fatal SCREEN MAXVALUE error.
int32_t pix_mode_from_value_max(double max_value);

// PSET at pixel x, y (no transform): each given channel blended by mode 0..7.
void cmd_pset(const char* name, int32_t x, int32_t y, int32_t has_r, double r, int32_t has_g,
              double g, int32_t has_b, double b, int32_t has_a, double a, int32_t mode);
// PGET into four numeric variables; NULL in all four outside the picture.
void cmd_pget(const char* name, int32_t x, int32_t y, const char* r_name, const char* g_name,
              const char* b_name, const char* a_name);
// DRAW("PSET") through the transform; -1 when the pixel was inside, else NULL.
double cmd_draw_pset(const char* name, int32_t x, int32_t y, int32_t has_r, double r,
                     int32_t has_g, double g, int32_t has_b, double b, int32_t has_a, double a,
                     int32_t mode);
// DRAW("BITROW"): one pixel per set bit of the low bit_width bits; -1, or NULL for NULL bits.
double cmd_draw_bitrow(const char* name, int32_t x, int32_t y, double bits, double bit_width,
                       double r, double g, double b, double a, const char* order, int32_t mode);
// A negative mode takes the array's blendMode; anything outside 0..7 becomes 0.
int32_t draw_mode_or_default(const ArrayDesc* array, int32_t mode);

// The array's valueMax when finite and > 0, else 255.
double pix_value_max(const ArrayDesc* array);
// One channel of destination d combined with source s by a BlendMode.
double pix_blend_channel(double d, double s, int32_t op);
// Whether pix_blend_channel gives s whatever d is (the operations without a rule of their
// own, the replacing one among them).
bool pix_blend_channel_is_source(int32_t op);
// Re-DIMs the array to no elements and clears its pixel, image and FFT fields.
ArrayDesc* pix_make_empty(const char* name);
// The slot of the R cell of pixel x, y (G, B, A follow it), or -1 when the pixel lies
// outside the picture or its four cells are not all inside array_slot_count.
int64_t pix_cell(const ArrayDesc* array, int64_t x, int64_t y);
// PGET's reading: the four cells of pixel x, y (no transform) into four numeric variables,
// NULL in all four when pix_cell finds no pixel there. True when the pixel was inside.
bool pix_get_to_variables(const ArrayDesc* array, int64_t x, int64_t y, const char* r_name,
                          const char* g_name, const char* b_name, const char* a_name);
