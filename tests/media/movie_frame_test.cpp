// Pixel arrays as RGBA8 movie frames: the layouts, the reasons of the three failures and
// a frame left untouched by a failure. The byte values on the pipe are pinned in movie_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/options.h"
#include "runtime/media/movie_frame.h"

namespace {

using MovieFrame = orvtest::RuntimeTest;

}  // namespace

TEST_F(MovieFrame, FailuresGiveTheirReasonAndLeaveTheFrameAlone) {
  mediatest::make_pixel_array("exact_grey", 3, 2, [](int64_t) { return 255.0; }, 6);
  mediatest::make_pixel_array("short", 3, 2, [](int64_t) { return 255.0; }, 5);
  cmd_dim("plain", 20);
  struct Case {
    const char* name;
    int32_t ok;
    const char* reason;
  } cases[] = {
      {"missing", 0, "array is not a pixel array (missing width/height metadata)"},
      {"plain", 0, "array is not a pixel array (missing width/height metadata)"},
      {"short", 0, "pixel array length is smaller than expected"},
      {"exact_grey", 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> frame(3 * 2 * 4, 0xAB);
    char reason[kMovieReasonBytes] = "previous";
    EXPECT_EQ(movie_pixel_array_to_frame(c.name, frame.data(), 3, 2, reason, sizeof reason), c.ok) << c.name;
    EXPECT_STREQ(reason, c.reason) << c.name;
    // A failure leaves the frame as it was; the grey array gives white, opaque.
    EXPECT_EQ(frame, std::vector<unsigned char>(frame.size(), c.ok ? 0xFF : 0xAB)) << c.name;
  }
  // No reason buffer, or one of size 0: nothing written there.
  std::vector<unsigned char> frame(24, 0);
  char untouched[4] = "abc";
  EXPECT_EQ(movie_pixel_array_to_frame("missing", frame.data(), 3, 2, nullptr, 0), 0);
  EXPECT_EQ(movie_pixel_array_to_frame("missing", frame.data(), 3, 2, untouched, 0), 0);
  EXPECT_STREQ(untouched, "abc");
  // A reason cut to a small buffer.
  char small[8];
  EXPECT_EQ(movie_pixel_array_to_frame("missing", frame.data(), 3, 2, small, sizeof small), 0);
  EXPECT_STREQ(small, "array i");
}

TEST_F(MovieFrame, PaddingAndOptionBase) {
  opt_set_base(1);
  mediatest::make_pixel_array("px", 1, 1, [](int64_t i) { return 10.0 * (i + 1); });
  std::vector<unsigned char> frame(2 * 2 * 4, 0x55);
  ASSERT_EQ(movie_pixel_array_to_frame("px", frame.data(), 2, 2, nullptr, 0), 1);
  EXPECT_EQ(frame, (std::vector<unsigned char>{10, 20, 30, 40, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST_F(MovieFrame, InvalidNameIsFatal) {
  std::vector<unsigned char> frame(4, 0);
  EXPECT_EXIT(movie_pixel_array_to_frame("1x", frame.data(), 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "Invalid array name");
}
