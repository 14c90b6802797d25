// Fractal tree: words and variants, the trunk and its leaf, levels, colours (palettes,
// explicit and PEN), the seeded jitter independent of RND, the paints left as they were,
// the checks and their messages, and the explicit-stack walk against a recursive reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "runtime/generate/fractal_tree.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/shape_helpers.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::clear_screen;
using gentest::fatal;
using gentest::pixels;
using gentest::px;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// The arguments of one call, with the defaults the tests start from.
struct TreeArgs {
  double x = 100, y = 190, length = 50, angle = 90, level = 1, scale = 0.7;
  double leftAngle = 25, rightAngle = 25, widthRatio = 0.7;
  const char* colorMode = nullptr;
  double leafSize = kNan, seed = 1, jitterAngle = kNan;
  const char* variant = nullptr;
  double directColor = kNan;
  double rgba[8] = {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan};
};

void tree(const char* name, const TreeArgs& a) {
  cmd_createimage_fractal_tree(name, a.x, a.y, a.length, a.angle, a.level, a.scale, a.leftAngle,
                               a.rightAngle, a.widthRatio, a.colorMode, a.leafSize, a.seed,
                               a.jitterAngle, a.variant, a.directColor, a.rgba[0], a.rgba[1],
                               a.rgba[2], a.rgba[3], a.rgba[4], a.rgba[5], a.rgba[6], a.rgba[7]);
}

TreeArgs direct(double br, double bg, double bb, double ba, double lr, double lg, double lb,
                double la) {
  TreeArgs a;
  a.directColor = 1;
  const double v[8] = {br, bg, bb, ba, lr, lg, lb, la};
  std::copy(v, v + 8, a.rgba);
  return a;
}

std::vector<double> rgba_at(const char* name, int32_t x, int32_t y) {
  return {px(name, x, y, 0), px(name, x, y, 1), px(name, x, y, 2), px(name, x, y, 3)};
}

// The tree as a plain recursion, drawing with the same primitives: the reference the
// explicit-stack walk must match pixel for pixel and draw for draw.
void reference_branch(ArrayDesc* t, int32_t w, int32_t h, double x, double y, double length,
                      double angle, int32_t level, double scale, double left, double right,
                      double ratio, int32_t pen, int32_t leaf, double jitter, Lcg64State* st,
                      const Paint& branch, const Paint& leafPaint) {
  if (level < 1 || !std::isfinite(length) || !(length > 0)) return;
  double a = angle * 3.141592653589793 / 180;
  double tx = x + std::cos(a) * length;
  double ty = y - std::sin(a) * length;
  gen_tree_segment(t, w, h, x, y, tx, ty, pen, branch);
  if (level == 1) {
    if (leaf > 0) {
      gen_fill_disc_with_color(t, w, h, gen_round_to_int(tx), gen_round_to_int(ty), leaf, &leafPaint);
    }
    return;
  }
  int32_t child = std::max(gen_round_to_int(std::max(1, pen) * ratio), 1);
  double leftDir = angle + left + gen_lcg64_jitter(st, jitter);
  reference_branch(t, w, h, tx, ty, length * scale, leftDir, level - 1, scale, left, right,
                   ratio, child, leaf, jitter, st, branch, leafPaint);
  double rightDir = angle - right + gen_lcg64_jitter(st, jitter);
  reference_branch(t, w, h, tx, ty, length * scale, rightDir, level - 1, scale, left, right,
                   ratio, child, leaf, jitter, st, branch, leafPaint);
}

}  // namespace

using FractalTree = orvtest::RuntimeWorkDirTest;
using FractalTreeDeath = orvtest::RuntimeWorkDirTest;

