// Pythagoras tree: the trunk square, the children's sides for several angles, the LEVEL and
// WOOD ramps and the PEN paint, skipped zero-length bases, the paints left as they were,
// the checks and their messages, and the explicit-stack walk against a recursive reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "generate/tree_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/pythagoras_tree.h"
#include "runtime/generate/shape_helpers.h"
#include "runtime/shapes/polygon_fill.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::clear_screen;
using gentest::fatal;
using gentest::pixels;
using gentest::px;

const double kNan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> rgba_at(const char* name, int32_t x, int32_t y) {
  return {px(name, x, y, 0), px(name, x, y, 1), px(name, x, y, 2), px(name, x, y, 3)};
}

// Pixels of the named picture whose colour is (r, g, b).
int64_t count_colour(const char* name, double r, double g, double b) {
  std::vector<double> v = pixels(name);
  int64_t n = 0;
  for (size_t i = 0; i + 3 < v.size(); i += 4) n += v[i] == r && v[i + 1] == g && v[i + 2] == b;
  return n;
}

// The tree as a plain recursion over the same square filler.
void reference_square(ArrayDesc* t, int32_t w, int32_t h, double x0, double y0, double x1,
                      double y1, double angle, int32_t depth, int32_t total, int32_t code,
                      const Paint& pen) {
  double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len) || depth < 1) return;
  double nx = dy / len, ny = -dx / len;
  Paint colour = gen_pythagoras_color(code, depth, total, &pen);
  gen_fill_square_on_edge(t, w, h, x0, y0, x1, y1, &colour);
  if (depth == 1) return;
  double t0x = x0 + nx * len, t0y = y0 + ny * len, t1x = x1 + nx * len, t1y = y1 + ny * len;
  double a = angle * 3.141592653589793 / 180, c = std::cos(a), s = std::sin(a);
  double ax = t0x + dx * c * c + nx * len * c * s;
  double ay = t0y + dy * c * c + ny * len * c * s;
  reference_square(t, w, h, t0x, t0y, ax, ay, angle, depth - 1, total, code, pen);
  reference_square(t, w, h, ax, ay, t1x, t1y, angle, depth - 1, total, code, pen);
}

}  // namespace

using PythagorasTree = orvtest::RuntimeWorkDirTest;
using PythagorasTreeDeath = orvtest::RuntimeWorkDirTest;

TEST_F(PythagorasTree, Words) {
  struct Case {
    const char* word;
    int32_t value;
  } cases[] = {{nullptr, kPythagorasPen}, {"", kPythagorasPen},        {"pen", kPythagorasPen},
               {"ペン", kPythagorasPen},  {"Level", kPythagorasLevel}, {"レベル", kPythagorasLevel},
               {"Wood", kPythagorasWood}, {"木", kPythagorasWood}};
  for (const Case& c : cases) EXPECT_EQ(gen_parse_pythagoras_color_mode(c.word), c.value) << c.word;
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  EXPECT_EQ(gen_parse_pythagoras_color_mode("wooden"), kPythagorasPen);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"ピタゴラスの木\") の colorMode \"wooden\" には未対応です。このため PEN 扱いで処理しました。\n");
}

TEST_F(PythagorasTree, Ramps) {
  struct Case {
    int32_t code, depth, total;
    uint8_t r, g, b;
  } cases[] = {
      {kPythagorasLevel, 1, 1, 40, 90, 220},  {kPythagorasLevel, 2, 2, 40, 90, 220},
      {kPythagorasLevel, 1, 2, 140, 210, 145}, {kPythagorasWood, 3, 3, 118, 82, 44},
      {kPythagorasWood, 1, 2, 83, 141, 38},   {kPythagorasLevel, 0, 0, 40, 90, 220},
  };
  for (const Case& c : cases) {
    Paint p = gen_pythagoras_color(c.code, c.depth, c.total, nullptr);
    EXPECT_EQ(p.kind, kPaintSolid);
    EXPECT_EQ(p.r, c.r) << c.code << " " << c.depth << "/" << c.total;
    EXPECT_EQ(p.g, c.g) << c.code << " " << c.depth << "/" << c.total;
    EXPECT_EQ(p.b, c.b) << c.code << " " << c.depth << "/" << c.total;
    EXPECT_EQ(p.a, 255);
  }
  // PEN takes the paint it is given; without one it falls back to the WOOD ramp.
  Paint pen = gen_make_rgba_color(1, 2, 3, 4);
  EXPECT_EQ(gen_pythagoras_color(kPythagorasPen, 1, 2, &pen).r, 1);
  EXPECT_EQ(gen_pythagoras_color(kPythagorasPen, 1, 2, nullptr).r, 83);
}

