// L-system tree: presets and their notes, the steps each preset draws, step lengths and pen
// widths taken over from the previous expansion, turns and jitter, the branch-stack limit,
// the paints left as they were, the checks and their messages, and the explicit-stack
// reading against a recursive reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "generate/generate_testing.h"
#include "generate/tree_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/fractal_tree.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/lsystem_tree.h"
#include "runtime/generate/shape_helpers.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::clear_screen;
using gentest::fatal;
using gentest::pixels;
using gentest::px;

const double kNan = std::numeric_limits<double>::quiet_NaN();

struct LsysArgs {
  double x = 100, y = 190, length = 40, angle = 90, depth = 1;
  const char* preset = nullptr;
  double scale = 0.5, turnAngle = kNan;
  const char* colorMode = nullptr;
  double leafSize = kNan, seed = 1, jitterAngle = kNan;
  const char* variant = nullptr;
  double directColor = kNan;
  double rgba[8] = {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan};
};

void lsys(const char* name, const LsysArgs& a) {
  cmd_createimage_lsystem_tree(name, a.x, a.y, a.length, a.angle, a.depth, a.preset, a.scale,
                               a.turnAngle, a.colorMode, a.leafSize, a.seed, a.jitterAngle,
                               a.variant, a.directColor, a.rgba[0], a.rgba[1], a.rgba[2],
                               a.rgba[3], a.rgba[4], a.rgba[5], a.rgba[6], a.rgba[7]);
}

LsysArgs red_branches() {
  LsysArgs a;
  a.directColor = 1;
  const double v[8] = {1, 0, 0, 255, 0, 0, 1, 255};
  std::copy(v, v + 8, a.rgba);
  return a;
}

double channel_sum(const char* name, int32_t c) {
  std::vector<double> v = pixels(name);
  double sum = 0;
  for (size_t i = static_cast<size_t>(c); i < v.size(); i += 4) sum += v[i];
  return sum;
}

// The reading as the plain recursion it describes, recording every step's length and pen
// width.
void reference_reading(const char* text, int32_t depth, int32_t preset, ArrayDesc* t, int32_t w,
                       int32_t h, TurtleState* turtle, double scale, double left, double right,
                       double ratio, int32_t leaf, double jitter, Lcg64State* st,
                       const Paint& branch, const Paint& leafPaint,
                       std::vector<std::pair<double, int32_t>>* steps) {
  TurtleState stack[kLsystemMaxBranchStates];
  int32_t sp = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case 'F':
      case 'G':
        if (depth > 0) {
          TurtleState child = *turtle;
          child.length *= scale;
          child.penWidth = std::max(gen_round_to_int(std::max(1, child.penWidth) * ratio), 1);
          reference_reading(gen_lsystem_rule(preset), depth - 1, preset, t, w, h, &child, scale,
                            left, right, ratio, leaf, jitter, st, branch, leafPaint, steps);
          *turtle = child;
        } else {
          if (turtle->length > 0) steps->push_back({turtle->length, turtle->penWidth});
          gen_turtle_line(t, w, h, turtle, leaf, branch, leafPaint);
        }
        break;
      case '+':
        turtle->heading += left + gen_lcg64_jitter(st, jitter);
        break;
      case '-':
        turtle->heading -= right + gen_lcg64_jitter(st, jitter);
        break;
      case '[':
        stack[sp++] = *turtle;
        break;
      case ']':
        if (sp > 0) *turtle = stack[--sp];
        break;
      default:
        break;
    }
  }
}

}  // namespace

using LsystemTree = orvtest::RuntimeWorkDirTest;
using LsystemTreeDeath = orvtest::RuntimeWorkDirTest;

