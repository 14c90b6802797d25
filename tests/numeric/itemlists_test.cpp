// ARRAY() list operations: take forms, building forms, REPLACE(), in-place PUSH and the
// storage resize underneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/itemlists.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ItemListTest = orvtest::RuntimeTest;

// DIM takes an upper index, so the size is turned into base + size - 1. The sum is done in double,
// which lets an empty vector give base - 1 instead of an unsigned wrap.
void fill(const char* name, std::vector<double> values) {
  cmd_dim(name, static_cast<double>(array_option_base()) + values.size() - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    array_set_number_at(name, array_option_base() + static_cast<double>(i), values[i]);
  }
}

// Reads the usable elements upwards from the option base. A missing array and an empty one both
// give an empty vector, and a NULL element arrives as NaN, so a list holding one cannot be
// compared with ==.
std::vector<double> numbers(const char* name) {
  std::vector<double> out;
  ArrayDesc* a = array_find(name);
  if (!a) return out;
  for (int32_t i = 0; i < pix_usable_element_count(a); ++i) {
    out.push_back(array_slot_number(a, array_option_base() + i));
  }
  return out;
}

// With no kinds and no names, each item is a plain number taken from the values.
void push_numbers(const char* target, const char* source, std::vector<double> items) {
  cmd_array_push(target, source, static_cast<int32_t>(items.size()), nullptr, nullptr, items.data());
}

TEST_F(ItemListTest, PushInPlaceAppendsAfterUsedElements) {
  // The tape-file build: data gets chr's 1000 numbers right after its own used ones.
  fill("data", {1, 2, 3});
  // The pointer is kept across the push to prove that the same descriptor is extended and not
  // replaced.
  ArrayDesc* data = array_find("data");
  cmd_dim("chr", 999);
  for (int i = 0; i < 1000; ++i) array_set_number_at("chr", i, i % 256);
  const char* kinds[] = {"array"};
  const char* names[] = {"chr"};
  cmd_array_push("data", "data", 1, kinds, names, nullptr);
  EXPECT_EQ(array_find("data"), data);
  // 3 used elements plus 1000 appended make 1003, the last of them at index 1002 under base 0.
  EXPECT_EQ(data->used_count, 1003);
  EXPECT_EQ(data->upper_index, 1002);
  std::vector<double> got = numbers("data");
  EXPECT_EQ(got[2], 3);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[3 + i], i % 256) << i;
}

TEST_F(ItemListTest, PushInPlaceCutsSlotsAboveTheUsedCount) {
  for (int base : {0, 1}) {
    opt_set_base(base);
    // DIM leaves ten slots but only three get written. The push goes in after the third and the
    // unused slots are cut off: 3 + 2 = 5 elements, so the last index is base + 4.
    cmd_dim("a", base + 9);
    for (int i = 0; i < 3; ++i) array_set_number_at("a", base + i, i + 1);
    push_numbers("a", "a", {7, 8});
    EXPECT_EQ(numbers("a"), (std::vector<double>{1, 2, 3, 7, 8}));
    EXPECT_EQ(array_find("a")->upper_index, base + 4);
  }
}

