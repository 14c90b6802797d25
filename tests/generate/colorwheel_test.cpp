// The colour wheel: the box, pixels on the axes, ring pixels against Python's colorsys,
// words, repairs and notes, compositing through the target's opacity, and the checks that
// now run before the box is converted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/colorwheel.h"
#include "runtime/generate/createimage_messages.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Puts the arguments that vary most first and gives the rest defaults; a null word selects the
// command's own default. The command takes them in another order, and four of them are plain
// strings, so swapping two would still compile.
void wheel(const char* target, double cx, double cy, double radius, double value,
           const char* dir = nullptr, const char* mode = nullptr, const char* outer = nullptr,
           double inner = 0, const char* ring = nullptr, double start = 0) {
  cmd_createimage_colorwheel(target, mode, cx, cy, radius, value, outer, start, dir, inner, ring);
}

}  // namespace

using ColorWheel = orvtest::RuntimeWorkDirTest;
using ColorWheelDeath = orvtest::RuntimeWorkDirTest;

// The box covers every pixel the circle touches: 5.5 - 2 = 3.5 starts at 3 and 5.5 + 2 = 7.5 ends
// before 8, which makes 5 pixels. It is not clipped to the target, so the origin may be negative.
TEST_F(ColorWheel, Bounds) {
  struct Case {
    double cx, cy, r;
    int32_t x0, y0, w, h;
  } cases[] = {
      {10, 10, 10, 0, 0, 20, 20},
      {5.5, 5.5, 2, 3, 3, 5, 5},
      {10.5, 10.5, 10, 0, 0, 21, 21},
      {10, 10, 20, -10, -10, 40, 40},
  };
  for (const Case& c : cases) {
    int32_t x0, y0, w, h;
    gen_colorwheel_bounds(c.cx, c.cy, c.r, &x0, &y0, &w, &h);
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(y0, c.y0);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST_F(ColorWheel, AxisPixels) {
  screen("T", 30, 30);
  array_fill_number("T", 7);
  wheel("T", 10.5, 10.5, 10, 1);
  // The wheel is first built in an array of its own, the size of the box, which can still be
  // looked up afterwards.
  ArrayDesc* temp = array_find_or_error(kGenColorWheelTemp);
  EXPECT_EQ(temp->width, 21);
  EXPECT_EQ(temp->height, 21);
  // The centre 10.5 is the middle of pixel 10, so the middle of pixel 20 lies exactly 10 away, at
  // full saturation. To the right the hue is 0, pure red; straight up it is 90 degrees, halfway
  // from yellow to green.
  const double right[] = {255, 0, 0, 255};
  const double up[] = {127.5, 255, 0, 255};
  for (int c = 0; c < 4; ++c) {
    EXPECT_DOUBLE_EQ(px("T", 20, 10, c), right[c]) << c;
    EXPECT_DOUBLE_EQ(px("T", 10, 0, c), up[c]) << c;
  }
  EXPECT_EQ(px("T", 25, 25, 3), 7);  // outside the box: untouched
  EXPECT_EQ(px("T", 0, 0, 3), 7);    // a transparent corner of the box: untouched
  // Building the wheel must not leave its temporary array as the current drawing target.
  EXPECT_EQ(draw_current_target(), array_find_or_error("T"));
  screen("U", 30, 30);
  wheel("U", 10.5, 10.5, 10, 1, "CW");
  // Clockwise, the 90 degree colour moves from above the centre to below it, from row 0 to row 20.
  for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(px("U", 10, 20, c), up[c]) << c;
  // HSL with lightness 1 is white everywhere on the wheel.
  screen("V", 30, 30);
  wheel("V", 10.5, 10.5, 10, 1, nullptr, "hsl");
  EXPECT_DOUBLE_EQ(px("V", 14, 12, 1), 255);
}

// Every wheel pixel against colorsys, for HSV and HSL, with a start angle, CW and a ring.
TEST_F(ColorWheel, RingMatchesColorsys) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("colorsys"), "python3");
  // Between them the rows cover both directions, both ring modes and the aliases: HSB is computed
  // as HSV, and the Japanese words stand for clockwise and for saturation measured from the
  // centre.
  struct Case {
    const char* mode;
    const char* dir;
    const char* ring;
    double inner, value, start;
  } cases[] = {{"HSV", "CCW", "KEEPSAT", 0, 0.8, 0},
               {"HSL", "CW", "REMAP", 6, 0.45, 33},
               {"HSB", "時計回り", "中心基準", 4, 1, -120}};
  for (const Case& c : cases) {
    screen("T", 40, 40);
    array_fill_number("T", 7);
    // A centre off the pixel grid makes the box start at column 2 and row 3, so an error in the
    // shift between box and target would show.
    wheel("T", 19.3, 20.1, 17, c.value, c.dir, c.mode, "TRANSPARENT", c.inner, c.ring, c.start);
    ArrayDesc* a = array_find_or_error("T");
    std::vector<double> got(40 * 40 * 4);
    array_read_numbers(a, array_option_base(), static_cast<int64_t>(got.size()), got.data());
    // These flags restate the words for Python. Any direction other than CCW counts as clockwise
    // here, which holds for the words in the table.
    bool hsl = std::string(c.mode) == "HSL";
    bool cw = std::string(c.dir) != "CCW";
    bool remap = std::string(c.ring) == "REMAP";
    // The case values are written into the script text. REMAP stretches saturation over the ring:
    // with inner 6 and radius 17, distance 11.5 gives 5.5 / 11 = 0.5, where the plain rule gives
    // 11.5 / 17, about 0.68.
    std::string script = std::string(R"PY(
import colorsys, math, struct
cx, cy, radius = 19.3, 20.1, 17.0
)PY") + "inner, value, start, hsl, cw, remap = " + std::to_string(c.inner) + ", " +
                         std::to_string(c.value) + ", " + std::to_string(c.start) + ", " +
                         (hsl ? "True" : "False") + ", " + (cw ? "True" : "False") + ", " +
                         (remap ? "True" : "False") + R"PY(
x0, y0 = math.floor(cx - radius), math.floor(cy - radius)
lcx, lcy = cx - x0, cy - y0
out = []
for y in range(40):
    for x in range(40):
        j, i = x - x0, y - y0
        dx, dy = j + 0.5 - lcx, lcy - (i + 0.5)
        d = math.hypot(dx, dy)
        if inner <= d <= radius:
            hue = ((-1 if cw else 1) * math.degrees(math.atan2(dy, dx)) + start) % 360.0
            s = (d - inner) / (radius - inner) if remap and inner > 0 else d / radius
            s = min(max(s, 0.0), 1.0)
            if hsl:
                r, g, b = colorsys.hls_to_rgb(hue / 360.0, value, s)
            else:
                r, g, b = colorsys.hsv_to_rgb(hue / 360.0, s, value)
            out += [r * 255, g * 255, b * 255, 255]
        else:
            out += [7, 7, 7, 7]
open('out.f64', 'wb').write(struct.pack('<%dd' % len(out), *out))
)PY";
    // The script reads no input, so the single zero is only a placeholder.
    std::vector<double> ref = imgtest::run_python_peer(script, {0.0});
    ASSERT_EQ(ref.size(), got.size());
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // The negated comparison also counts NaN as a mismatch. Counting first gives one failure for
      // each case instead of up to 6400.
      if (!(std::fabs(got[i] - ref[i]) <= 1e-9)) ++bad;
    }
    EXPECT_EQ(bad, 0u) << c.mode;
  }
}

