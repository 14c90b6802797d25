// The SVG text form of DRAW: one text element with font attributes in an SVG hash, beside
// the raster copy drawn by font_draw_text.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

inline constexpr const char* kSvgTextTempCanvas = "__ovlnd_svg_text_temp__";

// Appends the text (absent = empty) as an SVG text element to the hash (created in the
// frame that holds it) under the next element number and rewrites the __svgmeta keys;
// unless the output mode is VECTOR the raster copy is drawn first, and in RASTER mode
// nothing is recorded. With an active clip the clipped raster is recorded as rect runs of
// the canvas kSvgTextTempCanvas. The element's x, y are the aligned top-left anchor in
// pixels, or in user units under a transform matrix when the transform is active.
void cmd_draw_text_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                       const char* text);
// The text (absent = empty) with '"', '&', '<' and '>' written as entities, cleaned for XML
// (utf8_clean_xml_each: ill-formed UTF-8 as U+FFFD, C0 controls other than TAB, LF and CR
// dropped); the apostrophe is kept. Never cut.
rt::string svg_escape_xml_text(const char* text);
