// The colour adjustment engine: each rule's named cases, the model word, the silent empties,
// the info hash, clamped inputs and alpha written back as read.
#include "runtime/imageproc/color_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::values;

// Passed as the value in InfoHash, where a NaN plays the part of a NULL number.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using ColorAdjust = orvtest::RuntimeTest;
using ColorAdjustDeath = orvtest::RuntimeTest;

// One pixel (r, g, b, a) through an adjustment; the resulting four values.
std::vector<double> adjust_one(const char* op, double value, const char* model, double r,
                               double g, double b, double a = 255) {
  // The generator ignores the position and answers by channel index, so the array order must stay
  // r, g, b, a.
  const double in[4] = {r, g, b, a};
  make_image("px", 1, 1, [&](int, int, int c) { return in[c]; });
  // The array is both source and destination with the flag at 1, so the result is read back from
  // "px" itself. The model pointer and its presence flag travel together: a nullptr model means
  // that no model was given.
  image_adjust("px", nullptr, "px", 1, op, value, model != nullptr, model, 1, 0, nullptr);
  return values("px");
}

// A failed ASSERT returns from this helper alone, not from the test that called it. It keeps the
// loop from indexing past a shorter result, while the caller goes on to its next case.
void expect_pixel(const std::vector<double>& got, const std::vector<double>& want,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " " << i;
}

TEST_F(ColorAdjust, Rules) {
  // The expected values show which inputs are clamped and what each model holds fixed. EXPOSURE 1
  // doubles 200 to 400 without a cap, but HUE 0 still turns 300 into 255. SATURATION -100 on (200,
  // 100, 50) keeps V and gives 200 under HSV, and keeps L and gives (200 + 50) / 2 = 125 under
  // HSL. BRIGHTNESS 100 leaves pure red alone in HSV, where V is already full. An unknown
  // operation word gives the same black as BRIGHTNESS -100.
  const struct {
    const char* op;
    double value;
    const char* model;
    double in[4];
    std::vector<double> out;
  } cases[] = {
      {"HUE", 120, nullptr, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"hue", -240, nullptr, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"HUE", 360, nullptr, {255, 0, 0, 255}, {255, 0, 0, 255}},
      {"HUE", 0, nullptr, {300, 0, 0, 255}, {255, 0, 0, 255}},
      {"EXPOSURE", 1, nullptr, {200, 100, 50, 255}, {400, 200, 100, 255}},
      {"COLORTEMPERATURE", -100, nullptr, {0, 0, 0, 255}, {-63.75, -12.75, 63.75, 255}},
      {"TINT", 100, nullptr, {0, 0, 0, 255}, {30.6, -51, 30.6, 255}},
      {"SATURATION", -100, nullptr, {200, 100, 50, 255}, {200, 200, 200, 255}},
      {"SATURATION", -100, "HSL", {200, 100, 50, 255}, {125, 125, 125, 255}},
      {"SATURATION", 100, nullptr, {200, 100, 100, 255}, {200, 0, 0, 255}},
      {"BRIGHTNESS", 100, "HSL", {200, 100, 50, 255}, {255, 255, 255, 255}},
      {"BRIGHTNESS", 100, "hsv", {255, 0, 0, 255}, {255, 0, 0, 255}},
      {"BRIGHTNESS", 100, nullptr, {100, 100, 100, 255}, {255, 255, 255, 255}},
      {"BRIGHTNESS", -100, "HSL", {200, 100, 50, 255}, {0, 0, 0, 255}},
      {"WHATEVER", -100, nullptr, {200, 100, 50, 255}, {0, 0, 0, 255}},
      {"HIGHLIGHT", 100, nullptr, {0, 0, 0, 17}, {0, 0, 0, 17}},
      {"SHADOW", 100, nullptr, {255, 255, 255, 17}, {255, 255, 255, 17}},
      {"SHADOW", 100, nullptr, {0, 0, 0, 300}, {255, 255, 255, 300}},
      {"HIGHLIGHT", -100, nullptr, {255, 255, 255, -5}, {0, 0, 0, -5}},
  };
  for (const auto& c : cases) {
    expect_pixel(adjust_one(c.op, c.value, c.model, c.in[0], c.in[1], c.in[2], c.in[3]), c.out,
                 std::string(c.op) + " " + std::to_string(c.value));
  }
}

// The return code is 1 for HSV, 2 for HSL and 0 for a refused word. A refusal still stores "HSV"
// over the "HSL" of the call before, so a caller has to test the code and not the name.
TEST_F(ColorAdjust, ModelWords) {
  const char* name = nullptr;
  EXPECT_EQ(color_parse_hsv_hsl_model(nullptr, &name), 1);
  EXPECT_STREQ(name, "HSV");
  EXPECT_EQ(color_parse_hsv_hsl_model("", &name), 1);
  EXPECT_EQ(color_parse_hsv_hsl_model("hsb", &name), 1);
  EXPECT_STREQ(name, "HSV");
  EXPECT_EQ(color_parse_hsv_hsl_model("Hsl", &name), 2);
  EXPECT_STREQ(name, "HSL");
  EXPECT_EQ(color_parse_hsv_hsl_model("LAB", &name), 0);
  EXPECT_STREQ(name, "HSV");
}