TEST_F(ItemListTest, PushToAnotherTargetResetsImageFields) {
  cmd_screen("img", 1, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // Set to a value other than zero so that the reset by the push can be seen.
  array_find("img")->qr.qrVersion = 5;
  fill("src", {4, 5});
  const char* kinds[] = {"number", "null", "array"};
  const char* names[] = {nullptr, nullptr, "src"};
  // Values run parallel to kinds. The zeros beside "null" and "array" are only fillers that keep
  // the positions aligned.
  const double values[] = {6, 0, 0};
  cmd_array_push("img", "src", 3, kinds, names, values);
  ArrayDesc* t = array_find("img");
  std::vector<double> got = numbers("img");
  // The source's 4 and 5 come first, then 6, NULL, and the elements of src once more: 2 + 1 + 1 +
  // 2 = 6.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[2], 6);
  EXPECT_TRUE(std::isnan(got[3]));
  EXPECT_EQ(got[4], 4);
  EXPECT_EQ(got[5], 5);
  EXPECT_EQ(t->width, 0);
  EXPECT_EQ(t->image.valueMax, 0);
  EXPECT_EQ(t->qr.qrVersion, 0);
  // The requested mask resets to -1, not to zero like the fields above, so clearing the descriptor
  // to zero bytes would not be enough.
  EXPECT_EQ(t->qr.qrRequestedMask, -1);
}

TEST_F(ItemListTest, ManySinglePushesKeepTheUpperIndexExact) {
  // An upper index of -1 makes an empty array, so push number i lands at index i.
  cmd_dim("p", -1);
  for (int i = 0; i < 5000; ++i) {
    const double v = i;
    cmd_array_push("p", "p", 1, nullptr, nullptr, &v);
    ASSERT_EQ(array_find("p")->upper_index, i);
  }
  ArrayDesc* p = array_find("p");
  EXPECT_GE(array_storage_capacity(p), 5000);
  // Storage may run ahead of the used elements, but must stay below four times the 5000 needed,
  // while the upper index still moves by exactly one per push.
  EXPECT_LT(array_storage_capacity(p), 20000);
  EXPECT_EQ(numbers("p")[4999], 4999);
}

TEST_F(ItemListTest, TextItemsAreSkippedWithOneWarning) {
  orvtest::ScopedWorkDir dir;
  fill("t", {1, 2});
  array_set_string_at("t", 0, "A");
  const char* kinds[] = {"array"};
  const char* names[] = {"t"};
  // No array called "none" exists, so the target is built from the items alone. Slot 0 of t holds
  // text and is dropped, which leaves only the 2.
  cmd_array_push("out", "none", 1, kinds, names, nullptr);
  EXPECT_EQ(numbers("out"), (std::vector<double>{2}));
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("ARRAY(\"PUSH\") ignored 1 string element(s) from array t()."), std::string::npos)
      << log;
}

TEST_F(ItemListTest, PopShiftRemove) {
  fill("a", {1, 2, 3});
  // The last argument says whether a count was given. Without it the 0 is ignored and one element
  // is taken; the same 0 with the flag set takes nothing, as the loop over b further down shows.
  EXPECT_EQ(cmd_array_pop_value("a", 0, 0), 3);
  EXPECT_EQ(numbers("a"), (std::vector<double>{1, 2}));
  EXPECT_EQ(array_find("a")->upper_index, 1);
  EXPECT_EQ(array_find("a")->used_count, 2);
  EXPECT_EQ(cmd_array_shift_value("a", 0, 0), 1);
  EXPECT_EQ(numbers("a"), (std::vector<double>{2}));
  EXPECT_EQ(cmd_array_pop_value("a", 5, 1), 2);  // a count above 1 on one element
  // Taking the last element also releases the storage, and a further pop gives NULL instead of
  // failing.
  EXPECT_EQ(array_find("a")->upper_index, -1);
  EXPECT_FALSE(array_has_storage(array_find("a")));
  EXPECT_TRUE(std::isnan(cmd_array_pop_value("a", 0, 0)));

  fill("b", {1, 2, 3, 4, 5});
  // A negative position counts from the end, so -1 removes the 5. The next call removes two
  // elements from index 1 of {1, 2, 3, 4}, leaving {1, 4}.
  EXPECT_EQ(cmd_array_remove_value("b", -1, 0, 0), 5);
  cmd_array_remove_discard("b", 1, 2, 1);
  EXPECT_EQ(numbers("b"), (std::vector<double>{1, 4}));
  cmd_array_remove_discard("b", null(), 1, 1);  // NULL position: nothing
  for (double c : {0.0, -2.0, null()}) cmd_array_pop_discard("b", c, 1);
  EXPECT_EQ(numbers("b"), (std::vector<double>{1, 4}));
  fill("s", {9});
  array_set_string_at("s", 0, "A");
  // A text element taken through the value form comes back as a number, here the character code of
  // "A".
  EXPECT_EQ(cmd_array_shift_value("s", 0, 0), 65);
}

TEST_F(ItemListTest, ValueFormWithSeveralElementsWarns) {
  orvtest::ScopedWorkDir dir;
  fill("a", {1, 2, 3});
  // What matters is how many elements would really be taken. Two out of three are refused, with
  // NULL returned and the array unchanged, while asking for 5 of a single element works in
  // PopShiftRemove.
  EXPECT_TRUE(std::isnan(cmd_array_pop_value("a", 2, 1)));
  EXPECT_EQ(numbers("a"), (std::vector<double>{1, 2, 3}));
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("ARRAY(\"POP\") scalar target requires exactly one element; operation ignored."),
            std::string::npos) << log;
}

