// FFT, IFFT and FFT_VIEW of image arrays: the complex spectrum of a picture's planes over
// sizes padded to powers of two, the picture rebuilt from it, and a centred view of its log
// magnitude. Every check and working allocation comes before the target is re-dimensioned,
// so a failure leaves the target as it was; source and target may be one array.
#pragma once

// target := the spectrum of the source image: W x H x 2 x planes numbers (3 planes R, G, B
// when the source holds 4 * w * h usable elements, else 1 plane of one value per pixel),
// tagged with its FFT block and the source's value range. Positions the source's storage
// does not reach, NULLs and texts read as 0. Fatal for a source that is missing, has no
// width and height, or whose spectrum would pass 2^30 - 1 numbers.
void image_fft(const char* target, const char* source);
// target := the w x h image rebuilt from a spectrum (values divided by W * H; 3 planes give
// RGBA with alpha at the output maximum). Fatal for an array that is not an FFT result or
// holds too few elements.
void image_ifft(const char* target, const char* spectrum);
// target := a W x H RGBA picture of ln(1 + |cell|) scaled to the output maximum, the zero
// frequency at pixel (W/2, H/2).
void image_fft_view(const char* target, const char* spectrum);
