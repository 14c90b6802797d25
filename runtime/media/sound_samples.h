// The sample count of a sound channel array.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Elements from OPTION BASE to the upper index, never negative; 0 for no array.
int64_t sound_sample_count(const ArrayDesc* array);
