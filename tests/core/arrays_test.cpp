// Arrays: DIM limits, the index rule, copy on write after assignment, VALS, FILL, the
// metadata resets and copies, by-reference GOSUBX parameters, and the storage bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/draw/draw_state.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// NULL is held as a NaN, which compares unequal even to itself, so a result that may be NULL has
// to be tested with std::isnan instead of EXPECT_EQ.
const double kNull = std::nan("");

using Arrays = orvtest::RuntimeWorkDirTest;

using ArraysDeath = Arrays;

// Looks the name up afresh on each call, so the answer depends on the current frame and on OPTION
// BASE, and a negative index counts from the end.
double num(const char* name, double index) { return array_get_number_at(name, index); }

}  // namespace

// used_count is a high-water mark, one more than the highest slot written: writing slot 4 makes it
// 5, slot 9 makes it 10, and going back to slot 2 leaves it at 10. DIM alone leaves it at 0 even
// though all ten elements exist.
TEST_F(Arrays, FreshDimReadsZeroWithNoUsedElements) {
  ArrayDesc* a = cmd_dim("a", 9);
  EXPECT_EQ(a->upper_index, 9);
  EXPECT_EQ(a->used_count, 0);
  EXPECT_EQ(array_element_count(a), 10);
  for (int i = 0; i <= 9; ++i) {
    const Value v = array_peek_at("a", i);
    EXPECT_EQ(v.type, kValueNumber);
    EXPECT_EQ(v.number, 0.0);  // zero, not NULL
  }
  array_set_number_at("a", 4, 7);
  EXPECT_EQ(a->used_count, 5);
  array_set_number_at("a", 9, 1);
  EXPECT_EQ(a->used_count, 10);
  array_set_number_at("a", 2, 1);
  EXPECT_EQ(a->used_count, 10);  // never lowered
}