TEST_F(LsystemTree, Presets) {
  struct Case {
    const char* word;
    int32_t value;
  } cases[] = {{nullptr, kLsystemClassic}, {"", kLsystemClassic},    {"classic", kLsystemClassic},
               {"標準", kLsystemClassic},  {"Bush", kLsystemBush},    {"茂み", kLsystemBush},
               {"FAN", kLsystemFan},       {"扇", kLsystemFan},       {"sparse", kLsystemSparse},
               {"疎", kLsystemSparse}};
  for (const Case& c : cases) EXPECT_EQ(gen_parse_lsystem_preset(c.word), c.value) << c.word;
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  struct Table {
    int32_t preset;
    const char* rule;
    double angle, ratio;
  } table[] = {{kLsystemClassic, "F[+F]F[-F]F", 22.5, 0.74},
               {kLsystemBush, "F[+F]F[-F][F]", 18, 0.8},
               {kLsystemFan, "F[+F][-F][++F][--F]", 25, 0.76},
               {kLsystemSparse, "FF[+F][-F]", 20, 0.7}};
  for (const Table& t : table) {
    EXPECT_STREQ(gen_lsystem_rule(t.preset), t.rule);
    EXPECT_EQ(gen_lsystem_preset_angle(t.preset), t.angle);
    EXPECT_EQ(gen_lsystem_preset_ratio(t.preset), t.ratio);
  }
  EXPECT_STREQ(gen_lsystem_axiom(), "F");
}

TEST_F(LsystemTree, DepthZeroIsOneStep) {
  // One step of the full length from (100, 190) upwards, with its leaf at (100, 150).
  clear_screen("T", 200, 200);
  LsysArgs a = red_branches();
  a.depth = 0;
  a.leafSize = 2;
  lsys("T", a);
  EXPECT_EQ(px("T", 100, 190, 0), 1);
  EXPECT_EQ(px("T", 100, 160, 0), 1);
  EXPECT_EQ(px("T", 100, 150, 2), 1);
  EXPECT_EQ(px("T", 101, 150, 2), 1);
  EXPECT_EQ(px("T", 98, 150, 2), 1);
  EXPECT_EQ(px("T", 102, 150, 3), 0);
  EXPECT_EQ(px("T", 100, 147, 3), 0);
  EXPECT_EQ(array_find_or_error("T")->used_count, 200 * 200 * 4);

  // The turtle ends at the unrounded end of its step.
  clear_screen("U", 50, 50);
  ArrayDesc* u = draw_select_target("U");
  TurtleState turtle{10.25, 20, 0, 7.5, 1};
  Lcg64State st = gen_lcg64_seed(1);
  Paint p = gen_make_rgba_color(1, 1, 1, 255);
  gen_run_lsystem_turtle("F", 0, kLsystemClassic, u, 50, 50, &turtle, 0.5, 20, 20, 0.7, 0, 0,
                         &st, p, p);
  EXPECT_EQ(turtle.x, 17.75);
  EXPECT_EQ(turtle.y, 20);
}

TEST_F(LsystemTree, StepsOfEachPreset) {
  // Blending by ADD counts every pixel every step paints. At depth 1 each preset reads its
  // rule once with steps of length * scale: CLASSIC, BUSH and FAN 5 steps, SPARSE 4.
  clear_screen("One", 200, 200);
  cmd_draw_drawmode("One", 1);
  LsysArgs a = red_branches();
  a.turnAngle = 90;
  a.depth = 0;
  a.length = 10;
  lsys("One", a);
  double perStep = channel_sum("One", 0);
  ASSERT_GT(perStep, 0);
  struct Case {
    const char* preset;
    int steps;
  } cases[] = {{"CLASSIC", 5}, {"BUSH", 5}, {"FAN", 5}, {"SPARSE", 4}};
  for (const Case& c : cases) {
    clear_screen("T", 200, 200);
    cmd_draw_drawmode("T", 1);
    a.depth = 1;
    a.length = 20;
    a.preset = c.preset;
    lsys("T", a);
    EXPECT_EQ(channel_sum("T", 0), c.steps * perStep) << c.preset;
  }
}

