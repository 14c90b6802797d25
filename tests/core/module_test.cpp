// The module list as the core loops over it: every exit slot and every fatal release is
// filled exactly once, the core comes first, names and system constants are not given
// twice, and a subsystem's constant answers through the core's lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "runtime/core/module.h"
#include "runtime/core/sysconst.h"
#include "support/runtime_fixture.h"

namespace {

using ModuleList = orvtest::RuntimeTest;

// Walks the registered module list and checks the promises the core depends on when it loops over
// it. Handlers, release steps, constants and messages are gathered across all modules, so a gap or
// a clash between two modules shows up here. The list itself must be non-empty, hold no null
// entries and start with the core.
TEST(Modules, CoreComesFirstAndNamesAreDistinct) {
  auto modules = rt_modules();
  ASSERT_FALSE(modules.empty());
  EXPECT_STREQ(modules[0]->name, "core");
  std::set<std::string> names;
  for (const RuntimeModule* m : modules) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->name, nullptr);
    EXPECT_TRUE(names.insert(m->name).second) << m->name;
  }
}

// Counts over all modules for each slot from first to last; 0 means nobody fills it and 2 means
// two modules claim it.
TEST(Modules, EveryExitSlotHasExactlyOneHandler) {
  for (int slot = static_cast<int>(ExitSlot::kCtrlHandler); slot <= static_cast<int>(ExitSlot::kWatchdog); ++slot) {
    int count = 0;
    for (const RuntimeModule* m : rt_modules()) {
      for (const ExitHandler& h : m->exit_handlers) {
        if (static_cast<int>(h.slot) == slot) {
          ++count;
          EXPECT_NE(h.run, nullptr) << m->name << " slot " << slot;
        }
      }
    }
    EXPECT_EQ(count, 1) << "slot " << slot;
  }
}

TEST(Modules, EveryFatalReleaseRunsExactlyOnce) {
  // The enum's end marker is itself a real step, so the range includes it.
  for (int step = static_cast<int>(FatalRelease::kInputBuffers); step <= static_cast<int>(FatalRelease::kLast);
       ++step) {
    int count = 0;
    for (const RuntimeModule* m : rt_modules()) {
      for (const FatalReleaseStep& r : m->fatal_releases) {
        if (static_cast<int>(r.step) == step) {
          ++count;
          EXPECT_NE(r.run, nullptr) << m->name << " step " << step;
        }
      }
    }
    EXPECT_EQ(count, 1) << "step " << step;
  }
}

TEST_F(ModuleList, SubsystemConstantsAreUniqueAndAnswerThroughTheCore) {
  // One set serves both kinds, so a string constant and a number constant may not share a name
  // either.
  std::set<std::string> names;
  for (const RuntimeModule* m : rt_modules()) {
    for (const StringConstant& c : m->string_constants) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      // Compares addresses, so the lookup must return this very table entry, not another with an
      // equal name.
      EXPECT_EQ(modules_find_string_constant(c.name), &c);
      EXPECT_STREQ(var_get_string_constant(c.name), c.value()) << c.name;
    }
    for (const NumberConstant& c : m->number_constants) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      EXPECT_EQ(modules_find_number_constant(c.name), &c);
      double want = c.value();
      double got = sysconst_get_number(c.name);
      // NaN never equals itself, so a constant that is NULL needs its own comparison.
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << c.name;
    }
  }
  EXPECT_EQ(modules_find_string_constant("__NO_SUCH_CONSTANT"), nullptr);
  EXPECT_EQ(modules_find_number_constant(nullptr), nullptr);
}

TEST(Modules, MessageRowsHaveAKeyAndAJapaneseHalf) {
  for (const RuntimeModule* m : rt_modules()) {
    for (const MessageRow& row : m->messages) {
      EXPECT_NE(row.keys[0], nullptr) << m->name;
      ASSERT_NE(row.japanese, nullptr) << m->name;
      // E3 is the first UTF-8 byte of the opening bracket; checking one byte also rules out an
      // empty text.
      EXPECT_EQ(row.japanese[0], '\xE3') << m->name << ": " << row.japanese;  // "【"
    }
  }
  EXPECT_EQ(modules_japanese_for("no key in here"), nullptr);
  EXPECT_EQ(modules_japanese_for(nullptr), nullptr);
}

}  // namespace
