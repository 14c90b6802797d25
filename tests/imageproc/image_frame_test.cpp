// The frame's own entry points: the width/height getters, metadata writing, copy-through and
// the in-place store of a geometry result.
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imageproc_testing.h"
#include "runtime/imageproc/crop.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;

using ImageFrame = orvtest::RuntimeTest;
using ImageFrameDeath = orvtest::RuntimeTest;

TEST_F(ImageFrame, Getters) {
  make_image("pic", 5, 3, [](int, int, int) { return 0.0; });
  cmd_dim("plain", 9);
  EXPECT_EQ(image_width_required("pic"), 5);
  EXPECT_EQ(image_height_required("pic"), 3);
  EXPECT_EQ(image_width_or_empty("pic"), 5);
  EXPECT_EQ(image_height_or_empty("pic"), 3);
  // The _or_empty getters answer NaN both for an array without picture metadata and for a name
  // that does not exist, and they do not stop the program.
  EXPECT_TRUE(std::isnan(image_width_or_empty("plain")));
  EXPECT_TRUE(std::isnan(image_height_or_empty("plain")));
  EXPECT_TRUE(std::isnan(image_width_or_empty("nosuch")));
}

TEST_F(ImageFrameDeath, RequiredGetters) {
  imgtest::ensure_frame();
  cmd_dim("plain", 9);
  const std::string msg = orvtest::exact(kSaveImageMsgMissingMeta);
  // The required getters stop instead, with different messages for an array that has no picture
  // size and for an unknown name.
  EXPECT_EXIT(image_width_required("plain"), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(image_height_required("plain"), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(image_width_required("nosuch"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(ImageFrame, SetMetadataWritesTheCarriedSet) {
  ArrayDesc* a = make_image("pic", 2, 2, [](int, int, int) { return 0.0; });
  // Set beforehand so that the check below can show the call leaves the format as it was.
  a->image.format = 4;
  set_image_metadata(a, 7, 8, 1, 2, 3, 2, 65535, 11, 12, 13, 14, 1, 3, 1);
  EXPECT_EQ(a->width, 7);
  EXPECT_EQ(a->height, 8);
  EXPECT_EQ(a->image.resolutionX, 1);
  EXPECT_EQ(a->image.resolutionY, 2);
  EXPECT_EQ(a->image.resolutionUnit, 3);
  EXPECT_EQ(a->image.pixelMode, 2);
  EXPECT_EQ(a->image.valueMax, 65535);
  EXPECT_EQ(a->image.format, 4);  // not part of the carried set
  EXPECT_EQ(a->fft.paddedWidth, 11);
  EXPECT_EQ(a->fft.inputHeight, 14);
  EXPECT_EQ(a->fft.unitRange, 1);
  set_image_metadata(nullptr, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // ignored
}

TEST_F(ImageFrame, CopyThroughSharesAndCarriesMetadata) {
  imgtest::ensure_frame();
  ArrayDesc* s = cmd_dim("plain", 3);
  array_set_number_at("plain", 1, 9);
  s->image.valueMax = 77;
  img_copy_array("copy", "plain");
  ArrayDesc* c = array_find_or_error("copy");
  // Both descriptors point at one store with two holders, so no elements are copied until one side
  // is written.
  EXPECT_EQ(c->store, s->store);
  EXPECT_EQ(array_storage_holders(c), 2);
  EXPECT_EQ(c->image.valueMax, 77);
  array_set_number_at("copy", 1, 5);  // copy on write: the source keeps its value
  EXPECT_EQ(array_get_number_at("plain", 1), 9);
  // Copying an array onto itself must not add a holder. The write above has already separated the
  // two arrays, so the count is 1.
  img_copy_array("plain", "plain");
  EXPECT_EQ(array_storage_holders(array_find_or_error("plain")), 1);
}

TEST_F(ImageFrame, GeometryStoreInPlaceReadsTheSourceFirst) {
  // Crop into itself with the (unread) in-place flag off.
  make_image("g", 4, 1, [](int x, int, int c) { return x * 10.0 + c; });
  // The rectangle from (1, 0) to (3, 1) excludes its far edge, keeping columns 1 and 2 of four.
  // Resizing or clearing the shared target before reading would lose those samples.
  cmd_image_crop("g", "g", 0, "RECT", 4, 1, 0, 3, 1, std::nan(""));
  const ArrayDesc* g = array_find_or_error("g");
  EXPECT_EQ(g->width, 2);
  EXPECT_EQ(imgtest::values("g"), (std::vector<double>{10, 11, 12, 13, 20, 21, 22, 23}));
}

}  // namespace

namespace {

TEST_F(ImageFrame, SameSizeFamily) {
  ArrayDesc* src = make_image("pic", 2, 2, [](int x, int y, int c) { return x + 10 * y + 100 * c; });
  src->image.resolutionX = 96;
  src->fft.planeCount = 3;
  int64_t count = 0;
  // The calls go in pairs: begin returns a target of the same size and the number of elements to
  // process, the caller writes them, and finish puts the source's metadata on the target.
  ArrayDesc* t = image_same_size_begin("copy", "pic", &count);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, src);
  EXPECT_EQ(count, 16);
  // A marker in the target's first element; the source's first sample must still be 0 afterwards.
  array_slot_set_number(t, 0, -1);
  image_same_size_finish(t, src);
  EXPECT_EQ(t->width, 2);
  EXPECT_EQ(t->used_count, 16);
  EXPECT_EQ(t->image.resolutionX, 96);
  EXPECT_EQ(t->fft.planeCount, 3);
  EXPECT_EQ(imgtest::px("pic", 0, 0, 0), 0);  // the source is untouched
  // With the same name for source and target the source descriptor itself comes back, so a filter
  // then overwrites its own input.
  EXPECT_EQ(image_same_size_begin("pic", "pic", &count), src);
  // An ordinary array of 10 elements: two RGBA quadruples.
  cmd_dim("plain", 9);
  EXPECT_NE(image_same_size_begin("q", "plain", &count), nullptr);
  // Without a picture size the count is rounded down to whole quadruples: 10 / 4 = 2, times 4 is
  // 8.
  EXPECT_EQ(count, 8);
  // No usable elements: copied through, nothing to write.
  cmd_dim("none", -1);
  // Null here is not an error. The target has already been made by the copy, so a caller must test
  // for null before writing and has nothing to finish.
  EXPECT_EQ(image_same_size_begin("c2", "none", &count), nullptr);
  EXPECT_NE(array_find("c2"), nullptr);
}

TEST_F(ImageFrameDeath, SameSizeAndFilterChecks) {
  ArrayDesc* a = make_image("pic", 2, 2, [](int, int, int) { return 0.0; });
  int64_t count = 0;
  // One short of the 2 * 2 * 4 = 16 elements the picture needs. The two entry points refuse the
  // same array with different messages.
  a->used_count = 15;
  EXPECT_EXIT(image_same_size_begin("d", "pic", &count), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  EXPECT_EXIT(filter_require_pixel_array("pic"), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgNotPixelArray));
  // The count is made whole again, leaving the negative width as the one cause of the refusal.
  a->used_count = 16;
  a->width = -2;
  EXPECT_EXIT(image_same_size_begin("d", "pic", &count), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
}

TEST_F(ImageFrame, FilterTargetByDescriptor) {
  ArrayDesc* a = make_image("pic", 2, 1, [](int x, int, int) { return x + 1.0; });
  a->image.valueMax = 1023;
  EXPECT_EQ(filter_select_target("pic", a, 0), a);  // same array: in place, not wiped
  EXPECT_EQ(imgtest::px("pic", 1, 0, 0), 2.0);
  ArrayDesc* t = filter_select_target("other", a, 0);
  EXPECT_NE(t, a);
  // The value range is already on the new target when it is selected, before finish is called.
  EXPECT_EQ(t->image.valueMax, 1023);
  filter_finish_target(t, 8, 2, 1);
  // Nothing is written between select and finish, so equal values show that a separate target
  // starts out holding the source's samples.
  EXPECT_EQ(imgtest::values("other"), imgtest::values("pic"));
}

}  // namespace