// The corner pixel lies about 13.4 from the centre, outside the radius of 10 but inside the box.
// White and black fill it opaquely, while the other two words leave the target's 7 there.
TEST_F(ColorWheel, OuterModesPaintOnlyTheBox) {
  struct Case {
    const char* word;
    double corner[4];
  } cases[] = {{"WHITE", {255, 255, 255, 255}}, {"黒", {0, 0, 0, 255}},
               {"KEEP", {7, 7, 7, 7}},          {"透明", {7, 7, 7, 7}}};
  for (const Case& c : cases) {
    screen("T", 30, 30);
    array_fill_number("T", 7);
    wheel("T", 10, 10, 10, 1, nullptr, nullptr, c.word);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px("T", 0, 0, k), c.corner[k]) << c.word;
    EXPECT_EQ(px("T", 25, 25, 0), 7) << c.word;  // outside the box
  }
}

TEST_F(ColorWheel, OpacityHalvesTheWheelAndPartOutsideIsSkipped) {
  screen("T", 30, 30);
  cmd_draw_opacity("T", 0.5);
  wheel("T", 10.5, 10.5, 10, 1);
  // Red 255 drawn at half opacity on the fresh screen gives 127.5; the fraction is kept.
  EXPECT_DOUBLE_EQ(px("T", 20, 10, 0), 127.5);
  screen("S", 10, 10);
  wheel("S", 0, 0, 8, 1);  // three quarters of the box lie outside
  // Pixel (2, 2) is about 3.5 from the centre, so it belongs to the quarter of the wheel that lies
  // on the screen.
  EXPECT_GT(px("S", 2, 2, 3), 0);
}