TEST_F(LsystemTree, ExpansionsTakeOverLengthAndWidth) {
  // CLASSIC at depth 2, length 64, scale 0.5, pen 8: five steps of 16 at width 4, ten of 8
  // at width 3, ten of 4 at width 2; the reading draws what the recursion draws.
  Paint branch = gen_make_rgba_color(200, 10, 10, 255);
  clear_screen("R", 200, 200);
  ArrayDesc* r = draw_select_target("R");
  TurtleState tr{100, 190, 90, 64, 8};
  Lcg64State sr = gen_lcg64_seed(1);
  std::vector<std::pair<double, int32_t>> steps;
  reference_reading("F", 2, kLsystemClassic, r, 200, 200, &tr, 0.5, 22.5, 22.5, 0.74, 0, 0, &sr,
                    branch, branch, &steps);
  std::vector<std::pair<double, int32_t>> expected;
  for (int i = 0; i < 5; ++i) expected.push_back({16, 4});
  for (int i = 0; i < 10; ++i) expected.push_back({8, 3});
  for (int i = 0; i < 10; ++i) expected.push_back({4, 2});
  EXPECT_EQ(steps, expected);

  treetest::painted_canvas("T", 200, 200, 8);
  cmd_draw_strokeset("T", 200, 10, 10, 255);
  LsysArgs a;
  a.depth = 2;
  a.length = 64;
  lsys("T", a);
  gentest::expect_same_elements(pixels("R"), pixels("T"), "recursion");
}

TEST_F(LsystemTree, TurnsJitterAndPresetNote) {
  LsysArgs a = red_branches();
  a.depth = 2;
  a.preset = "FAN";
  clear_screen("A", 200, 200);
  lsys("A", a);
  a.turnAngle = 25;
  clear_screen("B", 200, 200);
  lsys("B", a);
  EXPECT_EQ(pixels("A"), pixels("B"));
  // turnAngle 0: every step of a reading lies on one line, the picture of one straight
  // step twice as long.
  a.turnAngle = 0;
  a.depth = 1;
  clear_screen("Z", 200, 200);
  lsys("Z", a);
  LsysArgs straight = red_branches();
  straight.depth = 0;
  clear_screen("S", 200, 200);
  lsys("S", straight);
  EXPECT_EQ(pixels("Z"), pixels("S"));

  // Without jitter the seed does not matter; with it, it does.
  a.turnAngle = kNan;
  a.depth = 3;
  a.preset = nullptr;
  const double jitters[] = {kNan, 0};
  for (double j : jitters) {
    a.jitterAngle = j;
    a.seed = 2;
    clear_screen("C", 200, 200);
    lsys("C", a);
    a.seed = 99;
    clear_screen("D", 200, 200);
    lsys("D", a);
    EXPECT_EQ(pixels("C"), pixels("D"));
  }
  a.jitterAngle = 10;
  clear_screen("E", 200, 200);
  lsys("E", a);
  EXPECT_NE(pixels("C"), pixels("E"));

  // An unknown preset draws CLASSIC and writes its note; an unknown colour word writes the
  // fractal tree's note.
  a.jitterAngle = kNan;
  a.preset = "WEED";
  a.colorMode = "purple";
  clear_screen("F", 200, 200);
  lsys("F", a);
  EXPECT_EQ(pixels("F"), pixels("C"));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE L-SYSTEMTREE の preset WEED には未対応です。このため CLASSIC 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE フラクタルツリー の colorMode purple には未対応です。このため PEN 扱いで処理しました。\n");
}

TEST_F(LsystemTree, BranchStates) {
  // 256 open brackets fit one reading; an unmatched ] is ignored; brackets restore the
  // position, heading, length and pen width.
  clear_screen("T", 50, 50);
  ArrayDesc* t = draw_select_target("T");
  Paint p = gen_make_rgba_color(1, 1, 1, 255);
  Lcg64State st = gen_lcg64_seed(1);
  std::string text(256, '[');
  text += "F]]]";
  TurtleState turtle{5, 5, 0, 3, 1};
  gen_run_lsystem_turtle(text.c_str(), 0, kLsystemClassic, t, 50, 50, &turtle, 0.5, 10, 10, 0.7,
                         0, 0, &st, p, p);
  EXPECT_EQ(turtle.x, 5);
  turtle = {5, 5, 0, 3, 1};
  gen_run_lsystem_turtle("]F+ \t\r\nGx", 0, kLsystemClassic, t, 50, 50, &turtle, 0.5, 90, 90, 0.7,
                         0, 0, &st, p, p);
  EXPECT_EQ(turtle.x, 8);
  EXPECT_EQ(turtle.y, 2);
}

