// The generators' module record. Of the generators only the QR block of every array exists
// yet: a release frees its text, and clearing the image tags or freeing the record resets it.
// The QR block is not copied with an array's metadata.
#include "runtime/core/arrays.h"
#include "runtime/core/module.h"
#include "runtime/generate/qr_block.h"

namespace {

void qr_array_block(ArrayEvent event, ArrayDesc* array, const ArrayDesc*) {
  switch (event) {
    case ArrayEvent::kRelease:
      qr_metadata_free_text(&array->qr);
      break;
    case ArrayEvent::kClearImageTags:
    case ArrayEvent::kDestroy:
      qr_metadata_reset(&array->qr);
      break;
    case ArrayEvent::kResetPaint:
    case ArrayEvent::kResetMetadata:
    case ArrayEvent::kResetAll:
    case ArrayEvent::kCopy:
    case ArrayEvent::kForget:
      break;
  }
}

}  // namespace

extern const RuntimeModule generate_module = {
    .name = "generate",
    .array_block = qr_array_block,
};