TEST_F(PythagorasTree, TrunkSquare) {
  // Level 1 at (50, 80), size 20: the square from (40, 60) to (60, 80), in the stroke paint.
  treetest::painted_canvas("T", 100, 100, 1);
  cmd_createimage_pythagoras_tree("T", 50, 80, 20, 45, 1, 1, 1, nullptr);
  const std::vector<double> stroke{44, 55, 66, 255}, none{0, 0, 0, 0};
  EXPECT_EQ(rgba_at("T", 40, 60), stroke);
  EXPECT_EQ(rgba_at("T", 59, 79), stroke);
  EXPECT_EQ(rgba_at("T", 39, 70), none);
  EXPECT_EQ(rgba_at("T", 60, 70), none);
  EXPECT_EQ(rgba_at("T", 50, 59), none);
  EXPECT_EQ(rgba_at("T", 50, 80), none);
  EXPECT_EQ(count_colour("T", 44, 55, 66), 400);
  EXPECT_EQ(array_find_or_error("T")->used_count, 100 * 100 * 4);
}

TEST_F(PythagorasTree, ChildrenSides) {
  // Level 2, size 40 at (100, 150): the children take the LEVEL colour 140, 210, 145. Their
  // areas add up to the trunk's (the theorem); their centres lie where the sides put them.
  struct Case {
    double angle, leftSide, rightSide;
  } cases[] = {{45, 40 / std::sqrt(2.0), 40 / std::sqrt(2.0)},
               {30, 40 * std::cos(30 * 3.141592653589793 / 180), 20}};
  for (const Case& c : cases) {
    clear_screen("T", 200, 200);
    cmd_createimage_pythagoras_tree("T", 100, 150, 40, c.angle, 2, 1, 1, "LEVEL");
    EXPECT_EQ(count_colour("T", 40, 90, 220), 1600) << c.angle;
    int64_t children = count_colour("T", 140, 210, 145);
    double area = c.leftSide * c.leftSide + c.rightSide * c.rightSide;
    // Tilted edges gain or lose at most about half a pixel along their length.
    double halfPerimeter = 2 * (c.leftSide + c.rightSide);
    EXPECT_NEAR(static_cast<double>(children), area, halfPerimeter) << c.angle;
    // Left child on T0 = (80, 110) to A; right child on A to T1 = (120, 110).
    double t = c.angle * 3.141592653589793 / 180;
    double ax = 80 + 40 * std::cos(t) * std::cos(t), ay = 110 - 40 * std::cos(t) * std::sin(t);
    // Each child's centre: the middle of its base moved half a side along its normal
    // (dy, -dx) / len.
    double lx = (80 + ax) / 2 + (ay - 110) / 2, ly = (110 + ay) / 2 - (ax - 80) / 2;
    double rx = (ax + 120) / 2 + (110 - ay) / 2, ry = (ay + 110) / 2 - (120 - ax) / 2;
    EXPECT_EQ(px("T", static_cast<int32_t>(lx), static_cast<int32_t>(ly), 0), 140) << c.angle;
    EXPECT_EQ(px("T", static_cast<int32_t>(rx), static_cast<int32_t>(ry), 0), 140) << c.angle;
  }
  // WOOD at level 2.
  clear_screen("W", 200, 200);
  cmd_createimage_pythagoras_tree("W", 100, 150, 40, 45, 2, 1, 1, "wood");
  EXPECT_EQ(count_colour("W", 118, 82, 44), 1600);
  EXPECT_GT(count_colour("W", 83, 141, 38), 1500);
}

TEST_F(PythagorasTree, StraightStackSkipsZeroBases) {
  // Angle 0 with whole numbers stacks equal squares straight up; every right child has a
  // base of zero length and is skipped with its subtree.
  clear_screen("T", 40, 100);
  cmd_createimage_pythagoras_tree("T", 20, 95, 10, 0, 4, 1, 1, "LEVEL");
  EXPECT_EQ(px("T", 20, 90, 2), 220);  // trunk
  EXPECT_EQ(px("T", 20, 80, 2), gen_pythagoras_color(kPythagorasLevel, 3, 4, nullptr).b);
  EXPECT_EQ(px("T", 20, 60, 2), gen_pythagoras_color(kPythagorasLevel, 1, 4, nullptr).b);
  EXPECT_EQ(px("T", 20, 54, 3), 0);
  EXPECT_EQ(px("T", 14, 70, 3), 0);
  EXPECT_EQ(px("T", 25, 70, 3), 0);
  // A million levels finish: the skipped children never pile up.
  clear_screen("M", 40, 100);
  cmd_createimage_pythagoras_tree("M", 20, 95, 10, 0, 1e6, 1, 1, nullptr);
  EXPECT_EQ(px("M", 20, 10, 3), 255);
}

