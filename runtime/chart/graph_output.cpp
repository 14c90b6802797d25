// Kind words and the #n delivery shared by every chart family.
#include "runtime/chart/graph_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/startup.h"
#include "runtime/core/text.h"
#include "runtime/docwrite/pdf_svg.h"
#include "runtime/docwrite/savesvg.h"
#include "runtime/io/safe_output.h"

namespace {

struct KindWord {
  const char* word;
  int32_t kind;
};
const KindWord kKindWords[] = {
    {"LINE", kGraphKindLine},
    {"BAR", kGraphKindBar},
    {"HBAR", kGraphKindHbar},
    {"PIE", kGraphKindPie},
    {"STACKEDBAR", kGraphKindStackedBar},
    {"STACKEDHBAR", kGraphKindStackedHbar},
    {"STACKEDBAR100", kGraphKindStackedBar100},
    {"STACKEDHBAR100", kGraphKindStackedHbar100},
};

const char* const kHashPatterns[kGraphOutputFamilyCount] = {
    "__graph_output_%d",           "__stacked_graph_output_%d", "__scatter_graph_output_%d",
    "__histogram_graph_output_%d", "__radar_graph_output_%d",
};

// Process-wide: each #n chart of a family takes the next number.
int32_t g_counters[kGraphOutputFamilyCount] = {};

// Room for the longest pattern with any int.
constexpr size_t kGraphOutputNameBytes = 64;
// Room for the argument-resolution reason the resolver writes (not shown: GRAPH has its
// own message).
constexpr size_t kGraphOutputReasonBytes = 256;

int32_t family_index(GraphOutputFamily family) {
  int32_t i = static_cast<int32_t>(family);
  return i >= 0 && i < kGraphOutputFamilyCount ? i : 0;
}


constexpr const char* kCanvasMetaKey = "__svgmeta.canvas";

// The PDF save of the working hash. A document the writer can draw as paths is saved as it
// stands; any other is given the chart's raster form as its picture, drawn in a frame of its
// own so no array of the program is touched and none is left behind.
const char* save_pdf(int32_t n, const char* hash_name, int32_t line, GraphRasterForm raster,
                     const void* chart) {
  if (raster == nullptr || !pdf_svg_needs_canvas(hash_name)) {
    return cmd_savepdf_svg_by_index(n, hash_name, 1, line);
  }
  VarFrame* caller = frame_current();
  VarFrame* own = frame_new(caller);
  frame_set_current(own);
  // Made here first, the picture shadows any array of that name in the outer frames, so
  // the raster form and the writer both take this one.
  array_get_or_create(own, kGraphPdfCanvasName);
  raster(kGraphPdfCanvasName, chart);
  hash_set_string(hash_name, kCanvasMetaKey, kGraphPdfCanvasName);
  const char* written = cmd_savepdf_svg_by_index(n, hash_name, 1, line);
  hash_delete_key(hash_find(hash_name), kCanvasMetaKey);
  frame_set_current(caller);
  frame_free(own);
  return written;
}

}  // namespace

int32_t graph_kind_from_name(const char* text) {
  if (text == nullptr) return kGraphKindNone;
  for (const KindWord& w : kKindWords) {
    if (std::strcmp(text, w.word) == 0) return w.kind;
  }
  return kGraphKindNone;
}

const char* graph_output_hash_pattern(GraphOutputFamily family) {
  return kHashPatterns[family_index(family)];
}

int32_t graph_output_counter(GraphOutputFamily family) { return g_counters[family_index(family)]; }

void graph_output_reset_counters() {
  for (int32_t& c : g_counters) c = 0;
}

const char* graph_output_extension(const char* path) {
  if (path == nullptr) return "";
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? dot : "";
}

void graph_output_to_index(GraphOutputFamily family, int32_t n, int32_t line, GraphSvgForm draw,
                           GraphRasterForm raster, const void* chart) {
  int32_t index = 0;
  char reason[kGraphOutputReasonBytes];
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    rt_raise_error(kGraphMsgFileIndex);
  }
  int32_t& counter = g_counters[family_index(family)];
  // The counter saturates rather than wrapping into names already used.
  if (counter < INT32_MAX) ++counter;
  char hash_name[kGraphOutputNameBytes];
  std::snprintf(hash_name, sizeof hash_name, graph_output_hash_pattern(family), counter);
  draw(hash_name, chart);
  if (index == 0) {
    if (!text_given(cmd_savesvg_by_index(n, hash_name, 1, line))) rt_raise_error(kGraphMsgStdout);
    return;
  }
  const char* extension = graph_output_extension(rt_argument_text(index));
  if (text_ascii_equal_nocase(extension, ".pdf")) {
    if (!text_given(save_pdf(n, hash_name, line, raster, chart))) rt_raise_error(kGraphMsgPdfSave);
  } else if (text_ascii_equal_nocase(extension, ".svg")) {
    if (!text_given(cmd_savesvg_by_index(n, hash_name, 1, line))) rt_raise_error(kGraphMsgSvgSave);
  } else {
    rt_raise_error(kGraphMsgFileTarget);
  }
}
