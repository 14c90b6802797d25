// IMAGE("ASCIIART"): a pixel array as character art. The picture is cut into cols x rows
// cells; each cell's brightness (composited over white) picks a grapheme cluster of a density
// text, stretched between the darkest and the brightest cell, and the colour modes put a
// 24-bit, 256-colour or 16-colour terminal escape before it (or before a blank background).
#pragma once

#include <cstdint>

enum AsciiMode : int32_t {
  kAsciiPlain = 0,
  kAsciiAnsi,
  kAsciiAnsi256,
  kAsciiAnsi16,
  kAsciiAnsiBg,
  kAsciiAnsi256Bg,
  kAsciiAnsi16Bg,
};

// The mode of a word (English in any case, Japanese exactly); null or empty PLAIN; else -1.
int32_t parse_asciiart_mode(const char* word);

// The art of the named pixel array as one text of rows lines joined by LF, from the tracked
// allocator (the caller frees it with mem_free); *line_count is 0 first and rows at the end.
// Fatal, in this order: a missing array, a width or height below 1, fewer than W * H * 4
// usable elements, cols/rows not finite, cols/rows below 1 after rounding, an empty chars$,
// an unknown mode$, and a text beyond the 64 MiB text limit or memory refused (out of memory).
char* image_asciiart_render(const char* source, const char* chars, double cols, double rows,
                            const char* mode, int32_t* line_count);
// IMAGE("ASCIIART"): renders, then re-creates result with one text element per line from
// OPTION BASE and its used count set to the line count.
void cmd_image_asciiart(const char* result, const char* source, const char* chars, double cols,
                        double rows, const char* mode);