TEST_F(FractalTree, Words) {
  struct Case {
    const char* word;
    int32_t value;
  } colours[] = {{nullptr, kTreeColorPen},       {"", kTreeColorPen},
                 {"pen", kTreeColorPen},         {"ペン", kTreeColorPen},
                 {"Green", kTreeColorGreen},     {"緑", kTreeColorGreen},
                 {"autumn", kTreeColorAutumn},   {"秋", kTreeColorAutumn},
                 {"MONO", kTreeColorMono},       {"モノクロ", kTreeColorMono},
                 {"lightGreen", kTreeColorLightGreen}, {"黄緑", kTreeColorLightGreen},
                 {"Sakura", kTreeColorSakura},   {"桜", kTreeColorSakura},
                 {"night", kTreeColorNight},     {"夜", kTreeColorNight},
                 {"gOlD", kTreeColorGold},       {"金", kTreeColorGold}},
    variants[] = {{nullptr, kTreeClassic},  {"", kTreeClassic},       {"classic", kTreeClassic},
                  {"標準", kTreeClassic},   {"Slim", kTreeSlim},      {"細身", kTreeSlim},
                  {"WIDE", kTreeWide},      {"横広", kTreeWide},      {"windswept", kTreeWindswept},
                  {"風", kTreeWindswept}};
  for (const Case& c : colours) EXPECT_EQ(gen_parse_tree_color_mode(c.word), c.value) << c.word;
  for (const Case& c : variants) EXPECT_EQ(gen_parse_tree_variant(c.word), c.value) << c.word;
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  EXPECT_EQ(gen_parse_tree_color_mode("blue"), kTreeColorPen);
  EXPECT_EQ(gen_parse_tree_variant("TALL"), kTreeClassic);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE フラクタルツリー の colorMode blue には未対応です。このため PEN 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE フラクタルツリー の variant TALL には未対応です。このため CLASSIC 扱いで処理しました。\n");
}

TEST_F(FractalTree, Variants) {
  struct Case {
    int32_t variant;
    TreeShape in, out;
  } cases[] = {
      {kTreeClassic, {10, 90, 0.5, 20, 30, 0.8, 4, 3}, {10, 90, 0.5, 20, 30, 0.8, 4, 3}},
      {kTreeSlim, {10, 90, 0.5, 20, 30, 0.8, 4, 3},
       {10 * 1.08, 90, 0.5 * 0.96, 20 * 0.82, 30 * 0.82, 0.8 * 0.95, 4 * 0.55, 3}},
      {kTreeWide, {10, 90, 0.5, 20, 30, 0.8, 4, 3},
       {10 * 0.94, 90, 0.5 * 0.9, 20 * 1.3, 30 * 1.22, 0.8 * 1.03, 4 * 0.85, 4}},
      {kTreeWide, {10, 90, 0.5, 20, 30, 0.8, 4, 0},
       {10 * 0.94, 90, 0.5 * 0.9, 20 * 1.3, 30 * 1.22, 0.8 * 1.03, 4 * 0.85, 0}},
      {kTreeWindswept, {10, 90, 0.5, 20, 30, 0.8, 4, 3},
       {10, 102, 0.5 * 0.92, 20 * 0.72, 30 * 1.28, 0.8 * 0.97, 7, 3}},
  };
  for (const Case& c : cases) {
    TreeShape s = c.in;
    gen_apply_tree_variant(c.variant, &s);
    EXPECT_EQ(s.length, c.out.length) << c.variant;
    EXPECT_EQ(s.angle, c.out.angle) << c.variant;
    EXPECT_EQ(s.scale, c.out.scale) << c.variant;
    EXPECT_EQ(s.leftAngle, c.out.leftAngle) << c.variant;
    EXPECT_EQ(s.rightAngle, c.out.rightAngle) << c.variant;
    EXPECT_EQ(s.widthRatio, c.out.widthRatio) << c.variant;
    EXPECT_EQ(s.jitter, c.out.jitter) << c.variant;
    EXPECT_EQ(s.leafSize, c.out.leafSize) << c.variant;
  }
}

TEST_F(FractalTree, TrunkAndLeaf) {
  // Angle 90 from (100, 190), length 50: the trunk ends at (100, 140), where the leaf of
  // radius 3 sits.
  clear_screen("T", 200, 200);
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  a.leafSize = 3;
  tree("T", a);
  const std::vector<double> branch{10, 20, 30, 255}, leaf{200, 100, 50, 255}, none{0, 0, 0, 0};
  EXPECT_EQ(rgba_at("T", 100, 190), branch);
  EXPECT_EQ(rgba_at("T", 100, 160), branch);
  EXPECT_EQ(rgba_at("T", 100, 144), branch);
  // The disc covers the pixels whose centres lie within 3.25 of the tip (100, 140).
  EXPECT_EQ(rgba_at("T", 100, 140), leaf);
  EXPECT_EQ(rgba_at("T", 102, 140), leaf);
  EXPECT_EQ(rgba_at("T", 97, 140), leaf);
  EXPECT_EQ(rgba_at("T", 103, 140), none);
  EXPECT_EQ(rgba_at("T", 96, 140), none);
  EXPECT_EQ(rgba_at("T", 100, 136), none);
  EXPECT_EQ(rgba_at("T", 101, 160), none);
  EXPECT_EQ(rgba_at("T", 100, 191), none);
  EXPECT_EQ(array_find_or_error("T")->used_count, 200 * 200 * 4);

  // Without leaves the tip is the trunk's own colour.
  clear_screen("U", 200, 200);
  a.leafSize = kNan;
  tree("U", a);
  EXPECT_EQ(rgba_at("U", 100, 140), branch);
  EXPECT_EQ(rgba_at("U", 102, 140), none);
}

