// Aggregates, percentiles, percent rank, the MAD outlier filter, and agreement with numpy.
#include "runtime/numeric/statistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "array_values.h"
#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::Elem;
using orvtest::elements;
using orvtest::fill_array;
using orvtest::fill_numbers;
using orvtest::kNull;
using ::testing::ExitedWithCode;
using Statistics = orvtest::RuntimeWorkDirTest;

TEST_F(Statistics, AggregateWords) {
  const struct {
    std::vector<Elem> values;
    const char* word;
    double expected;
  } cases[] = {
      {{1.0, 2.0, 3.0, 4.0}, "VAR", 1.25},
      {{1.0, 2.0, 3.0, 4.0}, "STDEV", std::sqrt(1.25)},
      {{1.0, 2.0, 3.0, 4.0}, "MEDIAN", 2.5},
      {{1.0, 2.0, 3.0, 4.0}, "QUARTILE1", 1.75},
      {{1.0, 2.0, 3.0, 4.0}, "QUARTILE3", 3.25},
      {{1.0, 2.0, 3.0, 4.0}, "IQR", 1.5},
      {{5.0, 1.0, 1.0, 3.0, 3.0}, "MODE", 1},
      {{7.0, 2.0, 9.0}, "MODE", 2},
      {{7.0, 2.0, 9.0, 9.0}, "MODE", 9},
      {{7.0, 2.0, 9.0}, "MEDIAN", 7},
      {{1.0, 1.0, 2.0, 2.0, 4.0, 6.0, 9.0}, "MAD", 1},
      {{1.0, null(), std::string("x"), 3.0}, "COUNT_VALID", 2},
      {{1.0, null(), std::string("x"), 3.0}, "AVG", 2},
      {{1.0, null(), std::string("x"), 3.0}, "SUM", 4},
      {{3.0, -1.0, 3.0, 7.0}, "MAX", 7},
      {{3.0, -1.0, 3.0, 7.0}, "MIN", -1},
      {{null(), null()}, "COUNT_VALID", 0},
  };
  for (const auto& c : cases) {
    fill_array("a", c.values);
    EXPECT_DOUBLE_EQ(array_aggregate(c.word, "a"), c.expected) << c.word;
  }
  // Nothing valid: NULL for every word, an unknown one included, without an error.
  fill_array("a", {null(), std::string("t")});
  for (const char* word : {"SUM", "AVG", "MEDIAN", "MAD", "NOSUCH"}) EXPECT_TRUE(std::isnan(array_aggregate(word, "a"))) << word;
  // A missing array is treated like one without valid values, whereas the percentile functions
  // below end the program.
  EXPECT_EQ(array_aggregate("COUNT_VALID", "missing"), 0);
  EXPECT_TRUE(std::isnan(array_aggregate("SUM", "missing")));
  fill_numbers("a", {1});
  // Once there is a value to work on, an unknown word is fatal. Words are case-sensitive, so "sum"
  // is rejected too.
  EXPECT_EXIT(array_aggregate("NOSUCH", "a"), ExitedWithCode(1), "Unsupported ARRAY\\(\\) aggregate operation");
  EXPECT_EXIT(array_aggregate("sum", "a"), ExitedWithCode(1), "Unsupported ARRAY\\(\\) aggregate operation");
}