TEST_F(Arrays, NegativeIndexesCountFromTheEnd) {
  cmd_dim("a", 9);
  // Each slot holds ten times its own number, so a value read back tells which slot the index
  // reached. With ten elements, -3 becomes 10 - 3 = 7 and reads 70.
  for (int i = 0; i <= 9; ++i) array_set_number_at("a", i, i * 10);
  struct Case {
    double index;
    int32_t slot;
  } cases[] = {{0, 0}, {9, 9}, {-1, 9}, {-10, 0}, {-3, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(array_resolve_index("a", c.index), c.slot) << c.index;
    EXPECT_EQ(num("a", c.index), c.slot * 10) << c.index;
  }
}

TEST_F(ArraysDeath, IndexOutOfBounds) {
  // 10 and -11 lie one step outside the ten elements at either end, and 1.5 and NULL are not whole
  // numbers. The huge ones, such as -2147483649 just below the int32_t range, must be refused
  // while still a double, because converting them to an integer first would be undefined.
  const double bad[] = {10, -11, 1.5, kNull, 1e10, INFINITY, -2147483649.0};
  for (double x : bad) {
    // The statement runs in a child process that is expected to exit, so the array it creates
    // never reaches this process or the next round of the loop.
    EXPECT_EXIT(
        {
          cmd_dim("a", 9);
          array_resolve_index("a", x);
        },
        ::testing::ExitedWithCode(1), "Array index out of bounds")
        << x;
  }
}

TEST_F(Arrays, OptionBaseOneAddressesOneToN) {
  opt_set_base(1);
  ArrayDesc* a = cmd_dim("a", 5);
  EXPECT_EQ(array_element_count(a), 5);
  array_set_number_at("a", 5, 55);
  EXPECT_EQ(num("a", -1), 55);
  // The resolved index stays in the numbering of OPTION BASE: with five elements numbered 1 to 5,
  // -5 is the first element and resolves to 1, not 0.
  EXPECT_EQ(array_resolve_index("a", -5), 1);
  // This counts elements, not index plus one: index 5 is the fifth element under base 1.
  EXPECT_EQ(a->used_count, 5);
  EXPECT_EXIT(array_resolve_index("a", 0), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(array_resolve_index("a", -6), ::testing::ExitedWithCode(1), "Array index out of bounds");
}

// The lowest size allowed is OPTION BASE - 1, which is -1 here, so -2 is the first refused.
// 2147483647 is a valid whole number but would need 2147483648 elements, one more than an int32_t
// can count, and so it gets a message of its own.
TEST_F(ArraysDeath, DimLimits) {
  struct Case {
    double size;
    const char* message;
  } cases[] = {
      {2.5, "DIM size must be a finite integer at least OPTION BASE - 1"},
      {kNull, "DIM size must be a finite integer at least OPTION BASE - 1"},
      {-2, "DIM size must be a finite integer at least OPTION BASE - 1"},
      {INFINITY, "DIM size must be a finite integer at least OPTION BASE - 1"},
      {2147483647.0, "DIM size exceeds the supported range"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_dim("a", c.size), ::testing::ExitedWithCode(1), c.message) << c.size;
  }
  EXPECT_EXIT(cmd_dim("1a", 3), ::testing::ExitedWithCode(1), "Invalid array name");
}

// -1 is the smallest legal size and gives an array that exists but has no valid index. Index -1
// fails too: it means the last element, and counting back from zero elements ends before the
// first.
TEST_F(ArraysDeath, DimOfMinusOneIsEmpty) {
  ArrayDesc* a = cmd_dim("a", -1);
  EXPECT_EQ(array_element_count(a), 0);
  EXPECT_EQ(a->upper_index, -1);
  EXPECT_EXIT(array_resolve_index("a", 0), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(array_resolve_index("a", -1), ::testing::ExitedWithCode(1), "Array index out of bounds");
}

TEST_F(ArraysDeath, MissingArrayAndMissingText) {
  EXPECT_EXIT(array_peek_at("nope", 0), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(array_fill_number("nope", 1), ::testing::ExitedWithCode(1), "Array not found");
  // A single element refuses a null text, whereas array_fill_text takes null as the empty text
  // (see FillForms).
  EXPECT_EXIT(
      {
        cmd_dim("s$", 3);
        array_set_string_at("s$", 0, nullptr);
      },
      ::testing::ExitedWithCode(1), "Array string assignment requires a value");
  // FILL repeats its list over the array, so an empty list has nothing to repeat. The count has to
  // be checked before the lists are read, since all three pointers are null here.
  EXPECT_EXIT(
      {
        cmd_dim("a", 3);
        array_fill_list("a", 0, nullptr, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1), "FILL requires at least one value");
}

// Assignment only adds a holder to the one store. The first write through either name gives the
// writer a store of its own, which leaves the other as sole holder, so its next write needs no
// copy.
TEST_F(Arrays, AssignmentSharesUntilTheFirstWrite) {
  cmd_dim("a", 3);
  array_set_number_at("a", 0, 1);
  array_set_string_at("a", 1, "text");
  array_assign("b", "a");
  ArrayDesc* a = array_find("a");
  ArrayDesc* b = array_find("b");
  EXPECT_EQ(a->store, b->store);
  EXPECT_EQ(array_storage_holders(a), 2);
  EXPECT_EQ(b->used_count, a->used_count);

  array_set_number_at("b", 0, 99);
  EXPECT_NE(a->store, b->store);
  EXPECT_EQ(num("a", 0), 1);
  EXPECT_EQ(num("b", 0), 99);
  EXPECT_STREQ(array_peek_at("b", 1).text, "text");
  // The copy duplicates the texts as well as the slots. If both stores pointed at one text,
  // replacing or freeing it through one array would leave the other with a dangling pointer.
  EXPECT_NE(array_peek_at("b", 1).text, array_peek_at("a", 1).text);
  EXPECT_EQ(array_storage_holders(a), 1);
  EXPECT_EQ(array_storage_holders(b), 1);

  ArrayStore* before = a->store;
  array_set_number_at("a", 0, 5);  // no longer shared: written in place
  EXPECT_EQ(a->store, before);
  EXPECT_EQ(num("b", 0), 99);
}

// DIM gives the name new storage instead of clearing the old in place, since clearing would also
// zero the elements b still reads. It gives up its hold on the old store too, which leaves b as
// the only holder.
TEST_F(Arrays, ReDimLeavesSharersTheOldStorage) {
  cmd_dim("a", 2);
  array_set_number_at("a", 1, 42);
  array_assign("b", "a");
  cmd_dim("a", 5);
  EXPECT_EQ(num("a", 1), 0);
  EXPECT_EQ(num("b", 1), 42);
  EXPECT_EQ(array_storage_holders(array_find("b")), 1);
}

// Assigning an array to itself still resets the metadata as any assignment does. The elements must
// survive it: letting go of the target's storage before taking hold of the source's would free the
// very store being assigned.
TEST_F(Arrays, SelfAssignmentKeepsElementsAndClearsPixelState) {
  ArrayDesc* a = cmd_dim("a", 3);
  array_set_number_at("a", 2, 8);
  a->width = 1;
  a->height = 1;
  a->draw.opacity = 0.5;
  a->draw.translateX = 7;
  a->draw.originX = 3;
  a->image.pixelMode = 1;
  a->image.valueMax = 255;
  a->image.format = kImageFormatMag;
  a->by_reference = 1;
  array_assign("a", "a");
  EXPECT_EQ(num("a", 2), 8);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->height, 0);
  EXPECT_EQ(a->draw.opacity, 1.0);
  EXPECT_EQ(a->draw.translateX, 0);
  EXPECT_EQ(a->draw.originX, 3);  // geometry stays
  EXPECT_EQ(a->image.valueMax, 0.0);
  EXPECT_EQ(a->image.format, kImageFormatMag);  // format stays
  EXPECT_EQ(a->by_reference, 0);
}

// Assignment passes on the elements but not the picture they describe, and the source keeps its
// own size. gosub_return_array differs here: it carries the metadata along.
TEST_F(Arrays, AssignmentTargetNeverInheritsPixelState) {
  ArrayDesc* a = cmd_dim("a", 7);
  a->width = 1;
  a->height = 2;
  a->image.valueMax = 255;
  array_assign("b", "a");
  ArrayDesc* b = array_find("b");
  EXPECT_EQ(b->width, 0);
  EXPECT_EQ(b->height, 0);
  EXPECT_EQ(b->image.valueMax, 0.0);
  EXPECT_EQ(a->width, 1);
}

// A sign starts a new number, so "+4-5" holds two, while signs and points without digits are
// passed over, as in "a-b+.c 7". A number too large for a double becomes NULL, not infinity. Text
// without numbers gives an empty array. The count returned is also the element count and the used
// count.
TEST_F(Arrays, ValsFillsNumbersFromText) {
  struct Case {
    const char* text;
    std::vector<double> numbers;  // NaN stands for NULL
  } cases[] = {
      {"x=12, y=-3.5e2 and .5", {12, -350, 0.5}},
      {"1e999", {kNull}},
      {"", {}},
      {"a-b+.c 7", {7}},
      {"+4-5", {4, -5}},
  };
  for (const Case& c : cases) {
    int32_t n = cmd_vals_array("v", c.text);
    ArrayDesc* v = array_find("v");
    // This has to stop the test on a mismatch, because the loop below uses n to index c.numbers
    // and could run past its end.
    ASSERT_EQ(n, static_cast<int32_t>(c.numbers.size())) << c.text;
    EXPECT_EQ(v->used_count, n);
    EXPECT_EQ(array_element_count(v), n);
    for (int32_t i = 0; i < n; ++i) {
      double got = num("v", i);
      if (std::isnan(c.numbers[i])) {
        EXPECT_TRUE(std::isnan(got)) << c.text;
      } else {
        EXPECT_EQ(got, c.numbers[i]) << c.text << " #" << i;
      }
    }
  }
}

TEST_F(Arrays, ValsWithOptionBaseOne) {
  opt_set_base(1);
  EXPECT_EQ(cmd_vals_array("v", "3 4"), 2);
  EXPECT_EQ(num("v", 1), 3);
  EXPECT_EQ(num("v", 2), 4);
  // The upper index is base + count - 1, so two numbers give 1 + 2 - 1 = 2 here and would give 1
  // under base 0.
  EXPECT_EQ(array_find("v")->upper_index, 2);
}

TEST_F(Arrays, FillForms) {
  cmd_dim("a", 6);
  // The flag picks which parallel list supplies an entry: 1 takes the text, 0 the number. The 0 in
  // numbers[1] and the null texts are therefore never used. Slot i takes entry i % 3, so slot 6
  // starts the list over with 1.
  const int32_t flags[] = {0, 1, 0};
  const double numbers[] = {1, 0, 3};
  const char* texts[] = {nullptr, "two", nullptr};
  array_fill_list("a", 3, flags, numbers, texts);
  EXPECT_EQ(array_find("a")->used_count, 7);
  const char* expect[] = {"1", "two", "3", "1", "two", "3", "1"};
  for (int i = 0; i <= 6; ++i) {
    const Value v = array_peek_at("a", i);
    if (elem_is_string(&v)) {
      EXPECT_STREQ(v.text, expect[i]);
    } else {
      // std::stod throws on "two", so a text slot that wrongly reads as a number fails the test
      // here as well.
      EXPECT_EQ(v.number, std::stod(expect[i])) << i;
    }
  }
  // A number fill must replace texts too: slots 1 and 4 still hold "two" from the list fill.
  array_fill_number("a", -2);
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(num("a", i), -2);
  array_fill_text("a", nullptr);
  EXPECT_STREQ(array_peek_at("a", 3).text, "");
}

// FILL is a write like any other, so a shared store has to be copied first. Filling it in place
// would make a read 9 as well.
TEST_F(Arrays, FillCopiesSharedStorageFirst) {
  cmd_dim("a", 2);
  array_assign("b", "a");
  array_fill_number("b", 9);
  EXPECT_EQ(num("a", 0), 0);
  EXPECT_EQ(num("b", 0), 9);
}

// This reset takes the size, the transform, the stroke settings and the spectrum flag back to
// their defaults, and leaves the pen colour, the opacity and the sound block alone. Defaults are
// not all zero: the scale returns to 1 and the miter limit to 10.
TEST_F(Arrays, ResetMetadataKeepsPaintsAndClip) {
  ArrayDesc* a = cmd_dim("a", 3);
  a->width = a->height = 1;
  a->draw.pen.r = 9;
  a->draw.opacity = 0.25;
  a->draw.scaleX = 3;
  a->draw.penWidth = 5;
  a->draw.penCap = kCapRound;
  // The descriptor becomes the owner of this buffer, so it must come from the runtime's allocator,
  // which is also the one that counts its bytes.
  a->draw.dashPattern = static_cast<double*>(mem_alloc(2 * sizeof(double)));
  a->draw.dashCount = 2;
  a->sound.sampleRate = 8000;
  a->fft.isSpectrum = 1;
  array_reset_metadata(a);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->draw.scaleX, 1.0);
  EXPECT_EQ(a->draw.penWidth, 1);
  EXPECT_EQ(a->draw.penCap, kCapButt);
  EXPECT_EQ(a->draw.dashPattern, nullptr);
  EXPECT_EQ(a->draw.penMiterLimit, 10.0);
  EXPECT_EQ(a->draw.pen.r, 9);
  EXPECT_EQ(a->draw.opacity, 0.25);
  EXPECT_EQ(a->sound.sampleRate, 8000);
  EXPECT_EQ(a->fft.isSpectrum, 0);
}

// The reset by name works nearly the other way round from array_reset_metadata: origin and
// rotation stay, while pen colour, opacity, clip, sound and pending bits go back to their
// defaults. The default pen is opaque, so its alpha returns to 255 and not to 0.
TEST_F(Arrays, ResetAllMetadataKeepsGeometryElementsAndQr) {
  ArrayDesc* a = cmd_dim("a", 3);
  array_set_number_at("a", 1, 4);
  a->draw.originX = 5;
  a->draw.rotate = 30;
  a->draw.pen.g = 200;
  a->draw.strokeFollowsPen = 0;
  a->draw.opacity = 0.5;
  a->draw.clipActive = 1;
  a->draw.clipMask = static_cast<uint8_t*>(mem_alloc(4));
  a->draw.clipMaskWidth = a->draw.clipMaskHeight = 2;
  a->sound.sampleRate = 44100;
  a->bits.pendingCount = 3;
  a->qr.qrVersion = 2;
  array_reset_metadata_by_name("a");
  EXPECT_EQ(a->draw.originX, 5);
  EXPECT_EQ(a->draw.rotate, 30);
  EXPECT_EQ(a->draw.pen.g, 0);
  EXPECT_EQ(a->draw.pen.a, 255);
  EXPECT_EQ(a->draw.strokeFollowsPen, 1);
  EXPECT_EQ(a->draw.opacity, 1.0);
  EXPECT_EQ(a->draw.clipActive, 0);
  EXPECT_EQ(a->draw.clipMask, nullptr);
  EXPECT_EQ(a->sound.sampleRate, 0);
  EXPECT_EQ(a->bits.pendingCount, 0);
  EXPECT_EQ(a->qr.qrVersion, 2);
  EXPECT_EQ(num("a", 1), 4);
}

// Plain fields are copied by value, but the dash pattern, the path and the clip mask are heap
// buffers with a single owner. Copying their pointers would have both descriptors free the same
// block.
TEST_F(Arrays, CopyMetadataDeepCopiesOwnedBuffers) {
  ArrayDesc* src = cmd_dim("src", 3);
  src->width = 2;
  src->height = 1;
  src->draw.dashPattern = static_cast<double*>(mem_alloc(2 * sizeof(double)));
  src->draw.dashPattern[0] = 4;
  src->draw.dashPattern[1] = 2;
  src->draw.dashCount = 2;
  src->draw.pathSegments = static_cast<PathSegment*>(mem_calloc(4, sizeof(PathSegment)));
  src->draw.pathSegments[0] = {kPathMoveTo, 1, 2, 0, 0, 0, 0};
  src->draw.pathCount = 1;
  src->draw.pathCapacity = 4;
  src->draw.clipActive = 1;
  src->draw.clipMask = static_cast<uint8_t*>(mem_calloc(2, 1));
  src->draw.clipMask[1] = 1;
  src->draw.clipMaskWidth = 2;
  src->draw.clipMaskHeight = 1;
  src->image.valueMax = 255;
  src->sound.sampleRate = 22050;
  src->qr.qrVersion = 3;
  ArrayDesc* dst = cmd_dim("dst", 1);
  array_copy_metadata(dst, src);
  EXPECT_EQ(dst->width, 2);
  EXPECT_EQ(dst->image.valueMax, 255);
  EXPECT_EQ(dst->sound.sampleRate, 22050);
  EXPECT_EQ(dst->qr.qrVersion, 0);  // QR block is not copied
  ASSERT_NE(dst->draw.dashPattern, nullptr);
  EXPECT_NE(dst->draw.dashPattern, src->draw.dashPattern);
  EXPECT_EQ(dst->draw.dashPattern[0], 4);
  ASSERT_NE(dst->draw.pathSegments, nullptr);
  EXPECT_NE(dst->draw.pathSegments, src->draw.pathSegments);
  EXPECT_EQ(dst->draw.pathSegments[0].y, 2);
  // The copy gets room only for the segments in use, one out of a capacity of four. The capacity
  // has to match that smaller block, or a later append would take it for spare room and write past
  // its end.
  EXPECT_EQ(dst->draw.pathCapacity, 1);
  ASSERT_NE(dst->draw.clipMask, nullptr);
  EXPECT_NE(dst->draw.clipMask, src->draw.clipMask);
  EXPECT_EQ(dst->draw.clipMask[1], 1);
  // Freeing one must not touch the other.
  array_release(src);
  EXPECT_EQ(dst->draw.dashPattern[1], 2);
}

TEST_F(Arrays, ReleaseFreesEverythingItOwns) {
  uint64_t before = mem_used_bytes();
  ArrayDesc* a = cmd_dim("a", 100);
  array_set_string_at("a", 3, "a text element");
  a->qr.qrText = mem_strdup("qr");
  a->draw.dashPattern = static_cast<double*>(mem_alloc(16));
  a->draw.dashCount = 2;
  // b shares the store until the next line writes a text, which makes it copy the store along with
  // the text in slot 3. The releases then have two stores and three texts to free, beside the QR
  // text and the dash pattern.
  array_assign("b", "a");
  array_set_string_at("b", 4, "x");  // b copies
  array_release(array_find("b"));
  array_release(a);
  EXPECT_FALSE(array_has_storage(a));
  EXPECT_EQ(array_storage_holders(a), 0);
  // Release leaves the descriptor in its frame in the same empty state as a DIM of -1, so the name
  // can still be found.
  EXPECT_EQ(a->upper_index, -1);
  EXPECT_EQ(a->qr.qrText, nullptr);
  // Only the two descriptors themselves remain.
  EXPECT_EQ(mem_used_bytes(), before + 2 * sizeof(ArrayDesc));
}

// Release goes further than assignment and array_clear_image_tags, which both keep the image
// format: here it goes back to 0 with the sound, bits and FFT blocks. The origin outlives even
// this.
TEST_F(Arrays, ReleaseEmptiesEveryMetadataBlock) {
  ArrayDesc* a = cmd_dim("a", 7);
  a->width = 1;
  a->height = 2;
  a->draw.originX = 4;
  a->draw.opacity = 0.5;
  a->image.format = kImageFormatMag;
  a->image.valueMax = 255;
  a->sound.sampleRate = 8000;
  a->bits.readStarted = 1;
  a->fft.planeCount = 3;
  a->qr.qrVersion = 4;
  array_release(a);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->height, 0);
  EXPECT_EQ(a->draw.originX, 4);  // the geometry stays
  EXPECT_EQ(a->draw.opacity, 1.0);
  EXPECT_EQ(a->image.format, 0);
  EXPECT_EQ(a->image.valueMax, 0);
  EXPECT_EQ(a->sound.sampleRate, 0);
  EXPECT_EQ(a->bits.readStarted, 0);
  EXPECT_EQ(a->fft.planeCount, 0);
  EXPECT_EQ(a->qr.qrVersion, 4);  // only the QR text goes
}

TEST_F(Arrays, ClearImageTagsResetsTheSymbolAndTheImageRange) {
  uint64_t before = mem_used_bytes();
  ArrayDesc* a = cmd_dim("a", 3);
  a->width = a->height = 1;
  a->draw.scaleX = 2;
  a->image.format = kImageFormatWebp;
  a->image.pixelMode = kPixel16;
  a->image.valueMax = 65535;
  a->sound.sampleRate = 8000;
  a->fft.isSpectrum = 1;
  a->qr.qrVersion = 3;
  a->qr.qrText = mem_strdup("symbol");
  array_clear_image_tags(a);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->height, 0);
  EXPECT_EQ(a->draw.scaleX, 2);
  EXPECT_EQ(a->image.format, kImageFormatWebp);
  EXPECT_EQ(a->image.pixelMode, 0);
  EXPECT_EQ(a->image.valueMax, 0);
  EXPECT_EQ(a->sound.sampleRate, 8000);
  EXPECT_EQ(a->fft.isSpectrum, 0);
  EXPECT_EQ(a->qr.qrVersion, 0);
  // 0 is itself a valid QR mask pattern, so an unset request is -1, and the QR block cannot be
  // reset by filling it with zeros.
  EXPECT_EQ(a->qr.qrRequestedMask, -1);
  EXPECT_EQ(a->qr.qrText, nullptr);
  array_release(a);
  EXPECT_EQ(mem_used_bytes(), before + sizeof(ArrayDesc));
}

TEST_F(Arrays, DestroyingTheFrameFreesEveryArray) {
  // Taken before frame_new, so the frame's own memory and its descriptors must come back as well.
  // array_release alone would leave the descriptors behind.
  uint64_t before = mem_used_bytes();
  VarFrame* inner = frame_new(frame_current());
  VarFrame* outer = frame_current();
  frame_set_current(inner);
  cmd_dim("x", 50);
  array_set_string_at("x", 0, "hello");
  // Two descriptors now hold one store, so freeing the frame must free the store and its text
  // once, with the last holder.
  array_assign("y", "x");
  frame_set_current(outer);
  frame_free(inner);
  EXPECT_EQ(mem_used_bytes(), before);
}

TEST_F(Arrays, FreeingAFrameForgetsItsDrawingTarget) {
  VarFrame* outer = frame_current();
  VarFrame* inner = frame_new(outer);
  frame_set_current(inner);
  cmd_dim("a", 3);
  ArrayDesc* t = cmd_dim("target", 15);
  t->width = 2;
  t->height = 2;
  // With arrays created both before and after the target, some record has already gone by the time
  // the target's turn comes, whichever end the frame frees from.
  cmd_dim("b", 3);
  ASSERT_EQ(draw_select_target("target"), t);
  // The frame is freed while it is still the current one: forgetting the target looks
  // arrays up by name and must not walk records that are already gone.
  frame_free(inner);
  frame_set_current(outer);
  EXPECT_EQ(draw_current_target(), nullptr);
}

TEST_F(ArraysDeath, AccessIsBoundedByTheAllocatedStorage) {
  // A descriptor whose upper index claims more than was allocated (as a careless
  // writer of the fields could leave it) must stop cleanly, never read past the block.
  ArrayDesc* a = cmd_dim("a", 3);
  a->upper_index = 1000;
  a->used_count = 1000;
  EXPECT_EQ(array_resolve_index("a", 3), 3);
  EXPECT_EXIT(array_resolve_index("a", 4), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(array_set_number_at("a", 999, 1), ::testing::ExitedWithCode(1), "Array index out of bounds");
  // -1 counts from the claimed end, about a thousand slots on, and is then refused by the real
  // size of four. It must not be quietly turned into the last allocated slot.
  EXPECT_EXIT(array_resolve_index("a", -1), ::testing::ExitedWithCode(1), "Array index out of bounds");
  array_fill_number("a", 2);  // stays within the block
  EXPECT_EQ(num("a", 3), 2);
}

TEST_F(Arrays, ByReferenceParameterWritesReachTheCaller) {
  cmd_dim("data", 4);
  cmd_dim("other", 4);
  VarFrame* caller = frame_current();
  gosub_push_frame();
  VarFrame* callee = frame_current();
  gosub_bind_array_param(callee, "p", caller, "data");
  ArrayDesc* p = array_find("p");
  EXPECT_EQ(p->by_reference, 1);
  EXPECT_TRUE(array_has_alias(p));
  // p and data hold the same store, which for an ordinary assignment would mean copying before the
  // write. A by-reference parameter has to write in place, or the 77 would end up in a private
  // copy and be lost on return.
  array_set_number_at("p", 2, 77);
  // A by-value copy inside the callee does not reach the caller.
  array_assign("local", "other");
  array_set_number_at("local", 0, 5);
  // Writing the caller's own array from inside is seen through the parameter too.
  array_set_number_at("data", 3, 33);
  EXPECT_EQ(num("p", 3), 33);
  gosub_returnx();
  EXPECT_EQ(frame_current(), caller);
  EXPECT_EQ(num("data", 2), 77);
  EXPECT_EQ(num("other", 0), 0);
  // Leaving the call must also give up the parameter's hold. A count left at 2 would make data
  // look shared for good.
  EXPECT_EQ(array_storage_holders(array_find("data")), 1);
}

// The storage having an alias is not enough to decide how a write goes. The parameter p writes in
// place, while copy was assigned by value and must detach from the same store before its first
// write.
TEST_F(Arrays, ArrayAssignedFromAnAliasGetsItsOwnCopy) {
  cmd_dim("data", 2);
  VarFrame* caller = frame_current();
  gosub_push_frame();
  gosub_bind_array_param(frame_current(), "p", caller, "data");
  array_assign("copy", "p");  // copy shares storage that has a by-reference alias
  array_set_number_at("copy", 0, 1);
  EXPECT_EQ(num("data", 0), 0);
  EXPECT_NE(array_find("copy")->store, array_find("data")->store);
}

// The result is handed over while the callee's frame still exists: got becomes a second holder of
// the store, so freeing the callee only drops one hold and no element is copied. by_reference
// stays 0, since the caller receives a value.
TEST_F(Arrays, ReturnedArrayIsSharedWithMetadata) {
  VarFrame* caller = frame_current();
  gosub_push_frame();
  VarFrame* callee = frame_current();
  ArrayDesc* r = cmd_dim("result", 3);
  array_set_number_at("result", 1, 12);
  r->width = 1;
  r->height = 1;
  r->image.valueMax = 255;
  gosub_return_array(caller, "got", callee, "result");
  ArrayDesc* got = frame_find_array(caller, "got");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->store, r->store);
  EXPECT_EQ(got->width, 1);
  EXPECT_EQ(got->image.valueMax, 255);
  EXPECT_EQ(got->by_reference, 0);
  // The callee is freed by hand here and not through gosub_returnx, so the current frame has to be
  // moved off it first and the frame count put back afterwards.
  frame_set_current(caller);
  frame_free(callee);
  frame_set_count(1);
  EXPECT_EQ(num("got", 1), 12);
  EXPECT_EQ(array_storage_holders(got), 1);
}

// No array "s" is ever created, so the four cases with a null frame also show that the frames are
// checked before the name is looked up. Otherwise they would report a missing array instead.
TEST_F(ArraysDeath, BindingFailures) {
  struct Case {
    // The unary plus in the table turns each lambda, which captures nothing, into this plain
    // function pointer.
    void (*run)();
    const char* message;
  } cases[] = {
      {+[] { gosub_return_array(nullptr, "t", frame_current(), "s"); },
       "No target frame for array return"},
      {+[] { gosub_return_array(frame_current(), "t", nullptr, "s"); },
       "No source frame for array return"},
      {+[] { gosub_return_array(frame_current(), "t", frame_current(), "missing"); },
       "Returned array not found / 【GOSUBX】戻り値の配列が見つかりません。"},
      {+[] { gosub_bind_array_param(nullptr, "p", frame_current(), "s"); },
       "No target frame for array parameter"},
      {+[] { gosub_bind_array_param(frame_current(), "p", nullptr, "s"); },
       "No source frame for array parameter"},
      {+[] { gosub_bind_array_param(frame_current(), "p", frame_current(), "missing"); },
       "Referenced array not found / 【PARAM】参照元の配列が見つかりません。"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
  }
}

// Looking a name up reaches outward from the current frame, so an outer array can be written from
// inside a call without the @ prefix. DIM of a name not yet known creates it in the callee's
// frame, and it disappears with that frame on return.
TEST_F(Arrays, GlobalNamesAndOuterFramesFollowTheArrayRule) {
  cmd_dim("shared", 2);
  cmd_dim("@g", 2);
  gosub_push_frame();
  // An outer array is written in place from inside the call.
  array_set_number_at("shared", 0, 3);
  array_set_number_at("@g", 1, 4);
  cmd_dim("fresh", 1);  // new names are created in the current frame
  EXPECT_NE(frame_find_array(frame_current(), "fresh"), nullptr);
  EXPECT_EQ(frame_find_array(frame_global(), "fresh"), nullptr);
  gosub_returnx();
  EXPECT_EQ(num("shared", 0), 3);
  EXPECT_EQ(num("@g", 1), 4);
  EXPECT_EQ(array_find("fresh"), nullptr);
}

TEST_F(Arrays, SharingBehavesLikeValueCopiesUnderRandomOperations) {
  // Every array must read as if assignment had copied it, whatever sharing happens
  // underneath; a model of plain vectors checks that after every operation, and the
  // storage is all returned once the frame is gone.
  uint64_t before = mem_used_bytes();
  VarFrame* outer = frame_current();
  frame_set_current(frame_new(outer));
  const char* names[] = {"a", "b", "c", "d"};
  std::map<std::string, std::vector<double>> model;
  // The fixed seed makes each run perform the same operations, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  for (const char* n : names) {
    cmd_dim(n, 3);
    model[n].assign(4, 0.0);
  }
  // Writes store the step number and fills its negative, so a wrong value in a failure shows which
  // step and which kind of operation it came from.
  for (int step = 0; step < 3000; ++step) {
    const char* x = names[rng() % 4];
    const char* y = names[rng() % 4];
    switch (rng() % 5) {
      case 0: {
        // Gives upper indexes from -1 to 4, so empty arrays take part in the assignments and fills
        // as well.
        int upper = static_cast<int>(rng() % 6) - 1;
        cmd_dim(x, upper);
        model[x].assign(static_cast<size_t>(upper + 1), 0.0);
        break;
      }
      case 1:
        // x and y may be the same name, so self-assignment is covered too.
        array_assign(x, y);
        model[x] = model[y];
        break;
      case 2:
      case 3:
        // An empty array has no valid index to write, and the remainder by a size of zero below
        // would be undefined.
        if (!model[x].empty()) {
          size_t i = rng() % model[x].size();
          array_set_number_at(x, static_cast<double>(i), step);
          model[x][i] = step;
        }
        break;
      default:
        array_fill_number(x, -step);
        for (double& v : model[x]) v = -step;
        break;
    }
    for (const char* n : names) {
      ArrayDesc* a = array_find(n);
      ASSERT_EQ(array_element_count(a), static_cast<int64_t>(model[n].size())) << step;
      for (size_t i = 0; i < model[n].size(); ++i) {
        ASSERT_EQ(array_slot_number(a, static_cast<int64_t>(i)), model[n][i])
            << "step " << step << " " << n << "(" << i << ")";
      }
      // An empty array may have no storage at all, in which case there are no holders to count.
      if (array_has_storage(a)) {
        ASSERT_GE(array_storage_holders(a), 1);
      }
    }
  }
  VarFrame* inner = frame_current();
  frame_set_current(outer);
  frame_free(inner);
  EXPECT_EQ(mem_used_bytes(), before);
}

namespace {

// An element as text: "$text" for a text, "#number" for a number.
std::string slot_image(const ArrayDesc* a, int64_t slot) {
  // A null text means the slot holds a number. The prefix keeps the text "2" and the number 2
  // apart, so a slot that changed its type cannot pass for an unchanged one.
  if (const char* t = array_slot_text(a, slot)) return std::string("$") + t;
  return std::string("#").append(std::to_string(array_slot_number(a, slot)));
}

// Six slots alternating texts and numbers.
ArrayDesc* mixed_six(const char* name) {
  // DIM on a name already in use starts from fresh slots, so nothing carries over from the
  // previous case.
  ArrayDesc* a = cmd_dim(name, 5);
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      array_set_string_at(name, i, std::string("t").append(std::to_string(i)).c_str());
    } else {
      array_set_number_at(name, i, i * 10);
    }
  }
  return a;
}

}  // namespace