TEST_F(LsystemTree, PaintsRestored) {
  treetest::painted_canvas("T", 150, 150, 4);
  treetest::PaintFields before = treetest::paint_fields("T");
  LsysArgs a;
  a.x = 75;
  a.y = 140;
  a.depth = 3;
  a.colorMode = "SAKURA";
  a.leafSize = 2;
  a.variant = "WINDSWEPT";
  lsys("T", a);
  EXPECT_TRUE(treetest::paint_fields("T") == before);
}

TEST_F(LsystemTree, ReadingMatchesRecursion) {
  // Every preset at depths 0 to 3 with jitter, leaves and a shrinking pen: the same pixels
  // and the same generator afterwards.
  Paint branch = gen_make_rgba_color(90, 60, 30, 255);
  Paint leaf = gen_make_rgba_color(30, 200, 60, 255);
  for (int32_t preset = kLsystemClassic; preset <= kLsystemSparse; ++preset) {
    for (int32_t depth = 0; depth <= 3; ++depth) {
      clear_screen("W", 160, 160);
      clear_screen("R", 160, 160);
      ArrayDesc* w = draw_select_target("W");
      TurtleState tw{80, 150, 90, 70, 5};
      Lcg64State sw = gen_lcg64_seed(0.5);
      gen_run_lsystem_turtle("F", depth, preset, w, 160, 160, &tw, 0.6, 21, 27, 0.8, 1, 9, &sw,
                             branch, leaf);
      ArrayDesc* r = draw_select_target("R");
      TurtleState tr{80, 150, 90, 70, 5};
      Lcg64State sr = gen_lcg64_seed(0.5);
      std::vector<std::pair<double, int32_t>> steps;
      reference_reading("F", depth, preset, r, 160, 160, &tr, 0.6, 21, 27, 0.8, 1, 9, &sr, branch,
                        leaf, &steps);
      gentest::expect_same_elements(pixels("R"), pixels("W"), "recursion");
      EXPECT_EQ(sw.state, sr.state) << preset << " " << depth;
      EXPECT_EQ(tw.x, tr.x);
      EXPECT_EQ(tw.heading, tr.heading);
    }
  }
}

TEST_F(LsystemTree, DepthOfABillionFinishes) {
  // A depth of 10^9 ends at once: steps whose length runs out to 0 (scales up to one half)
  // or past the double range draw nothing; a length stuck at the smallest subnormal (a
  // scale above one half) moves no coordinate, so with an opaque paint and a pen of 1 the
  // one step at the start is the whole tree. For every preset, jitter, leaves, colours and
  // variant; the paints as they were.
  struct Case {
    const char* preset;
    double scale, jitter, leaf;
    const char* colorMode;
    const char* variant;
    bool directColor;
    int32_t pen;
    bool draws;
  };
  const Case cases[] = {
      {nullptr, 0.5, kNan, kNan, nullptr, nullptr, false, 3, false},
      {"CLASSIC", 0.5, 15, 3, "GREEN", nullptr, false, 1, false},
      {"CLASSIC", 1e-300, kNan, kNan, "NIGHT", nullptr, false, 2, false},
      {"BUSH", 2, 10, 2, nullptr, nullptr, true, 1, false},
      {"FAN", 1e300, kNan, kNan, "GOLD", nullptr, false, 4, false},
      {"BUSH", 0.9, kNan, 2, "AUTUMN", "WIDE", false, 1, true},
      {"FAN", 0.99, 30, kNan, nullptr, "WINDSWEPT", true, 1, true},
      {"SPARSE", 0.72, 5, 1, "PEN", "SLIM", false, 1, true},
      {"CLASSIC", 0.6, kNan, 3, "SAKURA", nullptr, false, 1, true},
  };
  for (const Case& c : cases) {
    treetest::painted_canvas("T", 200, 200, c.pen);
    const treetest::PaintFields fields = treetest::paint_fields("T");
    const std::vector<double> before = pixels("T");
    LsysArgs a = c.directColor ? red_branches() : LsysArgs{};
    a.depth = 1e9;
    a.preset = c.preset;
    a.scale = c.scale;
    a.jitterAngle = c.jitter;
    a.leafSize = c.leaf;
    a.colorMode = c.colorMode;
    a.variant = c.variant;
    lsys("T", a);
    EXPECT_TRUE(treetest::paint_fields("T") == fields) << c.scale;
    const std::vector<double> after = pixels("T");
    const int32_t reach = (std::isnan(c.leaf) ? 0 : static_cast<int32_t>(c.leaf)) + 1;
    bool changed = false;
    for (int32_t y = 0; y < 200; ++y) {
      for (int32_t x = 0; x < 200; ++x) {
        const size_t i = 4 * (static_cast<size_t>(y) * 200 + static_cast<size_t>(x));
        if (std::equal(after.begin() + i, after.begin() + i + 4, before.begin() + i)) continue;
        changed = true;
        EXPECT_TRUE(c.draws && std::abs(x - 100) <= reach && std::abs(y - 190) <= reach)
            << c.scale << " " << x << "," << y;
      }
    }
    EXPECT_EQ(changed, c.draws) << c.scale;
  }
}

