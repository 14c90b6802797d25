// Stacked series: splitting the list, its limits and their order, lengths, label counts,
// one value, the stacked range and a category's total.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_series.h"
#include "runtime/core/arrays.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;

namespace {

// Returns just the number of series. The local array has room for kGraphStackedBarMaxSeries
// pointers, so max must not be larger than that.
int32_t parse(const std::string& list, int32_t max = kGraphStackedBarMaxSeries) {
  ArrayDesc* series[kGraphStackedBarMaxSeries] = {};
  return graph_parse_series_list(list.c_str(), series, max);
}

// Series named s0, s1, ... each holding values[j].
std::vector<ArrayDesc*> make_series(const std::vector<std::vector<double>>& values) {
  std::vector<ArrayDesc*> out;
  for (size_t j = 0; j < values.size(); ++j) {
    std::string name = "s" + std::to_string(j);
    // Element i at index OPTION BASE + i.
    int32_t base = array_option_base();
    // DIM takes the highest index, not a count: three values need DIM 2 with base 0 and DIM 3 with
    // base 1. An empty list with base 0 becomes DIM -1, an array without elements.
    cmd_dim(name.c_str(), static_cast<double>(values[j].size()) - 1 + base);
    for (size_t i = 0; i < values[j].size(); ++i) array_set_number_at(name.c_str(), static_cast<double>(base + i), values[j][i]);
    out.push_back(array_find_or_error(name.c_str()));
  }
  return out;
}

// "a|a|...": n names joined by bars.
std::string repeated(const char* name, int n) {
  std::string list;
  // The bar goes before each name but the first, so the list has no empty piece at either end:
  // three times "a" gives "a|a|a".
  for (int i = 0; i < n; ++i) list += (i ? "|" : "") + std::string(name);
  return list;
}

}  // namespace

using GraphSeries = orvtest::RuntimeWorkDirTest;
using GraphSeriesDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphSeries, SplitsTheList) {
  numbers("a", {1, 2, 3});
  numbers("b", {4, 5, 6});
  // Empty pieces at the start, middle or end are skipped, while a repeated name counts each time,
  // so "a|b|a" is three series.
  const struct {
    const char* list;
    int32_t S;
  } cases[] = {{"a|b", 2}, {"a||b|", 2}, {"|a|b", 2}, {"a|a", 2}, {"a|b|a", 3}};
  for (const auto& c : cases) {
    ArrayDesc* series[8] = {};
    EXPECT_EQ(graph_parse_series_list(c.list, series, 8), c.S) << c.list;
    EXPECT_EQ(graph_check_series_lengths(series, c.S), 3) << c.list;
  }
  ArrayDesc* series[8] = {};
  graph_parse_series_list("b|a", series, 8);
  // The pointers are stored in the order of the list, whatever order the arrays were created in.
  EXPECT_EQ(series[0], array_find_or_error("b"));
  EXPECT_EQ(series[1], array_find_or_error("a"));
  EXPECT_EQ(graph_check_series_lengths(series, 0), 0);
}

TEST_F(GraphSeries, ListLengthAndSeriesCountLimits) {
  numbers("a", {1});
  numbers("b", {2});
  // One letter, 4093 bars and one letter make 4095 characters, the longest list accepted. The
  // empty pieces between the bars do not count toward the series limit.
  std::string list = "a" + std::string(kGraphSeriesListBytes - 3, '|') + "b";
  ASSERT_EQ(list.size(), 4095u);
  EXPECT_EQ(parse(list), 2);
  // Exactly the maximum number of series is still allowed, 64 for bars and 8 for lines.
  EXPECT_EQ(parse(repeated("a", kGraphStackedBarMaxSeries)), 64);
  EXPECT_EQ(parse(repeated("a", kGraphStackedLineMaxSeries), kGraphStackedLineMaxSeries), 8);
}

