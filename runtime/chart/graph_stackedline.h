// GRAPH STACKEDLINE: 2 to 8 non-negative series added up category by category, each
// series filling the band between the running totals before and after it with a
// translucent colour and drawing its top edge as a line; onto a new pixel array, a canvas
// or an SVG element hash. Areas and lines are clipped to the value range, every text is
// drawn at size 11 in a system font, and the SVG picture starts with a background rect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_target.h"


// Picture sides, "fillalpha" and "linewidth" limits, the text size, and the room of a
// clipped area polygon (a band of four corners cut by two levels needs at most six).
inline constexpr double kStackedLineMaxSide = 100000;
inline constexpr double kStackedLineMaxFillAlpha = 255;
inline constexpr double kStackedLineMaxLineWidth = 256;
inline constexpr int32_t kStackedLineTextSize = 11;
inline constexpr int32_t kStackedLinePolygonRoom = 12;

enum StackedLineMode : int32_t { kStackedLineImage = 0, kStackedLineCanvas = 1, kStackedLineSvg = 2 };

// The whole chart; target names the pixel array (modes 0 and 1) or the SVG hash (mode 2);
// either label array may be null. Every refusal is fatal.
void graph_render_stackedline(const char* target, const char* seriesList, const char* info,
                              const char* categoryLabels, const char* seriesLabels, int32_t mode);
// The option (default when absent) must be finite and within 1 .. 100000, else the fatal
// dimensions error; rounded half away from zero.
int32_t graph_check_stackedline_size(const char* info, const char* key, double fallback);
// Text at size 11 with its top-left at (x, y): an SVG text (baseline y + 10), the graph
// font, or "Arial" in the system font with the built-in glyphs when it cannot be drawn.
void graph_stackedline_text(GraphTarget* target, int32_t x, int32_t y, const char* text,
                            GraphColor c);
// The width graph_stackedline_text gives the text, rounded up.
int32_t graph_stackedline_text_width(const char* text);
// The FontState becomes "Arial", "Regular", 11 points (not the default font); colour kept.
void graph_select_default_font();
// The line from value ya at column xa to yb at xb, cut to ymin .. ymax (nothing when wholly
// outside), mapped into the plot rows top .. top + height - 1.
void graph_draw_clipped_segment(GraphTarget* target, double xa, double xb, double ya,
                                double yb, double ymin, double ymax, int32_t top, int32_t height,
                                GraphColor c, int32_t width);
// The band low .. high between columns xa and xb: an SVG polygon clipped to the range, or
// raster columns ceil(xa) .. ceil(xb) - 1 (.. floor(xb) when last) blended row by row, so
// neighbouring segments and neighbouring bands never share a pixel.
void graph_draw_area_segment(GraphTarget* target, double xa, double xb, double lowA,
                             double lowB, double highA, double highB, double ymin, double ymax,
                             int32_t top, int32_t height, GraphColor c, bool last);
// One clipping pass over count (x, y) pairs in place against y = level, keeping the side
// above (y >= level) or below; points has room for kStackedLinePolygonRoom points. Returns
// the new count.
int32_t graph_clip_area_polygon(double* points, int32_t count, double level, bool keepAbove);
// "Over" composition of the colour onto the pixel (x, y) in bytes, each result clamped to
// 0 .. 255 before it is stored (samples above the target's valueMax never wrap).
void graph_blend_area_pixel(GraphTarget* target, int32_t x, int32_t y, GraphColor c);
