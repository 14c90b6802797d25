// What is done to the QR block (QrMetadata) of every array: its reset state and the
// release of the encoded text.
#pragma once

#include "runtime/generate/qr_metadata.h"

// The reset state: version 0, requested version 0, requested mask -1, every other number
// 0, the text freed.
void qr_metadata_reset(QrMetadata* meta);
// Frees the encoded text; the other fields stay.
void qr_metadata_free_text(QrMetadata* meta);
// A new symbol's block: every number of fields, the previous text freed and a tracked copy
// of text taken.
void qr_metadata_store(QrMetadata* meta, const QrMetadata& fields, const char* text);