TEST_F(LsystemTree, UnreachedStepsAsThePlainReading) {
  // Where the plain reading finishes with steps of length 0 or infinity at depth 0 it draws
  // nothing either, and with steps too short to move the turtle every step is the one at
  // the start: the command leaves the same pixels as the reading.
  struct Case {
    int32_t depth;
    double scale, length;
  };
  const Paint branch = gen_make_rgba_color(1, 0, 0, 255);
  const Paint leaf = gen_make_rgba_color(0, 0, 1, 255);
  const Case cases[] = {{3, 1e-200, 40}, {5, 1e-70, 40}, {6, 1e60, 40}, {4, 1e-300, 40},
                        {3, 0.9, 1e-320}, {5, 0.75, 1e-310}, {4, 0.6, 3e-16}};
  for (const Case& c : cases) {
    for (int32_t preset = kLsystemClassic; preset <= kLsystemSparse; ++preset) {
      treetest::painted_canvas("R", 120, 120, 1);
      ArrayDesc* r = draw_select_target("R");
      TurtleState turtle{60, 110, 90, c.length, 1};
      Lcg64State st = gen_lcg64_seed(1);
      gen_run_lsystem_turtle("F", c.depth, preset, r, 120, 120, &turtle, c.scale,
                             gen_lsystem_preset_angle(preset), gen_lsystem_preset_angle(preset),
                             gen_lsystem_preset_ratio(preset), 2, 9, &st, branch, leaf);
      treetest::painted_canvas("W", 120, 120, 1);
      LsysArgs a = red_branches();
      a.x = 60;
      a.y = 110;
      a.length = c.length;
      a.depth = c.depth;
      a.scale = c.scale;
      a.leafSize = 2;
      a.jitterAngle = 9;
      const char* const words[] = {"CLASSIC", "BUSH", "FAN", "SPARSE"};
      a.preset = words[preset];
      lsys("W", a);
      gentest::expect_same_elements(pixels("R"), pixels("W"), "plain reading");
    }
  }
}

