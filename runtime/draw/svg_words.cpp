// Drawing-state codes as SVG attribute words.
#include "runtime/draw/svg_words.h"

const char* svg_fill_rule_name(int32_t code) { return code == 1 ? "nonzero" : "evenodd"; }
