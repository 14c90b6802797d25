// Words the SVG element hash writes for drawing-state codes.
#pragma once

#include <cstdint>

// The fill-rule attribute: 1 "nonzero", any other code "evenodd".
const char* svg_fill_rule_name(int32_t code);