TEST_F(LsystemTreeDeath, Messages) {
  struct Case {
    LsysArgs args;
    const char* message;
  };
  auto with = [](auto change) {
    LsysArgs a;
    change(a);
    return a;
  };
  const Case cases[] = {
      {with([](LsysArgs& a) { a.y = kNan; }), kGenMsgFigureCorner},
      {with([](LsysArgs& a) { a.length = -1; }), "CREATEIMAGE failed: length must be greater than zero / 【CREATEIMAGE】length は 0 より大きい有限値を指定してください。"},
      {with([](LsysArgs& a) { a.angle = INFINITY; }), "CREATEIMAGE failed: angle must be a finite number / 【CREATEIMAGE】angle には有限の数値を指定してください。"},
      {with([](LsysArgs& a) { a.depth = kNan; }), "CREATEIMAGE failed: depth must be a finite number / 【CREATEIMAGE】depth には有限の数値を指定してください。"},
      {with([](LsysArgs& a) { a.scale = 0; }), "CREATEIMAGE failed: scale must be greater than zero / 【CREATEIMAGE】scale は 0 より大きい有限値を指定してください。"},
      {with([](LsysArgs& a) { a.turnAngle = -INFINITY; }), "CREATEIMAGE failed: turnAngle must be a finite number / 【CREATEIMAGE】turnAngle には有限の数値を指定してください。"},
      {with([](LsysArgs& a) { a.jitterAngle = INFINITY; }), "CREATEIMAGE failed: jitterAngle must be a finite number / 【CREATEIMAGE】jitterAngle には有限の数値を指定してください。"},
      {with([](LsysArgs& a) { a.directColor = INFINITY; }), "CREATEIMAGE failed: direct color flag must be a finite number / 【CREATEIMAGE】直接色指定フラグには有限の数値を指定してください。"},
      {with([](LsysArgs& a) { a.depth = -0.5; }), "CREATEIMAGE failed: depth must be 0 or greater / 【CREATEIMAGE】depth は 0 以上を指定してください。"},
      {with([](LsysArgs& a) { a.directColor = -1; }), "CREATEIMAGE failed: branch/leaf RGBA colors must be finite numbers / 【CREATEIMAGE】幹色と葉色の RGBA には有限の数値を指定してください。"},
  };
  clear_screen("T", 100, 100);
  std::vector<double> before = pixels("T");
  for (const Case& c : cases) {
    EXPECT_EXIT(lsys("T", c.args), testing::ExitedWithCode(1), fatal(c.message)) << c.message;
  }
  EXPECT_EQ(pixels("T"), before);

  // The 257th open bracket of one reading stops the program.
  auto overflow = [] {
    ArrayDesc* t = draw_select_target("T");
    Paint p = gen_make_rgba_color(1, 1, 1, 255);
    std::string text(257, '[');
    Lcg64State st = gen_lcg64_seed(1);
    TurtleState turtle{5, 5, 0, 3, 1};
    gen_run_lsystem_turtle(text.c_str(), 0, kLsystemClassic, t, 100, 100, &turtle, 0.5, 10, 10,
                           0.7, 0, 0, &st, p, p);
  };
  EXPECT_EXIT(overflow(), testing::ExitedWithCode(1), fatal(kGenMsgLsystemStack));
  EXPECT_STREQ(kGenMsgLsystemStack,
               "CREATEIMAGE failed: L-SYSTEMTREE branch stack overflow / 【CREATEIMAGE】L-SYSTEMTREE の分岐スタックがあふれました。");
}

TEST_F(LsystemTreeDeath, ReadingsCountAgainstTheMemoryLimit) {
  // The readings in progress are tracked memory: depth 10^6 under a limit 2 MiB above what
  // is held stops with the fatal memory error, not a crash.
  clear_screen("T", 100, 100);
  LsysArgs a = red_branches();
  a.depth = 1e6;
  a.scale = 1;
  a.length = 1;
  auto run = [&] {
    cmd_option_memorylimit(std::ceil(static_cast<double>(mem_used_bytes()) / 1048576) + 2);
    lsys("T", a);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "Memory allocation was stopped before the ORVALINDE memory limit was exceeded");
}

TEST_F(LsystemTreeDeath, DepthThatCannotFitEndsAtOnce) {
  // The first F descends one reading per level before any line: depths beyond what the
  // limit holds end in the memory error at once when the steps keep a length.
  for (double depth : {1e9, 2147483647.0, 2e7}) {
    clear_screen("T", 100, 100);
    LsysArgs a = red_branches();
    a.depth = depth;
    a.scale = 1;
    auto run = [&] {
      cmd_option_memorylimit(256);
      lsys("T", a);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "Memory allocation was stopped before the ORVALINDE memory limit was exceeded")
        << depth;
  }
}

TEST_F(LsystemTreeDeath, DeepReadingReachesDepthZero) {
  // Depth 10^5 nests a hundred thousand readings before the first step is drawn at depth 0.
  // That step starts at the largest int32 and goes one pixel to the right, past the range:
  // the run ends in that failure exactly when the reading has gone all the way down without
  // exhausting the call stack.
  clear_screen("T", 200, 200);
  LsysArgs a = red_branches();
  a.x = std::numeric_limits<int32_t>::max();
  a.y = 100;
  a.angle = 0;
  a.depth = 1e5;
  a.scale = 1;
  a.length = 1;
  EXPECT_EXIT(lsys("T", a), testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
}
