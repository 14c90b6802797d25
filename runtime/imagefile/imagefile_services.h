// Services of neighbouring modules that LOADIMAGE and SAVEIMAGE call: the I/O watchdog,
// the drawing engine's pixel-array services, the resize of the image operations, the
// argument table, and the MAG reader (declared here until its module exists; a weak
// stand-in in placeholders_imagefile.cpp gives way to the real reader at link time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/sysconst.h"
#include "runtime/core/watchdog.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/resize.h"

// The MAG reader: a whole file in memory to width x height x 4 samples in pixelMode's range;
// false with its reason in the LOADIMAGE message buffer.
bool decode_mag(const unsigned char* bytes, size_t size, int32_t pixel_mode, int32_t* width,
                int32_t* height, double** samples);
