// Variable frames and scalars: name rules, constants, read-only system names, the frame
// chain's read and write rules, RETURN_REG, SWAP, long names, and scalars resolved once per
// scope epoch.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "support/test_support.h"

namespace {

class Frames : public testing::Test {
 protected:
  void SetUp() override {
    baseline_ = mem_used_bytes();
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  void TearDown() override { frame_free_all(); }
  orvtest::ScopedWorkDir work_;
  uint64_t baseline_ = 0;  // fatal reports write __BASIC_ERROR.log here
  // Pushes a GOSUBX-like frame in front of the current one.
  static VarFrame* push() {
    VarFrame* f = frame_new(frame_current());
    f->gosubx_marker = 1;
    frame_set_current(f);
    frame_set_count(frame_count() + 1);
    return f;
  }
  static void pop() {
    VarFrame* f = frame_current();
    frame_set_current(f->outer);
    frame_set_count(frame_count() - 1);
    frame_free(f);
  }
};

using FramesDeath = Frames;

}  // namespace

TEST_F(Frames, UnassignedNumberReadsNull) {
  EXPECT_TRUE(rt_is_null(var_get_number("X")));
  EXPECT_EQ(rt_truth(var_get_number("X")), 0);
  EXPECT_EQ(rt_equal(var_get_number("X"), var_get_number("X")), 1.0);
  EXPECT_EQ(rt_less(var_get_number("X"), 5), 0.0);
  EXPECT_EQ(frame_find_number(frame_current(), "X"), nullptr);  // reading never creates
  var_set_number("X", 3);
  EXPECT_EQ(var_get_number("X"), 3);
  var_set_number("X", rt_null_value());
  EXPECT_TRUE(rt_is_null(var_get_number("X")));
}

TEST_F(Frames, NameRules) {
  const char* scalar_ok[] = {"a", "Z9", "_c", "@x", "@_k", "__ANY", "RETURN_REG", "return_Reg", "a$", "__",
                             "a\xE3\x81\x82", "ovlnd:assignment_target_1"};
  for (const char* n : scalar_ok) {
    var_check_scalar_name(n);
  }
  EXPECT_TRUE(var_is_constant_name("_X"));
  EXPECT_TRUE(var_is_constant_name("@_X"));
  EXPECT_FALSE(var_is_constant_name("X_"));
  EXPECT_TRUE(var_is_system_name("__OS"));
  EXPECT_FALSE(var_is_system_name("_OS"));
  EXPECT_TRUE(var_is_return_register("return_reg"));
  EXPECT_FALSE(var_is_return_register("@RETURN_REG"));
  EXPECT_FALSE(var_is_return_register("RETURN_REGX"));
}

TEST_F(FramesDeath, BadNamesAreFatal) {
  const char* bad[] = {"", "1a", "@1", "$", "_1", "@", "\xE3\x81\x82", "_\xE3\x81\x82"};
  for (const char* n : bad) {
    EXPECT_EXIT(var_check_scalar_name(n), testing::ExitedWithCode(1), "Invalid scalar name") << n;
    EXPECT_EXIT(var_check_array_name(n), testing::ExitedWithCode(1), "Invalid array name") << n;
  }
  EXPECT_EXIT(var_check_scalar_name(nullptr), testing::ExitedWithCode(1), "Invalid scalar name");
}

TEST_F(FramesDeath, ConstantsAssignOnce) {
  var_set_number("_X", 1);
  EXPECT_EQ(var_get_number("_X"), 1);
  EXPECT_EXIT(var_set_number("_X", 2), testing::ExitedWithCode(1), "Cannot reassign to constant");
  var_set_string("_S", "a");
  EXPECT_EXIT(var_set_string("_S", "b"), testing::ExitedWithCode(1), "Cannot reassign to constant");
  EXPECT_EXIT(var_check_writable("_S", 1), testing::ExitedWithCode(1), "Cannot reassign to constant");
  var_check_writable("_S", 0);  // no numeric _S yet
  var_set_number("@_G", 5);
  EXPECT_EQ(frame_find_number(frame_global(), "@_G")->constant_flag, 1);
}

TEST_F(FramesDeath, SystemNamesAreReadOnly) {
  EXPECT_EXIT(var_set_number("__FOO", 1), testing::ExitedWithCode(1), "Read-only constant");
  EXPECT_EXIT(var_set_string("__FOO", "x"), testing::ExitedWithCode(1), "Read-only constant");
  EXPECT_EXIT(var_check_writable("__OS", 1), testing::ExitedWithCode(1), "Read-only constant");
}

TEST_F(FramesDeath, UnsetStringIsFatal) {
  EXPECT_EXIT(var_get_string("S$"), testing::ExitedWithCode(1), "String value not found");
  var_set_string("S$", "x");
  var_set_string("S$", nullptr);  // unset again
  EXPECT_EXIT(var_get_string("S$"), testing::ExitedWithCode(1), "String value not found");
}

TEST_F(FramesDeath, NoFrameIsFatal) {
  frame_free_all();
  EXPECT_EXIT(var_set_number("A", 1), testing::ExitedWithCode(1), "No active variable frame");
  EXPECT_EXIT(var_get_number("RETURN_REG"), testing::ExitedWithCode(1), "No active variable frame");
  EXPECT_EXIT(var_number_get_or_create(nullptr, "A"), testing::ExitedWithCode(1), "No active variable frame");
  EXPECT_TRUE(rt_is_null(var_get_number("A")));  // a read without frames is NULL
}

TEST_F(Frames, StringsAreCopiedAndFreed) {
  std::string text = "hello";
  var_set_string("S$", text.c_str());
  text[0] = 'j';
  EXPECT_STREQ(var_get_string("S$"), "hello");
  var_set_string("S$", var_get_string("S$") + 1);  // assigning part of itself
  EXPECT_STREQ(var_get_string("S$"), "ello");
  var_set_string("S$", "");
  EXPECT_STREQ(var_get_string("S$"), "");
  frame_free_all();
  EXPECT_EQ(mem_used_bytes(), baseline_);
  frame_set_current(frame_new(nullptr));
}

TEST_F(Frames, WritesGoToTheCurrentFrameReadsSearchOutwards) {
  var_set_number("A", 1);
  var_set_number("@A", 10);
  push();
  EXPECT_EQ(var_get_number("A"), 1);  // found in the outer frame
  var_set_number("A", 2);             // creates a local A
  EXPECT_EQ(var_get_number("A"), 2);
  var_set_number("@A", 11);  // the global '@' variable, distinct from A
  var_set_string("T$", "inner");
  pop();
  EXPECT_EQ(var_get_number("A"), 1);
  EXPECT_EQ(var_get_number("@A"), 11);
  EXPECT_EQ(frame_find_string(frame_current(), "T$"), nullptr);
}

TEST_F(Frames, ReturnRegisterInAnyCase) {
  var_set_number("return_reg", 7);
  EXPECT_EQ(var_get_number("RETURN_REG"), 7);
  EXPECT_EQ(var_get_number("Return_Reg"), 7);
  EXPECT_EQ(frame_find_number(frame_current(), "return_reg"), nullptr);
  VarFrame* f = push();
  EXPECT_TRUE(rt_is_null(var_get_number("RETURN_REG")));  // NULL in a new frame
  var_set_number("RETURN_REG", 9);
  EXPECT_EQ(f->return_reg.number, 9);
  pop();
  EXPECT_EQ(var_get_number("RETURN_REG"), 7);
}

TEST_F(FramesDeath, SwapExchangesAndGuardsConstants) {
  var_set_number("A", 1);
  var_swap_number("A", "B");
  EXPECT_TRUE(rt_is_null(var_get_number("A")));
  EXPECT_EQ(var_get_number("B"), 1);
  var_set_string("S$", "s");
  var_swap_string("S$", "T$");
  EXPECT_STREQ(var_get_string("T$"), "s");
  EXPECT_EQ(frame_find_string(frame_current(), "S$")->text, nullptr);
  var_swap_number("A", "A");
  EXPECT_EXIT(var_swap_number("A", "_NEW"), testing::ExitedWithCode(1), "Cannot reassign to constant");
  EXPECT_EXIT(var_swap_string("_NEW$", "T$"), testing::ExitedWithCode(1), "Cannot reassign to constant");
}

// Names over 35 bytes are cut the same way when stored and when looked up, so the second
// assignment updates the first record and reads find it.
TEST_F(Frames, LongNamesAreCutConsistently) {
  std::string long_name(50, 'a');
  std::string same_prefix = std::string(35, 'a') + "zzz";
  var_set_number(long_name.c_str(), 1);
  var_set_number(long_name.c_str(), 2);
  EXPECT_EQ(var_get_number(long_name.c_str()), 2);
  EXPECT_EQ(var_get_number(same_prefix.c_str()), 2);  // same first 35 bytes, same variable
  int count = 0;
  for (NumericScalar* n = frame_current()->numbers; n; n = n->next) ++count;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(frame_current()->numbers->name), std::string(35, 'a'));
  EXPECT_TRUE(rt_is_null(var_get_number(std::string(34, 'a').c_str())));
  var_set_string(long_name.c_str(), "x");
  EXPECT_STREQ(var_get_string(same_prefix.c_str()), "x");
}

