// Canvas checks and backgrounds of the raster-only charts.
#include "runtime/chart/graph_plain_target.h"

#include <algorithm>

#include "runtime/chart/graph_canvas.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/values.h"

// Runs before graph_plain_target_clear, which reads the form, name and size that this call stores
// in the target.
GraphRasterTarget graph_plain_target_begin(const char* name, const char* info, bool canvas_form) {
  return graph_raster_open(name, info, canvas_form, kGraphMsgPlainCanvas);
}

void graph_plain_target_clear(GraphRasterTarget* t, GraphColor bg, double maxValue) {
  // Only the new-image branch assigns t->array here, so a caller takes the array pointer from the
  // target after this call, not before it.
  if (t->canvas_form) {
    graph_fill_canvas(t->array, t->width, t->height, bg);
  } else {
    t->array = graph_create_canvas(t->name, t->width, t->height, bg, maxValue);
  }
}

rt::vector<rt::string> graph_label_texts(const char* labels, int32_t count) {
  rt::vector<rt::string> out;
  const ArrayDesc* a = array_find_or_error(labels);
  const int64_t base = array_option_base();
  // A negative count cast to size_t would ask for an enormous reservation, so it is held to 0; the
  // loop then adds nothing.
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    const char* text = nullptr;
    // Declared outside the if because text is obtained from its address and is still read by
    // emplace_back below.
    Value v{};
    if (base + i < array_slot_count(a)) {
      v = array_slot_peek(a, base + i);
      text = elem_to_byte_text(&v);
    }
    out.emplace_back(text != nullptr ? text : "");
  }
  return out;
}
