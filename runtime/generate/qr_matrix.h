// The QR module matrix: function patterns, the zig-zag placement of the codewords, the eight
// data masks with their penalty score and the format and version information. Module and
// function arrays are size * size bytes, row-major (index y * size + x); modules are 1 dark,
// 0 light; functions 1 for a function module.
#pragma once

#include <cstdint>

inline constexpr int32_t qr_symbol_size(int32_t version) { return 4 * version + 17; }
inline constexpr int32_t kQrMaxSymbolSize = 177;

// Sets module (x, y) dark or light and, when mark is not 0, marks it as a function module;
// positions outside the matrix are ignored.
void qr_set_function_module(uint8_t* modules, uint8_t* functions, int32_t size, int32_t x,
                            int32_t y, int dark, int mark);
// The 7 x 7 finder with its light separator, top left corner at (x0, y0), clipped.
void qr_place_finder_pattern(uint8_t* modules, uint8_t* functions, int32_t size, int32_t x0,
                             int32_t y0);
int32_t qr_alignment_count(int32_t version);
// Centre coordinate i of the version's alignment patterns; 0 outside the version's list.
int32_t qr_alignment_position(int32_t version, int32_t i);
void qr_place_alignment_pattern(uint8_t* modules, uint8_t* functions, int32_t size, int32_t cx,
                                int32_t cy);
// The 18-bit version word for versions 7..40; 0 otherwise.
uint32_t qr_version_info_bits(int32_t version);
// Finders, timing, alignment patterns, the dark module, the reserved format areas and the
// version information, in that order. Both arrays hold size * size bytes; functions starts 0.
void qr_place_function_patterns(uint8_t* modules, uint8_t* functions, int32_t version);
// Places the codewords' bits, most significant first, into the data modules in zig-zag
// order; remainder modules get 0.
void qr_place_data_bits(uint8_t* modules, uint8_t* functions, int32_t version,
                        const uint8_t* codewords, int32_t codeword_count);
// True where data mask mask (0..7) inverts module (x, y).
bool qr_mask_condition(int32_t mask, int32_t x, int32_t y);
void qr_apply_mask(uint8_t* modules, const uint8_t* functions, int32_t size, int32_t mask);
// Format table word of (level, mask).
uint32_t qr_format_info_bits(int32_t level, int32_t mask);
// Both copies of the format word, as function modules.
void qr_write_format_bits(uint8_t* modules, uint8_t* functions, int32_t version, int32_t level,
                          int32_t mask);
// Shifts the 7-entry run history and stores length as the newest entry.
void qr_run_history_push(int32_t length, int32_t* history);
// 40 when the history ends in a 1:1:3:1:1 dark-light pattern with four light modules on one
// side (and at least one on the other); else 0.
int32_t qr_finder_like_penalty(const int32_t* history);
// Penalty of a masked matrix (runs, finder-like patterns, 2 x 2 blocks, balance); lower is
// better.
int32_t qr_mask_penalty(const uint8_t* modules, int32_t size);
// Tries the requested mask (0..7) or, for -1, all eight on the placed but unmasked modules
// (the format areas already reserved) and leaves the modules masked with the chosen one and
// its format information written; ties keep the lower mask. scratch holds size * size bytes.
// Returns the mask used.
int32_t qr_choose_and_apply_mask(uint8_t* modules, uint8_t* functions, uint8_t* scratch,
                                 int32_t version, int32_t level, int32_t requested_mask);
