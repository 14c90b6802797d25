// Point lists broken into runs: a point whose x is the separator value ends one run and
// begins the next. The run iterator is shared by every painter of such lists.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

// The x of a separator point in the lists the curve generators make.
inline constexpr int32_t kCurveRunSeparator = INT32_MIN;

// Finds the next run of ordinary points from *position on, skipping separators: returns 1
// with the run [*run_start, *run_end) and *position moved past the separator that ends it
// (or to count); returns 0 with *position set to count when no run remains, and 0 without
// changing anything for a missing list or position or a count below 1. Either run output
// may be null. Runs of a single point are reported like any other.
int32_t curve_next_point_run(const IntPoint* points, int32_t count, int32_t separator,
                             int32_t* position, int32_t* run_start, int32_t* run_end);
