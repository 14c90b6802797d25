// Whole-array reordering: REVERSE, SHUFFLE and UNSHUFFLE (pixels move as whole R, G, B, A
// groups and keep their picture's metadata), UNIQUE, and the distinct colours of a pixel
// array as a palette image. A missing source counts as an empty one.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/numeric/itemlists.h"

// REVERSE: the elements from the last usable one to the first (texts kept in the array form;
// the result is a plain array).
void cmd_array_reverse_to_array(const char* target, const char* source);
void cmd_array_reverse_to_hash(const char* hash, const char* source);
void cmd_array_reverse_print(const char* source);

// SHUFFLE draws a permutation of the units (G - 1 draws of the one random generator) and
// puts unit perm[k] at k; UNSHUFFLE, after the same seed, puts unit k back at perm[k]. A
// source with width and height whose usable count reaches 4 * width * height moves whole
// pixels and keeps its size, drawing state, resolution, pixel mode, value range, QR and FFT
// blocks; such a count that is not a multiple of 4 is fatal. The string variants move
// single elements and deliver plain arrays.
void cmd_array_shuffle(const char* target, const char* source);
void cmd_array_unshuffle(const char* target, const char* source);
void cmd_string_array_shuffle(const char* target, const char* source);
void cmd_string_array_unshuffle(const char* target, const char* source);

// UNIQUE: the first occurrence of every distinct element, in order (NULL equals only NULL,
// texts equal by bytes, numbers by value so 0 and -0 are one).
ValueList arrayop_build_unique_list(const char* source);
void cmd_array_unique_to_array(const char* target, const char* source);
void cmd_array_unique_to_hash(const char* hash, const char* source);
void cmd_array_unique_print(const char* source);

// "ピクセル配列の重複除去": target := a k x 1 pixel array of the k distinct colours of the
// source pixel array in first-seen order, with the source's pixel mode and value range.
// mode: none, empty or "RGBA" compares all four channels, "RGB" three (a colour keeps the
// alpha of its first pixel); any other mode, a source that is not a pixel array or a
// count that is not a multiple of 4 is fatal.
void cmd_array_pixel_unique(const char* target, const char* source, const char* mode);
// Number of distinct colours written (the work of cmd_array_pixel_unique).
int32_t arrayop_unique_pixels(const char* target, const char* source, bool rgb);
// Colour hash: FNV-style over the channel keys (alpha left out in RGB mode).
uint64_t colour_hash(double r, double g, double b, double a, bool rgb);
// Channel key: one pattern for NULL, 0 for both zeros, else the double's bits.
uint64_t colour_hash_key(double channel);
// True for "RGB" in any letter case; false for none, "" and "RGBA". Fatal for another word.
bool is_rgb_mode(const char* mode);

// What SHUFFLE keeps of a pixel array while its target is re-dimensioned.
struct ShuffleMetadata {
  ArrayDesc scratch;  // width, height, drawing state, image, FFT blocks (deep copies)
  QrMetadata qr;       // with its own copy of the text
};
void shuffle_save_metadata(const ArrayDesc* source, ShuffleMetadata* saved);
// Puts the saved blocks on target: the drawing state, width, height, FFT and QR blocks, and
// of the image block the resolution, unit, pixel mode and value range.
void shuffle_restore_metadata(ArrayDesc* target, ShuffleMetadata* saved);
void shuffle_free_metadata(ShuffleMetadata* saved);