TEST_F(GraphSeriesDeath, ListRefusals) {
  numbers("a", {1});
  numbers("b", {2});
  // One bar more than the longest accepted list. It names only two series, yet the refusal uses
  // the same message as too many series.
  std::string long_list = "a" + std::string(kGraphSeriesListBytes - 2, '|') + "b";
  ASSERT_EQ(long_list.size(), 4096u);
  // Only an empty or null list counts as missing. A list of nothing but bars was given, so it is
  // refused for having too few series. Replacing the first 8 characters with "missing|", also 8
  // long, keeps the last list at 4096.
  const struct {
    std::string list;
    int32_t max;
    const char* message;
  } cases[] = {
      {"", 64, kGraphMsgSeriesMissing},
      {"a", 64, kGraphMsgSeriesTooFew},
      {"a|", 64, kGraphMsgSeriesTooFew},
      {"|||", 64, kGraphMsgSeriesTooFew},
      {long_list, 64, kGraphMsgSeriesTooMany},
      {repeated("a", 65), 64, kGraphMsgSeriesTooMany},
      // The ninth name is refused before it is looked up.
      {repeated("a", 8) + "|missing", 8, kGraphMsgSeriesTooMany},
      {"a|missing", 8, "Array not found"},
      // Names are taken exactly: no blank is trimmed.
      {"a| b", 8, "Invalid array name"},
      // A too-long list is refused before any name is looked up.
      {"missing|" + long_list.substr(8), 64, kGraphMsgSeriesTooMany},
  };
  for (const auto& c : cases) {
    // The label is cut to 40 characters so that a failure does not print a list of thousands of
    // bars.
    EXPECT_EXIT(parse(c.list, c.max), testing::ExitedWithCode(1), fatal(c.message)) << c.list.substr(0, 40);
  }
  ArrayDesc* series[2] = {};
  EXPECT_EXIT(graph_parse_series_list(nullptr, series, 2), testing::ExitedWithCode(1),
              fatal(kGraphMsgSeriesMissing));
}

TEST_F(GraphSeriesDeath, LengthsAndLabelCounts) {
  auto s = make_series({{1, 2, 3}, {1, 2, 3, 4}});
  EXPECT_EXIT(graph_check_series_lengths(s.data(), 2), testing::ExitedWithCode(1), fatal(kGraphMsgSeriesLengths));
  // With base 0, DIM -1 makes an array without elements. Two of these agree in length, so the
  // result is 0 and not an error.
  cmd_dim("e1", -1);
  cmd_dim("e2", -1);
  ArrayDesc* empty[2] = {array_find_or_error("e1"), array_find_or_error("e2")};
  EXPECT_EQ(graph_check_series_lengths(empty, 2), 0);

  numbers("cat3", {1, 2, 3});
  numbers("cat4", {1, 2, 3, 4});
  numbers("ser1", {1});
  numbers("ser2", {1, 2});
  // These two calls have no result to compare: they pass by returning instead of ending the
  // process. A null name means no labels were given, and its count is not checked.
  graph_check_label_counts("cat3", "ser2", 3, 2);
  graph_check_label_counts(nullptr, nullptr, 3, 2);
  EXPECT_EXIT(graph_check_label_counts("cat4", nullptr, 3, 2), testing::ExitedWithCode(1),
              fatal(kGraphMsgCategoryLabels));
  // The category labels fit here, so the check goes on to the series labels, where one label for
  // two series is refused.
  EXPECT_EXIT(graph_check_label_counts("cat3", "ser1", 3, 2), testing::ExitedWithCode(1),
              fatal(kGraphMsgSeriesLabels));
  // The category check runs first.
  EXPECT_EXIT(graph_check_label_counts("cat4", "ser1", 3, 2), testing::ExitedWithCode(1),
              fatal(kGraphMsgCategoryLabels));
  EXPECT_EXIT(graph_check_label_counts(nullptr, "nolabels", 3, 2), testing::ExitedWithCode(1), fatal("Array not found"));
}

