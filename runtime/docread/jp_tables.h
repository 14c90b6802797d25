// The Japanese conversion tables of the input decoder, generated from Python's codecs by
// scripts/make-jp-tables.py (runtime/docread/jp_tables.cpp). Entries are Unicode scalar
// values; 0 means the byte sequence is no character. Shift_JIS has no double-byte table of
// its own: its characters are those of JIS X 0208 (kEucJis0208) in another arrangement.
#pragma once

#include <cstdint>

// Double-byte rows: leads 0x81-0x9F are rows 0-30, 0xE0-0xFC rows 31-59; trails 0x40-0xFC.
constexpr int32_t kJpTrailsPerRow = 189;
constexpr int32_t kJpDoubleEntries = 60 * kJpTrailsPerRow;
constexpr int32_t kJpEucEntries = 94 * 94;

extern const uint16_t kSjisSingle[256];
extern const uint16_t kCp932Single[256];
extern const uint16_t kCp932Double[kJpDoubleEntries];
extern const uint16_t kEucJis0208[kJpEucEntries];
extern const uint16_t kEucJis0212[kJpEucEntries];
