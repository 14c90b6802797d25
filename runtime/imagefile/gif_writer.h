// The GIF writer SAVEIMAGE uses for ".gif" paths in its function form.
#pragma once

#include <cstdint>

// A GIF89a file of the 8-bit RGBA rows (top to bottom); true only when every byte and the
// close succeeded.
bool write_gif(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