TEST_F(FractalTree, Levels) {
  // Level 2.5 rounds to 3: the same picture as 3 and not the one of 2.
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  const double levels[] = {2, 2.5, 3};
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    clear_screen(names[i], 200, 200);
    a.level = levels[i];
    tree(names[i], a);
  }
  EXPECT_EQ(pixels("B"), pixels("C"));
  EXPECT_NE(pixels("A"), pixels("B"));
}

TEST_F(FractalTree, Colours) {
  struct Case {
    const char* colorMode;
    double directColor;
    double rgba[8];
    std::vector<double> branch;
  } cases[] = {
      {"GREEN", 0.4, {1, 2, 3, 255, 4, 5, 6, 255}, {110, 72, 32, 255}},
      {"GREEN", kNan, {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan}, {110, 72, 32, 255}},
      {"GREEN", -0.5, {1, 2, 3, 255, 4, 5, 6, 255}, {1, 2, 3, 255}},
      {nullptr, 1, {300, -4, 2.5, 1e3, 0, 0, 0, 0}, {255, 0, 3, 255}},
      {"金", kNan, {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan}, {118, 82, 44, 255}},
      {"NIGHT", kNan, {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan}, {72, 84, 128, 255}},
      {"blue", kNan, {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan}, {44, 55, 66, 255}},
      {"PEN", kNan, {kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan}, {44, 55, 66, 255}},
  };
  for (const Case& c : cases) {
    treetest::painted_canvas("T", 200, 200, 1);
    TreeArgs a;
    a.colorMode = c.colorMode;
    a.directColor = c.directColor;
    std::copy(c.rgba, c.rgba + 8, a.rgba);
    tree("T", a);
    EXPECT_EQ(rgba_at("T", 100, 160), c.branch) << (c.colorMode ? c.colorMode : "") << c.directColor;
  }
  // The palettes' leaves, and explicit leaf values rounded and clamped.
  struct LeafCase {
    const char* colorMode;
    double directColor;
    std::vector<double> leaf;
  } leaves[] = {{"SAKURA", kNan, {255, 170, 210, 255}},
                {"lightgreen", 0, {144, 220, 120, 255}},
                {"AUTUMN", 2, {0, 255, 128, 255}}};
  for (const LeafCase& c : leaves) {
    clear_screen("L", 200, 200);
    TreeArgs a = direct(9, 9, 9, 255, -4, 300, 127.5, 1000);
    a.directColor = c.directColor;
    a.colorMode = c.colorMode;
    a.leafSize = 2;
    tree("L", a);
    EXPECT_EQ(rgba_at("L", 100, 140), c.leaf) << c.colorMode;
  }
  // The unknown word's note is written even when the explicit colours are used.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE フラクタルツリー の colorMode blue には未対応です。このため PEN 扱いで処理しました。\n");
}

TEST_F(FractalTree, WideLeaves) {
  // WIDE turns leafSize 3 into a leaf of radius 4 and keeps leafSize 0 leafless.
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  a.variant = "WIDE";
  a.leafSize = 3;
  clear_screen("W", 200, 200);
  tree("W", a);
  // Length 50 * 0.94 = 47: the tip at (100, 143); radius 4 reaches the pixel centred 3.5
  // to its right, radius 3 would not.
  EXPECT_EQ(px("W", 103, 143, 0), 200);
  EXPECT_EQ(px("W", 96, 143, 0), 200);
  EXPECT_EQ(px("W", 104, 143, 0), 0);
  a.leafSize = 0;
  clear_screen("Z", 200, 200);
  tree("Z", a);
  EXPECT_EQ(px("Z", 103, 143, 0), 0);
  EXPECT_EQ(px("Z", 100, 143, 0), 10);
}

