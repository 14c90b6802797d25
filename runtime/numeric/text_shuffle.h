// SHUFFLE and UNSHUFFLE of a text: its grapheme clusters put in a random order drawn from
// the runtime's random generator, and that order undone when the generator is in the same
// state again.
#pragma once

// The graphemes of text in a Fisher-Yates order (count - 1 draws of rng_random_below); a
// text of one grapheme comes back without a draw. Result in the function's ring of
// 8 x 8192 bytes. Fatal "Shuffled string is too long".
const char* text_shuffle(const char* text);
// The inverse order of the same draws. Fatal "Unshuffled string is too long".
const char* text_unshuffle(const char* text);
