// The MAG format (MAKI02): the reader LOADIMAGE uses for ".mag" files and MAKI02
// signatures, and the writer SAVEIMAGE uses for ".mag" paths.
#pragma once

#include <cstddef>
#include <cstdint>

// The MAG reader: a whole file in memory to width x height x 4 samples in pixel_mode's range;
// false with its reason in the LOADIMAGE message buffer (the outputs then 0 and none).
bool decode_mag(const unsigned char* bytes, size_t size, int32_t pixel_mode, int32_t* width,
                int32_t* height, double** samples);
// The MAG writer: 8-bit RGBA rows top to bottom; true only when the file was written,
// closed and read back correctly (on false the file is deleted).
bool write_mag(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
