// The run iterator over separated point lists.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/shapes/point_runs.h"

namespace {

// The y is 0, so a separator has to be recognised by its x alone.
constexpr IntPoint kSep{kCurveRunSeparator, 0};

// Collects the runs by calling the iterator until it returns 0. The position carries the progress
// from call to call and must start at 0.
std::vector<std::pair<int32_t, int32_t>> runs(const std::vector<IntPoint>& list) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t position = 0, start = -1, end = -1;
  while (curve_next_point_run(list.data(), static_cast<int32_t>(list.size()), kCurveRunSeparator,
                              &position, &start, &end)) {
    out.emplace_back(start, end);
  }
  // The iterator must end at the end of the list, even when separators trail the last run.
  EXPECT_EQ(position, static_cast<int32_t>(list.size()));
  return out;
}

}  // namespace

// A run is a half-open index range: q and r at indexes 3 and 4 give {3, 5}. Repeated, leading and
// trailing separators produce no empty runs.
TEST(PointRuns, RunsBetweenSeparators) {
  const IntPoint p{1, 2}, q{3, 4}, r{5, 6};
  using Runs = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    std::vector<IntPoint> list;
    Runs expected;
  } cases[] = {
      {{p, kSep, kSep, q, r, kSep}, Runs{{0, 1}, {3, 5}}},
      {{kSep, kSep}, Runs{}},
      {{p, q, r}, Runs{{0, 3}}},
      {{kSep, p, kSep, q}, Runs{{1, 2}, {3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(runs(c.list), c.expected);
}

TEST(PointRuns, MissingInputsChangeNothing) {
  IntPoint p[] = {{1, 1}};
  // Distinct start values reveal a write by a call that should fail.
  int32_t position = 0, start = 7, end = 9;
  EXPECT_EQ(curve_next_point_run(nullptr, 1, kCurveRunSeparator, &position, &start, &end), 0);
  EXPECT_EQ(curve_next_point_run(p, 1, kCurveRunSeparator, nullptr, &start, &end), 0);
  EXPECT_EQ(curve_next_point_run(p, 0, kCurveRunSeparator, &position, &start, &end), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 9);
  // Outputs may be left out.
  EXPECT_EQ(curve_next_point_run(p, 1, kCurveRunSeparator, &position, nullptr, nullptr), 1);
  EXPECT_EQ(position, 1);
}
