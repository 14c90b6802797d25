// The image files' module record: what the array code's resets and copies do to the image
// block (ImageMeta) of every array.
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/module.h"

namespace {

// Clears the resolution, unit, pixel mode and value range; the format and the flag and
// count fields that LOADIMAGE reported stay.
void clear_range(ImageMeta* meta) {
  meta->resolutionX = 0;
  meta->resolutionY = 0;
  meta->resolutionUnit = 0;
  meta->pixelMode = 0;
  meta->valueMax = 0.0;
}

void image_array_block(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source) {
  switch (event) {
    case ArrayEvent::kResetMetadata:
    case ArrayEvent::kResetAll:
    case ArrayEvent::kClearImageTags:
      clear_range(&array->image);
      break;
    case ArrayEvent::kRelease:
      std::memset(&array->image, 0, sizeof array->image);
      break;
    case ArrayEvent::kCopy:
      array->image = source->image;
      break;
    case ArrayEvent::kResetPaint:
    case ArrayEvent::kForget:
    case ArrayEvent::kDestroy:
      break;
  }
}

}  // namespace

extern const RuntimeModule imagefile_module = {
    .name = "imagefile",
    .array_block = image_array_block,
};