TEST_F(FractalTree, SeedAndJitter) {
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  a.level = 6;
  a.length = 40;
  a.leafSize = 1;
  // Without jitter the seed does not matter.
  const double jitters[] = {kNan, 0};
  for (double j : jitters) {
    a.jitterAngle = j;
    a.seed = 1;
    clear_screen("A", 200, 200);
    tree("A", a);
    a.seed = 12345;
    clear_screen("B", 200, 200);
    tree("B", a);
    EXPECT_EQ(pixels("A"), pixels("B"));
  }
  // With jitter the same seed draws the same tree whatever RND did, and RND's sequence is
  // not moved by the tree; a negative jitter works like its magnitude.
  a.jitterAngle = 15;
  a.seed = 7;
  cmd_srand(3);
  clear_screen("C", 200, 200);
  tree("C", a);
  double afterTree = num_rnd(1);
  cmd_srand(3);
  double untouched = num_rnd(1);
  EXPECT_EQ(afterTree, untouched);
  for (int i = 0; i < 5; ++i) num_rnd(1);
  clear_screen("D", 200, 200);
  a.jitterAngle = -15;
  tree("D", a);
  EXPECT_EQ(pixels("C"), pixels("D"));
  a.seed = 8;
  clear_screen("E", 200, 200);
  tree("E", a);
  EXPECT_NE(pixels("C"), pixels("E"));
}

TEST_F(FractalTree, PaintsRestored) {
  const char* colours[] = {nullptr, "GREEN"};
  for (const char* colour : colours) {
    treetest::painted_canvas("T", 120, 120, 5);
    treetest::PaintFields before = treetest::paint_fields("T");
    TreeArgs a;
    a.x = 60;
    a.y = 110;
    a.length = 30;
    a.level = 4;
    a.leafSize = 2;
    a.colorMode = colour;
    tree("T", a);
    EXPECT_TRUE(treetest::paint_fields("T") == before) << (colour ? colour : "PEN");
    const PaintRegisters* regs = paint_registers();
    EXPECT_EQ(regs->stroke.r, 44);
    EXPECT_EQ(regs->strokeTileMode, kTileLocal);
    EXPECT_EQ(regs->strokeFollowsPen, 0);
  }
}

TEST_F(FractalTree, SharedStorageKeepsItsPixels) {
  clear_screen("T", 50, 50);
  array_assign("S", "T");
  TreeArgs a = direct(1, 2, 3, 255, 4, 5, 6, 255);
  a.x = 25;
  a.y = 45;
  a.length = 20;
  tree("T", a);
  EXPECT_EQ(px("T", 25, 35, 0), 1);
  EXPECT_EQ(px("S", 25, 35, 0), 0);
}

TEST_F(FractalTree, WalkMatchesRecursion) {
  // Levels 1 to 8 with jitter, leaves and a shrinking pen: the walk draws the same pixels
  // as the recursion and leaves the generator where the recursion leaves it.
  Paint branch = gen_make_rgba_color(90, 60, 30, 255);
  Paint leaf = gen_make_rgba_color(30, 200, 60, 200);
  for (int32_t level = 1; level <= 8; ++level) {
    clear_screen("W", 160, 160);
    clear_screen("R", 160, 160);
    ArrayDesc* w = draw_select_target("W");
    Lcg64State sw = gen_lcg64_seed(4.25);
    gen_draw_tree_branch(w, 160, 160, 80, 150, 40, 90, level, 0.75, 22, 31, 0.7, 6, 2, 12, &sw,
                         branch, leaf);
    ArrayDesc* r = draw_select_target("R");
    Lcg64State sr = gen_lcg64_seed(4.25);
    reference_branch(r, 160, 160, 80, 150, 40, 90, level, 0.75, 22, 31, 0.7, 6, 2, 12, &sr,
                     branch, leaf);
    gentest::expect_same_elements(pixels("R"), pixels("W"), "recursion");
    EXPECT_EQ(sw.state, sr.state) << level;
  }
}

// One case of the collapsed walk against the plain one.
struct WalkCase {
  int32_t level;
  double scale, left, right, ratio;
  int32_t pen, leaf;
  double jitter;
  Paint branch, leaf_paint;
  ElemKind storage;
  int32_t cap;      // the targets' pen cap
  bool dashed;      // a 3-on 2-off dash
  double length = 34;
};

// The target as a case prepares it: cleared to transparent black, then a pattern of values
// (so the kept strokes are seen over something), the storage widened to kind.
ArrayDesc* walk_target(const char* name, const WalkCase& c) {
  ArrayDesc* t = clear_screen(name, 96, 96);
  array_ensure_kind(t, c.storage);
  for (int32_t i = 0; i < 96; i += 7) {
    for (int32_t ch = 0; ch < 4; ++ch) array_slot_set_number(t, array_option_base() + 4 * (i * 96 + i) + ch, 9 * ch + 1);
  }
  t->draw.penCap = c.cap;
  if (c.dashed) {
    const double dash[2] = {3, 2};
    cmd_draw_dash(name, 2, dash);
  }
  return draw_select_target(name);
}

