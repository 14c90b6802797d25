// Weak stand-in for the MAG reader, which LOADIMAGE calls for MAG files; the reader's real
// definition replaces this one at link time. Until then MAG input is a decode failure.
#include "runtime/imagefile/imagefile_services.h"
#include "runtime/imagefile/loadimage.h"

#define ORV_WEAK __attribute__((weak))

ORV_WEAK bool decode_mag(const unsigned char*, size_t, int32_t, int32_t* width, int32_t* height,
                         double** samples) {
  imgfile_set_decode_message(nullptr);
  if (width) *width = 0;
  if (height) *height = 0;
  if (samples) *samples = nullptr;
  return false;
}
