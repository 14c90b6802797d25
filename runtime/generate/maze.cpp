// CREATEIMAGE("MAZE") (see maze.h).
#include "runtime/generate/maze.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/numeric/date_time.h"

namespace {

// Builds a maze picture in which every cell can be reached from every other by exactly one path.
// The command checks its arguments, makes a white picture, then carves passages with a randomized
// depth-first search that records openings and parents per cell. Painting comes afterwards: cells
// sit on odd grid squares, the squares between them are painted where an opening was made, and
// whatever stays white is wall. The parent links, followed back from the goal, give the solution.
constexpr double kTwo32 = 4294967296.0;
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;
constexpr double kValueMax = 255;

enum : int32_t { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

struct Colour {
  double r, g, b, a;
};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kPath{0, 0, 0, 255};
constexpr Colour kSolution{255, 0, 0, 255};

// The picture's geometry and where its pixels start.
struct MazePicture {
  int32_t W, H, scale;
  int64_t base;
};

// Paints grid square (gx, gy) straight into a typed span of the picture.
template <class Span>
void paint_square(Span& span, const MazePicture& p, int64_t gx, int64_t gy, const Colour& c) {
  // One grid square covers scale x scale pixels of four slots each; pixels outside the picture or
  // past the end of the span are skipped rather than written.
  for (int64_t i = 0; i < p.scale; ++i) {
    int64_t y = gy * p.scale + i;
    if (y < 0 || y >= p.H) continue;
    for (int64_t j = 0; j < p.scale; ++j) {
      int64_t x = gx * p.scale + j;
      if (x < 0 || x >= p.W) continue;
      int64_t slot = p.base + (y * p.W + x) * 4;
      if (slot + 3 >= span.count) continue;
      slot_set_number(span.slots[slot], c.r);
      slot_set_number(span.slots[slot + 1], c.g);
      slot_set_number(span.slots[slot + 2], c.b);
      slot_set_number(span.slots[slot + 3], c.a);
    }
  }
}

}  // namespace

uint32_t maze_seed(double seed) {
  // +infinity is neither below 0 nor a number fmod can reduce: it starts like NULL.
  if (rt_is_null(seed) || seed == INFINITY) return 0;
  if (seed < 0) {
    int64_t now = rt_current_time(nullptr);
    // A negative seed takes the low 32 bits of the current time, so such mazes differ from one
    // time to another.
    return static_cast<uint32_t>(static_cast<uint64_t>(now));
  }
  // Converting a double beyond the uint32_t range is undefined, so large seeds are reduced first:
  // 4294967301 becomes 5. Fractions are then cut off, so 5.9 also gives 5.
  if (seed > 4294967295.0) seed = std::fmod(seed, kTwo32);
  return static_cast<uint32_t>(std::trunc(seed));
}

// Unsigned overflow supplies the reduction modulo 2^32. The whole new state is returned, so state
// 0 first yields the increment itself.
uint32_t maze_next_random(uint32_t* state) {
  *state = *state * kLcgMultiplier + kLcgIncrement;
  return *state;
}

void maze_paint_cell(ArrayDesc* array, int32_t W, int32_t H, int64_t gx, int64_t gy,
                     int32_t scale, double r, double g, double b, double a) {
  MazePicture p{W, H, scale, array_option_base()};
  Colour c{r, g, b, a};
  // The array must be able to hold the most demanding of the four components, so their kinds are
  // combined before the visit.
  ElemKind need = elem_kind_max(elem_kind_max(elem_kind_for_number(r), elem_kind_for_number(g)),
                                elem_kind_max(elem_kind_for_number(b), elem_kind_for_number(a)));
  array_visit_slots_mut(array, need, [&](auto span) { paint_square(span, p, gx, gy, c); });
}

void cmd_createimage_maze(const char* array, int32_t cols, int32_t rows, int32_t startX,
                          int32_t goalX, int32_t scale, double seed, int32_t showSolution) {
  if (cols < 1) rt_raise_error(kGenMsgMazeCols);
  if (rows < 1) rt_raise_error(kGenMsgMazeRows);
  if (scale < 1) rt_raise_error(kGenMsgMazeScale);
  if (startX < 1 || startX > cols) rt_raise_error(kGenMsgMazeStartX);
  if (goalX < 1 || goalX > cols) rt_raise_error(kGenMsgMazeGoalX);
  // The product is formed in 64 bits, so it cannot overflow before the limit is tested.
  int64_t cells = static_cast<int64_t>(cols) * rows;
  if (cells > kMazeMaxCells) rt_raise_error(kGenMsgMazeTooLarge);
  // Dividing the limit by scale gives the same answer as multiplying the side by scale.
  if (2 * static_cast<int64_t>(cols) + 1 > kMazeMaxSide / scale) rt_raise_error(kGenMsgMazeWidth);
  if (2 * static_cast<int64_t>(rows) + 1 > kMazeMaxSide / scale) rt_raise_error(kGenMsgMazeHeight);

  // Each cell needs its own square and a wall after it, plus one leading wall: 3 columns at scale
  // 10 give 10 * 7 = 70 pixels.
  int64_t W = static_cast<int64_t>(scale) * (2 * static_cast<int64_t>(cols) + 1);
  int64_t H = static_cast<int64_t>(scale) * (2 * static_cast<int64_t>(rows) + 1);
  const double white[4] = {kWhite.r, kWhite.g, kWhite.b, kWhite.a};
  cmd_screen(array, static_cast<double>(W), static_cast<double>(H), nullptr, 4, nullptr, nullptr,
             white, nullptr, 1, kValueMax, 0);
  ArrayDesc* a = array_find_or_error(array);
  array_make_unique(a);

  // Work arrays: visited, the search stack, parents and four opening flags (up, right, down,
  // left), 16 bytes a cell in all.
  size_t n = static_cast<size_t>(cells);
  int32_t* visited = static_cast<int32_t*>(mem_calloc(n, sizeof(int32_t)));
  int32_t* stack = static_cast<int32_t*>(mem_alloc(n * sizeof(int32_t)));
  int32_t* parent = static_cast<int32_t*>(mem_alloc(n * sizeof(int32_t)));
  uint8_t* opened = static_cast<uint8_t*>(mem_calloc(n, 4));
  // The start cell keeps -1, which is what ends the walk back along the solution.
  for (size_t i = 0; i < n; ++i) parent[i] = -1;

  uint32_t state = maze_seed(seed);
  int32_t start = startX - 1;
  // Cells are numbered row by row from 0, and the goal lies in the bottom row: with 3 columns, 2
  // rows and goalX 3 it is cell 5.
  int32_t goal = (rows - 1) * cols + goalX - 1;
  size_t top = 0;
  visited[start] = 1;
  stack[top++] = start;
  while (top > 0) {
    int32_t c = stack[top - 1];
    int32_t col = c % cols;
    int32_t row = c / cols;
    int32_t next[4];
    int32_t dir[4];
    int32_t k = 0;
    auto candidate = [&](int32_t cell, int32_t direction) {
      next[k] = cell;
      dir[k++] = direction;
    };
    if (row > 0 && !visited[c - cols]) candidate(c - cols, kUp);
    if (col + 1 < cols && !visited[c + 1]) candidate(c + 1, kRight);
    if (row + 1 < rows && !visited[c + cols]) candidate(c + cols, kDown);
    if (col > 0 && !visited[c - 1]) candidate(c - 1, kLeft);
    if (k == 0) {
      // A dead end steps back to the previous cell without drawing a random number; the search
      // ends when the start itself is popped.
      --top;
      continue;
    }
    // A number is drawn even for a single candidate, and the candidate order is fixed, so changing
    // either changes the maze of a given seed. In a 2 x 2 maze with state 0 and startX 1, the
    // first pick is 1 of right and down, so the search goes down.
    uint32_t pick = maze_next_random(&state) % static_cast<uint32_t>(k);
    int32_t nb = next[pick];
    opened[4 * static_cast<size_t>(c) + dir[pick]] = 1;
    // Adding 2 modulo 4 gives the opposite side, for example right (1) to left (3), so both cells
    // record the same opening.
    opened[4 * static_cast<size_t>(nb) + (dir[pick] + 2) % 4] = 1;
    // Marking before the push lets each cell enter the stack only once, so n entries are enough.
    visited[nb] = 1;
    parent[nb] = c;
    stack[top++] = nb;
  }

  MazePicture p{static_cast<int32_t>(W), static_cast<int32_t>(H), scale, array_option_base()};
  array_visit_slots_mut(a, ElemKind::kU8, [&](auto span) {
    for (int64_t c = 0; c < cells; ++c) {
      int64_t gx = 2 * (c % cols) + 1;
      int64_t gy = 2 * (c / cols) + 1;
      const uint8_t* flags = opened + 4 * c;
      paint_square(span, p, gx, gy, kPath);
      if (flags[kUp]) paint_square(span, p, gx, gy - 1, kPath);
      if (flags[kRight]) paint_square(span, p, gx + 1, gy, kPath);
      if (flags[kDown]) paint_square(span, p, gx, gy + 1, kPath);
      if (flags[kLeft]) paint_square(span, p, gx - 1, gy, kPath);
    }
    int64_t entranceX = 2 * static_cast<int64_t>(startX) - 1;
    int64_t exitX = 2 * static_cast<int64_t>(goalX) - 1;
    int64_t exitY = 2 * static_cast<int64_t>(rows);
    paint_square(span, p, entranceX, 0, kPath);
    paint_square(span, p, exitX, exitY, kPath);
    if (showSolution != 0) {
      // Each step paints a cell and the square towards its parent. With 3 columns, cell 4 at (3,
      // 3) and parent 1 also colour (3, 2).
      for (int32_t c = goal; c != -1; c = parent[c]) {
        int64_t gx = 2 * (c % cols) + 1;
        int64_t gy = 2 * (c / cols) + 1;
        paint_square(span, p, gx, gy, kSolution);
        int32_t up = parent[c];
        if (up != -1) {
          paint_square(span, p, gx + ((up % cols) - (c % cols)), gy + ((up / cols) - (c / cols)),
                       kSolution);
        }
      }
      // The border gaps are not cells, so the walk misses them and they are coloured separately.
      paint_square(span, p, entranceX, 0, kSolution);
      paint_square(span, p, exitX, exitY, kSolution);
    }
  });

  mem_free(visited);
  mem_free(stack);
  mem_free(parent);
  mem_free(opened);
  a->used_count = static_cast<int32_t>(W * H * 4);
}
