// Every runtime entry point the compiled program calls.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/arrays_store.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/program.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/imageproc/color_reduction.h"
#include "runtime/imageproc/crop.h"
#include "runtime/imageproc/palette_extract.h"
#include "runtime/imageproc/resize.h"
#include "runtime/io/console.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/numeric/bits.h"
#include "runtime/numeric/itemlists.h"
#include "runtime/z80/assemble_command.h"
#include "runtime/z80/tape_file.h"
