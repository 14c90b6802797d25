// Text drawing into pixel arrays with the global font.
#pragma once

#include <cstdint>

// Draws the UTF-8 text with the global FontState into the pixel array target_name at (x, y)
// under the array's text alignment (the top-left corner of the text for a fresh array).
void font_draw_text(const char* target_name, int32_t x, int32_t y, const char* text);
