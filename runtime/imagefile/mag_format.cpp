// The MAG reader and writer. Neither is built yet: MAG input is a decode failure with the
// generic reason, and MAG output a write failure that leaves nothing behind.
#include "runtime/imagefile/mag_format.h"

#include "runtime/imagefile/loadimage.h"

// not yet built: the MAG decoder (header, palette, flag and pixel streams); until then every
// MAG file fails to decode with the generic LOADIMAGE reason.
bool decode_mag(const unsigned char*, size_t, int32_t, int32_t* width, int32_t* height, double** samples) {
  imgfile_set_decode_message(nullptr);
  if (width) *width = 0;
  if (height) *height = 0;
  if (samples) *samples = nullptr;
  return false;
}

// not yet built: the MAG writer with its read-back check (verify_mag_file); until then it
// writes nothing and answers false.
bool write_mag(const char*, const unsigned char*, int32_t, int32_t) { return false; }
