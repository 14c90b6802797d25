// A pixel array of any value range, colour or grey, as one RGBA8 movie frame: the array's
// top-left part is copied into the frame, the rest of the frame stays opaque black.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the reason buffers the callers hand in.
constexpr size_t kMovieReasonBytes = 256;

// Fills frame (frame_width x frame_height pixels, 4 bytes R, G, B, A each, row-major) from
// the pixel array array_name. 1 on success; 0 with the reason in reason (when given, cut
// to reason_size) and the frame untouched. Only a malformed name is fatal ("Invalid array
// name").
int32_t movie_pixel_array_to_frame(const char* array_name, unsigned char* frame, int32_t frame_width,
                                   int32_t frame_height, char* reason, size_t reason_size);
