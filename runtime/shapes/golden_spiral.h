// The golden spiral: the rectangle divided again and again into a square and a remaining
// rectangle, a quarter arc through each square, and the guide figure (outer rectangle,
// dividing lines and the squares' sides as small numbers in the built-in font).
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

// One guide square: its dividing line (x0, y0)-(x1, y1) and its side; side 0 for a step
// that did not run.
struct GoldenGuide {
  double x0, y0, x1, y1, side;
};

// The side label of one guide record: its text ("%d" of the rounded side), its width in
// the built-in font (4 per digit - 1, at least 3) and whether the dividing line is
// vertical. Labelled only from a side of 16 up, on a line at least the width + 8 long.
struct GoldenLabel {
  char text[16];
  int32_t width;
  bool vertical;
};
// Fills label and tells whether the record's square gets one.
bool curve_golden_guide_label(const GoldenGuide& guide, GoldenLabel* label);

// The spiral in the rectangle x, y, w, h, rounded to whole numbers, consecutive points
// apart. steps squares (rounded half away from zero); dir$ "CW", "cw", "時計回り", "CCW",
// "ccw", "反時計回り" (null or empty: CW) and startCorner$ "TL", "TR", "BR", "BL" in upper or
// lower case (null or empty: TL); any other word takes the default with a note naming label
// (GOLDENSPIRAL when null). With guides and guide_count given, *guides receives steps
// records (tracked; the caller frees it). Bad numbers are fatal with the GOLDENSPIRAL texts.
// The list is tracked memory, freed by the caller with mem_free.
IntPoint* curve_golden_spiral_points(const char* label, double x, double y, double w, double h,
                                     double steps, const char* dir, const char* start_corner,
                                     int32_t* count, GoldenGuide** guides, int32_t* guide_count);

// Paints the guide figure: the rectangle x, y, w, h and each record's dividing line in the
// guide colour (clamped and rounded; else the current stroke paint), and the side of every
// square from 16 up as a "%d" label in the label colour (else the guide colour when given,
// else the FontState colour) where its line has room. transformed: the points go through
// the target's coordinate transform, else they are pixels. The stroke paint and the
// FontState are restored afterwards. Nothing without records.
void curve_golden_spiral_guides(ArrayDesc* target, int32_t width, int32_t height, double x,
                                double y, double w, double h, const GoldenGuide* guides,
                                int32_t count, int32_t transformed, int32_t guide_colour_set,
                                double guide_r, double guide_g, double guide_b, double guide_a,
                                int32_t label_colour_set, double label_r, double label_g,
                                double label_b, double label_a);