TEST_F(Arrays, SlotCopyMatchesAnElementByElementModel) {
  // Ranges partly outside either storage, and overlapping ranges within one array: every
  // target slot that exists takes the source element (a missing one reads as the number
  // 0), as an element-by-element copy in the safe direction would give.
  struct Case {
    // A range may start outside: copying 5 from 0 to -2 skips the first two, then slots 0 to 2
    // take source slots 2 to 4 and the rest stay as they were. Copying 5 from -3 to 0 puts the
    // number 0 in slots 0 to 2, then source slots 0 and 1 in slots 3 and 4.
    int64_t to, from, count;
    // When set, source and target are one array and the ranges can overlap. Copying 4 from 0 to 2
    // must give slot 4 the old "t2"; going upward slot by slot, slot 2 would already hold "t0" by
    // then.
    bool same;
  } cases[] = {
      {0, 0, 6, false}, {1, 0, 4, false}, {-2, 0, 5, false}, {4, 0, 5, false},
      {0, 3, 6, false}, {0, -3, 5, false}, {2, 0, 4, true},  {0, 2, 4, true},
      {3, 1, 9, true},  {-1, 2, 3, true},  {0, 0, 0, false}, {7, 0, 2, false},
  };
  for (const Case& c : cases) {
    ArrayDesc* t = mixed_six("t");
    ArrayDesc* s = c.same ? t : mixed_six("s");
    std::vector<std::string> before_t, before_s, expect;
    for (int64_t i = 0; i < 6; ++i) before_t.push_back(slot_image(t, i));
    for (int64_t i = 0; i < 6; ++i) before_s.push_back(slot_image(s, i));
    expect = before_t;
    // The model copies through a snapshot, which is what the safe direction guarantees.
    for (int64_t i = 0; i < c.count; ++i) {
      int64_t d = c.to + i, f = c.from + i;
      if (d < 0 || d >= 6) continue;
      expect[d] = (f >= 0 && f < 6) ? before_s[f] : std::string("#").append(std::to_string(0.0));
    }
    array_slots_copy(t, c.to, s, c.from, c.count);
    for (int64_t i = 0; i < 6; ++i) {
      EXPECT_EQ(slot_image(t, i), expect[i]) << c.to << " " << c.from << " " << c.count << " " << c.same;
    }
  }
}