TEST_F(Frames, FrameHelpers) {
  VarFrame* g = frame_current();
  EXPECT_EQ(frame_global(), g);
  VarFrame* f = push();
  EXPECT_EQ(frame_global(), g);
  EXPECT_EQ(frame_select_for_name("@v"), g);
  EXPECT_EQ(frame_select_for_name("v"), f);
  EXPECT_EQ(frame_find_array_owner("arr"), f);
  EXPECT_EQ(frame_find_hash_owner("@h"), g);
  EXPECT_EQ(frame_count(), 2);
  frame_free_all();
  EXPECT_EQ(frame_current(), nullptr);
  EXPECT_EQ(frame_global(), nullptr);
  EXPECT_EQ(frame_count(), 0);
  frame_free(nullptr);
  frame_set_current(frame_new(nullptr));
}

TEST_F(Frames, ResolvedTargetsAreTheRecordsReadsAndStoresReach) {
  // No record yet: neither target; reading still creates nothing.
  EXPECT_EQ(var_number_read_target("A"), nullptr);
  EXPECT_EQ(var_number_write_target("A"), nullptr);
  uint64_t before = var_scope_epoch();
  var_set_number("A", 1);
  EXPECT_NE(var_scope_epoch(), before);  // a record was created
  NumericScalar* a = frame_find_number(frame_current(), "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(var_number_read_target("A"), a);
  EXPECT_EQ(var_number_write_target("A"), a);
  before = var_scope_epoch();
  var_set_number("A", 2);  // a store into an existing record keeps the epoch
  EXPECT_EQ(var_scope_epoch(), before);
  var_number_store(a, 5);
  EXPECT_EQ(var_get_number("A"), 5);
  var_number_store(a, rt_null_value());
  EXPECT_TRUE(rt_is_null(var_get_number("A")));
  EXPECT_TRUE(rt_is_null(var_number_value(a)));
  var_set_number("A", -0.0);
  EXPECT_TRUE(std::signbit(var_number_value(a)));
  // A constant is read through its record but never stored into that way.
  var_set_number("_K", 7);
  EXPECT_NE(var_number_read_target("_K"), nullptr);
  EXPECT_EQ(var_number_write_target("_K"), nullptr);
  // System names, RETURN_REG and invalid names are never resolved.
  for (const char* name : {"__ARRAY_X", "RETURN_REG", "return_reg", "1A", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(var_number_read_target(name), nullptr) << (name ? name : "(null)");
    EXPECT_EQ(var_number_write_target(name), nullptr) << (name ? name : "(null)");
  }
}

TEST_F(Frames, ResolvedTargetsFollowTheFrameChain) {
  var_set_number("A", 1);
  var_set_number("@G", 2);
  NumericScalar* outer = var_number_read_target("A");
  NumericScalar* global = var_number_read_target("@G");
  uint64_t before = var_scope_epoch();
  push();
  EXPECT_NE(var_scope_epoch(), before);  // another frame is current
  EXPECT_EQ(var_number_read_target("A"), outer);  // reads search outwards
  EXPECT_EQ(var_number_write_target("A"), nullptr);  // a store would create a local A
  EXPECT_EQ(var_number_read_target("@G"), global);
  EXPECT_EQ(var_number_write_target("@G"), global);
  var_set_number("A", 3);
  NumericScalar* local = var_number_read_target("A");
  EXPECT_NE(local, outer);
  EXPECT_EQ(var_number_write_target("A"), local);
  before = var_scope_epoch();
  pop();
  EXPECT_NE(var_scope_epoch(), before);  // a frame was freed
  EXPECT_EQ(var_number_read_target("A"), outer);
  EXPECT_EQ(var_get_number("A"), 1);
}

// Compiled code keeps an array record found by name on the same terms as a scalar's: the
// epoch moves as array records are created and freed, and stands while elements change.
TEST_F(Frames, ArrayRecordsMoveTheEpochAsTheyComeAndGo) {
  uint64_t before = var_scope_epoch();
  ArrayDesc* outer = cmd_dim("P", 3);
  EXPECT_NE(var_scope_epoch(), before);
  before = var_scope_epoch();
  array_set_number_at("P", 0, 5);
  cmd_dim("P", 5);  // a new storage in the same record
  array_set_number_at("P", 0, 5);
  EXPECT_EQ(array_find("P"), outer);
  EXPECT_EQ(var_scope_epoch(), before);
  push();
  EXPECT_EQ(array_find("P"), outer);
  ArrayDesc* local = array_get_or_create(frame_current(), "P");
  before = var_scope_epoch();
  EXPECT_NE(local, outer);
  EXPECT_EQ(array_find("P"), local);
  pop();  // frees the local record
  EXPECT_NE(var_scope_epoch(), before);
  EXPECT_EQ(array_find("P"), outer);
  EXPECT_EQ(array_get_number_at("P", 0), 5);
}

// A caller that keeps resolved records while the epoch stands, as compiled programs do,
// against the same operations by name: a seeded random run over names of both frames,
// constants, '@' names, frame pushes and pops finds no difference in any read.
TEST_F(Frames, ResolvedAccessMatchesAccessByName) {
  const char* const kNames[] = {"A", "B", "@A", "@C", "_K", "LONG_NAME_THAT_IS_CUT_AFTER_35_BYTES_X"};
  constexpr int kCount = 6;
  struct Resolved {
    uint64_t epoch = 0;
    NumericScalar* read[kCount] = {};
    NumericScalar* write[kCount] = {};
    void refresh(const char* const* names) {
      if (epoch == var_scope_epoch()) return;
      for (int i = 0; i < kCount; ++i) {
        read[i] = var_number_read_target(names[i]);
        write[i] = var_number_write_target(names[i]);
      }
      epoch = var_scope_epoch();
    }
  } r;
  std::mt19937 rng(1234);
  int depth = 0;
  for (int step = 0; step < 20000; ++step) {
    int name = static_cast<int>(rng() % kCount);
    double value = static_cast<double>(rng() % 7) - 3;
    if (rng() % 11 == 0) value = rt_null_value();
    switch (rng() % 8) {
      case 0:
        if (depth < 4) {
          push();
          ++depth;
        }
        break;
      case 1:
        if (depth > 0) {
          pop();
          --depth;
        }
        break;
      case 2:
      case 3: {  // store by the resolved record when there is one, else by name
        if (name == 4 && frame_find_number(frame_select_for_name("_K"), "_K")) break;  // a constant once
        r.refresh(kNames);
        if (r.write[name]) {
          var_number_store(r.write[name], value);
        } else {
          var_set_number(kNames[name], value);
        }
        break;
      }
      case 4:
        if (name == 4) break;
        var_set_number(kNames[name], value);
        break;
      default: {  // read both ways
        r.refresh(kNames);
        double by_name = var_get_number(kNames[name]);
        double resolved = r.read[name] ? var_number_value(r.read[name]) : var_get_number(kNames[name]);
        ASSERT_EQ(rt_is_null(by_name), rt_is_null(resolved)) << "step " << step << " " << kNames[name];
        if (!rt_is_null(by_name)) {
          ASSERT_EQ(by_name, resolved) << "step " << step << " " << kNames[name];
        }
        break;
      }
    }
  }
  while (depth-- > 0) pop();
}
