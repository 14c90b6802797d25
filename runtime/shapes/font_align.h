// The words of the text alignment codes, as the drawing state reports them.
#pragma once

#include <cstdint>

// 1 "CENTER", 2 "RIGHT", any other code "LEFT".
const char* font_align_h_name(int32_t code);
// 1 "BASELINE", 2 "MIDDLE", 3 "BOTTOM", any other code "TOP".
const char* font_align_v_name(int32_t code);
