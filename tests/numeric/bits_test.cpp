// Bit operators and the element bit functions on 64-bit patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/numeric/bits.h"

namespace {

// Checks bit functions that take doubles, drop their fractions and work on 64-bit patterns. The
// operators are first held to a table of results, and the inline forms are then compared with the
// checked forms over edge values. Failures that end the process sit in the BitsDeath suites, while
// NULL, represented by NaN, travels through as a result. Since NaN does not equal itself, such
// results are tested with isnan.
const double N = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
// The first value beyond the signed 64-bit range. Doubles just below it are 1024 apart, so kTwo63
// - 1024 is the largest one that still fits.
const double kTwo63 = 9223372036854775808.0;
const double kTwo64 = 18446744073709551616.0;

// In the table, code 0 shifts left with an unsigned result and 2 shifts left with a signed one; 1
// shifts right filling with zeros and 3 keeps the sign; 4, 5 and 6 are AND, XOR and OR.
struct OpCase {
  double a, b;
  int32_t code;
  double out;
};

// The pattern of -1 read unsigned is 2^64 - 1, which rounds to kTwo64 as a double; read signed it
// stays -1. Shifting -8 right by 60 leaves the top four bits, 15, and -3.9 truncates toward zero
// to -3.
TEST(Bits, OperatorTable) {
  const OpCase cases[] = {
      {5, 1, 0, 10},        {-8, 1, 3, -4},     {-8, 60, 1, 15},      {kTwo63, 1, 0, 0},
      {-1, 0, 0, kTwo64},   {-1, 0, 2, -1},     {12, 10, 4, 8},       {12, 10, 5, 6},
      {12, 10, 6, 14},      {3.9, 1, 0, 6},     {-3.9, 0, 2, -3},     {-1, 63, 1, 1},
      {1, 63, 2, -kTwo63},  {-1, 0, 3, -1},     {-16, 2, 3, -4},      {16, 2, 3, 4},
      {0x0F, 4, 0, 0xF0},   {0xA5, 0x0F, 4, 5}, {0xA0, 0x05, 6, 0xA5},
  };
  for (const OpCase& c : cases) {
    EXPECT_EQ(num_bit_operator(c.a, c.b, c.code), c.out) << c.a << " op" << c.code << " " << c.b;
  }
  EXPECT_TRUE(std::isnan(num_bit_operator(N, 1, 0)));
  EXPECT_TRUE(std::isnan(num_bit_operator(1, N, 4)));
}

TEST(Bits, InlineOperatorsAgreeWithTheCheckedOnes) {
  // Operands at and around every edge of the inline ways: the signed 64-bit range, -0.0,
  // fractions both sides of zero, shift counts 0 and 63, and what must go the checked way.
  const double operands[] = {0, -0.0, 1, 7, 255, -1, -0.5, 0.5, -3.9, 3.9, 1e15, -1e15, 4503599627370497.0,
                             kTwo63 - 1024, -kTwo63, kTwo63, 1e19, N};
  const double counts[] = {0, -0.0, 1, 5, 62, 63, 0.5};
  for (double a : operands) {
    for (int32_t code : {4, 5, 6}) {
      for (double b : operands) {
        if (a >= kTwo63 || b >= kTwo63) continue;  // fatal either way (death tests below)
        const double want = num_bit_operator_checked(a, b, code);
        const double got = num_bit_operator(a, b, code);
        // Two NaN results count as agreement, which == alone would reject.
        EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << a << " op" << code << " " << b;
      }
    }
    // Operands of 2^63 and above stay in this loop because code 0 accepts them up to, but not
    // including, 2^64.
    for (double n : counts) {
      if (n == 0.5) continue;  // fatal either way (death tests below)
      const double want = num_bit_operator_checked(a, n, 0);
      const double got = num_bit_operator(a, n, 0);
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << a << " SHL " << n;
    }
  }
}

// The index truncates toward zero, so 63.9 means bit 63. An index outside 0 to 63 gives NULL
// instead of ending the process.
TEST(Bits, BitOf) {
  EXPECT_EQ(num_bit_of(-1, 63), 1);
  EXPECT_EQ(num_bit_of(5, 0), 1);
  EXPECT_EQ(num_bit_of(5, 1), 0);
  EXPECT_EQ(num_bit_of(5, -0.5), 1);   // bit 0
  EXPECT_EQ(num_bit_of(kTwo63 - 1024, 63.9), 0);
  EXPECT_TRUE(std::isnan(num_bit_of(5, 64)));
  EXPECT_TRUE(std::isnan(num_bit_of(5, -1)));
  EXPECT_TRUE(std::isnan(num_bit_of(5, INF)));
  EXPECT_TRUE(std::isnan(num_bit_of(N, 1)));
  EXPECT_TRUE(std::isnan(num_bit_of(1e300, 64)));  // the index is refused before x
}

TEST(Bits, BitOfInlineAnswerEqualsTheCheckedOne) {
  // Every pair where the checked way answers (rather than failing on x): the inline answer
  // is the same, NULL included.
  const double xs[] = {-kTwo63, -kTwo63 + 2048, -5.5, -1, -0.9, -0.0, 0, 0.9, 1, 5, 6.99, 255,
                       4294967296.0 + 7, 9007199254740993.0, kTwo63 - 1024, N, -N};
  // The values close in on both limits: -0.999 and 63.999 still truncate to bits 0 and 63, while
  // -1 and 64 are the first whole numbers refused.
  const double ns[] = {-1, -0.999, -0.5, -0.0, 0, 0.5, 1, 2, 31.5, 62.999, 63, 63.999, 64, 1e10, -1e10, INF, -INF, N};
  for (double x : xs) {
    for (double n : ns) {
      double inline_answer = num_bit_of(x, n);
      double checked = num_bit_of_checked(x, n);
      // NULL status is compared first, since a NaN on one side would make the equality check below
      // meaningless.
      EXPECT_EQ(std::isnan(inline_answer), std::isnan(checked)) << x << " bit " << n;
      if (!std::isnan(checked)) {
        EXPECT_EQ(inline_answer, checked) << x << " bit " << n;
      }
    }
  }
}

// Operators demand a whole shift count, so 1.5 fails here although num_bit_of truncates its index.
TEST(BitsDeath, OperatorFailures) {
  const char* shift = "Shift count must be an integer from 0 to 63";
  const char* operand = "Bit operand must be finite and within the 64-bit range";
  EXPECT_EXIT(num_bit_operator(1, 64, 0), ::testing::ExitedWithCode(1), shift);
  EXPECT_EXIT(num_bit_operator(1, -1, 1), ::testing::ExitedWithCode(1), shift);
  EXPECT_EXIT(num_bit_operator(1, 1.5, 2), ::testing::ExitedWithCode(1), shift);
  EXPECT_EXIT(num_bit_operator(1, INF, 3), ::testing::ExitedWithCode(1), shift);
  // For codes 2 and 4 the operand must fit the signed range, so 2^63 already fails; code 0 below
  // fails only from 2^64.
  EXPECT_EXIT(num_bit_operator(kTwo63, 1, 2), ::testing::ExitedWithCode(1), operand);
  EXPECT_EXIT(num_bit_operator(kTwo63, 1, 4), ::testing::ExitedWithCode(1), operand);
  EXPECT_EXIT(num_bit_operator(kTwo64, 1, 0), ::testing::ExitedWithCode(1), operand);
  EXPECT_EXIT(num_bit_operator(INF, 1, 4), ::testing::ExitedWithCode(1), operand);
  // a is converted before b is looked at.
  EXPECT_EXIT(num_bit_operator(INF, 99, 0), ::testing::ExitedWithCode(1), operand);
  EXPECT_EXIT(num_bit_of(1e300, 0), ::testing::ExitedWithCode(1), operand);
  EXPECT_EXIT(num_bit_of(kTwo63, 0), ::testing::ExitedWithCode(1), operand);
  // Index 63.5 truncates to a valid bit, so the check reaches the infinite operand and fails on
  // it.
  EXPECT_EXIT(num_bit_of(-INF, 63.5), ::testing::ExitedWithCode(1), operand);
}

// Reversal works within the given width: 6 is 110 in three bits and becomes 011, which is 3. A
// width of 32.9 truncates to 32 and moves bit 0 to bit 31.
TEST(Bits, ReverseAndCount) {
  EXPECT_EQ(num_bitreverse(1, 8), 128);
  EXPECT_EQ(num_bitreverse(6, 3), 3);
  EXPECT_EQ(num_bitreverse(0xFF01, 8), 128);  // higher bits ignored
  EXPECT_EQ(num_bitreverse(1, 32.9), 2147483648.0);
  EXPECT_EQ(num_bitreverse(kTwo64, 8), 0);
  // Only the low 32 bits are counted: 2^32 + 1 gives 1, and 2^65 gives 0 without failing.
  EXPECT_EQ(num_bitcount(4294967296.0 + 1), 1);
  EXPECT_EQ(num_bitcount(255.9), 8);
  EXPECT_EQ(num_bitcount(kTwo64 * 2), 0);
}

// The width is judged after truncation: 0.5 becomes 0 and fails, whereas 32.9 was accepted above.
TEST(BitsDeath, ReverseAndCountChecks) {
  struct Case {
    double v, b;
    const char* msg;
  } cases[] = {
      {N, 8, "BITREVERSE value must not be NULL"},
      {1, N, "BITREVERSE bit count must not be NULL"},
      {INF, 8, "BITREVERSE value must be finite"},
      {1, INF, "BITREVERSE bit count must be finite"},
      {-1, 8, "BITREVERSE value must be zero or greater"},
      {1, 0.5, "BITREVERSE bit count must be between 1 and 32"},
      {1, 33, "BITREVERSE bit count must be between 1 and 32"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(num_bitreverse(c.v, c.b), ::testing::ExitedWithCode(1), c.msg);
  }
  EXPECT_EXIT(num_bitcount(N), ::testing::ExitedWithCode(1), "BITCOUNT value must not be NULL");
  EXPECT_EXIT(num_bitcount(INF), ::testing::ExitedWithCode(1), "BITCOUNT value must be finite");
  EXPECT_EXIT(num_bitcount(-1), ::testing::ExitedWithCode(1), "BITCOUNT value must be zero or greater");
}

TEST(Bits, ElementFunctions) {
  // Unlike the operators, the element shift accepts a count of 64, which moves out every bit; a
  // negative count gives NULL, and 1.5 shifts by 1.
  EXPECT_EQ(vec_bit_shift(1, 64, true), 0);
  EXPECT_TRUE(std::isnan(vec_bit_shift(1, -1, true)));
  EXPECT_EQ(vec_bit_shift(1, 1.5, true), 2);
  EXPECT_EQ(vec_bit_shift(-1, 0, false), kTwo64);  // read unsigned
  // A negative count rotates the other way. The form with a direction flag refuses negative counts
  // with NULL instead.
  EXPECT_EQ(vec_bit_rotate(5, -1), vec_bit_rotate_dir(5, 1, false));
  EXPECT_TRUE(std::isnan(vec_bit_rotate_dir(5, -1, true)));
  // The magnitude of -2^63 does not fit a signed 64-bit integer, so the count cannot be negated
  // and the result is NULL.
  EXPECT_TRUE(std::isnan(vec_bit_rotate(5, -kTwo63)));
  EXPECT_EQ(vec_bit_rotate(-1, 64), kTwo64);
  // Counts wrap at 64, so 65 rotates by one and 64 leaves the pattern unchanged.
  EXPECT_EQ(vec_bit_rotate(1, 65), 2);
  EXPECT_EQ(vec_bit_rotate_dir(1, 1, false), kTwo63);
  // These selectors differ from the operator codes: 0 is AND, 1 is OR and 2 is XOR.
  EXPECT_EQ(vec_bit_logic(12, 10, 0), 8);
  EXPECT_EQ(vec_bit_logic(12, 10, 1), 14);
  EXPECT_EQ(vec_bit_logic(12, 10, 2), 6);
  EXPECT_EQ(vec_bit_not(0), -1);
  EXPECT_EQ(vec_bit_set(0, -0.5), 1);
  EXPECT_TRUE(std::isnan(vec_bit_set(0, -1)));
  EXPECT_TRUE(std::isnan(vec_bit_set(0, 64)));
  // Setting bit 63 yields a positive 2^63, read unsigned, while the NOT of 0 above is read signed
  // as -1.
  EXPECT_EQ(vec_bit_set(0, 63), kTwo63);
  // Clearing bit 1 turns 111 into 101, which is 5; toggling bit 3 of 7 adds 8 and gives 15.
  EXPECT_EQ(vec_bit_clear(7, 1), 5);
  EXPECT_EQ(vec_bit_toggle(7, 3), 15);
  EXPECT_EQ(vec_bit_test(4, 2), 1);
  EXPECT_EQ(vec_bit_test(4, 1), 0);
  EXPECT_TRUE(std::isnan(vec_bit_test(N, 1)));
  EXPECT_TRUE(std::isnan(vec_bit_logic(1, N, 0)));
}

// An infinite count ends the process, although a finite negative shift count gave NULL. A rotate
// count of 2^63 is the first positive one out of range.
TEST(BitsDeath, ElementFunctionFailures) {
  EXPECT_EXIT(vec_bit_shift(1, INF, true), ::testing::ExitedWithCode(1), "ARRAY bit shift count must be finite");
  EXPECT_EXIT(vec_bit_rotate(1, INF), ::testing::ExitedWithCode(1), "ARRAY rotate count is outside signed 64-bit range");
  EXPECT_EXIT(vec_bit_rotate_dir(1, kTwo63, true), ::testing::ExitedWithCode(1),
              "ARRAY rotate count is outside signed 64-bit range");
  EXPECT_EXIT(vec_bit_set(1e300, 1), ::testing::ExitedWithCode(1), "Bit operand must be finite");
}

}  // namespace