// Values out of range are repaired with a note and do not stop the program. The log is compared as
// a whole, so the calls must stay in the order of the expected lines.
TEST_F(ColorWheel, NotesAndRepairs) {
  screen("T", 30, 30);
  wheel("T", 10, 10, 10, -0.2);
  // A value of -0.2 is raised to 0, which makes the wheel black.
  EXPECT_EQ(px("T", 15, 10, 0), 0);
  wheel("T", 10, 10, 10, 1.5);
  wheel("T", 10, 10, 10, 1, nullptr, nullptr, nullptr, 20);
  wheel("T", 10, 10, 10, 1, nullptr, nullptr, nullptr, -3);
  // Four unknown words in one call give four notes, in the order mode, outer, dir and ring, which
  // is not the order of the arguments here.
  wheel("T", 10, 10, 10, 1, "sideways", "CMYK", "GREY", 0, "other");
  wheel("T", 10, 10, 10, 1, "", "", "", 0, "");
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            std::string(kGenNoteWheelValueLow) + "\n" + kGenNoteWheelValueHigh + "\n" +
                kGenNoteWheelInnerHigh + "\n" + kGenNoteWheelInnerLow + "\n" +
                "[NOTE] CREATEIMAGE(\"カラーホイール\") の mode$ \"CMYK\" には未対応です。このため HSV 扱いで処理しました。\n"
                "[NOTE] CREATEIMAGE(\"カラーホイール\") の outerMode$ \"GREY\" には未対応です。このため TRANSPARENT 扱いで処理しました。\n"
                "[NOTE] CREATEIMAGE(\"カラーホイール\") の dir$ \"sideways\" には未対応です。このため CCW 扱いで処理しました。\n"
                "[NOTE] CREATEIMAGE(\"カラーホイール\") の ringMode$ \"other\" には未対応です。このため KEEPSAT 扱いで処理しました。\n");
  // innerRadius lowered to the radius: only pixels at distance exactly 10 are on the ring.
  screen("R", 30, 30);
  array_fill_number("R", 7);
  wheel("R", 10.5, 10.5, 10, 1, nullptr, nullptr, nullptr, 20);
  // Pixel 20 has its middle exactly 10 from the centre and is drawn; pixel 19 is 9 away, inside
  // the ring's hole, and keeps the 7.
  EXPECT_EQ(px("R", 20, 10, 3), 255);
  EXPECT_EQ(px("R", 19, 10, 3), 7);
}

// Each row has one bad value. 1e12 is finite but does not fit a 32-bit integer, so it must be
// refused before the box is computed. Radius 9000 passes those checks and fails only when the
// 18000 by 18000 wheel array is made.
TEST_F(ColorWheelDeath, Messages) {
  screen("T", 30, 30);
  struct Case {
    double cx, cy, r, value, start, inner;
    const char* message;
  } cases[] = {
      {kNan, 10, 5, 1, 0, 0, kGenMsgWheelCentre},
      {10, kInf, 5, 1, 0, 0, kGenMsgWheelCentre},
      {1e12, 10, 5, 1, 0, 0, kGenMsgIntRange},
      {10, -1e12, 5, 1, 0, 0, kGenMsgIntRange},
      {10, 10, 0, 1, 0, 0, kGenMsgWheelRadius},
      {10, 10, kNan, 1, 0, 0, kGenMsgWheelRadius},
      {10, 10, 1e12, 1, 0, 0, kGenMsgIntRange},
      {10, 10, 5, kNan, 0, 0, kGenMsgWheelValue},
      {10, 10, 5, 1, -kInf, 0, kGenMsgWheelStartAngle},
      {10, 10, 5, 1, 0, kNan, kGenMsgWheelInnerRadius},
      {10, 10, 9000, 1, 0, 0, "SCREEN failed: size overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_createimage_colorwheel("T", nullptr, c.cx, c.cy, c.r, c.value, nullptr, c.start,
                                           nullptr, c.inner, nullptr),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  // A plain array of one dimension is not a drawing target, and the error has to mention DRAW.
  cmd_dim("D", 10);
  EXPECT_EXIT(cmd_createimage_colorwheel("D", nullptr, 1, 1, 1, 1, nullptr, 0, nullptr, 0, nullptr),
              testing::ExitedWithCode(1), "DRAW");
}
