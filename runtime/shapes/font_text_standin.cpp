// The text drawing entry point as it stands until the font renderer lands.
#include "runtime/shapes/font_text.h"

// not yet built: draws nothing; the font renderer replaces this body.
void font_draw_text(const char*, int32_t, int32_t, const char*) {}
