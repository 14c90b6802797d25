// The golden spiral mode over the shared spiral generator and guide painter.
#include "runtime/generate/golden_spiral_image.h"

#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/shapes/golden_spiral.h"
#include "runtime/shapes/shapes_messages.h"

// Strokes a golden spiral straight into a pixel array. The target is looked up, checked and made
// private before anything is painted; the shared generator then turns the rectangle into a list of
// points, and the pen draws them as one open line. Only when guides are wanted does the same call
// also hand back the squares. Both buffers belong to this function and are released once painting
// is done.
void cmd_createimage_golden_spiral(const char* name, double x, double y, double w, double h,
                                   double steps, const char* dir, const char* start_corner,
                                   double guides, int32_t guide_colour_set, double guide_r,
                                   double guide_g, double guide_b, double guide_a,
                                   int32_t label_colour_set, double label_r, double label_g,
                                   double label_b, double label_a) {
  GenTarget t = gen_find_target(name);
  bool want_guides = !rt_is_null(guides) && guides != 0;
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  int32_t count = 0, square_count = 0;
  GoldenGuide* squares = nullptr;
  IntPoint* points = curve_golden_spiral_points(kGoldenSpiralNoteLabelCreateImage, x, y, w, h, steps, dir, start_corner, &count,
                                                want_guides ? &squares : nullptr,
                                                want_guides ? &square_count : nullptr);
  // Fewer than two points make no segment, so the stroke is skipped while the guides can still be
  // drawn.
  if (count >= 2) gen_pen_stroke_open(t.array, t.width, t.height, points, count);
  // Painted after the spiral, so guides and labels land on top of it.
  if (want_guides) {
    curve_golden_spiral_guides(t.array, t.width, t.height, x, y, w, h, squares, square_count, 0,
                               guide_colour_set, guide_r, guide_g, guide_b, guide_a,
                               label_colour_set, label_r, label_g, label_b, label_a);
  }
  mem_free(squares);
  mem_free(points);
  gen_finish_target(t);
}
