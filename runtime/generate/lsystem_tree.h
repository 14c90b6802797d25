// The L-system tree of CREATEIMAGE: a turtle reads one of four bracketed rules, each F
// either drawing one step (at depth 0) or standing for a reading of the rule one depth
// lower, never rewritten into a long text. Colours, variants, leaves and jitter are the
// fractal tree's. The readings in progress and their branch stacks live on explicit stacks
// in tracked memory, so any depth runs without deepening the call stack.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_types.h"

struct ArrayDesc;
struct Lcg64State;

enum : int32_t { kLsystemClassic = 0, kLsystemBush = 1, kLsystemFan = 2, kLsystemSparse = 3 };
// The branch states one reading may hold at once.
inline constexpr int32_t kLsystemMaxBranchStates = 256;

// The turtle: position (pixels), heading (degrees; 0 right, 90 up), step length and pen width.
struct TurtleState {
  double x, y, heading, length;
  int32_t penWidth;
};

// The preset word: NULL or "" gives CLASSIC silently; an unknown word gives CLASSIC with
// the L-SYSTEMTREE note.
int32_t gen_parse_lsystem_preset(const char* word);
// The preset's rule, turn angle and width ratio; the axiom of every preset.
const char* gen_lsystem_rule(int32_t preset);
double gen_lsystem_preset_angle(int32_t preset);
double gen_lsystem_preset_ratio(int32_t preset);
const char* gen_lsystem_axiom();

// One step: the segment from the turtle's rounded position to its rounded end in the
// branch paint at the turtle's pen width, a leaf disc at the rounded end when leaf_size is
// above 0, and the turtle moved to the unrounded end. Nothing for a step length that is
// not above 0 or not finite.
void gen_turtle_line(ArrayDesc* target, int32_t width, int32_t height, TurtleState* turtle,
                     int32_t leaf_size, const Paint& branch, const Paint& leaf);
// Reads text at depth with the turtle: F and G draw a step at depth 0 and above it read
// the preset's rule one depth lower with a child turtle (length times scale, pen width
// times width_ratio) whose whole record the turtle then takes over; + and - turn by
// left_turn and right_turn plus a jitter drawn from *state; [ and ] push and pop this
// reading's branch states (more than kLsystemMaxBranchStates is fatal); other bytes are
// ignored. The turtle ends where the reading left it.
void gen_run_lsystem_turtle(const char* text, int32_t depth, int32_t preset, ArrayDesc* target,
                            int32_t width, int32_t height, TurtleState* turtle, double scale,
                            double left_turn, double right_turn, double width_ratio,
                            int32_t leaf_size, double jitter, Lcg64State* state,
                            const Paint& branch, const Paint& leaf);

// CREATEIMAGE L-system tree (23 parameters). Every failure is fatal; the target's paints,
// follow flags, tile modes and penWidth are as they were afterwards.
void cmd_createimage_lsystem_tree(const char* name, double x, double y, double length,
                                  double angle, double depth, const char* preset, double scale,
                                  double turnAngle, const char* colorMode, double leafSize,
                                  double seed, double jitterAngle, const char* variant,
                                  double directColor, double branchR, double branchG,
                                  double branchB, double branchA, double leafR, double leafG,
                                  double leafB, double leafA);
