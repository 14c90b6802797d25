// Pixel-array services of the drawing engine that the image operations call. Until the
// engine's own header exists they are declared here, with weak stand-ins in
// placeholders_imageproc.cpp that the engine's definitions replace at link time.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Elements usable as channel values: upper index - OPTION BASE + 1 (0 when negative),
// lowered to the used count when that is positive and smaller; 0 for none.
int32_t pix_usable_element_count(const ArrayDesc* array);
// ImageMeta valueMax when finite and above 0, else 255 (also for none).
double pix_value_max(const ArrayDesc* array);
// Re-dimensions the array to no elements and clears its image fields; the empty result.
ArrayDesc* pix_make_empty(const char* name);