TEST_F(ItemListTest, MoveFormsAndMovingIntoTheSourceItself) {
  fill("a", {1, 2, 3});
  array_set_string_at("a", 1, "two");
  // The count of 5 is cut down to the 3 elements there are. Text stays text in this form, unlike
  // in a PUSH, which skips it.
  cmd_array_pop_into("t", "a", 5, 1);
  ArrayDesc* t = array_find("t");
  ASSERT_EQ(t->used_count, 3);
  EXPECT_TRUE(array_slot_is_text(t, 1));
  EXPECT_STREQ(array_slot_text(t, 1), "two");
  EXPECT_EQ(array_find("a")->used_count, 0);
  // Taking elements into the array they come from: they are read before the DIM.
  fill("s", {1, 2, 3, 4, 5});
  array_set_string_at("s", 4, "five");
  cmd_array_pop_into("s", "s", 2, 1);
  ArrayDesc* s = array_find("s");
  ASSERT_EQ(s->used_count, 2);
  // Popped elements keep their array order: the last two arrive as 4, "five" and not reversed.
  EXPECT_EQ(array_slot_number(s, 0), 4);
  EXPECT_STREQ(array_slot_text(s, 1), "five");
  fill("r", {1, 2, 3, 4, 5});
  cmd_array_shift_into("r", "r", 2, 1);
  EXPECT_EQ(numbers("r"), (std::vector<double>{1, 2}));
  fill("q", {1, 2, 3, 4, 5});
  cmd_array_remove_into("q", "q", 1, 3, 1);
  EXPECT_EQ(numbers("q"), (std::vector<double>{2, 3, 4}));
}

TEST_F(ItemListTest, TakeFromPixelArrayEndsPixelStatus) {
  ArrayDesc* a = cmd_screen("px", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  cmd_array_pop_discard("px", 0, 1);
  EXPECT_EQ(a->width, 2);  // count 0 leaves it untouched
  cmd_array_pop_discard("px", 1, 1);
  // Removing even one of the 8 elements means the array no longer describes a whole image, so the
  // width drops to 0.
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->used_count, 7);
}

TEST_F(ItemListTest, BuildingForms) {
  fill("a", {1, 2, 3});
  const double items[] = {9};
  struct Case {
    const char* label;
    ValueList list;
    std::vector<double> expected;
  };
  ArrayItemList one{1, nullptr, nullptr, items};
  // The builders all run against the same a while this table is initialised, so the expected lists
  // hold only because none of them changes it. For an insert, NULL or a position past the end
  // appends, and -1 means before the last element; REPLACEAT with NULL appends too.
  Case cases[] = {
      {"push", arrayop_build_push_list("a", &one), {1, 2, 3, 9}},
      {"unshift", arrayop_build_unshift_list("a", &one), {9, 1, 2, 3}},
      {"insert NULL", arrayop_build_insert_list("a", null(), &one), {1, 2, 3, 9}},
      {"insert beyond", arrayop_build_insert_list("a", 50, &one), {1, 2, 3, 9}},
      {"insert base", arrayop_build_insert_list("a", 0, &one), {9, 1, 2, 3}},
      {"insert -1", arrayop_build_insert_list("a", -1, &one), {1, 2, 9, 3}},
      {"replaceat last", arrayop_build_replaceat_list("a", 2, &one), {1, 2, 9}},
      {"replaceat NULL", arrayop_build_replaceat_list("a", null(), &one), {1, 2, 3, 9}},
      {"push missing", arrayop_build_push_list("nothing", &one), {9}},
  };
  for (Case& c : cases) {
    std::vector<double> got;
    for (int32_t i = 0; i < c.list.count; ++i) got.push_back(elem_to_number(&c.list.items[i]));
    EXPECT_EQ(got, c.expected) << c.label;
    // The caller owns each built list and has to free it.
    valuelist_free(&c.list);
  }
  cmd_array_insert_to_array("a", "a", 1, 1, nullptr, nullptr, items);
  EXPECT_EQ(numbers("a"), (std::vector<double>{1, 9, 2, 3}));
  // Hash keys count from 1. Unshifting 9 onto {1, 9, 2, 3} gives five entries, with 9 under "1"
  // and 3 under "5".
  cmd_array_unshift_to_hash("h", "a", 1, nullptr, nullptr, items);
  EXPECT_EQ(hash_get_number("h", "1"), 9);
  EXPECT_EQ(hash_get_number("h", "5"), 3);
  // Leaves out two elements from index 1, the 9 and the 2. The source itself must stay whole, as
  // the last check confirms.
  cmd_array_without_to_array("w", "a", 1, 2, 1);
  EXPECT_EQ(numbers("w"), (std::vector<double>{1, 3}));
  EXPECT_EQ(numbers("a"), (std::vector<double>{1, 9, 2, 3}));
}

