// The PNG decoder for 8-bit truecolour pictures (RGB and RGBA, interlaced or not), through
// libpng and zlib: the common photograph case, decoded row by row straight into the picture
// and faster than the general decoder's own inflater. Every other PNG, and every PNG libpng
// refuses or would read differently, is left to the general decoder.
#pragma once

#include <cstddef>
#include <cstdint>

// True when bytes are a PNG this decoder takes: colour type 2 or 6 at 8 bits per sample.
bool png_fast_path_applies(const unsigned char* bytes, size_t length);

// Decodes such a PNG into 8-bit RGBA (alpha 255 for RGB) in a block laid out as the
// general decoder's (stb_blocks.h): *pixels, *width and *height on success. False, with
// nothing allocated, when libpng reports any error or warning-level fault (CRC or zlib
// check failures, too much or too little image data, a chunk after the image data that
// may not stand there or is an unknown critical one) or the picture has a tRNS chunk:
// the caller then decodes with the general decoder, which gives the outcome it always gave.
bool png_decode_rgba8(const unsigned char* bytes, size_t length, void** pixels, int32_t* width, int32_t* height);
