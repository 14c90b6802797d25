// Texts of SAVESVG, one place each: the reason its log gives for a missing hash (the SVG
// form of SAVEPDF gives it too).
#pragma once

inline constexpr const char* kSaveSvgMsgHashNotFound = "hash not found";
