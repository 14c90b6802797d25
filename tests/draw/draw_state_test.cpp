// The drawing state: the coordinate transform, the setters with their repairs and notes,
// the paints (which refer to image arrays by name and never dangle), deep copies, font.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using DrawStateTest = orvtest::RuntimeTest;
using DrawStateDeathTest = orvtest::RuntimeTest;

// Calls the drawing commands by array name and then reads the array's draw record, or the pixel a
// point lands on. Some repaired values are checked together with the notes written to
// __BASIC_NOTE.txt; values that cannot be repaired end the process and are run as death tests. The
// paint tests follow an image from the name stored in an array to the registers that are filled
// when a target is selected. The later tests build path, dash and clip buffers by hand to check
// copying and freeing, and the last one covers the global font state.
ArrayDesc* screen(const char* name, double w, double h, const char* word = nullptr) {
  return cmd_screen(name, w, h, word, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

std::pair<int32_t, int32_t> to_pixel(const DrawState* s, int32_t x, int32_t y) {
  int32_t px = 0, py = 0;
  draw_user_to_pixel(s, x, y, &px, &py);
  return {px, py};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DrawStateTest, TransformCases) {
  ArrayDesc* a = screen("a", 10, 10);
  cmd_draw_origin("a", 4, 4);
  cmd_draw_scale("a", 2, 2);
  cmd_draw_rotate("a", 90);
  // The point (1, 0) is scaled to (2, 0), turned by 90 degrees and added to the origin (4, 4). In
  // SCREEN mode the turn goes towards smaller y, giving (4, 2).
  EXPECT_EQ(to_pixel(&a->draw, 1, 0), std::make_pair(4, 2));
  cmd_draw_mode("a", "MATH");
  EXPECT_EQ(to_pixel(&a->draw, 1, 0), std::make_pair(4, 6));
  cmd_draw_reset_transform("a");
  EXPECT_EQ(a->draw.originX, 4);  // origin and mode survive a reset
  EXPECT_EQ(a->draw.coordMode, kCoordMath);
  cmd_draw_translate("a", 0, 5);
  // The translation is subtracted from the origin row, 4 - 5 = -1. A pixel outside the picture is
  // reported as it is, not clamped.
  EXPECT_EQ(to_pixel(&a->draw, 0, 0), std::make_pair(4, -1));  // up in MATH
  cmd_draw_mode("a", "画面");
  EXPECT_EQ(to_pixel(&a->draw, 0, 0), std::make_pair(4, 9));  // down in SCREEN
  cmd_draw_reset_transform("a");
  cmd_draw_shear("a", 45, 0);
  // The tangent of 45 degrees is 1, so the y of 10 is added in full to x: 4 + 0 + 10 = 14, while y
  // is 4 + 10 = 14.
  EXPECT_EQ(to_pixel(&a->draw, 0, 10), std::make_pair(14, 14));
}

TEST_F(DrawStateTest, RoundingAndRectBounds) {
  DrawState s{};
  // A zeroed DrawState has scale 0, which would collapse all points into one, so the scales must
  // be set before the first conversion.
  s.scaleX = s.scaleY = 0.5;
  EXPECT_EQ(to_pixel(&s, 5, -5), std::make_pair(3, -3));  // 2.5 -> 3, -2.5 -> -3
  s.scaleX = s.scaleY = 1;
  int32_t x = 0, y = 0, w = 0, h = 0;
  draw_transformed_rect_bounds(&s, 0, 0, 10, 5, &x, &y, &w, &h);
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, 0, 10, 5}));
  s.rotate = 90;
  draw_transformed_rect_bounds(&s, 0, 0, 10, 5, &x, &y, &w, &h);
  // The far corner is the last pixel inside, (9, 4), not (10, 5). After the turn columns 0..9
  // become rows 0..-9 and rows 0..4 become columns 0..4, hence y -9, width 5 and height 10.
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, -9, 5, 10}));
  // Without a state the point is unchanged; a non-finite transform lands on 0.
  EXPECT_EQ(to_pixel(nullptr, 7, -3), std::make_pair(7, -3));
  s.rotate = 0;
  s.scaleX = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_pixel(&s, 7, 1), std::make_pair(0, 0));  // NaN reaches both through the shear terms
  s.scaleX = 1e300;
  EXPECT_EQ(to_pixel(&s, 7, 1).first, INT32_MAX);
  // Corner sums are formed in 64 bits.
  s.scaleX = 1;
  // The right corner is INT32_MAX + INT32_MAX - 1, which would wrap to -3 in 32 bits and become
  // the smallest x; the left edge has to stay INT32_MAX.
  draw_transformed_rect_bounds(&s, INT32_MAX, 0, INT32_MAX, 1, &x, &y, &w, &h);
  EXPECT_EQ(x, INT32_MAX);
  const IntPoint pts[3] = {{1, 1}, {2, 2}, {3, 3}};
  IntPoint out[2];
  // Starts at index 1 and takes two points, so out[1] comes from pts[2]. The result is the number
  // of points written.
  EXPECT_EQ(draw_transform_points(nullptr, pts, 1, 2, out), 2);
  EXPECT_EQ(out[1].x, 3);
  EXPECT_EQ(draw_transform_points(nullptr, nullptr, 0, 2, out), 0);
}