TEST_F(PythagorasTree, PaintsRestored) {
  treetest::painted_canvas("T", 120, 120, 3);
  treetest::PaintFields before = treetest::paint_fields("T");
  cmd_createimage_pythagoras_tree("T", 60, 110, 20, 40, 5, 1, 1, "LEVEL");
  EXPECT_TRUE(treetest::paint_fields("T") == before);
  EXPECT_EQ(paint_registers()->fill.r, 77);
  EXPECT_EQ(paint_registers()->fillTileMode, kTileLocal);
}

TEST_F(PythagorasTree, WalkMatchesRecursion) {
  Paint pen = gen_make_rgba_color(9, 8, 7, 255);
  const int32_t codes[] = {kPythagorasPen, kPythagorasLevel, kPythagorasWood};
  for (int32_t code : codes) {
    for (int32_t level = 1; level <= 9; ++level) {
      clear_screen("W", 160, 160);
      clear_screen("R", 160, 160);
      ArrayDesc* w = draw_select_target("W");
      gen_draw_pythagoras_square(w, 160, 160, 70.5, 150, 90.25, 149, 37, level, level, 1, 1, code, pen);
      ArrayDesc* r = draw_select_target("R");
      reference_square(r, 160, 160, 70.5, 150, 90.25, 149, 37, level, level, code, pen);
      gentest::expect_same_elements(pixels("R"), pixels("W"), "recursion");
    }
  }
}

TEST_F(PythagorasTreeDeath, Messages) {
  clear_screen("T", 100, 100);
  struct Case {
    double x, y, size, angle, level, scaleLeft, scaleRight;
    const char* message;
  } cases[] = {
      {kNan, 1, 10, 45, 3, 1, 1, kGenMsgFigureCorner},
      {1, 1, 0, 45, 3, 1, 1, "CREATEIMAGE failed: size must be greater than zero / 【CREATEIMAGE】size は 0 より大きい有限値を指定してください。"},
      {1, 1, 10, INFINITY, 3, 1, 1, "CREATEIMAGE failed: angle must be a finite number / 【CREATEIMAGE】angle には有限の数値を指定してください。"},
      {1, 1, 10, 45, kNan, 1, 1, "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。"},
      {1, 1, 10, 45, 3, 0, 1, "CREATEIMAGE failed: scaleLeft must be greater than zero / 【CREATEIMAGE】scaleLeft は 0 より大きい有限値を指定してください。"},
      {1, 1, 10, 45, 3, 1, kNan, "CREATEIMAGE failed: scaleRight must be greater than zero / 【CREATEIMAGE】scaleRight は 0 より大きい有限値を指定してください。"},
      {1, 1, 10, 45, 0.2, 1, 1, "CREATEIMAGE failed: level must be 1 or greater / 【CREATEIMAGE】level は 1 以上を指定してください。"},
  };
  std::vector<double> before = pixels("T");
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_createimage_pythagoras_tree("T", c.x, c.y, c.size, c.angle, c.level,
                                                c.scaleLeft, c.scaleRight, nullptr),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  EXPECT_EQ(pixels("T"), before);
}


namespace {

// One tree on a fresh w x h canvas by the bounded walk or the plain one.
struct WalkCase {
  double x0, y0, x1, y1, angle;
  int32_t level, code;
  int32_t alpha;      // the PEN paint's alpha (below 255: the forward walk)
  int32_t blend;      // the target's blend mode
};

std::vector<double> walk_pixels(const WalkCase& c, bool plain) {
  clear_screen("W", 120, 90);
  ArrayDesc* w = draw_select_target("W");
  // A background the squares are blended over where the paint does not set pixels.
  for (int32_t y = 0; y < 90; y += 7) {
    const double xy[8] = {0, static_cast<double>(y), 120, static_cast<double>(y), 120,
                          y + 3.0, 0, y + 3.0};
    paint_registers()->fill = gen_make_rgba_color(200, 100, 50, 255);
    paint_fill_polygon(w, 120, 90, xy, 4);
  }
  w->draw.blendMode = c.blend;
  const Paint pen = gen_make_rgba_color(9, 80, 170, c.alpha);
  if (plain) {
    gen_draw_pythagoras_square_plain(w, 120, 90, c.x0, c.y0, c.x1, c.y1, c.angle, c.level,
                                     c.level, 1, 1, c.code, pen);
  } else {
    gen_draw_pythagoras_square(w, 120, 90, c.x0, c.y0, c.x1, c.y1, c.angle, c.level, c.level, 1,
                               1, c.code, pen);
  }
  return pixels("W");
}

}  // namespace

