// Text alignment codes to their words.
#include "runtime/shapes/font_align.h"

// Maps alignment codes to constant words through plain switches, where an unlisted code, 0 or
// negative included, takes the default.
const char* font_align_h_name(int32_t code) {
  switch (code) {
    case 1: return "CENTER";
    case 2: return "RIGHT";
    default: return "LEFT";
  }
}

const char* font_align_v_name(int32_t code) {
  switch (code) {
    case 1: return "BASELINE";
    case 2: return "MIDDLE";
    case 3: return "BOTTOM";
    default: return "TOP";
  }
}
