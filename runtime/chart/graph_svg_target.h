// The start of a GRAPH SVG form: the target SVG element hash taken (or created) in the
// frame that holds it, emptied, and given the picture size.
#pragma once

#include <cstdint>

struct HashVar;

// The hash named hashName found along the frames (created in the current frame when none
// holds it), cleared, with "__svgmeta.width" and "__svgmeta.height" set to W and H ("%d").
// "__svgmeta.canvas" is never written.
HashVar* graph_svg_start(const char* hashName, int32_t W, int32_t H);
