// Services of neighbouring modules that LOADIMAGE and SAVEIMAGE call: the I/O watchdog,
// the drawing engine's pixel-array services, the resize of the image operations and the
// argument table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/sysconst.h"
#include "runtime/core/watchdog.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/resize.h"
