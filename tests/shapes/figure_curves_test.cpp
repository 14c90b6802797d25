// The recursive line figures' point generators: point lists of small cases worked by
// hand, the level caps and their notes, and the DRAW checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/shapes/figure_curves.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Calls the generator and takes over its list.
Points take(const std::function<IntPoint*(int32_t*)>& make) {
  // A generator that left the count unset would give an empty list here instead of a read of
  // random length.
  int32_t count = -1;
  IntPoint* list = make(&count);
  Points out;
  for (int32_t i = 0; i < count; ++i) out.emplace_back(list[i].x, list[i].y);
  // The list belongs to the caller and comes from the runtime's allocator, so it goes back through
  // mem_free once its points are copied.
  mem_free(list);
  return out;
}

}  // namespace

using FigureCurves = orvtest::RuntimeWorkDirTest;
// Its long tests (seconds in the optimised build) run in the release half only.
using FigureCurvesSlow = FigureCurves;
using FigureCurvesDeath = orvtest::RuntimeWorkDirTest;

// Expected points are rounded to whole pixels, with y growing downwards. In "koch 1" the apex
// (4.5,-2.6) becomes (5,-3). In "dragon 2" the first bend is (2,-2), then its two halves bend to
// opposite sides, giving (0,-2) and (2,0). "gosper 1" fits a step of 4, which makes the figure
// span the full size: 2.5 steps reach x=10, and the rows at 3.46 and 6.93 round to 3 and 7.
// "gosper small" shows that points rounding to the same pixel are not merged at this stage.
TEST_F(FigureCurves, SmallCases) {
  struct Case {
    const char* what;
    std::function<IntPoint*(int32_t*)> make;
    Points expected;
  } cases[] = {
      {"koch 1", [](int32_t* n) { return curve_koch_points(nullptr, 0, 0, 9, 0, 1, n); },
       {{0, 0}, {3, 0}, {5, -3}, {6, 0}, {9, 0}}},
      {"koch 0", [](int32_t* n) { return curve_koch_points(nullptr, 2, 3, 7, 8, 0, n); },
       {{2, 3}, {7, 8}}},
      {"snowflake 0", [](int32_t* n) { return curve_koch_snowflake_points(nullptr, 0, 0, 6, 0, n); },
       {{0, -3}, {3, 2}, {-3, 2}, {0, -3}}},
      {"dragon 1", [](int32_t* n) { return curve_dragon_points(nullptr, 0, 0, 2, 0, 1, n); },
       {{0, 0}, {1, -1}, {2, 0}}},
      {"dragon 2", [](int32_t* n) { return curve_dragon_points(nullptr, 0, 0, 4, 0, 2, n); },
       {{0, 0}, {0, -2}, {2, -2}, {2, 0}, {4, 0}}},
      {"dragon 0", [](int32_t* n) { return curve_dragon_points(nullptr, 1, 1, 5, 3, 0, n); },
       {{1, 1}, {5, 3}}},
      {"hilbert 1", [](int32_t* n) { return curve_hilbert_points(nullptr, 0, 0, 10, 10, 1, n); },
       {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
      {"hilbert 0", [](int32_t* n) { return curve_hilbert_points(nullptr, 4, 5, 10, 10, 0, n); },
       {{4, 5}}},
      {"peano 1", [](int32_t* n) { return curve_peano_points(nullptr, 0, 0, 8, 8, 1, n); },
       {{0, 0}, {4, 0}, {8, 0}, {8, 4}, {4, 4}, {0, 4}, {0, 8}, {4, 8}, {8, 8}}},
      {"gosper 0", [](int32_t* n) { return curve_gosper_points(nullptr, 0, 0, 10, 0, n); },
       {{0, 0}, {10, 0}}},
      {"gosper 1", [](int32_t* n) { return curve_gosper_points(nullptr, 0, 0, 10, 1, n); },
       {{0, 0}, {4, 0}, {6, 3}, {2, 3}, {0, 7}, {4, 7}, {8, 7}, {10, 3}}},
      {"gosper small", [](int32_t* n) { return curve_gosper_points(nullptr, 0, 0, 0.4, 0, n); },
       {{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(c.make), c.expected) << c.what;
  }
}

// The count depends on the level alone. Figures made by splitting segments have one point more
// than segments: Koch 4^3+1 = 65, snowflake 3*4^2+1 = 49, dragon 2^5+1 = 33, Gosper 7^2+1 = 50.
// Hilbert and Peano visit grid cells and have no extra point: 4^3 = 64 and 9^2 = 81.
TEST_F(FigureCurves, PointCountsAndEnds) {
  struct Case {
    const char* what;
    std::function<IntPoint*(int32_t*)> make;
    int32_t count;
  } cases[] = {
      {"koch 3", [](int32_t* n) { return curve_koch_points("K", 0, 0, 81, 0, 3, n); }, 65},
      {"snowflake 2", [](int32_t* n) { return curve_koch_snowflake_points("S", 50, 50, 60, 2, n); }, 49},
      {"dragon 5", [](int32_t* n) { return curve_dragon_points("D", 0, 0, 64, 0, 5, n); }, 33},
      {"hilbert 3", [](int32_t* n) { return curve_hilbert_points("H", 0, 0, 70, 70, 3, n); }, 64},
      {"peano 2", [](int32_t* n) { return curve_peano_points("P", 0, 0, 80, 80, 2, n); }, 81},
      {"gosper 2", [](int32_t* n) { return curve_gosper_points("G", 0, 0, 100, 2, n); }, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(c.make).size(), static_cast<size_t>(c.count)) << c.what;
  }
  Points snow = take([](int32_t* n) { return curve_koch_snowflake_points(nullptr, 50, 50, 60, 2, n); });
  // The closing point must equal the first exactly, otherwise the outline would be left open after
  // rounding.
  EXPECT_EQ(snow.front(), snow.back());
  Points dragon = take([](int32_t* n) { return curve_dragon_points(nullptr, 3, 4, 40, -7, 6, n); });
  // A slanted base line with a negative end: however the inner points round, both ends must stay
  // exactly as given.
  EXPECT_EQ(dragon.front(), std::make_pair(3, 4));
  EXPECT_EQ(dragon.back(), std::make_pair(40, -7));
  Points hilbert = take([](int32_t* n) { return curve_hilbert_points(nullptr, 0, 0, 30, 30, 2, n); });
  // The curve starts at the top left and finishes at the top right of its box. Level 1 shows this
  // in the small cases, and level 2 must keep it.
  EXPECT_EQ(hilbert.back(), std::make_pair(30, 0));
}

// Each level is one above the cap, and the size of the list shows which level was really used:
// 2^18+1 for the dragon, 4^12 = 2^24 for Hilbert, 9^6 = 531441 for Peano, 7^7+1 = 823544 for
// Gosper and 4^8+1 = 65537 for Koch. The 8-pixel figures hold far fewer pixels than that, so
// repeated points are plainly kept.
TEST_F(FigureCurvesSlow, LevelsAboveTheCapsWriteOneNoteEach) {
  EXPECT_EQ(take([](int32_t* n) { return curve_dragon_points(nullptr, 0, 0, 8, 0, 19, n); }).size(), (1u << 18) + 1);
  // The first argument is the name shown in the note. "X" replaces HILBERT there, while nullptr in
  // the other calls falls back to the figure's own name.
  EXPECT_EQ(take([](int32_t* n) { return curve_hilbert_points("X", 0, 0, 8, 8, 13, n); }).size(), 1u << 24);
  EXPECT_EQ(take([](int32_t* n) { return curve_peano_points(nullptr, 0, 0, 8, 8, 7, n); }).size(), 531441u);
  EXPECT_EQ(take([](int32_t* n) { return curve_gosper_points(nullptr, 0, 0, 8, 8, n); }).size(), 823544u);
  EXPECT_EQ(take([](int32_t* n) { return curve_koch_points(nullptr, 0, 0, 8, 0, 9, n); }).size(), 65537u);
  // Read once after all five calls: one line per call, in call order, so a note written again
  // inside the recursion would show up as an extra line.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"DRAGON\") の level は 18 までを推奨します。このため 18 扱いで処理しました。\n"
            "[NOTE] DRAW(\"X\") の level は 12 までを推奨します。このため 12 扱いで処理しました。\n"
            "[NOTE] DRAW(\"PEANO\") の level は 6 までを推奨します。このため 6 扱いで処理しました。\n"
            "[NOTE] DRAW(\"GOSPER\") の level は 7 までを推奨します。このため 7 扱いで処理しました。\n"
            "[NOTE] DRAW(\"KOCH\") の level は 8 までを推奨します。このため 8 扱いで処理しました。\n");
}

// Every case has exactly one bad argument, so the message can come only from that check. Zero is
// refused for width, height and size, while level is refused only below 0, since level 0 is a
// valid figure in the small cases. The returned lists are not taken over because each call has to
// end the process.
TEST_F(FigureCurvesDeath, Checks) {
  // Only a place for the count to go. The calls run in child processes, so its value here stays 0.
  int32_t n = 0;
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { curve_koch_points(nullptr, 0, 0, 1, 1, -1, &n); },
       "DRAW KOCH failed: level must be 0 or greater / 【DRAW】コッホ曲線の level は 0 以上を指定してください。"},
      {[&] { curve_koch_snowflake_points(nullptr, 0, 0, 0, 1, &n); },
       "DRAW KOCHSNOWFLAKE failed: size must be greater than zero / 【DRAW】コッホ雪片の size は 0 より大きい値を指定してください。"},
      {[&] { curve_koch_snowflake_points(nullptr, 0, 0, 5, -1, &n); },
       "DRAW KOCHSNOWFLAKE failed: level must be 0 or greater / 【DRAW】コッホ雪片の level は 0 以上を指定してください。"},
      {[&] { curve_dragon_points(nullptr, 0, 0, 1, 1, -1, &n); },
       "DRAW DRAGON failed: level must be 0 or greater / 【DRAW】ドラゴン曲線の level は 0 以上を指定してください。"},
      {[&] { curve_hilbert_points(nullptr, 0, 0, 0, 5, 1, &n); },
       "DRAW HILBERT failed: width must be greater than zero / 【DRAW】ヒルベルト曲線の width は 0 より大きい値を指定してください。"},
      {[&] { curve_hilbert_points(nullptr, 0, 0, 5, 0, 1, &n); },
       "DRAW HILBERT failed: height must be greater than zero / 【DRAW】ヒルベルト曲線の height は 0 より大きい値を指定してください。"},
      {[&] { curve_hilbert_points(nullptr, 0, 0, 5, 5, -1, &n); },
       "DRAW HILBERT failed: level must be 0 or greater / 【DRAW】ヒルベルト曲線の level は 0 以上を指定してください。"},
      {[&] { curve_peano_points(nullptr, 0, 0, 0, 5, 1, &n); },
       "DRAW PEANO failed: width must be greater than zero / 【DRAW】ペアノ曲線の width は 0 より大きい値を指定してください。"},
      {[&] { curve_peano_points(nullptr, 0, 0, 5, 0, 1, &n); },
       "DRAW PEANO failed: height must be greater than zero / 【DRAW】ペアノ曲線の height は 0 より大きい値を指定してください。"},
      {[&] { curve_peano_points(nullptr, 0, 0, 5, 5, -1, &n); },
       "DRAW PEANO failed: level must be 0 or greater / 【DRAW】ペアノ曲線の level は 0 以上を指定してください。"},
      {[&] { curve_gosper_points(nullptr, 0, 0, 0, 1, &n); },
       "DRAW GOSPER failed: size must be greater than zero / 【DRAW】ゴスパー曲線の size は 0 より大きい有限値を指定してください。"},
      {[&] { curve_gosper_points(nullptr, 0, 0, 5, -1, &n); },
       "DRAW GOSPER failed: level must be 0 or greater / 【DRAW】ゴスパー曲線の level は 0 以上を指定してください。"},
  };
  for (const Case& c : cases) {
    // Exit code and message are both checked, and the message is repeated on failure to show which
    // case broke.
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), orvtest::exact(c.message)) << c.message;
  }
}
