// The QR block's reset and text release, on the tracked allocator.
#include "runtime/generate/qr_block.h"

#include <cstring>

#include "runtime/core/memory.h"

void qr_metadata_reset(QrMetadata* meta) {
  mem_free(meta->qrText);
  std::memset(meta, 0, sizeof(*meta));
  meta->qrRequestedMask = -1;
}

void qr_metadata_free_text(QrMetadata* meta) {
  mem_free(meta->qrText);
  meta->qrText = nullptr;
}

void qr_metadata_store(QrMetadata* meta, const QrMetadata& fields, const char* text) {
  char* copy = mem_strdup(text);
  mem_free(meta->qrText);
  *meta = fields;
  meta->qrText = copy;
}
