// NULL rules, the NULL-aware comparisons, bit operands, range-checked conversions and
// the Value record operations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {
const double kNull = rt_null_value();
const double kInf = std::numeric_limits<double>::infinity();
// 2 to the 63rd, the first double above the int64_t range. INT64_MAX itself has no exact double,
// so range checks have to be tested against this value.
const double kTwo63 = 9223372036854775808.0;
}  // namespace

using Values = orvtest::RuntimeTest;
using ValuesDeath = orvtest::RuntimeTest;

TEST_F(Values, NullIsTheQuietNanPattern) {
  EXPECT_EQ(std::bit_cast<uint64_t>(kNull), 0x7FF8000000000000ull);
  EXPECT_TRUE(rt_is_null(kNull));
  // Any NaN reads as NULL, whatever its sign and payload, although the runtime's own NULL has the
  // one bit pattern checked above.
  EXPECT_TRUE(rt_is_null(-std::nan("1")));
  EXPECT_FALSE(rt_is_null(kInf));
  EXPECT_FALSE(rt_is_null(0.0));
}

TEST_F(Values, TruthAndComparisonsFollowTheNullRules) {
  struct Case {
    double a, b;
    double eq, ne, lt, le, gt, ge;
  };
  // NULL equals NULL and differs from a number, but every ordering that involves it is false. So
  // NULL <= NULL gives 0 even though the two are equal, and le cannot be worked out as lt or eq.
  const Case cases[] = {
      {kNull, kNull, 1, 0, 0, 0, 0, 0}, {kNull, 5, 0, 1, 0, 0, 0, 0}, {5, kNull, 0, 1, 0, 0, 0, 0},
      {1, 2, 0, 1, 1, 1, 0, 0},         {2, 2, 1, 0, 0, 1, 0, 1},     {kInf, 1e308, 0, 1, 0, 0, 1, 1},
      {-kInf, -kInf, 1, 0, 0, 1, 0, 1}, {0.0, -0.0, 1, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(rt_equal(c.a, c.b), c.eq);
    EXPECT_EQ(rt_not_equal(c.a, c.b), c.ne);
    EXPECT_EQ(rt_less(c.a, c.b), c.lt);
    EXPECT_EQ(rt_less_equal(c.a, c.b), c.le);
    EXPECT_EQ(rt_greater(c.a, c.b), c.gt);
    EXPECT_EQ(rt_greater_equal(c.a, c.b), c.ge);
  }
  EXPECT_EQ(rt_truth(kNull), 0);
  EXPECT_EQ(rt_truth(0.0), 0);
  EXPECT_EQ(rt_truth(-0.0), 0);
  EXPECT_EQ(rt_truth(-2.5), 1);
  EXPECT_EQ(rt_truth(kInf), 1);
  // These two tests answer -1 for true, unlike the comparisons above, which answer 1. rt_inf_test
  // passes NULL through instead of answering 0.
  EXPECT_EQ(rt_null_test(kNull), -1.0);
  EXPECT_EQ(rt_null_test(3), 0.0);
  EXPECT_TRUE(rt_is_null(rt_inf_test(kNull)));
  EXPECT_EQ(rt_inf_test(-kInf), -1.0);
  EXPECT_EQ(rt_inf_test(7), 0.0);
}

TEST_F(Values, BitOperandTruncatesWithinRange) {
  EXPECT_EQ(rt_to_bit_operand(-1.5, 0), -1);
  EXPECT_EQ(rt_to_bit_operand(7.9, 0), 7);
  // The lower bound belongs to the signed range, while 2 to the 63rd on the next line is accepted
  // only with the unsigned flag set.
  EXPECT_EQ(rt_to_bit_operand(-kTwo63, 0), INT64_MIN);
  EXPECT_EQ(static_cast<uint64_t>(rt_to_bit_operand(kTwo63, 1)), 0x8000000000000000ull);
  // This is 2 to the 64th minus 2048, the largest double below the unsigned limit, because doubles
  // of that size lie 2048 apart.
  EXPECT_EQ(static_cast<uint64_t>(rt_to_bit_operand(18446744073709549568.0, 1)), 18446744073709549568ull);
}

TEST_F(ValuesDeath, BitOperandOutOfRangeIsFatal) {
  orvtest::ScopedWorkDir work;
  const struct {
    double x;
    int is_unsigned;
  } bad[] = {{kTwo63, 0}, {2 * kTwo63, 1}, {kNull, 0}, {kInf, 1}, {-kInf, 0}, {-kTwo63 * 1.0000001, 0}};
  for (const auto& b : bad) {
    EXPECT_EXIT(rt_to_bit_operand(b.x, b.is_unsigned), testing::ExitedWithCode(1),
                "Bit operand must be finite and within the 64-bit range")
        << b.x;
  }
}

TEST_F(Values, CheckedConversionsRefuseWhatDoesNotFit) {
  // A refused conversion returns 0 and must not write its output. The 42 is still expected after
  // the four failures below.
  int32_t i = 42;
  EXPECT_EQ(rt_double_to_i32(kNull, &i), 0);
  EXPECT_EQ(rt_double_to_i32(kInf, &i), 0);
  EXPECT_EQ(rt_double_to_i32(2147483648.0, &i), 0);
  EXPECT_EQ(rt_double_to_i32(-2147483649.0, &i), 0);
  EXPECT_EQ(i, 42);
  // The fraction is dropped before the range counts, so -2147483648.9 becomes INT32_MIN and fits,
  // while -2147483649.0 above does not.
  EXPECT_EQ(rt_double_to_i32(-2147483648.9, &i), 1);
  EXPECT_EQ(i, INT32_MIN);
  int64_t j = 0;
  EXPECT_EQ(rt_double_to_i64(kTwo63, &j), 0);
  EXPECT_EQ(rt_double_to_i64(-1e300, &j), 0);
  EXPECT_EQ(rt_double_to_i64(-3.7, &j), 1);
  EXPECT_EQ(j, -3);
  // The arguments after the value are the low bound, the high bound and the result for NULL.
  // Infinities and huge values go to the nearer bound, and values in between lose their fraction.
  EXPECT_EQ(rt_double_clamp_i32(kNull, 0, 10, 5), 5);
  EXPECT_EQ(rt_double_clamp_i32(1e300, 0, 10, 5), 10);
  EXPECT_EQ(rt_double_clamp_i32(-kInf, 0, 10, 5), 0);
  EXPECT_EQ(rt_double_clamp_i32(7.9, 0, 10, 5), 7);
}

// Positions are byte offsets, with the start included and the end excluded. In "+4-5" the first
// number covers 0 to 2 and the second starts at 2 with its own minus sign. Signs and dots without
// digits are passed over, and 1e999 is too large for a double and is found as NULL.
TEST_F(Values, ValsScannerFindsEachNumberAndWhereItStands) {
  struct Found {
    int start;
    int end;
    double value;  // NaN stands for NULL
  };
  struct Case {
    const char* text;
    std::vector<Found> found;
  } const cases[] = {
      {"x=12, y=-3.5e2 and .5", {{2, 4, 12}, {8, 14, -350}, {19, 21, 0.5}}},
      {"a-b+.c 7", {{7, 8, 7}}},
      {"+4-5", {{0, 2, 4}, {2, 4, -5}}},
      {"1e999 ok", {{0, 5, kNull}}},
      {"no digits. - +", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<Found> got;
    const char* p = c.text;
    const char* start = nullptr;
    const char* end = nullptr;
    double value = 0;
    while (rt_vals_next_number(p, &start, &end, &value)) {
      got.push_back({static_cast<int>(start - c.text), static_cast<int>(end - c.text), value});
      // The next search starts at the end of the last number, so the loop only finishes because
      // each number found ends beyond the point where the search began.
      p = end;
    }
    ASSERT_EQ(got.size(), c.found.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.found[i].start) << c.text << " #" << i;
      EXPECT_EQ(got[i].end, c.found[i].end) << c.text << " #" << i;
      // Compares bit patterns because a NaN is never equal to itself, and the NULL row would fail
      // an ordinary comparison.
      EXPECT_EQ(std::bit_cast<uint64_t>(got[i].value), std::bit_cast<uint64_t>(c.found[i].value))
          << c.text << " #" << i;
    }
  }
  const char* start = nullptr;
  const char* end = nullptr;
  EXPECT_TRUE(rt_vals_next_number("7", &start, &end, nullptr));  // the value is optional
}

TEST_F(Values, ElementOperations) {
  Value a{};
  Value b{};
  EXPECT_EQ(a.type, kValueNumber);
  EXPECT_EQ(a.number, 0.0);
  EXPECT_FALSE(elem_is_null(&a));  // a cleared value is 0, not NULL
  // Baseline for the leak check further down. Each string set or copied from here on must be
  // released by an overwrite or by elem_clear.
  uint64_t before = mem_used_bytes();
  elem_set_string(&a, "abc");
  EXPECT_TRUE(elem_is_string(&a));
  EXPECT_GT(mem_used_bytes(), before);
  elem_copy(&b, &a);
  // A copy owns its own text, so changing or clearing one value leaves the other intact.
  EXPECT_NE(a.text, b.text);
  EXPECT_EQ(elem_equal(&a, &b), 1);
  // Overwriting a string with a number has to release the text that b held, which the usage check
  // after the two clears would reveal.
  elem_set_number(&b, rt_null_value());
  EXPECT_TRUE(elem_is_null(&b));
  EXPECT_EQ(elem_equal(&a, &b), 0);
  elem_swap(&a, &b);
  EXPECT_TRUE(elem_is_null(&a));
  EXPECT_STREQ(b.text, "abc");
  // A null string is stored as empty text and does not turn the value into NULL.
  elem_set_string(&a, nullptr);
  EXPECT_STREQ(a.text, "");
  elem_clear(&a);
  elem_clear(&b);
  EXPECT_EQ(mem_used_bytes(), before);
  EXPECT_TRUE(rt_is_null(elem_to_number(nullptr)));
  EXPECT_EQ(elem_equal(nullptr, nullptr), 1);  // both read as NULL
  Value n1{}, n2{};
  elem_set_number(&n1, rt_null_value());
  elem_set_number(&n2, rt_null_value());
  EXPECT_EQ(elem_equal(&n1, &n2), 1);
}

// The first cluster's bytes are read as a big-endian integer. E3 81 82 followed by x gives E38182,
// because x already belongs to the next cluster.
TEST_F(Values, TextToNumberUsesTheFirstGrapheme) {
  struct Case {
    const char* text;
    double expect;
  };
  const Case cases[] = {
      {"", 0.0},
      {"A", 65.0},
      {"AB", 65.0},
      {"\xE3\x81\x82x", static_cast<double>(0xE38182)},
      {"e\xCC\x81", static_cast<double>(0x65CC81)},  // e + combining acute: one grapheme
  };
  for (const Case& c : cases) {
    Value v{};
    elem_set_string(&v, c.text);
    EXPECT_EQ(elem_to_number(&v), c.expect) << c.text;
    elem_clear(&v);
  }
  const unsigned char bytes[] = {1, 2, 3};
  EXPECT_EQ(elem_bytes_to_integer(bytes, 3), 0x010203u);
}

// The reverse direction: the whole part of the number is written out as big-endian bytes. 65 * 256
// + 66 = 16706 is 4142 hex and gives "AB", and 66.9 is cut to 66 for "B". Zero, fractions below
// one, negative numbers and NULL give empty text.
TEST_F(Values, ByteTextOfNumbers) {
  struct Case {
    double n;
    const char* expect;
  };
  const Case cases[] = {{65, "A"}, {65 * 256 + 66, "AB"}, {0, ""}, {0.5, ""}, {-3, ""}, {rt_null_value(), ""},
                        {66.9, "B"}};
  for (const Case& c : cases) {
    Value v{};
    elem_set_number(&v, c.n);
    EXPECT_STREQ(elem_to_byte_text(&v), c.expect) << c.n;
  }
  EXPECT_STREQ(elem_to_byte_text(nullptr), "");
  Value t{};
  elem_set_string(&t, "xyz");
  // Compares pointers, not contents: a string value hands back its own buffer, so the result must
  // not be used after elem_clear.
  EXPECT_EQ(elem_to_byte_text(&t), t.text);
  elem_clear(&t);
}