TEST_F(ColorAdjust, InfoHash) {
  make_image("pic", 2, 2, [](int x, int y, int c) { return 40.0 * (x + y) + c; });
  AdjustInfo info;
  // The operation is reported as the caller spelled it, in lower case, while the model word "hsb"
  // is reported under its canonical name "HSV".
  image_adjust("out", "ai", "pic", 0, "saturation", 20, 1, "hsb", 1, 1, &info);
  EXPECT_EQ(info.filled, 1);
  EXPECT_STREQ(hash_get_text("ai", "operation"), "saturation");
  EXPECT_STREQ(hash_get_text("ai", "colorModel"), "HSV");
  EXPECT_EQ(hash_get_number("ai", "value"), 20.0);
  // The largest sample in the picture is 40 * 2 + 3 = 83, so this 255 is not measured from the
  // pixels.
  EXPECT_EQ(hash_get_number("ai", "imageValueMax"), 255.0);
  EXPECT_EQ(hash_get_number("ai", "changedB"), 1.0);
  EXPECT_EQ(hash_count("ai"), 7);
  // HUE ignores the model word and reports "HUE".
  image_adjust("out", "ai", "pic", 0, "HUE", 20, 1, "LAB", 1, 1, &info);
  EXPECT_STREQ(hash_get_text("ai", "colorModel"), "HUE");
  // The unusable model word did not empty the result: the output has the full width of the source.
  EXPECT_EQ(array_find_or_error("out")->width, 2);
  // "LAB" for another operation, or a NULL value, empties and leaves the hash empty.
  image_adjust("out", "ai", "pic", 0, "BRIGHTNESS", 20, 1, "LAB", 1, 1, &info);
  // The same info struct and hash are reused from the successful call, so both must be reset:
  // filled goes from 1 to 0 and the seven entries disappear.
  EXPECT_EQ(info.filled, 0);
  EXPECT_EQ(hash_count("ai"), 0);
  EXPECT_EQ(array_find_or_error("out")->used_count, 0);
  // The refused call above has already emptied "out". Without fresh content here, the next check
  // would pass even if the NULL value left the destination alone.
  make_image("out", 1, 1, [](int, int, int) { return 1.0; });
  image_adjust("out", "ai", "pic", 0, "EXPOSURE", kNull, 0, nullptr, 1, 1, nullptr);
  EXPECT_EQ(array_find_or_error("out")->used_count, 0);
  // The hash is written before any pixel: also for a source without pixels.
  cmd_dim("none", -1);
  image_adjust("copy", "ai", "none", 0, "TINT", 5, 0, nullptr, 1, 1, nullptr);
  EXPECT_EQ(hash_count("ai"), 7);
  EXPECT_EQ(array_find_or_error("copy")->used_count, 0);
}

TEST_F(ColorAdjust, ThinEntries) {
  // The pixel is (100, 120, 140, 99). Its colour channels differ because a grey one would not
  // react to HUE, and the odd alpha makes a rewritten alpha visible.
  make_image("pic", 1, 1, [](int, int, int c) { return c == 3 ? 99.0 : 100.0 + 20 * c; });
  const std::vector<double> original = values("pic");
  struct Entry {
    const char* op;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*run)(const char*, const char*);
  };
  const Entry entries[] = {
      {"HUE", [](const char* d, const char* s) { image_hue(d, s, 0, 33); }},
      {"SATURATION", [](const char* d, const char* s) { image_saturation(d, s, 0, 1, "HSL", 33); }},
      {"BRIGHTNESS", [](const char* d, const char* s) { image_brightness(d, s, 0, 0, nullptr, 33); }},
      {"EXPOSURE", [](const char* d, const char* s) { image_exposure(d, s, 0, 0.3); }},
      {"HIGHLIGHT", [](const char* d, const char* s) { image_highlight(d, s, 0, 33); }},
      {"SHADOW", [](const char* d, const char* s) { image_shadow(d, s, 0, 33); }},
      {"COLORTEMPERATURE", [](const char* d, const char* s) { image_colortemperature(d, s, 0, 33); }},
      {"TINT", [](const char* d, const char* s) { image_tint(d, s, 0, 33); }},
  };
  for (const Entry& e : entries) {
    e.run("thin", "pic");
    // The value and the model repeat what the lambdas above hard-code: 0.3 for EXPOSURE, 33
    // elsewhere, and HSL for SATURATION alone. Change both places together.
    const double value = std::string(e.op) == "EXPOSURE" ? 0.3 : 33;
    const bool model = std::string(e.op) == "SATURATION";
    image_adjust("full", nullptr, "pic", 0, e.op, value, model, model ? "HSL" : nullptr, 1, 0,
                 nullptr);
    // The comparison has no tolerance, so a short entry must give bit-for-bit the numbers of the
    // general call. The check against the original then rules out that both did nothing.
    EXPECT_EQ(values("thin"), values("full")) << e.op;
    EXPECT_NE(values("thin"), original) << e.op;
    EXPECT_EQ(values("thin")[3], 99.0) << e.op;
  }
}

TEST_F(ColorAdjustDeath, FrameErrors) {
  ArrayDesc* pic = make_image("pic", 2, 2, [](int, int, int) { return 1.0; });
  // A 2 x 2 picture needs 2 * 2 * 4 = 16 elements; 12 leaves it one pixel short.
  pic->used_count = 12;
  EXPECT_EXIT(image_hue("d", "pic", 0, 10), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  // The exits happen in a child process, so the descriptor is still usable here and keeps the
  // shortened count from above.
  pic->height = -1;
  EXPECT_EXIT(image_tint("d", "pic", 0, 10), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
  EXPECT_EXIT(image_tint("d", "missing", 0, 10), ::testing::ExitedWithCode(1), "Array not found");
}

}  // namespace
