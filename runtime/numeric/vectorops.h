// ARRAY() vector forms: element-wise arithmetic, limits and bit words between an array
// and a number or two arrays, the unary NOT and the compaction to valid numbers. Results
// are built completely in a scratch descriptor before the target is touched, so a target
// may be one of its sources.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Largest OPTION BASE + n a result may have.
constexpr uint64_t kMaxResultSlots = (uint64_t{1} << 60) - 1;

void array_op_scalar(const char* target, const char* word, const char* source, double y);
void array_op_array(const char* target, const char* word, const char* left, const char* right);
void array_op_unary(const char* target, const char* word, const char* source);
void array_compact_numbers(const char* target, const char* source);
// Zeroes the scratch descriptor and gives it n zeroed elements after OPTION BASE.
void create_result_array(ArrayDesc* desc, int32_t n);
// DIMs the target and moves the scratch result into it; returns the target.
ArrayDesc* assign_result_array(const char* target, ArrayDesc* desc);