TEST_F(DrawStateTest, OpacityDrawmodeWidthAndNotes) {
  // The notes are read by a relative name, so the working directory must be in place before the
  // first setter that can write one.
  orvtest::ScopedWorkDir dir;
  ArrayDesc* a = screen("a", 4, 4);
  cmd_draw_opacity("a", 1.5);
  EXPECT_EQ(a->draw.opacity, 1);
  cmd_draw_opacity("a", -0.25);
  EXPECT_EQ(a->draw.opacity, 0);
  cmd_draw_output("a", "PDF");
  EXPECT_EQ(a->draw.outputMode, kOutputBoth);
  cmd_draw_output("a", "ベクトル");
  EXPECT_EQ(a->draw.outputMode, kOutputVector);
  // An unknown dash cap falls back to BUTT with a note, while an unknown word for CAP ends the
  // program, as SetterFailures shows.
  cmd_draw_dashcap("a", "DIAMOND");
  EXPECT_EQ(a->draw.dashCap, kCapButt);
  cmd_draw_dashcap("a", "丸");
  EXPECT_EQ(a->draw.dashCap, kCapRound);
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"OPACITY\") の値 1.5 は 1 を超えるため 1 扱いにしました。")) << notes;
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"OPACITY\") の値 -0.25 は 0 未満のため 0 扱いにしました。")) << notes;
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"OUTPUT\") の出力先 \"PDF\" には未対応です。このため BOTH 扱いで処理しました。"));
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"DASHCAP\") の端形状 \"DIAMOND\" には未対応です。このため BUTT 扱いで処理しました。"));

  struct ModeCase {
    const char* word;
    int32_t mode;
  } modes[] = {{"5", 5}, {" 5", 5}, {"and", 5}, {"論理和", 6}, {"", 0}, {"screen", 4}};
  // The cases share one array, so "" giving 0 after 6 shows that an empty word resets the mode and
  // does not keep the last one. A leading space is accepted here; a trailing one is refused in
  // SetterFailures.
  for (const ModeCase& m : modes) {
    cmd_draw_drawmode_name("a", m.word);
    EXPECT_EQ(a->draw.blendMode, m.mode) << m.word;
  }
  struct WidthCase {
    double in;
    int32_t out;
  } widths[] = {{0.4, 1}, {2.5, 3}, {-7, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}, {1e12, INT32_MAX}};
  // Widths are rounded, 2.5 to 3, and held between 1 and INT32_MAX: 0.4 and -7 become 1, and 1e12
  // becomes INT32_MAX. NaN also has to end at 1.
  for (const WidthCase& w : widths) {
    cmd_draw_width("a", w.in);
    EXPECT_EQ(a->draw.penWidth, w.out) << w.in;
  }
  cmd_draw_antialias("a", -3);
  EXPECT_EQ(a->draw.antialias, 1);
  cmd_draw_miterlimit("a", std::numeric_limits<double>::quiet_NaN());  // stored
  // NaN is unequal to itself, so EXPECT_EQ could not confirm that it was stored.
  EXPECT_TRUE(std::isnan(a->draw.penMiterLimit));
  cmd_draw_cap("a", "round");
  cmd_draw_join("a", "BEVEL");
  EXPECT_EQ(a->draw.penCap, kCapRound);
  EXPECT_EQ(a->draw.penJoin, kJoinBevel);
  EXPECT_EQ(draw_effective_opacity(nullptr), 1);
}