TEST_F(GraphSeries, ValuesRangeAndTotals) {
  // Values are addressed by position from 0 whatever OPTION BASE says, so both passes must give
  // the same numbers.
  for (int base : {0, 1}) {
    opt_set_base(base);
    auto s = make_series({{3, 1}, {-2, 4}});
    EXPECT_EQ(graph_series_value(s[0], 0), 3);
    EXPECT_EQ(graph_series_value(s[1], 1), 4);
    double lo = 0, hi = 0;
    // Positive and negative values stack separately from zero. Category 0 reaches up to 3 and down
    // to -2, category 1 up to 1 + 4 = 5, so the range is -2..5. Netting 3 and -2 to 1 would lose
    // the lower part.
    graph_stacked_range(s.data(), 2, 2, &lo, &hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 5);
  }
  // The loop leaves the base at 1. Without this reset the arrays below would start at index 1, and
  // an empty series would be dimensioned with 0 instead of -1.
  opt_set_base(0);
  // Zero is part of the range even when all values lie on one side of it: 2 + 3 gives 0..5, and -1
  // with -3 gives -4..0. When nothing rises or falls from zero, the range becomes -1..1 so that it
  // still has a height.
  const struct {
    std::vector<std::vector<double>> series;
    double lo, hi;
  } ranges[] = {
      {{{0}, {0}}, -1, 1},
      {{{2}, {3}}, 0, 5},
      {{{}, {}}, -1, 1},
      {{{-1, -2}, {-3, 0}}, -4, 0},
  };
  for (const auto& r : ranges) {
    auto s = make_series(r.series);
    double lo = 7, hi = 7;
    graph_stacked_range(s.data(), 2, static_cast<int32_t>(r.series[0].size()), &lo, &hi);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
    // Both outputs may be null, in which case the call must simply return.
    graph_stacked_range(s.data(), 2, static_cast<int32_t>(r.series[0].size()), nullptr, nullptr);
  }
  auto s = make_series({{1, 0, null()}, {3, 0, 5}});
  // The result is the category's total, here 1 + 3 = 4. A total of 0 is returned like any other
  // and is not an error.
  EXPECT_EQ(graph_check_nonnegative_series(s.data(), 2, 0), 4);
  EXPECT_EQ(graph_check_nonnegative_series(s.data(), 2, 1), 0);
  EXPECT_EQ(graph_series_value(s[0], 2), 0);  // NULL reads 0
  EXPECT_EQ(graph_check_nonnegative_series(s.data(), 2, 2), 5);
}

TEST_F(GraphSeriesDeath, ValueRefusals) {
  auto s = make_series({{2, inf(), -inf()}, {-1, 0, 0}});
  // Replaces the 0 stored at index 2, so the second series has a text value there while the first
  // has a negative infinity.
  array_set_string_at("s1", 2, "x");
  EXPECT_EXIT(graph_series_value(s[0], 1), testing::ExitedWithCode(1), fatal(kGraphMsgSeriesValue));
  EXPECT_EXIT(graph_series_value(s[0], 2), testing::ExitedWithCode(1), fatal(kGraphMsgSeriesValue));
  EXPECT_EXIT(graph_series_value(s[1], 2), testing::ExitedWithCode(1), fatal(kGraphMsgSeriesValue));
  double lo = 0, hi = 0;
  // Category 0 is fine with 2 and -1, so the range calculation fails only when it gets to the
  // infinity in category 1.
  EXPECT_EXIT(graph_stacked_range(s.data(), 2, 3, &lo, &hi), testing::ExitedWithCode(1),
              fatal(kGraphMsgSeriesValue));
  // 2 and -1 total 1, yet the negative value stops the 100 % kinds.
  EXPECT_EXIT(graph_check_nonnegative_series(s.data(), 2, 0), testing::ExitedWithCode(1),
              fatal(kGraphMsgPercentNegative));
}
