// Text into string arrays, one grapheme cluster per element: the character-array form
// of FOR...IN, READDATA and the line readers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;

// Largest grapheme cluster an element takes; a longer one is fatal
// "String grapheme is too large".
constexpr size_t kMaxGraphemeElementBytes = 63;

// DIM name to upper index OPTION BASE + graphemes - 1 (an empty text gives an array without
// elements), then text_graphemes_to_array. Returns the array.
ArrayDesc* text_to_array(const char* name, const char* text);
// The array must exist ("Array not found"). Its storage is made private, every element
// from OPTION BASE to the upper index becomes the number 0, then the graphemes of text are
// stored one per element from OPTION BASE while elements remain (surplus ones dropped).
// The used count becomes the number stored. Returns the array.
ArrayDesc* text_graphemes_to_array(const char* name, const char* text);
// An existing array is returned unchanged; otherwise it is dimensioned to upper index
// max(OPTION BASE + grapheme count - 1, minimum) and returned.
ArrayDesc* text_ensure_grapheme_array(const char* name, const char* text, int32_t minimum);
