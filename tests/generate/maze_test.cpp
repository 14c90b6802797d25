// CREATEIMAGE("MAZE"): the generator and its seeds (+infinity like NULL), the smallest maze,
// the checks in their order and their messages, replacing an existing array, and a Python
// breadth-first search over a 200 x 150 maze: every cell reachable, cells - 1 passages, and
// the one path from entrance to exit drawn in red.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/maze.h"
#include "runtime/numeric/date_time.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::pixels;
using gentest::px;
using gentest::screen;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// Reads the maze picture (scale 1) as a grid of squares: white, black or red. Breadth-first
// from the entrance over the squares that are not white; checks every cell is reached, the
// opened passages number cells - 1, and the red squares are exactly the path from the
// entrance to the exit. Writes [cells reached, passages, red path matches, path length].
const char* kMazePeer = R"PY(
import struct, collections
W, H, cols, rows, sx, gx = 401, 301, 200, 150, 17, 133
raw = open("in.f64", "rb").read()
v = struct.unpack("<%dd" % (len(raw) // 8), raw)
def colour(x, y):
    i = (y * W + x) * 4
    return (v[i], v[i + 1], v[i + 2], v[i + 3])
open_sq = set(); red = set()
for y in range(H):
    for x in range(W):
        c = colour(x, y)
        if c == (255.0, 255.0, 255.0, 255.0): continue
        open_sq.add((x, y))
        if c == (255.0, 0.0, 0.0, 255.0): red.add((x, y))
        elif c != (0.0, 0.0, 0.0, 255.0): raise SystemExit("odd colour %r at %d,%d" % (c, x, y))
start, goal = (2 * sx - 1, 0), (2 * gx - 1, H - 1)
prev = {start: None}; q = collections.deque([start])
while q:
    p = q.popleft()
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        n = (p[0] + dx, p[1] + dy)
        if n in open_sq and n not in prev:
            prev[n] = p; q.append(n)
reached = sum(1 for r in range(rows) for c in range(cols) if (2 * c + 1, 2 * r + 1) in prev)
passages = sum(1 for (x, y) in open_sq if 0 < x < W - 1 and 0 < y < H - 1 and (x % 2 == 0) != (y % 2 == 0))
path = set(); p = goal
while p is not None:
    path.add(p); p = prev.get(p)
# A tree: the open squares inside the border form a graph with one edge fewer than nodes.
inner = {s for s in open_sq if 0 < s[0] < W - 1 and 0 < s[1] < H - 1}
edges = sum(1 for (x, y) in inner for d in ((1, 0), (0, 1)) if (x + d[0], y + d[1]) in inner)
ok = 1.0 if (path == red and goal in prev and edges == len(inner) - 1) else 0.0
open("out.f64", "wb").write(struct.pack("<4d", reached, passages, ok, len(path)))
)PY";

}  // namespace

using Maze = orvtest::RuntimeWorkDirTest;
using MazeDeath = orvtest::RuntimeWorkDirTest;

TEST_F(Maze, Generator) {
  uint32_t s = 0;
  EXPECT_EQ(maze_next_random(&s), 1013904223u);
  EXPECT_EQ(s, 1013904223u);
  EXPECT_EQ(maze_next_random(&s), static_cast<uint32_t>(1013904223ull * 1664525ull + 1013904223ull));
  struct Case {
    double seed;
    uint32_t state;
  } cases[] = {{0, 0},          {2.9, 2},          {2, 2},
               {4294967295.0, 4294967295u},        {4294967296.0, 0},
               {4294967298.5, 2}, {1e20, static_cast<uint32_t>(std::fmod(1e20, 4294967296.0))},
               {kNan, 0},       {INFINITY, 0}};
  for (const Case& c : cases) EXPECT_EQ(maze_seed(c.seed), c.state) << c.seed;
  // Below 0 (minus infinity included) the clock decides.
  const double negatives[] = {-1, -INFINITY};
  for (double seed : negatives) {
    uint32_t before = static_cast<uint32_t>(rt_current_time(nullptr));
    uint32_t got = maze_seed(seed);
    uint32_t after = static_cast<uint32_t>(rt_current_time(nullptr));
    EXPECT_TRUE(got - before <= after - before) << seed;
  }
}

TEST_F(Maze, SmallestMaze) {
  // One cell, scale 1: a 3 x 3 picture whose middle column is the path (red with the
  // solution), the rest white.
  for (int32_t solution = 0; solution <= 1; ++solution) {
    cmd_createimage_maze("M", 1, 1, 1, 1, 1, 0, solution);
    ArrayDesc* m = array_find_or_error("M");
    ASSERT_EQ(m->width, 3);
    ASSERT_EQ(m->height, 3);
    EXPECT_EQ(m->used_count, 36);
    EXPECT_EQ(m->image.valueMax, 255);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        std::vector<double> want{255, 255, 255, 255};
        if (x == 1) want = solution ? std::vector<double>{255, 0, 0, 255} : std::vector<double>{0, 0, 0, 255};
        std::vector<double> got{px("M", x, y, 0), px("M", x, y, 1), px("M", x, y, 2), px("M", x, y, 3)};
        EXPECT_EQ(got, want) << x << "," << y << " solution " << solution;
      }
    }
  }
  // Scale 3 makes each square 3 x 3 pixels.
  cmd_createimage_maze("S", 1, 1, 1, 1, 3, 0, 0);
  EXPECT_EQ(array_find_or_error("S")->width, 9);
  EXPECT_EQ(px("S", 3, 0, 0), 0);
  EXPECT_EQ(px("S", 5, 8, 0), 0);
  EXPECT_EQ(px("S", 2, 4, 0), 255);
  EXPECT_EQ(px("S", 6, 4, 0), 255);
}

