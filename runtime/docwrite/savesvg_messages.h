// Texts of SAVESVG, one place each: the reason its log gives for a missing hash (the SVG
// form of SAVEPDF gives it too).
#pragma once

#include "runtime/imagefile/saveimage_messages.h"

inline constexpr const char* kSaveSvgMsgHashNotFound = kSaveImageMsgHashNotFound;