TEST_F(FractalTree, CollapsedWalkMatchesPlainWalk) {
  // Every stroke and leaf of an opaque paint is a fixed set of pixel values, so the
  // backward walk that keeps the last of each draws what the plain walk draws, on every
  // storage kind, with caps, dashes, leaves, growing and shrinking pens, jitter and scales
  // above and below 1, and leaves the generator where the plain walk leaves it.
  const Paint green = gen_tree_paints(kTreeColorGreen, false, nullptr).branch;
  const Paint greenLeaf = gen_tree_paints(kTreeColorGreen, false, nullptr).leaf;
  const Paint solid = gen_make_rgba_color(200, 10, 90, 255);
  const Paint solidLeaf = gen_make_rgba_color(5, 250, 40, 255);
  const WalkCase cases[] = {
      {1, 0.72, 25, 25, 0.7, 1, 0, 0, green, greenLeaf, ElemKind::kU8, kCapButt, false},
      {6, 0.72, 25, 25, 0.7, 1, 2, 0, green, greenLeaf, ElemKind::kU8, kCapButt, false},
      {12, 0.72, 25, 25, 0.8, 3, 2, 12, green, greenLeaf, ElemKind::kU8, kCapButt, false},
      {13, 0.5, 30, 20, 0.7, 6, 0, 0, solid, solidLeaf, ElemKind::kU16, kCapRound, false},
      {13, 0.6, 22, 31, 1.0, 2, 3, 20, solid, solidLeaf, ElemKind::kF64, kCapSquare, false},
      {12, 0.75, 40, 40, 1.2, 1, 1, 5, solid, solidLeaf, ElemKind::kValue, kCapButt, true},
      {11, 0.9, 25, 25, 0.7, 4, 2, 30, green, greenLeaf, ElemKind::kF64, kCapRound, true},
      {10, 1.0, 1, 1, 0.9, 1, 0, 0, solid, solidLeaf, ElemKind::kU8, kCapButt, false, 3},
      {9, 1.0, 60, 60, 1.0, 1, 2, 45, solid, solidLeaf, ElemKind::kU8, kCapButt, false, 6},
      {9, 1.15, 35, 35, 1.1, 1, 2, 10, green, greenLeaf, ElemKind::kF64, kCapSquare, false, 4},
      {14, 0.3, 25, 25, 0.7, 9, 4, 90, solid, solidLeaf, ElemKind::kU8, kCapRound, false},
      {14, 0.72, 180, 180, 0.7, 1, 1, 180, solid, solidLeaf, ElemKind::kU8, kCapButt, false},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " scale " << c.scale << " pen "
                                    << c.pen << " jitter " << c.jitter);
    ArrayDesc* r = walk_target("R", c);
    Lcg64State sr = gen_lcg64_seed(2.5);
    gen_draw_tree_branch(r, 96, 96, 48, 90, c.length, 90, c.level, c.scale, c.left, c.right,
                         c.ratio, c.pen, c.leaf, c.jitter, &sr, c.branch, c.leaf_paint);
    ArrayDesc* w = walk_target("W", c);
    Lcg64State sw = gen_lcg64_seed(2.5);
    ASSERT_TRUE(gen_draw_tree_collapsed(w, 96, 96, 48, 90, c.length, 90, c.level, c.scale,
                                        c.left, c.right, c.ratio, c.pen, c.leaf, c.jitter, &sw,
                                        c.branch, c.leaf_paint));
    gentest::expect_same_elements(pixels("R"), pixels("W"), "plain walk");
    EXPECT_EQ(sw.state, sr.state);
    EXPECT_EQ(array_find_or_error("W")->used_count, array_find_or_error("R")->used_count);
    EXPECT_EQ(array_elem_kind(array_find_or_error("W")), array_elem_kind(array_find_or_error("R")));
  }
}