TEST_F(Arrays, AdoptedValueChangesOwnerOrIsFreed) {
  ArrayDesc* a = cmd_dim("a", 1);
  // Held as Values from the start, so that the count below sees only the texts.
  array_ensure_kind(a, ElemKind::kValue);
  uint64_t before = mem_used_bytes();
  Value v;
  v.type = kValueText;
  v.text = mem_strdup("moved");
  array_slot_adopt_value(a, 1, &v);
  EXPECT_STREQ(array_slot_text(a, 1), "moved");
  // The text now belongs to the slot, so the caller's Value is reset to the number 0. Left as it
  // was, it would be a second owner of the same text.
  EXPECT_EQ(v.type, kValueNumber);
  EXPECT_EQ(v.number, 0);
  v.type = kValueText;
  v.text = mem_strdup("nowhere");
  array_slot_adopt_value(a, 2, &v);  // beyond the storage: the text is freed
  EXPECT_EQ(v.type, kValueNumber);
  // Overwriting the text with a number frees it, which brings the byte count back to where it
  // began.
  array_slot_set_number(a, 1, 4);
  EXPECT_EQ(mem_used_bytes(), before);
  v.number = -3;
  array_slot_adopt_value(a, 0, &v);
  EXPECT_EQ(array_slot_number(a, 0), -3);
}

