// The inline element read through a resolved array record: for every element kind, both
// OPTION BASE settings and every kind of index it answers exactly what the full index rule
// and the slot read answer, and fails with the same message where they fail.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/arrays_store.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"

namespace {

const double kNull = std::nan("");

using ArraysStore = orvtest::RuntimeWorkDirTest;
using ArraysStoreDeath = ArraysStore;

// The same read by the long way: resolve the index, then read the slot.
double by_rule(const ArrayDesc* a, double index) { return array_slot_number(a, array_resolve_index_of(a, index)); }

// "a" with upper index 9 in the kind the written numbers need (or text in slot 3 for Values).
ArrayDesc* make_array(ElemKind kind) {
  ArrayDesc* a = cmd_dim("a", 9);
  const double base = opt_get_base();
  for (int i = 0; i < 10 - base; ++i) {
    double x = i * 7;
    if (kind == ElemKind::kU16) x = 1000 + i * 300;
    if (kind == ElemKind::kF64) x = i == 2 ? kNull : i == 4 ? -0.0 : -1.5 * i;
    array_set_number_at("a", base + i, x);
  }
  if (kind == ElemKind::kValue) array_set_string_at("a", base + 3, "12.5");
  EXPECT_EQ(array_elem_kind(a), kind);
  return a;
}

}  // namespace

TEST_F(ArraysStore, InlineReadAnswersAsTheIndexRuleForEveryKindAndBase) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  // Whole indexes inside, negative ones counting from the end, -0.0 and the base itself.
  const double indexes[] = {0, -0.0, 1, 2, 3, 4, 8, 9, -1, -2, -9};
  for (int32_t base : {0, 1}) {
    opt_set_base(base);
    for (ElemKind kind : kinds) {
      ArrayDesc* a = make_array(kind);
      for (double index : indexes) {
        if (base == 1 && (index == 0 || index == -9)) continue;  // outside under OPTION BASE 1
        const double want = by_rule(a, index);
        const double got = array_number_at_of(a, index);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
            << "base " << base << " kind " << static_cast<int>(kind) << " index " << index;
      }
    }
  }
}

TEST_F(ArraysStore, InlineReadFollowsWideningAndSharedStorage) {
  ArrayDesc* a = cmd_dim("a", 4);
  array_set_number_at("a", 1, 200);
  EXPECT_EQ(array_number_at_of(a, 1), 200);
  array_set_number_at("a", 2, 70000);  // widens the storage the record reads from
  EXPECT_EQ(array_elem_kind(a), ElemKind::kF64);
  EXPECT_EQ(array_number_at_of(a, 1), 200);
  EXPECT_EQ(array_number_at_of(a, 2), 70000);
  array_assign("b", "a");
  ArrayDesc* b = array_find("b");
  array_set_number_at("b", 1, 5);  // copy on write: a keeps its element
  EXPECT_EQ(array_number_at_of(a, 1), 200);
  EXPECT_EQ(array_number_at_of(b, 1), 5);
}

TEST_F(ArraysStoreDeath, InlineReadFailsWhereTheIndexRuleFails) {
  const double bad[] = {10, -11, 1.5, kNull, 1e10, INFINITY, -INFINITY, -2147483649.0};
  for (double x : bad) {
    EXPECT_EXIT(
        {
          ArrayDesc* a = cmd_dim("a", 9);
          array_number_at_of(a, x);
        },
        ::testing::ExitedWithCode(1), "Array index out of bounds")
        << x;
  }
  // Under OPTION BASE 1, index 0 lies below the base and -11 before the first element.
  for (double x : {0.0, -11.0}) {
    EXPECT_EXIT(
        {
          opt_set_base(1);
          ArrayDesc* a = cmd_dim("a", 9);
          array_number_at_of(a, x);
        },
        ::testing::ExitedWithCode(1), "Array index out of bounds")
        << x;
  }
  // An upper index that claims more than the storage holds is bounded by the storage.
  EXPECT_EXIT(
      {
        ArrayDesc* a = cmd_dim("a", 3);
        a->upper_index = 1000;
        array_number_at_of(a, 4);
      },
      ::testing::ExitedWithCode(1), "Array index out of bounds");
  // An array without storage.
  EXPECT_EXIT(
      {
        ArrayDesc* a = cmd_dim("a", 3);
        array_release(a);
        array_number_at_of(a, 0);
      },
      ::testing::ExitedWithCode(1), "Array index out of bounds");
}
