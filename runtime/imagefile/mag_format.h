// The MAG format (MAKI02): the reader LOADIMAGE uses for ".mag" files and MAKI02
// signatures, and the writer SAVEIMAGE uses for ".mag" paths (16 colours, every flag zero,
// checked by reading the file back).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/imageproc/palette_colors.h"

// The signature a MAKI02 file starts with.
inline constexpr const char* kMagSignature = "MAKI02  ";
inline constexpr size_t kMagSignatureBytes = 8;
inline constexpr size_t kMagHeaderBytes = 32;
// The reader's search for the comment's end in the read-back check.
inline constexpr size_t kMagCommentScanEnd = 263;
// The writer: padded width limit, height limit, colours kept besides black, and the
// piece size of the zero flag A.
inline constexpr int32_t kMagMaxPaddedWidth = 65528;
inline constexpr int32_t kMagMaxHeight = 65535;
inline constexpr int32_t kMagWriterColours = 15;
inline constexpr size_t kMagZeroPiece = 4096;
inline constexpr int32_t kMagPaletteRounds = 8;

// The MAG reader: a whole file in memory to width x height x 4 samples (a new tracked
// buffer) in pixel_mode's range; false with its reason in the LOADIMAGE message buffer
// (the outputs then 0 and none). Every offset, size and copy reference of the file is
// checked in 64 bits before it is used.
bool decode_mag(const unsigned char* bytes, size_t size, int32_t pixel_mode, int32_t* width,
                int32_t* height, double** samples);
// The MAG writer: 8-bit RGBA rows top to bottom, composited over black, 16 colours, width
// padded to a multiple of 8 with black. True only when the file was written, closed and
// read back correctly; once the file was opened, false deletes it (SAVEIMAGE hands the
// writer its temporary sibling, never the target).
bool write_mag(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
// Up to max_colours colours of the non-black pixels (farthest-point seeds, then eight
// k-means rounds) into palette; the count placed, 0 when every sampled pixel is black.
int32_t build_mag_palette(const unsigned char* pixels, int32_t width, int32_t height, PaletteColor* palette,
                          int32_t max_colours);
// The read-back check of a file write_mag produced for a width x height image.
bool verify_mag_file(const char* path, int32_t width, int32_t height);
