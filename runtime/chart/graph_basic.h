// GRAPH LINE, BAR, HBAR and PIE: the raster renderer behind the new-image and canvas forms,
// the SVG form, and the #n form that draws the SVG form into a working hash and saves it.
// Every failure is fatal; the steps run in a fixed order so the errors come in that order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"

struct ArrayDesc;

// The inputs every form takes after its target: the data array, the info hash, and the
// optional tick positions, labels and axis hash (null or empty when not given).
struct GraphBasicInputs {
  int32_t kind;  // graph_kind_from_name
  const char* data;
  const char* info;
  const char* positions;
  const char* labels;
  const char* axisHash;
};

// The new-image form: target becomes a new pixel array holding the chart.
void cmd_graph_image(int32_t kind, const char* target, const char* data, const char* info,
                     const char* positions, const char* labels, const char* axisHash);
// The canvas form: the pixel array target keeps its size; its picture is replaced.
void cmd_graph_canvas(int32_t kind, const char* target, const char* data, const char* info,
                      const char* positions, const char* labels, const char* axisHash);
// The raster renderer of both forms. The data are read before the target is prepared, so a
// target that is also the data array draws the values it held.
void graph_render_basic(const GraphBasicInputs& in, const char* target, bool canvas);
// The SVG form: the hash is found or created in the frame that holds it, cleared, given
// "__svgmeta.width"/"height" and the chart's elements under "%012d" keys from 1.
void cmd_graph_svg(int32_t kind, const char* hash, const char* data, const char* info,
                   const char* positions, const char* labels, const char* axisHash);
// The #n form: the SVG form into "__graph_output_%d", then standard output, an .svg or a
// .pdf file (graph_output_to_index).
void cmd_graph_file(int32_t kind, int32_t n, const char* data, const char* info,
                    const char* positions, const char* labels, const char* axisHash, int32_t line);
