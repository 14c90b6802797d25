// CREATEIMAGE's golden spiral: the spiral (and on request its guide squares and labels)
// stroked in pixel coordinates of the target, without its coordinate transform.
#pragma once

#include <cstdint>

// Strokes the spiral in the rectangle x, y, w, h (target pixels) open in the current
// stroke paint with the target's own pen; guides not NULL and not 0 add the rectangle,
// the dividing lines and the size labels in the guide and label colours (each group used
// when its flag is not 0). Target checks are fatal with the CREATEIMAGE texts, the
// numbers' with the GOLDENSPIRAL texts; unknown words write a note naming
// CREATEIMAGE("黄金螺旋"). The used count becomes width x height x 4.
void cmd_createimage_golden_spiral(const char* name, double x, double y, double w, double h,
                                   double steps, const char* dir, const char* start_corner,
                                   double guides, int32_t guide_colour_set, double guide_r,
                                   double guide_g, double guide_b, double guide_a,
                                   int32_t label_colour_set, double label_r, double label_g,
                                   double label_b, double label_a);
