// The drawing engine's module record: what the array code's resets, copies and frees do to
// the drawing state of every array, and the paint registers forgetting a freed record.
#include "runtime/core/arrays.h"
#include "runtime/core/module.h"
#include "runtime/draw/draw_state.h"

namespace {

void draw_array_block(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source) {
  DrawState* s = &array->draw;
  switch (event) {
    case ArrayEvent::kResetPaint:
      draw_state_reset_paints(s);
      break;
    case ArrayEvent::kResetMetadata:
      // Paints, translation, opacity, blend mode, antialias, alignment, fill rule, output
      // mode and clip stay: only what ties the array to a picture goes.
      draw_state_set_defaults(s, kDrawGeometry | kDrawLineStyle | kDrawPath);
      break;
    case ArrayEvent::kResetAll:
    case ArrayEvent::kRelease:
      draw_state_reset_keep_geometry(s);
      break;
    case ArrayEvent::kCopy:
      array_copy_draw_state(array, source);
      break;
    case ArrayEvent::kForget:
      draw_forget_array(array);
      break;
    case ArrayEvent::kDestroy:
      draw_state_free(s);
      break;
    case ArrayEvent::kClearImageTags:
      break;
  }
}

}  // namespace

extern const RuntimeModule draw_module = {
    .name = "draw",
    .array_block = draw_array_block,
};