TEST_F(PythagorasTree, BoundedWalkMatchesPlainWalk) {
  // Trees the plain walk finishes: whole, partly or wholly off the picture, tiny, huge,
  // at angles with shrinking and barely shrinking sides, in the three colour codes, with
  // paints that set pixels (the backward walk) and ones that blend (the forward walk).
  const WalkCase cases[] = {
      {50, 85, 70, 85, 45, 14, kPythagorasLevel, 255, kBlendReplace},
      {50, 85, 70, 85, 45, 14, kPythagorasPen, 255, kBlendReplace},
      {50, 85, 70, 85, 45, 14, kPythagorasWood, 255, kBlendReplace},
      {50, 85, 70, 85, 45, 12, kPythagorasPen, 128, kBlendReplace},
      {50, 85, 70, 85, 45, 12, kPythagorasLevel, 255, kBlendAdd},
      {40.3, 88.7, 61.9, 87.2, 37, 15, kPythagorasLevel, 255, kBlendReplace},
      {40.3, 88.7, 61.9, 87.2, 37, 13, kPythagorasPen, 90, kBlendReplace},
      {55, 80, 63, 80, 30, 16, kPythagorasLevel, 255, kBlendReplace},
      {55, 80, 63, 80, 60, 16, kPythagorasWood, 255, kBlendReplace},
      {55, 80, 63, 80, 80, 16, kPythagorasPen, 255, kBlendReplace},
      {55, 80, 63, 80, 10, 16, kPythagorasLevel, 255, kBlendReplace},
      {55, 80, 63, 80, 1, 14, kPythagorasLevel, 255, kBlendReplace},
      {55, 80, 63, 80, -30, 14, kPythagorasLevel, 255, kBlendReplace},
      {55, 80, 63, 80, 135, 14, kPythagorasWood, 255, kBlendReplace},
      {55, 80, 63, 80, 200, 14, kPythagorasLevel, 255, kBlendReplace},
      {20, 50, 20.5, 50, 45, 18, kPythagorasLevel, 255, kBlendReplace},  // sub-pixel squares
      {60.2, 40.7, 60.21, 40.7, 41, 18, kPythagorasLevel, 255, kBlendReplace},
      {60.2, 40.7, 60.21, 40.7, 41, 14, kPythagorasPen, 60, kBlendReplace},
      {-40, 120, -10, 120, 45, 14, kPythagorasLevel, 255, kBlendReplace},  // off the left edge
      {150, 60, 170, 60, 45, 14, kPythagorasLevel, 255, kBlendReplace},   // right of the picture
      {10, -30, 30, -30, 45, 14, kPythagorasLevel, 255, kBlendReplace},   // above it, growing up
      {-200, 400, 300, 400, 45, 10, kPythagorasLevel, 255, kBlendReplace},  // the trunk holds it
      {30, 70, 30, 50, 45, 14, kPythagorasLevel, 255, kBlendReplace},       // an upright base
      {50, 89, 60, 89, 0, 40, kPythagorasLevel, 255, kBlendReplace},        // a straight column
      {50.3, 89, 60.1, 89, 0, 40, kPythagorasPen, 255, kBlendReplace},
      {50, 85, 62, 85, 90, 20, kPythagorasLevel, 255, kBlendReplace},
      {50, 85, 62, 85, 89.999, 18, kPythagorasLevel, 255, kBlendReplace},
      {52.3, 86, 67.9, 85.4, 45, 21, kPythagorasLevel, 255, kBlendReplace},  // deep, visible
      {52.3, 86, 67.9, 85.4, 37, 21, kPythagorasPen, 255, kBlendReplace},
  };
  for (const WalkCase& c : cases) {
    const std::vector<double> plain = walk_pixels(c, true);
    const std::vector<double> ours = walk_pixels(c, false);
    size_t diffs = 0;
    for (size_t i = 0; i < plain.size(); ++i) diffs += plain[i] != ours[i];
    EXPECT_EQ(diffs, 0u)
        << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " angle " << c.angle
        << " level " << c.level << " code " << c.code << " alpha " << c.alpha;
  }
}

namespace {

struct HostileTreeCase {
  double x, y, size, angle, level;
  const char* mode;
  int32_t probeX, probeY;  // a pixel of the trunk, or -1
};

// Each case finishes (the test's time limit is the guard) with the pixels it needs.
void draw_hostile_trees(const std::vector<HostileTreeCase>& cases) {
  for (const HostileTreeCase& c : cases) {
    clear_screen("H", 200, 200);
    cmd_createimage_pythagoras_tree("H", c.x, c.y, c.size, c.angle, c.level, 1, 1, c.mode);
    if (c.probeX >= 0) {
      EXPECT_EQ(px("H", c.probeX, c.probeY, 3), 255) << c.angle;
    }
  }
}

}  // namespace

