// The GRAPH kind words and the delivery of a chart to an argument index #n: every chart
// family draws into a fresh SVG element hash named from its own counter and hands it to
// the SVG or PDF writer, or prints it on standard output for #0.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"

// The kind numbers of graph_kind_from_name.
enum GraphKind : int32_t {
  kGraphKindNone = 0,
  kGraphKindLine = 1,
  kGraphKindBar = 2,
  kGraphKindHbar = 3,
  kGraphKindPie = 4,
  kGraphKindStackedBar = 5,
  kGraphKindStackedHbar = 6,
  kGraphKindStackedBar100 = 7,
  kGraphKindStackedHbar100 = 8,
};

// "LINE" 1, "BAR" 2, "HBAR" 3, "PIE" 4, "STACKEDBAR" 5, "STACKEDHBAR" 6, "STACKEDBAR100" 7,
// "STACKEDHBAR100" 8, compared exactly (case matters); anything else or null gives 0.
int32_t graph_kind_from_name(const char* text);

// The chart families that write to #n, each with its working-hash pattern and its own
// process-wide counter.
enum class GraphOutputFamily : int32_t {
  kBasic = 0,     // LINE, BAR, HBAR, PIE: "__graph_output_%d"
  kStacked = 1,   // "__stacked_graph_output_%d"
  kScatter = 2,   // "__scatter_graph_output_%d"
  kHistogram = 3, // "__histogram_graph_output_%d"
  kRadar = 4,     // "__radar_graph_output_%d"
};
inline constexpr int32_t kGraphOutputFamilyCount = 5;

// The family's hash-name pattern (one "%d").
const char* graph_output_hash_pattern(GraphOutputFamily family);
// The family's counter: the number its last #n chart used (0 before the first).
int32_t graph_output_counter(GraphOutputFamily family);
// Every family's counter back to 0 (the state of a fresh process).
void graph_output_reset_counters();

// A family's SVG form: draws the chart described by `chart` into the SVG element hash
// `hash_name` (created in the current frame when no frame holds it). Its failures are fatal.
using GraphSvgForm = void (*)(const char* hash_name, const void* chart);

// A family's raster form: draws the chart described by `chart` as a new pixel array named
// `target` (the new-image form). Its failures are fatal.
using GraphRasterForm = void (*)(const char* target, const void* chart);

// The pixel array a PDF target's chart is drawn into when its document holds texts or
// elements the PDF writer cannot draw as paths. It lives in a private frame during the save.
inline constexpr const char* kGraphPdfCanvasName = "__ovlnd_graph_pdf_canvas__";

// The #n form of every family. In order: n is resolved as an argument index (fatal
// invalid-file-index error, before anything is drawn or counted); the family's counter
// moves on and names the working hash, which `draw` fills and which stays in the caller's
// frame; then #0 prints the document on standard output, an argument whose file name ends
// in ".pdf" or ".svg" (any case, from its last ".") is saved as PDF or SVG with `line` for
// the savers' logs, and any other argument is the fatal file-target error. A saver's
// failure is the matching fatal error after the saver has logged it.
// For a PDF whose document holds texts (or elements without a path form), `raster` draws
// the same chart into kGraphPdfCanvasName inside a private frame, the hash names it in
// "__svgmeta.canvas" for the save alone, and the writer makes a picture page of it with
// the texts as its text layer; the key and the frame with its array are gone afterwards,
// whether the save succeeded or not. Without `raster` such a PDF fails as the writer says.
void graph_output_to_index(GraphOutputFamily family, int32_t n, int32_t line, GraphSvgForm draw,
                           GraphRasterForm raster, const void* chart);

// The extension of the argument's file name from its last "." (the empty text when the
// file name, after the last "/", has none).
const char* graph_output_extension(const char* path);
