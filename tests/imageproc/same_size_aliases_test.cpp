// Every same-size operation with its destination and source named alike: equal names work
// in place, and "@pic" beside "pic" writes the array "@pic" resolves to, whichever that is,
// never emptying the source first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/imageproc/channels.h"
#include "runtime/imageproc/color_adjust.h"
#include "runtime/imageproc/equalize.h"
#include "runtime/imageproc/tone_curves.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::values;

using SameSizeAliases = orvtest::RuntimeTest;

// Colours run from 0 to 154 and differ between channels, while alpha is 200 throughout.
ArrayDesc* picture() {
  return make_image("pic", 5, 3, [](int x, int y, int c) { return c == 3 ? 200.0 : 20.0 * x + 30 * y + 7 * c; });
}

TEST_F(SameSizeAliases, OneArrayUnderTwoNamesWorksInPlace) {
  // Lambdas without captures convert to plain function pointers, which lets operations with
  // different parameters share one table.
  const struct {
    const char* name;
    void (*run)(const char*, const char*);
  } ops[] = {
      {"copy", [](const char* d, const char* s) { image_copy(d, s); }},
      {"invert", [](const char* d, const char* s) { image_invert(d, s); }},
      {"levels", [](const char* d, const char* s) {
         image_levels(d, s, 0, 0, nullptr, 10, 200, 1, 1.5, 0, 0, 0, 0);
       }},
      {"curves", [](const char* d, const char* s) {
         static const double p[] = {100, 50};
         image_curves(d, s, 0, 0, nullptr, 2, p, nullptr);
       }},
      {"equalize", [](const char* d, const char* s) { image_equalize(d, s, 0); }},
      {"autolevel", [](const char* d, const char* s) { image_autolevel_simple(d, s, 0, 0, 0, 0); }},
      {"contrast", [](const char* d, const char* s) {
         image_contrast_simple(d, s, 0, 0, nullptr, 40, 0, 0);
       }},
      {"hue", [](const char* d, const char* s) { image_hue(d, s, 0, 90); }},
      {"saturation", [](const char* d, const char* s) {
         image_saturation(d, s, 0, 0, nullptr, -50);
       }},
  };
  for (const auto& op : ops) {
    picture();
    // The result under equal names is the reference for both alias rounds.
    op.run("pic", "pic");
    const std::vector<double> expected = values("pic");
    // 5 * 3 pixels of 4 channels make 60 values; an emptied source would fail here before its
    // result could serve as a reference.
    ASSERT_EQ(expected.size(), 60u) << op.name;
    for (const auto& names : {std::pair{"@pic", "pic"}, std::pair{"pic", "@pic"}}) {
      // This has to precede picture(), since "@pic" may resolve to the very array that is about to
      // be filled.
      cmd_dim("@pic", -1);
      picture();
      const std::vector<double> original = values("pic");
      // As a source "@pic" needs the pixels too; as a destination it starts without them.
      if (std::string(names.second) == "@pic") image_copy("@pic", "pic");
      op.run(names.first, names.second);
      const ArrayDesc* destination = array_find_or_error(names.first);
      const ArrayDesc* source = array_find_or_error(names.second);
      // A copy within one array still runs, but its result is not compared.
      if (std::string(op.name) == "copy" && destination == source) continue;
      EXPECT_EQ(values(names.first), expected) << op.name << " " << names.first;
      EXPECT_EQ(destination->width, 5) << op.name;
      EXPECT_EQ(destination->height, 3) << op.name;
      // Only a source that is a separate array can be expected to keep its original pixels.
      if (destination != source) {
        EXPECT_EQ(values(names.second), original) << op.name << " " << names.second;
      }
    }
  }
}

}  // namespace
