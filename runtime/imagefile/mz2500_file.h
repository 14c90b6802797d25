// MZ-2500 graphic files ("graphic data 000"), which SAVEIMAGE writes for ".mzg" and
// ".gsave" paths: a 256-byte header and bit planes of 16-colour (GRBI) or 256-colour codes,
// with three conversions (nearest, ordered, Floyd-Steinberg) and a read-back check.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kMz2500HeaderBytes = 256;
inline constexpr int32_t kMz2500MaxWidth = 640;
inline constexpr int32_t kMz2500MaxHeight = 400;
// 256 colours only at this size.
inline constexpr int32_t kMz2500Width256 = 320;
inline constexpr int32_t kMz2500Height256 = 200;

// The colour-count and conversion word: "16COLOR(S)"/"16色" and "256COLOR(S)"/"256色" set the
// count and Floyd-Steinberg (2); any other word is a dither word (parse_dither_word) that
// leaves *colours as the caller set it. False for a word that is neither.
bool parse_colour_count(const char* word, int32_t* colours, int32_t* mode);
// Code of a colour (components 0..255) in 16 or 256 colours, and the colour of a code.
uint8_t mz2500_colour_code(int32_t colours, int32_t r, int32_t g, int32_t b);
void mz2500_code_to_rgb(int32_t colours, uint8_t code, int32_t* r, int32_t* g, int32_t* b);
// A new tracked buffer of width x height codes of the 8-bit RGBA pixels (composited over
// black), mode 0 nearest, 1 ordered, 2 Floyd-Steinberg; null for missing pixels or a size
// that is not positive.
uint8_t* convert_mz2500_pixels(const unsigned char* pixels, int32_t width, int32_t height, int32_t colours,
                               int32_t mode);
// Writes the file (refusing, with no file, sizes outside the limits); true only when it was
// written, closed and read back correctly. Once the file was opened, false deletes it
// (SAVEIMAGE hands the writer its temporary sibling, never the target).
bool write_mz2500_gsave(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                        int32_t colours, int32_t mode);
// The read-back check of a file write_mz2500_gsave produced.
bool verify_mz2500_file(const char* path, int32_t width, int32_t height, int32_t colours);
