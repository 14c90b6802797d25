// GRAPH RADAR: one series of at least three non-negative values as a polygon over spokes
// leaving a common centre at equal angles, with polygonal grid rings and spoke labels. A
// new pixel array, an existing one (the canvas form), an SVG element hash, or #n.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"

struct ArrayDesc;
struct HashVar;

// Grid rings: "levels" must be an integer within this tolerance, from 1 to 20.
inline constexpr double kGraphRadarLevelsTolerance = 1e-9;
inline constexpr int32_t kGraphRadarMaxLevels = 20;
// The radius leaves this much room for labels, and is never below the minimum.
inline constexpr int32_t kGraphRadarLabelRoom = 48;
inline constexpr int32_t kGraphRadarMinRadius = 8;

// The data array's usable count n (fatal "Array not found", fewer than three values);
// when labels is given, its usable count must be n (fatal).
int32_t graph_check_radar_counts(const char* data, const char* labels);
// The scale: the largest value (NULL skipped; a text, a non-finite or negative value is
// fatal), or with "autoscale" 0 the required "max" (finite, above 0). 1 when that is 0.
double graph_radar_range(const char* data, const char* info);
// The checks and settings both renderers share, in order: counts, "levels" (default 5),
// "startangle" (default -90, in degrees), the scale; startRad in radians.
void graph_radar_options(const char* data, const char* info, const char* labels, int32_t* count,
                         int32_t* levels, double* max, double* startRad);
// The point at fraction (held to 0..1) of the radius on spoke i of n; spoke angles run
// clockwise on the picture from startRad. Null outputs are skipped.
void graph_radar_point(int32_t cx, int32_t cy, int32_t radius, int32_t i, int32_t n,
                       double startRad, double fraction, int32_t* x, int32_t* y);
// The raster renderer of the new-image and canvas forms. Every check runs before the
// target is touched.
void graph_render_radar(const char* target, const char* data, const char* info,
                        const char* labels, bool onCanvas);
void cmd_graph_radar_image(const char* target, const char* data, const char* info,
                           const char* labels);
void cmd_graph_radar_canvas(const char* target, const char* data, const char* info,
                            const char* labels);
// Clears the hash (after every check) and stores the chart's SVG elements from key 1.
void cmd_graph_radar_svg(const char* hash, const char* data, const char* info, const char* labels);
// The SVG form into "__radar_graph_output_%d" (RADAR's own counter), delivered to #n as
// graph_output_to_index does; line is the statement's BASIC line for the savers' logs.
void cmd_graph_radar_file(int32_t fileIndex, const char* data, const char* info,
                          const char* labels, int32_t line);