TEST_F(FractalTree, CollapsedWalkLeavesBlendsToThePlainWalk) {
  // A paint that blends with what is there, antialiasing, another blend mode, an opacity
  // below 1, a value range other than 255 or a value that is not finite: the collapsed walk
  // declines without drawing or drawing a random number.
  struct Case {
    const char* what;
    Paint branch, leaf;
    std::function<void(ArrayDesc*)> prepare;
  };
  const Paint opaque = gen_make_rgba_color(1, 2, 3, 255);
  const Paint seeThrough = gen_make_rgba_color(1, 2, 3, 254);
  const Case cases[] = {
      {"branch alpha", seeThrough, opaque, [](ArrayDesc*) {}},
      {"leaf alpha", opaque, seeThrough, [](ArrayDesc*) {}},
      {"antialias", opaque, opaque, [](ArrayDesc*) { cmd_draw_antialias("W", 1); }},
      {"blend", opaque, opaque, [](ArrayDesc* t) { t->draw.blendMode = kBlendAdd; }},
      {"opacity", opaque, opaque, [](ArrayDesc*) { cmd_draw_opacity("W", 0.5); }},
      {"value range", opaque, opaque, [](ArrayDesc* t) { t->image.valueMax = 1000; }},
      {"infinity", opaque, opaque, [](ArrayDesc* t) {
         array_ensure_kind(t, ElemKind::kF64);
         array_slot_set_number(t, array_option_base() + 5, INFINITY);
       }},
  };
  for (const Case& c : cases) {
    clear_screen("W", 60, 60);
    c.prepare(array_find_or_error("W"));
    ArrayDesc* w = draw_select_target("W");
    std::vector<double> before = pixels("W");
    Lcg64State st = gen_lcg64_seed(3);
    const uint64_t seeded = st.state;
    EXPECT_FALSE(gen_draw_tree_collapsed(w, 60, 60, 30, 55, 20, 90, 6, 0.7, 25, 25, 0.7, 1, 2,
                                         10, &st, c.branch, c.leaf))
        << c.what;
    EXPECT_EQ(st.state, seeded) << c.what;
    gentest::expect_same_elements(before, pixels("W"), c.what);
  }
}

TEST_F(FractalTree, LevelOfABillionFinishes) {
  // Lengths that run out to 0 after about a thousand levels (scales up to one half): a
  // level of 10^9 costs what the levels that still reach a pixel cost, whatever the
  // jitter, leaves, pens, colours and variant. The trunk's foot is there in the branch colour.
  struct Case {
    double scale, jitter, leaf, penWidth, widthRatio;
    const char* colorMode;
    const char* variant;
    bool directColor;
  };
  const Case cases[] = {
      {0.5, kNan, kNan, 1, 0.7, nullptr, nullptr, false},
      {0.5, 15, 3, 1, 0.7, "GREEN", nullptr, false},
      {0.5, 25, 2, 4, 0.8, nullptr, nullptr, true},
      {0.45, 10, 2, 6, 0.9, "SAKURA", "WIDE", false},
      {0.5, 40, 1, 2, 1.0, nullptr, "WINDSWEPT", true},
      {0.5, 5, kNan, 3, 0.7, "PEN", "SLIM", false},
      {0.3, kNan, kNan, 1, 0.7, "NIGHT", nullptr, false},
      {0.1, 90, 4, 8, 0.5, "GOLD", nullptr, false},
  };
  for (const Case& c : cases) {
    treetest::painted_canvas("T", 200, 200, static_cast<int32_t>(c.penWidth));
    TreeArgs a = c.directColor ? direct(10, 20, 30, 255, 200, 100, 50, 255) : TreeArgs{};
    a.length = 60;
    a.level = 1e9;
    a.scale = c.scale;
    a.jitterAngle = c.jitter;
    a.leafSize = c.leaf;
    a.widthRatio = c.widthRatio;
    a.colorMode = c.colorMode;
    a.variant = c.variant;
    tree("T", a);
    const Paint p = c.directColor ? gen_make_rgba_color(10, 20, 30, 255)
                    : c.colorMode == nullptr || std::string(c.colorMode) == "PEN"
                        ? gen_make_rgba_color(44, 55, 66, 255)
                        : gen_tree_paints(gen_parse_tree_color_mode(c.colorMode), false, nullptr).branch;
    const std::vector<double> want{static_cast<double>(p.r), static_cast<double>(p.g),
                                   static_cast<double>(p.b), 255};
    bool found = false;
    for (int32_t x = 90; x <= 110; ++x) found = found || rgba_at("T", x, 188) == want;
    EXPECT_TRUE(found) << c.scale << " " << (c.colorMode ? c.colorMode : "-");
  }
}

