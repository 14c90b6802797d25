// CREATEIMAGE("MAZE"): a new pixel array (made by SCREEN) holding a perfect maze of
// cols x rows cells, carved by an iterative depth-first search driven by the mode's own
// 32-bit linear congruential generator, black paths on white with an entrance in the top
// border and an exit in the bottom border, and optionally the solution path in red.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The largest number of cells a maze may have.
inline constexpr int64_t kMazeMaxCells = 100000000;
// Each side of the picture, in pixels, stays within this.
inline constexpr int64_t kMazeMaxSide = 1073741823;

// The generator's start from a seed: NULL or +infinity 0; below 0 (-infinity included) the
// clock's seconds since 1970 modulo 2^32; above 4294967295 the floating-point remainder by
// 2^32, truncated; otherwise the seed truncated toward zero.
uint32_t maze_seed(double seed);
// state := state * 1664525 + 1013904223 (mod 2^32); returns the new state.
uint32_t maze_next_random(uint32_t* state);
// Every pixel of grid square (gx, gy) of scale x scale pixels that lies inside the
// W x H picture becomes (r, g, b, a).
void maze_paint_cell(ArrayDesc* array, int32_t W, int32_t H, int64_t gx, int64_t gy,
                     int32_t scale, double r, double g, double b, double a);

// CREATEIMAGE("MAZE"). startX and goalX count cells of the top and bottom rows from 1;
// showSolution non-zero draws the path from entrance to exit in red. Every failure is fatal;
// the checks run before the array is made or changed.
void cmd_createimage_maze(const char* array, int32_t cols, int32_t rows, int32_t startX,
                          int32_t goalX, int32_t scale, double seed, int32_t showSolution);
