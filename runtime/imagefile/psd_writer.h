// The PSD writer SAVEIMAGE uses for ".psd" paths: it takes the array's elements themselves
// (8, 16 or 32 bits per channel by pixel mode), not the 8-bit buffer of the other writers.
#pragma once

#include <cstdint>

struct ArrayDesc;

// A single-layer RGB document of the pixel array; true only when every byte and the close
// succeeded.
bool write_psd(const char* path, const ArrayDesc* array, int32_t width, int32_t height, int32_t pixel_mode);
