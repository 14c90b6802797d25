// The streaming JPEG decoder beside the general one: baseline pictures in one interleaved
// scan (or greyscale) are decoded a row of MCUs at a time with the general decoder's own
// entropy decoder, inverse transform, upsamplers and colour conversion, the rows after the
// entropy decoder's transformed and converted on helper threads straight into the picture.
// It lives in the general decoder's translation unit (stb_impl.cpp) to reach those parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/system.h"

// Helper threads the decoder may start besides the calling thread, and how many it starts
// unless told otherwise: the entropy decoder on the calling thread is the slowest step, and
// two helpers keep up with it with room to spare; more only contend for the memory.
constexpr unsigned kJpegMaxHelpers = kPlatMaxHelpers;
constexpr unsigned kJpegDefaultHelpers = 2;

// Decodes a JPEG into 8-bit RGBA (alpha 255) in a block laid out as the general decoder's
// (stb_blocks.h, freed by stbi_image_free), with exactly the pixels stbi_load_from_memory
// gives for 4 channels. Null, with nothing left allocated, for every picture it does not
// take (progressive, four components, several scans, 12-bit, arithmetic coding) and for
// every fault in the stream (bad headers, bad entropy data, a restart interval that ends
// early, anything after the scan but markers and the end): the caller then decodes with the
// general decoder, which gives the outcome it always gave. max_helpers bounds the helper
// threads (at most kJpegMaxHelpers; 0: all on the calling thread).
// False when the build left the streaming decoder out (an stb_image other than the one it
// was written for): jpeg_decode_rgba8 then takes no picture.
bool jpeg_streaming_built();

unsigned char* jpeg_decode_rgba8(const unsigned char* bytes, size_t length, int32_t* width, int32_t* height,
                                 unsigned max_helpers = kJpegDefaultHelpers);