TEST_F(Maze, SeedsGiveEqualMazes) {
  struct Pair {
    double a, b;
  } pairs[] = {{4294967296.0, 0}, {2.9, 2}, {INFINITY, kNan}, {77, 77}};
  for (const Pair& p : pairs) {
    cmd_createimage_maze("A", 12, 9, 3, 7, 2, p.a, 1);
    cmd_createimage_maze("B", 12, 9, 3, 7, 2, p.b, 1);
    EXPECT_EQ(pixels("A"), pixels("B")) << p.a << " " << p.b;
  }
  cmd_createimage_maze("C", 12, 9, 3, 7, 2, 1, 1);
  EXPECT_NE(pixels("A"), pixels("C"));
}

TEST_F(Maze, ReplacesTheArray) {
  // An existing array of another size and kind is replaced; an array sharing its storage
  // keeps its old elements.
  screen("M", 5, 5);
  array_fill_number("M", 0.5);
  array_assign("K", "M");
  cmd_createimage_maze("M", 2, 2, 1, 2, 1, 0, 0);
  EXPECT_EQ(array_find_or_error("M")->width, 5);
  EXPECT_EQ(px("M", 0, 0, 0), 255);
  EXPECT_EQ(px("K", 0, 0, 0), 0.5);
  cmd_dim("T", 3);
  cmd_createimage_maze("T", 3, 2, 1, 1, 2, 0, 0);
  EXPECT_EQ(array_find_or_error("T")->width, 14);
  EXPECT_EQ(array_find_or_error("T")->height, 10);
}

TEST_F(Maze, BreadthFirstPeer) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("struct collections"), "python3");
  cmd_createimage_maze("M", 200, 150, 17, 133, 1, 2024, 1);
  std::vector<double> out = imgtest::run_python_peer(kMazePeer, pixels("M"));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 200 * 150);
  EXPECT_EQ(out[1], 200 * 150 - 1);
  EXPECT_EQ(out[2], 1);
  EXPECT_GT(out[3], 2 * 149 + 1);
}

TEST_F(MazeDeath, Messages) {
  struct Case {
    int32_t cols, rows, startX, goalX, scale;
    const char* message;
  } cases[] = {
      {0, 1, 1, 1, 1, kGenMsgMazeCols},
      {1, 0, 1, 1, 1, kGenMsgMazeRows},
      {1, 1, 1, 1, 0, kGenMsgMazeScale},
      {4, 4, 5, 1, 1, kGenMsgMazeStartX},
      {4, 4, 0, 1, 1, kGenMsgMazeStartX},
      {4, 4, 1, 0, 1, kGenMsgMazeGoalX},
      {4, 4, 1, 5, 1, kGenMsgMazeGoalX},
      // The checks come before SCREEN would refuse the picture.
      {10000, 10000, 10001, 1, 1, kGenMsgMazeStartX},
      {10000, 10001, 1, 1, 1, kGenMsgMazeTooLarge},
      {3, 1, 1, 1, 200000000, kGenMsgMazeWidth},
      {1, 3, 1, 1, 200000000, kGenMsgMazeHeight},
      {10000, 10000, 1, 1, 1, "SCREEN failed: size overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_createimage_maze("M", c.cols, c.rows, c.startX, c.goalX, c.scale, 0, 0),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  const char* texts[] = {
      "CREATEIMAGE(\"MAZE\") failed: cols must be >= 1 / 【CREATEIMAGE】迷路の横セル数は 1 以上である必要があります。",
      "CREATEIMAGE(\"MAZE\") failed: rows must be >= 1 / 【CREATEIMAGE】迷路の縦セル数は 1 以上である必要があります。",
      "CREATEIMAGE(\"MAZE\") failed: scale must be >= 1 / 【CREATEIMAGE】迷路の拡大率は 1 以上である必要があります。",
      "CREATEIMAGE(\"MAZE\") failed: startX out of range / 【CREATEIMAGE】入口 X 座標が範囲外です。",
      "CREATEIMAGE(\"MAZE\") failed: goalX out of range / 【CREATEIMAGE】出口 X 座標が範囲外です。",
      "CREATEIMAGE(\"MAZE\") failed: maze too large / 【CREATEIMAGE】迷路サイズが大きすぎます。",
      "CREATEIMAGE(\"MAZE\") failed: image width overflow / 【CREATEIMAGE】迷路画像の横幅が大きすぎます。",
      "CREATEIMAGE(\"MAZE\") failed: image height overflow / 【CREATEIMAGE】迷路画像の縦幅が大きすぎます。",
  };
  const char* constants[] = {kGenMsgMazeCols,   kGenMsgMazeRows,     kGenMsgMazeScale,
                             kGenMsgMazeStartX, kGenMsgMazeGoalX,    kGenMsgMazeTooLarge,
                             kGenMsgMazeWidth,  kGenMsgMazeHeight};
  for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(constants[i], texts[i]);
}