TEST_F(PythagorasTree, HostileLevelsFinish) {
  // Levels whose plain walk would fill 2^level - 1 squares, where the picture needs few of
  // them.
  draw_hostile_trees({
      {100.5, 100.5, 1e-3, 45, 1e9, "LEVEL", -1, -1},  // every square within a pixel
      {1e12, 1e12, 30, 45, 1e9, "LEVEL", -1, -1},      // wholly off the picture
      {100, 5e6, 1e7, 45, 1e9, "LEVEL", 100, 100},     // the trunk covers the picture
  });
}

using PythagorasTreeSlow = PythagorasTree;

TEST_F(PythagorasTreeSlow, VisibleDeepLevelsFinish) {
  // Visible trees whose squares below a pixel fill only pixels a later square fills as well.
  draw_hostile_trees({
      {100, 190, 30, 45, 40, "LEVEL", 100, 180},  // squares down to 1e-5 px
      {100, 190, 30, 37, 64, "LEVEL", 100, 180},  // down to 1e-11 px
      {100, 190, 30, 60, 64, "WOOD", 100, 180},
      {100, 190, 30, 30, 64, nullptr, 100, 180},
  });
}

TEST_F(PythagorasTreeDeath, PictureThatCannotFitEndsAtOnce) {
  // The backward walk's byte per pixel is asked for before the first square: a limit that
  // cannot hold it ends in the memory error with the picture untouched.
  clear_screen("T", 2000, 2000);
  auto run = [] {
    cmd_option_memorylimit(std::ceil(static_cast<double>(mem_used_bytes()) / 1048576) + 1);
    cmd_createimage_pythagoras_tree("T", 1000, 1990, 300, 45, 1e9, 1, 1, "LEVEL");
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "Memory allocation was stopped before the ORVALINDE memory limit was exceeded");
}

TEST_F(PythagorasTree, BudgetCountedFirstDrawsTheSame) {
  // A blended tree whose 2^level - 1 squares exceed the budget is counted before it is
  // filled: when the squares it meets fit, it draws what the plain walk draws.
  const Paint pen = gen_make_rgba_color(9, 80, 170, 60);
  std::vector<double> want;
  for (int pass = 0; pass < 2; ++pass) {
    clear_screen("W", 120, 90);
    ArrayDesc* w = draw_select_target("W");
    if (pass == 0) {
      gen_draw_pythagoras_square_plain(w, 120, 90, 60.2, 40.7, 60.21, 40.7, 41, 14, 14, 1, 1,
                                       kPythagorasPen, pen);
      want = pixels("W");
    } else {
      gen_draw_pythagoras_square(w, 120, 90, 60.2, 40.7, 60.21, 40.7, 41, 14, 14, 1, 1,
                                 kPythagorasPen, pen, 4096);
      EXPECT_EQ(pixels("W"), want);
    }
  }
}

TEST_F(PythagorasTreeDeath, WalkPastItsBudgetStops) {
  // Visible trees of level 10^9 (squares that fall below a unit in the last place keep one
  // child base of their length, so chains run on to the last level) stop when the squares
  // they meet pass the budget (here small, so each ends at once): the backward walk of
  // paints that set pixels and the forward walk's count of blended ones.
  struct Case {
    double angle;
    int32_t code, alpha;
    int64_t budget;
  };
  const Case cases[] = {
      {45, kPythagorasLevel, 255, 20000},
      {37, kPythagorasPen, 255, 20000},
      {45, kPythagorasLevel, 128, 20000},
      {60, kPythagorasWood, 255, 1},
  };
  for (const Case& c : cases) {
    clear_screen("W", 200, 200);
    ArrayDesc* w = draw_select_target("W");
    const Paint pen = gen_make_rgba_color(9, 80, 170, c.alpha);
    auto run = [&] {
      gen_draw_pythagoras_square(w, 200, 200, 85, 190, 115, 190, c.angle, 1000000000, 1000000000,
                                 1, 1, c.code, pen, c.budget);
    };
    const std::string message =
        "CREATEIMAGE failed: level needs more than " + std::to_string(c.budget) +
        " squares or branches / 【CREATEIMAGE】level が大きすぎます。描く正方形または枝が " +
        std::to_string(c.budget) + " 個を超えます。";
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), fatal(message.c_str())) << c.angle;
  }
}