TEST_F(DrawStateTest, OriginCentreNote) {
  orvtest::ScopedWorkDir dir;
  // One odd side is enough for the note: the width 5 gives INT(2.5) = 2, while the height 4 halves
  // exactly to 2.
  ArrayDesc* a = screen("odd", 5, 4);
  cmd_draw_origin_center("odd");
  EXPECT_EQ(a->draw.originX, 2);
  EXPECT_EQ(a->draw.originY, 2);
  EXPECT_TRUE(contains(orvtest::read_file("__BASIC_NOTE.txt"),
                       "DRAW(\"ORIGIN\", odd) uses INT(width/2), INT(height/2) for odd image sizes."));
}

TEST_F(DrawStateTest, DashPatterns) {
  orvtest::ScopedWorkDir dir;
  ArrayDesc* a = screen("a", 4, 4);
  // Values are taken in pairs of length and gap. The fifth has no partner and is dropped, (4, 0)
  // goes because of its 0, and (3, 2) is left, so the count is 2.
  const double v1[] = {4, 0, 3, 2, 1};
  cmd_draw_dash("a", 5, v1);
  ASSERT_EQ(a->draw.dashCount, 2);
  EXPECT_EQ(a->draw.dashPattern[0], 3);
  EXPECT_EQ(a->draw.dashPattern[1], 2);
  EXPECT_TRUE(draw_is_dash_active(&a->draw));
  const double v2[] = {0, 0};
  cmd_draw_dash("a", 2, v2);
  EXPECT_FALSE(draw_is_dash_active(&a->draw));
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"DASH\") の 数値指定 で要素数が奇数だったため、最後の値を無視しました。"));
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"DASH\") の 数値指定 で 0 以下の線分長または間隔を含む組は無視しました。"));
  EXPECT_TRUE(contains(notes, "[NOTE] DRAW(\"DASH\") の 数値指定 では有効な線分長・間隔の組がなかったため、実線に戻しました。"));
  // 600 values: the first 256 are kept, silently.
  std::remove("__BASIC_NOTE.txt");
  // The old note file was removed just above, so a note found afterwards could come only from this
  // call.
  double many[600];
  for (int i = 0; i < 600; ++i) many[i] = i + 1;
  cmd_draw_dash("a", 600, many);
  EXPECT_EQ(a->draw.dashCount, 256);
  EXPECT_EQ(a->draw.dashPattern[255], 256);
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  // From an array; an empty one removes the dash.
  cmd_dim("d", 1);
  array_set_number_at("d", 0, 5);
  array_set_number_at("d", 1, 6);
  cmd_draw_dash_array("a", "d");
  EXPECT_EQ(a->draw.dashCount, 2);
  cmd_dim("d", -1);
  cmd_draw_dash_array("a", "d");
  EXPECT_EQ(a->draw.dashCount, 0);
  // v1 + 2 points at the valid pair 3, 2. The empty array has just removed the dash, so one is set
  // again for DASH OFF to release.
  cmd_draw_dash("a", 2, v1 + 2);
  cmd_draw_dash_off("a");
  EXPECT_EQ(a->draw.dashPattern, nullptr);
}