TEST_F(ItemListTest, ReplaceRuns) {
  const unsigned char flags[] = {1, 1};
  const double pattern[] = {1, 2};
  const double nine[] = {9};
  struct Case {
    std::vector<double> source;
    std::vector<double> expected;
  } cases[] = {{{1, 2, 1, 2, 2}, {9, 9, 2}}, {{1, 1, 2}, {1, 9}}, {{3}, {3}}};
  for (const Case& c : cases) {
    fill("r", c.source);
    cmd_replace_array_to_array("out", "r", 2, flags, pattern, 1, nine);
    EXPECT_EQ(numbers("out"), c.expected);
  }
  // A NULL pattern value needs a NULL element; a zero flag accepts anything.
  fill("r", {5, null(), 5, 7});
  const unsigned char wild[] = {0, 1};
  const double nulls[] = {0, null()};
  // The run 5, NULL matches and is replaced by zero items, which deletes it and leaves 5, 7.
  cmd_replace_array_to_array("out", "r", 2, wild, nulls, 0, nullptr);
  EXPECT_EQ(numbers("out"), (std::vector<double>{5, 7}));
}

TEST_F(ItemListTest, PrintForms) {
  fill("a", {1.5, null(), 3});
  testing::internal::CaptureStdout();
  cmd_array_pop_print("a", 3, 1);
  cmd_array_pop_print("a", 1, 1);
  std::string out = testing::internal::GetCapturedStdout();
  // The first pop prints all three elements with NULL shown as [NULL]. The array is then empty, so
  // the second pop prints the final [NULL], with no separator or newline between the calls.
  EXPECT_EQ(out, "1.5,[NULL],3[NULL]");
}

TEST_F(ItemListTest, GrowthRuleAndResize) {
  // The arguments are the used count and the capacity, and the result has room for one more item.
  // It starts at 16 and doubles when full; doubling 2^30 would pass the int32 range, so it stops
  // at 2147483647.
  EXPECT_EQ(list_grow_capacity(0, 0), 16);
  EXPECT_EQ(list_grow_capacity(3, 16), 16);
  EXPECT_EQ(list_grow_capacity(16, 16), 32);
  EXPECT_EQ(list_grow_capacity(1073741824, 1073741824), 2147483647);
  EXPECT_FALSE(arrayop_resize(nullptr, 3));
  fill("a", {1, 2, 3});
  ArrayDesc* a = array_find("a");
  // The argument is an upper index and not a count, so 2 keeps all three elements. Values below -1
  // act like -1, which drops the storage.
  EXPECT_TRUE(arrayop_resize(a, 2));
  EXPECT_EQ(numbers("a"), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(arrayop_resize(a, -1));
  EXPECT_EQ(a->upper_index, -1);
  EXPECT_FALSE(array_has_storage(a));
  EXPECT_TRUE(arrayop_resize(a, -40));
  EXPECT_EQ(a->upper_index, -1);
  EXPECT_TRUE(arrayop_resize(a, 4));  // the used count is left alone
  EXPECT_EQ(a->upper_index, 4);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(array_slot_number(a, i), 0);
  // Shared storage is copied first, whoever shares it.
  fill("s", {7, 8});
  array_assign("t", "s");
  arrayop_resize(array_find("t"), 0);
  EXPECT_EQ(numbers("s"), (std::vector<double>{7, 8}));
}

TEST_F(ItemListTest, AppendOverflowIsFatal) {
  EXPECT_EXIT(list_grow_capacity(5, 4), ::testing::ExitedWithCode(1), "Array append size overflow");
  // Under base -1 even the empty list is refused, although the same call gave 16 under base 0.
  opt_set_base(-1);
  EXPECT_EXIT(list_grow_capacity(0, 0), ::testing::ExitedWithCode(1), "Array append size overflow");
}

}  // namespace
