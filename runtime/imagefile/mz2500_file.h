// The MZ-2500 graphic file writer SAVEIMAGE uses for ".mzg" and ".gsave" paths.
#pragma once

#include <cstdint>

// An MZ-2500 graphic file of the 8-bit RGBA rows (top to bottom); true only when the file
// was written, closed and read back correctly.
bool write_mz2500(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
