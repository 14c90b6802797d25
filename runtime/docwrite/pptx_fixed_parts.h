// The 28 constant parts of every presentation, in package order: presentation and view
// properties, table styles, theme, slide master and its relationships, eleven slide layouts
// and their relationship parts. Each text opens with the XML declaration and CR LF.
#pragma once

#include <cstddef>

constexpr int kPptxFixedPartCount = 28;

struct PptxFixedPart {
  const char* name;
  const char* text;
  size_t size;  // byte length of text
};

extern const PptxFixedPart kPptxFixedParts[kPptxFixedPartCount];
