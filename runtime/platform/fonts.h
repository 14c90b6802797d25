// The platform's text renderer: fontconfig finds a face by family and style, FreeType
// sizes, measures and renders it into 8-bit coverage. Faces are cached by (file, face
// index, pixel size); code points the face lacks are taken from fontconfig's sorted
// fallbacks. Nothing here raises an error: every failure is a false or null result.
#pragma once

#include <cstddef>
#include <cstdint>

// A sized face with its synthetic bold/oblique flags and its fallback list, owned by the
// layer's cache.
struct PlatFont;

// Allocation functions FreeType's memory goes through (set once, before the first face is
// opened; none: the C library's). realloc receives the old and new sizes.
struct PlatFontAllocator {
  void* (*alloc)(size_t size);
  void (*free)(void* block);
  void* (*realloc)(void* block, size_t size);
};
void plat_font_set_allocator(const PlatFontAllocator* allocator);

// The face fontconfig matches for the family (bold, italic as asked) at pixel_height
// pixels; null when fontconfig serves no font file or FreeType cannot open it. A changed
// FONTCONFIG_FILE is seen: the configuration and the cache are then built anew.
PlatFont* plat_font_open(const char* family, bool bold, bool italic, int32_t pixel_height);
// Ascent and descent of the sized face in whole pixels (rounded up).
void plat_font_vertical_metrics(const PlatFont* font, int32_t* ascent, int32_t* descent);
// Sum of the hinted advances of the code points, without kerning; false on failure.
bool plat_font_text_width(PlatFont* font, const char32_t* text, size_t count, int64_t* width);
// Renders the code points with the pen starting at (pen_x, baseline_y) into a coverage
// buffer of width x height bytes (row-major), keeping the larger coverage where glyphs
// overlap; pixels outside the buffer are dropped. underline and strike add bars from the
// face's metrics over the advance width. False on failure.
bool plat_font_render(PlatFont* font, const char32_t* text, size_t count, uint8_t* coverage,
                      int32_t width, int32_t height, int64_t pen_x, int32_t baseline_y,
                      bool underline, bool strike);
// Closes every cached face and the library (the process's end, or tests).
void plat_font_release_all();