// A bitmap kept beside the storage describes the slots as they were: every kind of write
// drops it, reads keep it, and it comes back once, with its tag, for the slot count it was
// kept for.
TEST_F(Arrays, KeptSlotBitsDropOnEveryWrite) {
  constexpr uint32_t kTag = 7;
  // "a" of 100 slots in doubles (Values with a text in slot 3), with a bitmap kept beside it.
  auto prepare = [](bool text = false) {
    array_release(array_find("a"));
    ArrayDesc* a = cmd_dim("a", 99);
    // The fraction moves the storage to doubles. These slot writes have to come before the bitmap
    // is kept, because a write after it would drop it again.
    array_slot_set_number(a, 5, 0.5);
    if (text) array_slot_set_text(a, 3, "x");
    // One bit per slot: 100 slots need two 64-bit words. The storage takes over the block when it
    // is kept, so the test does not free it here.
    auto* bits = static_cast<uint64_t*>(mem_calloc(2, sizeof(uint64_t)));
    bits[0] = 0x5;
    array_keep_slot_bits(a, bits, kTag);
    return a;
  };
  // What counts is access for writing, not a changed value: the writing visit does nothing to the
  // slots, and widening keeps their values, yet both must drop the bitmap.
  struct Case {
    const char* what;
    void (*write)(ArrayDesc* a);
    // Set for the cases that act on a text already in slot 3; the others start from doubles.
    bool text = false;
  } writes[] = {
      {"slot number", [](ArrayDesc* a) { array_slot_set_number(a, 1, 2); }},
      {"slot text", [](ArrayDesc* a) { array_slot_set_text(a, 1, "t"); }},
      {"slot value", [](ArrayDesc* a) {
         Value v{};
         v.number = 4;
         array_slot_set_value(a, 1, &v);
       }},
      {"adopted text", [](ArrayDesc* a) { array_slot_adopt_text(a, 1, mem_strdup("u")); }},
      {"taken text", [](ArrayDesc* a) { mem_free(array_slot_take_text(a, 3)); }, true},
      {"number over a text", [](ArrayDesc* a) { array_slot_set_number(a, 3, 1); }, true},
      {"adopted value", [](ArrayDesc* a) {
         Value v{};
         v.number = 6;
         array_slot_adopt_value(a, 1, &v);
       }},
      {"swap", [](ArrayDesc* a) { array_slot_swap(a, 1, 5); }},
      {"copy", [](ArrayDesc* a) { array_slots_copy(a, 10, a, 0, 6); }},
      {"move", [](ArrayDesc* a) { array_slots_move(a, 10, 0, 6); }},
      {"bulk write", [](ArrayDesc* a) {
         const double n[2] = {1, 2};
         array_write_numbers(a, 0, 2, n);
       }},
      {"writing visit", [](ArrayDesc* a) { array_visit_slots_mut(a, ElemKind::kF64, [](auto) {}); }},
      {"fill", [](ArrayDesc*) { array_fill_number("a", 3); }},
      {"indexed write", [](ArrayDesc*) { array_set_number_at("a", 2, 1.25); }},
      {"indexed text", [](ArrayDesc*) { array_set_string_at("a", 2, "v"); }},
      {"widening", [](ArrayDesc* a) { array_ensure_kind(a, ElemKind::kValue); }},
      {"resize", [](ArrayDesc* a) { array_resize_storage(a, 199); }},
      {"re-DIM", [](ArrayDesc*) { cmd_dim("a", 99); }},
      {"replaced block", [](ArrayDesc* a) {
         // The new block covers the storage's whole capacity in doubles, matching the kind passed
         // with it, and is handed over to the array.
         void* block = mem_calloc(static_cast<size_t>(array_storage_capacity(a)), sizeof(double));
         ASSERT_TRUE(array_replace_block(a, ElemKind::kF64, block));
       }},
  };
  for (const Case& c : writes) {
    ArrayDesc* a = prepare(c.text);
    c.write(a);
    a = array_find("a");
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t tag = 1;
    uint64_t* bits = array_take_slot_bits(a, &tag);
    EXPECT_EQ(bits, nullptr) << c.what;
    EXPECT_EQ(tag, 0u) << c.what;
    mem_free(bits);
  }

  // Reads keep the bitmap; it comes back once, under its own tag.
  ArrayDesc* a = prepare();
  double out[4];
  array_read_numbers(a, 0, 4, out);
  EXPECT_EQ(array_slot_number(a, 5), 0.5);
  array_visit_slots(a, [](auto) {});
  uint32_t tag = 0;
  // Taking the bitmap hands its ownership to the caller, which is why a second take finds nothing
  // and why the test must keep it again or free it itself.
  uint64_t* bits = array_take_slot_bits(a, &tag);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(tag, kTag);
  EXPECT_EQ(bits[0], 0x5u);
  EXPECT_EQ(array_take_slot_bits(a, &tag), nullptr);
  // Kept again with another tag, it comes back with that one.
  array_keep_slot_bits(a, bits, kTag + 1);
  EXPECT_EQ(array_take_slot_bits(a, &tag), bits);
  EXPECT_EQ(tag, kTag + 1);
  mem_free(bits);

  // A sharer's write copies the storage first: the bitmap stays with the unchanged slots.
  a = prepare();
  array_assign("b", "a");
  // The slot calls write straight to the store, which a and b share here, so the bitmap a would
  // have found is dropped as well.
  array_slot_set_number(array_find("b") , 1, 9);  // no copy on write by the slot call itself
  EXPECT_EQ(array_take_slot_bits(array_find("a"), &tag), nullptr);
  a = prepare();
  array_assign("b", "a");
  // Callers of the slot writers must do this first when the storage may be shared. b gets its own
  // store, and the bitmap stays with the one a still holds, whose slots have not changed.
  array_make_unique(array_find("b"));
  array_slot_set_number(array_find("b"), 1, 9);
  bits = array_take_slot_bits(array_find("a"), &tag);
  EXPECT_NE(bits, nullptr);
  EXPECT_EQ(tag, kTag);
  mem_free(bits);
  // Storage released with a bitmap kept frees it with the slots.
  prepare();
  array_release(array_find("a"));
  array_release(array_find("b"));
}