// GoogleTest runs suites whose name ends in DeathTest before the others. EXPECT_EXIT makes each
// call in a child process, so a case that ends the program leaves the arrays made here intact for
// the next one.
TEST_F(DrawStateDeathTest, SetterFailures) {
  screen("a", 4, 4);
  cmd_dim("plain", 3);
  struct Case {
    void (*run)();
    // Searched for in the child's error output as a regular expression, so a part of the message
    // is enough and a dot matches any character.
    const char* message;
  } cases[] = {
      {[] { cmd_draw_mode("plain", "MATH"); }, "DRAW error: ピクセル配列ではない配列が指定されました。"},
      {[] { cmd_draw_mode("a", "POLAR"); }, "DRAW MODE failed: unsupported mode / 【DRAW】MODE には SCREEN または MATH"},
      {[] { cmd_draw_opacity("a", std::numeric_limits<double>::quiet_NaN()); },
       "DRAW OPACITY failed: opacity must be a finite number"},
      {[] { cmd_draw_drawmode("a", 8); }, "DRAW DRAWMODE failed: invalid draw mode"},
      {[] { cmd_draw_drawmode_name("a", "5 "); }, "DRAW DRAWMODE failed: unsupported draw mode"},
      {[] { cmd_draw_drawmode_name("a", "9"); }, "DRAW DRAWMODE failed: unsupported draw mode"},
      {[] { cmd_draw_antialias("a", std::numeric_limits<double>::infinity()); },
       "DRAW ANTIALIAS failed: flag must be a finite number"},
      {[] { cmd_draw_cap("a", nullptr); }, "DRAW CAP failed: missing cap name"},
      {[] { cmd_draw_cap("a", ""); }, "DRAW CAP failed: unsupported cap"},
      {[] { cmd_draw_join("a", nullptr); }, "DRAW JOIN failed: missing join name"},
      {[] { cmd_draw_join("a", "SHARP"); }, "DRAW JOIN failed: unsupported join"},
      {[] { cmd_draw_miterlimit("a", 0.5); }, "DRAW MITERLIMIT failed: value must be >= 1"},
      {[] { cmd_draw_dash_array("a", "none"); }, "Array not found"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

TEST_F(DrawStateTest, PaintSetters) {
  ArrayDesc* a = screen("a", 4, 4);
  // Channels are held within 0..255: 300 and 999 become 255, and -5 becomes 0. Stroke and fill
  // still follow the pen, so they take the repaired colour too.
  cmd_draw_penset("a", 300, -5, 128, 999);
  EXPECT_EQ((std::array<int, 4>{a->draw.pen.r, a->draw.pen.g, a->draw.pen.b, a->draw.pen.a}),
            (std::array<int, 4>{255, 0, 128, 255}));
  EXPECT_EQ(a->draw.stroke.r, 255);
  EXPECT_EQ(a->draw.fill.b, 128);
  // Setting the stroke itself ends its link to the pen. The fill has not been set yet, so the next
  // PENSET still reaches it.
  cmd_draw_strokeset("a", 1, 2, 3, 4);
  cmd_draw_penset("a", 9, 9, 9, 9);
  EXPECT_EQ(a->draw.strokeFollowsPen, 0);
  EXPECT_EQ(a->draw.stroke.r, 1);  // keeps its own colour
  EXPECT_EQ(a->draw.fill.r, 9);
  cmd_draw_fillset("a", -1, 256, 5, 6);
  EXPECT_EQ(a->draw.fill.r, 0);
  EXPECT_EQ(a->draw.fill.g, 255);
  // A missing target changes nothing.
  cmd_draw_penset("nothing", 1, 1, 1, 1);
  EXPECT_EQ(array_find("nothing"), nullptr);
  // The paints of one array never leak into another.
  ArrayDesc* b = screen("b", 2, 2);
  cmd_draw_penset("b", 7, 7, 7, 7);
  EXPECT_EQ(a->draw.pen.r, 9);
  EXPECT_EQ(b->draw.pen.r, 7);
  EXPECT_EQ(draw_current_target(), b);
}

TEST_F(DrawStateTest, ImagePaintsAnchorsAndTiles) {
  ArrayDesc* a = screen("a", 8, 8);
  ArrayDesc* img = screen("img", 5, 3);
  // The image is 5 by 3, so the bottom right anchor is its last pixel, (5 - 1, 3 - 1) = (4, 2).
  cmd_draw_penset_image_at("a", "img", 0, 0, 0, 0, nullptr, nullptr, "右下");
  EXPECT_EQ(a->draw.pen.kind, kPaintImage);
  EXPECT_STREQ(a->draw.pen.imageName, "img");
  EXPECT_EQ(a->draw.pen.image, nullptr);  // stored paints keep no raw pointer
  EXPECT_EQ(paint_image_resolve(&a->draw.pen), img);
  EXPECT_EQ(a->draw.pen.baseX, 4);
  EXPECT_EQ(a->draw.pen.baseY, 2);
  EXPECT_EQ(a->draw.fill.kind, kPaintImage);  // follows the pen
  // The pair 1, 3 says that x is given and is 3. The pair 0, 0 says that y is not given, so the
  // vertical word decides: the middle of 3 rows is row 1.
  cmd_draw_penset_image_at("a", "img", 1, 3, 0, 0, nullptr, "中", nullptr);
  EXPECT_EQ(a->draw.pen.baseX, 3);
  EXPECT_EQ(a->draw.pen.baseY, 1);
  cmd_draw_penset_image("a", "img");
  EXPECT_EQ(a->draw.pen.baseX, 0);
  // The image forms of PENSET ignore a missing image or a plain array.
  cmd_dim("plain", 10);
  // A solid pen is set first, so the kind would change if either of the next two calls took
  // effect.
  cmd_draw_penset("a", 1, 2, 3, 4);
  cmd_draw_penset_image("a", "plain");
  cmd_draw_penset_image("a", "missing");
  EXPECT_EQ(a->draw.pen.kind, kPaintSolid);
  // FILLSET with a lone anchor word in the tile position; LOCAL tiles.
  cmd_draw_fillset_image("a", "img", "右下");
  EXPECT_EQ(a->draw.fillTileMode, kTileGlobal);
  EXPECT_EQ(a->draw.fill.baseX, 4);
  EXPECT_EQ(a->draw.fillFollowsPen, 0);
  cmd_draw_strokeset_image("a", "img", "local");
  EXPECT_EQ(a->draw.strokeTileMode, kTileLocal);
  EXPECT_EQ(a->draw.stroke.baseX, 0);
}

TEST_F(DrawStateDeathTest, ImagePaintFailures) {
  screen("a", 8, 8);
  screen("img", 5, 3);
  cmd_dim("plain", 10);
  // The three pen cases fill the general, horizontal and vertical anchor in turn. A word must fit
  // its axis: 上 is refused as horizontal and 右 as vertical.
  EXPECT_EXIT(cmd_draw_penset_image_at("a", "img", 0, 0, 0, 0, nullptr, nullptr, "斜め"),
              ::testing::ExitedWithCode(1), "DRAW PENSET failed: invalid image pen anchor");
  EXPECT_EXIT(cmd_draw_penset_image_at("a", "img", 0, 0, 0, 0, "上", nullptr, nullptr),
              ::testing::ExitedWithCode(1), "DRAW PENSET failed: invalid image pen horizontal anchor");
  EXPECT_EXIT(cmd_draw_penset_image_at("a", "img", 0, 0, 0, 0, nullptr, "右", nullptr),
              ::testing::ExitedWithCode(1), "DRAW PENSET failed: invalid image pen vertical anchor");
  // With an x of 3 given, the word in the tile position has to be a tile mode, although the short
  // form accepts the same word as an anchor. The parentheses are escaped because the text is a
  // regular expression.
  EXPECT_EXIT(cmd_draw_fillset_image_at("a", "img", "右下", 1, 3, 0, 0, nullptr, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "DRAW\\(\"FILLSET\"\\) failed: invalid tile mode");
  EXPECT_EXIT(cmd_draw_fillset_image("a", "plain", nullptr), ::testing::ExitedWithCode(1),
              "DRAW\\(\"FILLSET\"\\) failed: tile image must be a pixel array");
  EXPECT_EXIT(cmd_draw_strokeset_image("a", "missing", nullptr), ::testing::ExitedWithCode(1),
              "Array not found");
  EXPECT_EXIT(cmd_draw_strokeset_image_at("a", "img", nullptr, 0, 0, 0, 0, nullptr, "X", nullptr),
              ::testing::ExitedWithCode(1), "DRAW STROKESET failed: invalid image tile vertical anchor");
}

TEST_F(DrawStateTest, VanishedImagePaintsAndTargetsNeverDangle) {
  screen("a", 8, 8);
  ArrayDesc* img = screen("img", 5, 3);
  cmd_draw_fillset_image("a", "img", nullptr);
  // Selecting a target loads its paints into the registers and resolves the image name there.
  // After the image changes, the target must be selected again to repeat the lookup.
  draw_select_target("a");
  EXPECT_EQ(paint_registers()->fill.image, img);
  // Re-DIMmed: still the same record, but no longer a pixel array -> paints nothing.
  cmd_dim("img", 3);
  draw_select_target("a");
  EXPECT_EQ(paint_registers()->fill.image, nullptr);
  EXPECT_EQ(paint_image_resolve(&array_find("a")->draw.fill), nullptr);
  // An image in a GOSUBX frame that is dropped, and a target that goes with it.
  VarFrame* inner = frame_new(frame_current());
  frame_set_current(inner);
  // Both arrays belong to the inner frame, while a lives in the outer one, so the paint given to a
  // below names an image that goes away with the frame.
  screen("local", 2, 2);
  screen("tmp", 3, 3);
  cmd_draw_penset_image("tmp", "local");
  cmd_draw_fillset_image("a", "local", nullptr);
  draw_select_target("tmp");
  EXPECT_NE(draw_current_target(), nullptr);
  // The outer frame must be current before the inner one is freed, or later lookups by name would
  // start in released memory.
  frame_set_current(inner->outer);
  frame_free(inner);
  EXPECT_EQ(draw_current_target(), nullptr);
  draw_select_target("a");
  EXPECT_EQ(paint_registers()->fill.image, nullptr);
  // The state itself survives a copy with its paints referring by name.
  screen("img", 5, 3);
  cmd_draw_fillset_image("a", "img", nullptr);
  screen("c", 1, 1);
  array_copy_draw_state(array_find("c"), array_find("a"));
  EXPECT_EQ(paint_image_resolve(&array_find("c")->draw.fill), array_find("img"));
  draw_forget_array(array_find("c"));
}

TEST_F(DrawStateTest, DeepCopyAndFree) {
  ArrayDesc* a = screen("a", 4, 4);
  const double v[] = {2, 3};
  cmd_draw_dash("a", 2, v);
  DrawState* s = &a->draw;
  s->pathSegments = static_cast<PathSegment*>(mem_calloc(2, sizeof(PathSegment)));
  s->pathCount = s->pathCapacity = 2;
  s->pathSegments[1].x = 42;
  s->clipActive = 1;
  // One byte per pixel, 4 * 4 = 16; byte 5 is the pixel (1, 1).
  s->clipMask = static_cast<uint8_t*>(mem_calloc(16, 1));
  s->clipMaskWidth = s->clipMaskHeight = 4;
  s->clipMask[5] = 1;
  ArrayDesc* b = screen("b", 4, 4);
  array_copy_draw_state(b, a);
  // A shared pointer would be freed twice, and clearing the path or dash of one array would damage
  // the other.
  EXPECT_NE(b->draw.dashPattern, s->dashPattern);
  EXPECT_EQ(b->draw.dashPattern[1], 3);
  EXPECT_NE(b->draw.pathSegments, s->pathSegments);
  EXPECT_EQ(b->draw.pathSegments[1].x, 42);
  EXPECT_EQ(b->draw.clipMask[5], 1);
  drawpath_clear(a);
  EXPECT_EQ(s->pathSegments, nullptr);
  EXPECT_EQ(s->pathCount, 0);
  EXPECT_EQ(b->draw.pathCount, 2);
  drawpath_clear(nullptr);
  array_copy_draw_state(nullptr, a);
  draw_state_free(&b->draw);
  EXPECT_EQ(b->draw.clipMask, nullptr);
  EXPECT_EQ(b->draw.dashCount, 0);
}

TEST_F(DrawStateTest, SetDefaultsTouchesOnlyTheGivenParts) {
  // Gives fields of several parts values other than their defaults and allocates the dash, path
  // and clip buffers. It overwrites the pointers without freeing them, so it must run on a state
  // that holds no buffers, or the byte counts compared below would not match.
  auto dirty = [](DrawState* s) {
    s->originX = 3;
    s->coordMode = kCoordMath;
    s->scaleX = 2;
    s->shearY = 5;
    s->penWidth = 4;
    s->dashPattern = static_cast<double*>(mem_alloc(2 * sizeof(double)));
    s->dashCount = 2;
    s->penJoin = kJoinRound;
    s->pathSegments = static_cast<PathSegment*>(mem_calloc(1, sizeof(PathSegment)));
    s->pathCount = s->pathCapacity = 1;
    s->hasCurrentPoint = 1;
    s->pen.r = 7;
    s->translateX = 9;
    s->opacity = 0.5;
    s->fillRule = kFillNonZero;
    s->clipMask = static_cast<uint8_t*>(mem_alloc(1));
    s->clipMaskWidth = s->clipMaskHeight = 1;
    s->clipActive = 1;
  };
  // Taken before the first allocation, so that equality later shows that all three buffers were
  // freed.
  uint64_t before = mem_used_bytes();
  DrawState s{};
  dirty(&s);
  draw_state_set_defaults(&s, kDrawGeometry | kDrawPath);
  EXPECT_EQ(s.originX, 0);
  EXPECT_EQ(s.coordMode, kCoordScreen);
  EXPECT_EQ(s.scaleX, 1.0);
  EXPECT_EQ(s.shearY, 0.0);
  EXPECT_EQ(s.pathSegments, nullptr);
  EXPECT_EQ(s.hasCurrentPoint, 0);
  EXPECT_EQ(s.penWidth, 4);  // line style and the rest stay
  EXPECT_EQ(s.dashCount, 2);
  EXPECT_EQ(s.pen.r, 7);
  EXPECT_EQ(s.clipActive, 1);
  draw_state_set_defaults(&s, kDrawLineStyle | kDrawRest);
  EXPECT_EQ(s.penWidth, 1);
  EXPECT_EQ(s.dashPattern, nullptr);
  EXPECT_EQ(s.dashCount, 0);
  EXPECT_EQ(s.penJoin, kJoinMiter);
  EXPECT_EQ(s.penMiterLimit, kDefaultMiterLimit);
  EXPECT_EQ(s.pen.r, 0);
  EXPECT_EQ(s.pen.a, 255);
  EXPECT_EQ(s.strokeFollowsPen, 1);
  EXPECT_EQ(s.translateX, 0);
  EXPECT_EQ(s.opacity, 1.0);
  EXPECT_EQ(s.fillRule, kFillEvenOdd);
  EXPECT_EQ(s.clipMask, nullptr);
  EXPECT_EQ(s.clipActive, 0);
  EXPECT_EQ(mem_used_bytes(), before);
  dirty(&s);
  draw_state_reset_keep_geometry(&s);  // everything but the geometry
  // Origin 3 and scale 2 come from dirty and must remain, while the buffers belong to other parts
  // and are freed.
  EXPECT_EQ(s.originX, 3);
  EXPECT_EQ(s.scaleX, 2);
  EXPECT_EQ(s.penWidth, 1);
  EXPECT_EQ(s.pathSegments, nullptr);
  EXPECT_EQ(s.opacity, 1.0);
  EXPECT_EQ(mem_used_bytes(), before);
  dirty(&s);
  draw_state_set_defaults(&s, kDrawAllParts);
  EXPECT_EQ(s.originX, 0);
  EXPECT_EQ(s.coordMode, kCoordScreen);
  EXPECT_EQ(mem_used_bytes(), before);
  draw_state_set_defaults(nullptr, kDrawAllParts);
}

TEST_F(DrawStateTest, FontState) {
  font_reset_state();
  EXPECT_STREQ(font_state()->name, "default");
  EXPECT_EQ(font_state()->isDefault, 1);
  EXPECT_EQ(font_state()->size, 12);
  // The 1 after the size says that a colour follows. An empty style becomes Regular, the size -1
  // becomes 12, and the channels are rounded and held within 0..255: 300.4 to 255, 12.5 to 13, -3
  // to 0.
  font_set_state("Noto Sans", "", -1, 1, 300.4, 12.5, -3);
  EXPECT_STREQ(font_state()->name, "Noto Sans");
  EXPECT_STREQ(font_state()->style, "Regular");
  EXPECT_EQ(font_state()->isDefault, 0);
  EXPECT_EQ(font_state()->size, 12);
  EXPECT_EQ(font_state()->r, 255);
  EXPECT_EQ(font_state()->g, 13);
  EXPECT_EQ(font_state()->b, 0);
  // Name, style and size are each followed by a flag that says whether they are given; the 0 after
  // the size's flag does the same for the colour. DEFAULT in capitals still counts as the default
  // font.
  font_update_state("DEFAULT", 1, nullptr, 0, 20, 1, 0, 0, 0, 0);
  EXPECT_EQ(font_state()->isDefault, 1);
  EXPECT_EQ(font_state()->size, 20);
  EXPECT_EQ(font_state()->r, 255);  // colour not given: kept
  // The size was 20, so 12 shows that NaN brings back the default and does not keep the last size.
  font_set_state("", nullptr, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0);
  EXPECT_STREQ(font_state()->name, "default");
  EXPECT_EQ(font_state()->size, 12);
  std::string long_name(400, 'x');
  font_set_state(long_name.c_str(), nullptr, 10, 0, 0, 0, 0);
  EXPECT_EQ(std::strlen(font_state()->name), 255u);
}

}  // namespace
