// The run iterator over separated point lists.
#include "runtime/shapes/point_runs.h"

int32_t curve_next_point_run(const IntPoint* points, int32_t count, int32_t separator,
                             int32_t* position, int32_t* run_start, int32_t* run_end) {
  if (points == nullptr || position == nullptr || count <= 0) return 0;
  // A negative position counts as 0. With x values {S, 5, 7, S, 9}, S being the separator,
  // position 0 gives the run [1, 3) and leaves 4; the next call gives [4, 5) and leaves 5.
  int32_t i = *position < 0 ? 0 : *position;
  while (i < count && points[i].x == separator) ++i;
  if (i >= count) {
    *position = count;
    return 0;
  }
  int32_t start = i;
  while (i < count && points[i].x != separator) ++i;
  if (run_start != nullptr) *run_start = start;
  if (run_end != nullptr) *run_end = i;
  *position = i < count ? i + 1 : count;
  return 1;
}