TEST_F(Statistics, PercentilesAndRanks) {
  fill_numbers("a", {4, 1, 3, 2});
  EXPECT_EQ(array_percentile("a", 0), 1);
  EXPECT_EQ(array_percentile("a", 100), 4);
  // The sorted values are 1, 2, 3, 4, and 50 percent falls at position 0.5 * 3 = 1.5, halfway
  // between 2 and 3.
  EXPECT_EQ(array_percentile("a", 50), 2.5);
  EXPECT_TRUE(std::isnan(array_percentile("a", 100.5)));
  EXPECT_TRUE(std::isnan(array_percentile("a", -1)));
  EXPECT_TRUE(std::isnan(array_percentile("a", null())));
  fill_numbers("one", {7});
  EXPECT_EQ(array_percentile("one", 33), 7);
  fill_numbers("a", {1, 2, 2, 3});
  // The result agrees with counting the one value below 2 and half of the two equal to it: (1 + 1)
  // / 4 = 50 percent.
  EXPECT_EQ(array_percent_rank("a", 2), 50);
  EXPECT_EQ(array_percent_rank("a", 0), 0);
  EXPECT_EQ(array_percent_rank("a", 4), 100);
  EXPECT_TRUE(std::isnan(array_percent_rank("a", null())));
  // An array that exists but holds no valid number gives NULL, while a missing one exits with code
  // 1.
  fill_numbers("e", {null()});
  EXPECT_TRUE(std::isnan(array_percent_rank("e", 1)));
  EXPECT_TRUE(std::isnan(array_percentile("e", 50)));
  EXPECT_EXIT(array_percentile("missing", 50), ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(array_percent_rank("missing", 1), ExitedWithCode(1), "Array not found");
}

TEST_F(Statistics, MadOutliers) {
  // More than half of the values are equal, so the MAD is 0 and gives no scale. The 50 is still
  // picked out for each k, 0 and NULL included. Values that are not outliers become NULL, so
  // positions stay the same.
  fill_numbers("a", {10, 10, 10, 10, 50});
  for (double k : {3.0, 0.0, null()}) {
    mask_mad_outliers("r", "a", k);
    EXPECT_EQ(elements("r"), (std::vector<Elem>{kNull, kNull, kNull, kNull, 50.0})) << k;
  }
  // MAD 1, scaled 1.4826: with k = 3 only values beyond 4.4478 from the median 2 stay.
  fill_array("a", {1.0, 1.0, 2.0, 2.0, 4.0, 6.0, 9.0, null(), std::string("x")});
  array_find("a")->fft.planeCount = 1;
  mask_mad_outliers("a", "a", 3);
  // The 6 lies 4 from the median, within 4.4478, and is masked; the 9 lies 7 away and stays. The
  // text becomes NULL as well, and the result keeps all nine positions.
  EXPECT_EQ(elements("a"), (std::vector<Elem>{kNull, kNull, kNull, kNull, kNull, kNull, 9.0, kNull, kNull}));
  EXPECT_EQ(array_find("a")->fft.planeCount, 1);
  cmd_dim("empty", -1);
  fill_numbers("r", {1, 2});
  mask_mad_outliers("r", "empty", 3);
  // An empty source replaces the two old elements of the target with none.
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
  EXPECT_EXIT(mask_mad_outliers("r", "missing", 3), ExitedWithCode(1), "Array not found");
}

TEST_F(Statistics, CollectAndSortValues) {
  fill_array("a", {3.0, null(), std::string("x"), -1.0, 2.0});
  int32_t count = -1;
  double* v = collect_valid_values("a", &count);
  // ASSERT is needed because the next line reads three values from the buffer.
  ASSERT_EQ(count, 3);
  // Collecting keeps the array order; sorting is a separate step done in the same buffer,
  // descending when the flag is true. The caller releases the buffer with mem_free.
  EXPECT_EQ((std::vector<double>(v, v + 3)), (std::vector<double>{3, -1, 2}));
  sort_values(v, count, true);
  EXPECT_EQ((std::vector<double>(v, v + 3)), (std::vector<double>{3, 2, -1}));
  sort_values(v, count, false);
  EXPECT_EQ((std::vector<double>(v, v + 3)), (std::vector<double>{-1, 2, 3}));
  mem_free(v);
  cmd_dim("e", -1);
  // With nothing to collect there is no buffer, and the count is written as 0 over the 3 left from
  // before.
  EXPECT_EQ(collect_valid_values("e", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EXIT(collect_valid_values("missing", &count), ExitedWithCode(1), "Array not found");
}

// SUM, AVG, VAR, STDEV, MEDIAN and percentiles against numpy on random data.
TEST_F(Statistics, AgreesWithNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal(50, 20);
  // The sizes cover a single value, small even and odd counts, and a large odd one.
  for (int n : {1, 2, 7, 1000, 100001}) {
    std::vector<double> xs;
    // Rounding every third value brings in repeated numbers as the samples grow.
    for (int i = 0; i < n; ++i) xs.push_back(i % 3 == 0 ? std::round(normal(rng)) : normal(rng));
    std::FILE* f = std::fopen("x.txt", "w");
    for (double x : xs) std::fprintf(f, "%a\n", x);
    std::fclose(f);
    orvtest::write_file("peer.py",
                        "import numpy as np\n"
                        "x = np.array([float.fromhex(l) for l in open('x.txt')])\n"
                        "r = [x.sum(), x.mean(), np.var(x), np.std(x), np.median(x)]\n"
                        "r += [np.percentile(x, p) for p in (0, 12.5, 25, 50, 75, 99.9, 100)]\n"
                        "print(' '.join(float(v).hex() for v in r))\n");
    std::string output;
    ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &output), 0);
    std::istringstream words(output);
    std::vector<double> expected;
    for (std::string w; words >> w;) expected.push_back(std::strtod(w.c_str(), nullptr));
    // Five aggregates and seven percentiles make twelve. The loop below indexes both lists by this
    // size, so their order must match as well.
    ASSERT_EQ(expected.size(), 12u);
    fill_numbers("a", xs);
    const double ours[] = {
        array_aggregate("SUM", "a"),       array_aggregate("AVG", "a"),     array_aggregate("VAR", "a"),
        array_aggregate("STDEV", "a"),     array_aggregate("MEDIAN", "a"),  array_percentile("a", 0),
        array_percentile("a", 12.5),       array_percentile("a", 25),       array_percentile("a", 50),
        array_percentile("a", 75),         array_percentile("a", 99.9),     array_percentile("a", 100),
    };
    for (size_t i = 0; i < expected.size(); ++i) {
      // Sums may round differently depending on the order of addition, so an exact match is not
      // required. The tolerance is relative for large results and becomes an absolute 1e-9 when
      // the expected size is below 1.
      EXPECT_NEAR(ours[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << "n " << n << " item " << i;
    }
  }
}

}  // namespace