TEST_F(FractalTreeDeath, Messages) {
  struct Case {
    TreeArgs args;
    const char* message;
  };
  auto with = [](auto change) {
    TreeArgs a;
    change(a);
    return a;
  };
  const Case cases[] = {
      {with([](TreeArgs& a) { a.x = kNan; }), kGenMsgFigureCorner},
      {with([](TreeArgs& a) { a.y = INFINITY; }), kGenMsgFigureCorner},
      {with([](TreeArgs& a) { a.length = 0; }), "CREATEIMAGE failed: length must be greater than zero / 【CREATEIMAGE】length は 0 より大きい有限値を指定してください。"},
      {with([](TreeArgs& a) { a.angle = kNan; }), "CREATEIMAGE failed: angle must be a finite number / 【CREATEIMAGE】angle には有限の数値を指定してください。"},
      {with([](TreeArgs& a) { a.level = kNan; }), "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。"},
      {with([](TreeArgs& a) { a.scale = -1; }), "CREATEIMAGE failed: scale must be greater than zero / 【CREATEIMAGE】scale は 0 より大きい有限値を指定してください。"},
      {with([](TreeArgs& a) { a.rightAngle = -INFINITY; }), "CREATEIMAGE failed: leftAngle and rightAngle must be finite numbers / 【CREATEIMAGE】leftAngle, rightAngle には有限の数値を指定してください。"},
      {with([](TreeArgs& a) { a.widthRatio = 0; }), "CREATEIMAGE failed: widthRatio must be greater than zero / 【CREATEIMAGE】widthRatio は 0 より大きい有限値を指定してください。"},
      {with([](TreeArgs& a) { a.jitterAngle = INFINITY; }), "CREATEIMAGE failed: jitterAngle must be a finite number / 【CREATEIMAGE】jitterAngle には有限の数値を指定してください。"},
      {with([](TreeArgs& a) { a.directColor = INFINITY; }), "CREATEIMAGE failed: direct color flag must be a finite number / 【CREATEIMAGE】直接色指定フラグには有限の数値を指定してください。"},
      {with([](TreeArgs& a) { a.level = 0.4; }), "CREATEIMAGE failed: level must be 1 or greater / 【CREATEIMAGE】level は 1 以上を指定してください。"},
      {with([](TreeArgs& a) { a.level = 3e9; }), kGenMsgIntRange},
      {with([](TreeArgs& a) { a.directColor = 1; a.rgba[0] = 1; a.rgba[1] = 1; a.rgba[2] = 1; a.rgba[3] = 1; }), "CREATEIMAGE failed: branch/leaf RGBA colors must be finite numbers / 【CREATEIMAGE】幹色と葉色の RGBA には有限の数値を指定してください。"},
      // The checks run in their order: the first failing one speaks.
      {with([](TreeArgs& a) { a.length = kNan; a.angle = kNan; a.level = 0; }), "CREATEIMAGE failed: length must be greater than zero / 【CREATEIMAGE】length は 0 より大きい有限値を指定してください。"},
  };
  clear_screen("T", 100, 100);
  std::vector<double> before = pixels("T");
  for (const Case& c : cases) {
    EXPECT_EXIT(tree("T", c.args), testing::ExitedWithCode(1), fatal(c.message)) << c.message;
  }
  EXPECT_EQ(pixels("T"), before);
  cmd_dim("P", 10);
  EXPECT_EXIT(tree("P", TreeArgs{}), testing::ExitedWithCode(1), fatal(kGenMsgMissingMeta));
  // A tip beyond int32 stops the walk after the segments drawn so far.
  TreeArgs far;
  far.length = 3e9;
  EXPECT_EXIT(tree("T", far), testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
}

TEST_F(FractalTreeDeath, PendingBranchesCountAgainstTheMemoryLimit) {
  // The branches waiting on the walk's stack are tracked memory: a million levels under a
  // limit 2 MiB above what is held stop with the fatal memory error, not a crash.
  clear_screen("T", 100, 100);
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  a.x = 50;
  a.y = 50;
  a.length = 2;
  a.level = 1e6;
  a.scale = 1;
  a.leftAngle = 0.5;
  a.rightAngle = 0.5;
  auto run = [&] {
    cmd_option_memorylimit(std::ceil(static_cast<double>(mem_used_bytes()) / 1048576) + 2);
    tree("T", a);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "Memory allocation was stopped before the ORVALINDE memory limit was exceeded");
}

TEST_F(FractalTreeDeath, DepthThatCannotFitEndsAtOnce) {
  // Branch lengths that never run out (scale 1, or growing too slowly to leave the double
  // range within the levels) keep a waiting branch per level: levels beyond what the limit
  // holds end in the memory error before the first segment, not after a billion of them.
  struct Case {
    double level, scale;
  };
  for (const Case& c : {Case{1e9, 1}, Case{2147483647, 1.0000001}, Case{5e8, 0.99999999999}}) {
    clear_screen("T", 100, 100);
    TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
    a.length = 2;
    a.level = c.level;
    a.scale = c.scale;
    auto run = [&] {
      cmd_option_memorylimit(256);
      tree("T", a);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "Memory allocation was stopped before the ORVALINDE memory limit was exceeded")
        << c.level << " " << c.scale;
  }
}

TEST_F(FractalTreeDeath, DeepLevelReachesItsLastLevel) {
  // Level 10^6 at scale 1, every branch straight on to the right, 2 pixels long: the walk
  // goes down the first branch of every level before anything else. The trunk starts where
  // the tip of the millionth level, and only that one, lies past the int32 range, so the
  // run ends in that failure exactly when the walk has gone a million levels down without
  // exhausting the call stack (a shallower walk would go on drawing until the ctest timeout).
  constexpr double kLevels = 1e6;
  clear_screen("T", 200, 200);
  TreeArgs a = direct(10, 20, 30, 255, 200, 100, 50, 255);
  a.x = std::numeric_limits<int32_t>::max() - 2 * (kLevels - 1);
  a.y = 100;
  a.angle = 0;
  a.length = 2;
  a.level = kLevels;
  a.scale = 1;
  a.leftAngle = 0;
  a.rightAngle = 0;
  EXPECT_EXIT(tree("T", a), testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
}

TEST_F(FractalTree, BudgetOfTheWholeTreeDrawsIt) {
  // A budget of exactly the tree's 2^10 - 1 segments draws what the unbounded budget draws
  // and leaves the generator in the same place.
  const Paint branch = gen_make_rgba_color(90, 60, 30, 128);
  std::vector<double> want;
  uint64_t wantState = 0;
  for (int64_t budget : {kTreeDrawBudget, int64_t{1023}}) {
    clear_screen("W", 96, 96);
    ArrayDesc* w = draw_select_target("W");
    Lcg64State st = gen_lcg64_seed(2.5);
    gen_draw_tree_branch(w, 96, 96, 48, 90, 30, 90, 10, 0.7, 25, 25, 0.7, 2, 2, 10, &st, branch,
                         branch, budget);
    if (want.empty()) {
      want = pixels("W");
      wantState = st.state;
    } else {
      gentest::expect_same_elements(want, pixels("W"), "budget 1023");
      EXPECT_EQ(st.state, wantState);
    }
  }
}

TEST_F(FractalTreeDeath, WalkPastItsBudgetStops) {
  // Hostile levels whose walks would run for hours stop when they pass the budget (here
  // small, so each ends at once): the plain walk at its segment after the budget, blended
  // trees and trees with pens that grow with depth, whose lengths run out only after a
  // thousand levels, and the collapsed walk of opaque ones at a scale above one half.
  struct Case {
    double level, scale, widthRatio;
    int32_t alpha;
    int64_t budget;
    bool collapsed;
  };
  const Case cases[] = {
      {10, 0.7, 0.7, 128, 1022, false},
      {1e9, 0.5, 0.7, 128, 5000, false},
      {1e9, 0.3, 0.7, 128, 5000, false},
      {60, 0.9, 0.7, 255, 5000, true},
      {1e9, 0.5, 1.3, 255, 5000, false},  // pens beyond what the collapsed walk holds
  };
  for (const Case& c : cases) {
    clear_screen("W", 200, 200);
    ArrayDesc* w = draw_select_target("W");
    const Paint branch = gen_make_rgba_color(90, 60, 30, c.alpha);
    auto run = [&] {
      Lcg64State st = gen_lcg64_seed(1);
      const int32_t level = static_cast<int32_t>(c.level);
      if (c.collapsed) {
        gen_draw_tree_collapsed(w, 200, 200, 100, 190, 60, 90, level, c.scale, 25, 25,
                                c.widthRatio, 1, 0, 0, &st, branch, branch, c.budget);
      } else {
        gen_draw_tree_branch(w, 200, 200, 100, 190, 60, 90, level, c.scale, 25, 25,
                             c.widthRatio, 1, 0, 0, &st, branch, branch, c.budget);
      }
    };
    const std::string message =
        "CREATEIMAGE failed: level needs more than " + std::to_string(c.budget) +
        " squares or branches / 【CREATEIMAGE】level が大きすぎます。描く正方形または枝が " +
        std::to_string(c.budget) + " 個を超えます。";
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), fatal(message.c_str()))
        << c.level << " " << c.scale << " " << c.widthRatio;
  }
}
