// System-font text: the FontState's named font served by the platform font layer
// (fontconfig finds the face, FreeType measures and renders it at 96 dpi). Failures are
// reported by result only; the callers then use the built-in bitmap font.
#pragma once

#include <cstdint>

#include "runtime/platform/fonts.h"
#include "runtime/shapes/font_text.h"

// The platform face for the FontState: none when the built-in font is selected (isDefault,
// or the name "default" in any case, an empty name counting as "default") or no face can be
// served. The cell height is round(size x 96 / 72) pixels (size <= 0 or NaN counts as 12;
// a height of 0 or less becomes 12); bold when the style contains "bold", italic for
// "italic" or "oblique" (ASCII case ignored). The face belongs to the font layer's cache.
PlatFont* create_draw_font();
// Cell height in pixels of a point size as create_draw_font uses it.
int32_t font_pixel_height(double size_points);
// Measures text in the system font into *out (cleared first). 1 when measured or the text
// is empty, 0 without out, with the built-in font selected or when no face can be served.
int32_t gdi_text_metrics(const char* text, TextMetrics* out);
