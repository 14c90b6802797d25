// The L-system tree (see lsystem_tree.h).
#include "runtime/generate/lsystem_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/fractal_tree.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/shape_helpers.h"

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180;
constexpr double kFallbackScale = 0.72;
constexpr double kFallbackRatio = 0.74;

struct Preset {
  const char* rule;
  double angle, ratio;
};
constexpr Preset kPresets[] = {
    {"F[+F]F[-F]F", 22.5, 0.74},
    {"F[+F]F[-F][F]", 18, 0.8},
    {"F[+F][-F][++F][--F]", 25, 0.76},
    {"FF[+F][-F]", 20, 0.7},
};

constexpr GenWord kPresetWords[] = {
    {"CLASSIC", kLsystemClassic, false}, {"標準", kLsystemClassic, true},
    {"BUSH", kLsystemBush, false},       {"茂み", kLsystemBush, true},
    {"FAN", kLsystemFan, false},         {"扇", kLsystemFan, true},
    {"SPARSE", kLsystemSparse, false},   {"疎", kLsystemSparse, true},
};

// Levels followed one by one when finding the step length at depth 0; a length still
// changing after that many is taken to stay usable.
constexpr int64_t kLsystemLengthSteps = int64_t{1} << 24;

// The length of the first step at depth 0: length times scale once per level, in that
// order, as the readings compute it; every later step multiplies it further by the scale. It stays where it is once it reaches 0 or infinity or
// stops changing, so the loop ends there.
double lsystem_deepest_length(double length, double scale, int32_t depth) {
  double l = length;
  for (int64_t i = 0; i < depth; ++i) {
    if (i >= kLsystemLengthSteps || !std::isfinite(l) || l == 0) break;
    const double next = l * scale;
    if (next == l) break;
    l = next;
  }
  return l;
}

// Whether every reading keeps the pen width it starts with: a child takes the width times
// the ratio, rounded, so one that rounds back to itself holds at every depth (at 1 for
// every preset).
bool lsystem_pen_holds(int32_t pen_width, double width_ratio) {
  return std::max(gen_round_to_int(std::max(1, pen_width) * width_ratio), 1) == pen_width;
}

const Preset& preset_of(int32_t preset) {
  return kPresets[preset >= kLsystemClassic && preset <= kLsystemSparse ? preset : 0];
}

// One reading in progress: its text and place, depth and turtle, and where its branch
// states begin on the shared bracket stack.
struct Reading {
  const char* text;
  size_t pos;
  int32_t depth;
  TurtleState turtle;
  size_t bracketBase;
};

}  // namespace

int32_t gen_parse_lsystem_preset(const char* word) {
  return gen_parse_word_sized(word, kPresetWords, kLsystemClassic, kGenLongNoteBytes,
                              kGenNoteLsystemPreset);
}

const char* gen_lsystem_rule(int32_t preset) { return preset_of(preset).rule; }
double gen_lsystem_preset_angle(int32_t preset) { return preset_of(preset).angle; }
double gen_lsystem_preset_ratio(int32_t preset) { return preset_of(preset).ratio; }
const char* gen_lsystem_axiom() { return "F"; }

void gen_turtle_line(ArrayDesc* target, int32_t width, int32_t height, TurtleState* turtle,
                     int32_t leaf_size, const Paint& branch, const Paint& leaf) {
  if (target == nullptr || turtle == nullptr) return;
  if (!std::isfinite(turtle->length) || !(turtle->length > 0)) return;
  double a = turtle->heading * kDegToRad;
  double ex = turtle->x + std::cos(a) * turtle->length;
  double ey = turtle->y - std::sin(a) * turtle->length;
  gen_tree_segment(target, width, height, turtle->x, turtle->y, ex, ey, turtle->penWidth, branch);
  if (leaf_size > 0) {
    gen_fill_disc_with_color(target, width, height, gen_round_to_int(ex), gen_round_to_int(ey),
                             leaf_size, &leaf);
  }
  turtle->x = ex;
  turtle->y = ey;
}

void gen_run_lsystem_turtle(const char* text, int32_t depth, int32_t preset, ArrayDesc* target,
                            int32_t width, int32_t height, TurtleState* turtle, double scale,
                            double left_turn, double right_turn, double width_ratio,
                            int32_t leaf_size, double jitter, Lcg64State* state,
                            const Paint& branch, const Paint& leaf) {
  if (text == nullptr || turtle == nullptr) return;
  const char* rule = gen_lsystem_rule(preset);
  // The readings nest strictly, so their branch stacks share one stack: a reading's states
  // lie above its bracketBase, and a finished reading drops whatever it left there.
  rt::vector<Reading> readings;
  rt::vector<TurtleState> brackets;
  // The first F or G reads the rule once per level before any line is drawn (every rule
  // holds an F): the readings reach depth + 1 at once, so a depth that cannot fit ends in
  // the memory error before the walk rather than after it has descended.
  if (depth > 0 && std::strpbrk(text, "FG") != nullptr) {
    readings.reserve(std::bit_ceil(static_cast<uint64_t>(depth) + 1));
  }
  readings.push_back({text, 0, depth, *turtle, 0});
  while (!readings.empty()) {
    Reading& r = readings.back();
    unsigned char ch = static_cast<unsigned char>(r.text[r.pos]);
    if (ch == '\0') {
      TurtleState done = r.turtle;
      brackets.resize(r.bracketBase);
      readings.pop_back();
      (readings.empty() ? *turtle : readings.back().turtle) = done;
      continue;
    }
    ++r.pos;
    switch (ch) {
      case 'F':
      case 'G':
        if (r.depth > 0) {
          TurtleState child = r.turtle;
          child.length = child.length * scale;
          child.penWidth =
              std::max(gen_round_to_int(std::max(1, child.penWidth) * width_ratio), 1);
          int32_t childDepth = r.depth - 1;
          readings.push_back({rule, 0, childDepth, child, brackets.size()});  // r dangles now
        } else {
          gen_turtle_line(target, width, height, &r.turtle, leaf_size, branch, leaf);
        }
        break;
      case '+':
        r.turtle.heading = r.turtle.heading + (left_turn + gen_lcg64_jitter(state, jitter));
        break;
      case '-':
        r.turtle.heading = r.turtle.heading - (right_turn + gen_lcg64_jitter(state, jitter));
        break;
      case '[':
        if (brackets.size() - r.bracketBase >= static_cast<size_t>(kLsystemMaxBranchStates)) {
          rt_raise_error(kGenMsgLsystemStack);
        }
        brackets.push_back(r.turtle);
        break;
      case ']':
        if (brackets.size() > r.bracketBase) {
          r.turtle = brackets.back();
          brackets.pop_back();
        }
        break;
      default:
        break;
    }
  }
}

void cmd_createimage_lsystem_tree(const char* name, double x, double y, double length,
                                  double angle, double depth, const char* preset, double scale,
                                  double turnAngle, const char* colorMode, double leafSize,
                                  double seed, double jitterAngle, const char* variant,
                                  double directColor, double branchR, double branchG,
                                  double branchB, double branchA, double leafR, double leafG,
                                  double leafB, double leafA) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  if (!gen_is_finite(length) || !(length > 0)) gen_fail_parameter("length", GenParamRule::kAboveZero);
  if (!gen_is_finite(angle)) gen_fail_parameter("angle", GenParamRule::kFinite);
  if (!gen_is_finite(depth)) gen_fail_parameter("depth", GenParamRule::kFinite);
  if (!gen_is_finite(scale) || !(scale > 0)) gen_fail_parameter("scale", GenParamRule::kAboveZero);
  if (!rt_is_null(turnAngle) && !std::isfinite(turnAngle)) {
    gen_fail_parameter("turnAngle", GenParamRule::kFinite);
  }
  gen_tree_check_jitter_and_flag(jitterAngle, directColor);
  int32_t depths = gen_round_to_int(depth);
  if (depths < 0) gen_fail_parameter("depth", GenParamRule::kZeroOrMore);
  const double rgba8[8] = {branchR, branchG, branchB, branchA, leafR, leafG, leafB, leafA};
  const TreeStart start = gen_tree_start(name, t, leafSize, seed, directColor, rgba8);

  int32_t presetCode = gen_parse_lsystem_preset(preset);
  int32_t colorCode = gen_parse_tree_color_mode(colorMode);
  int32_t variantCode = gen_parse_tree_variant(variant);
  TreePaints paints = gen_tree_paints(colorCode, start.direct, rgba8);
  double turn = rt_is_null(turnAngle) ? gen_lsystem_preset_angle(presetCode) : turnAngle;
  TreeShape s{length, angle, scale, turn, turn, gen_lsystem_preset_ratio(presetCode),
              rt_is_null(jitterAngle) ? 0.0 : std::fabs(jitterAngle), start.leaf};
  gen_apply_tree_variant(variantCode, &s);
  if (!(s.scale > 0)) s.scale = kFallbackScale;
  if (!(s.widthRatio > 0)) s.widthRatio = kFallbackRatio;
  Lcg64State state = gen_lcg64_seed(start.seed);

  gen_pen_zero_follow_and_tiles(start.target);
  // Only the steps at depth 0 draw, each with the first one's length times further
  // factors of the scale: when that length is 0 or not finite so is every step's, no step
  // draws, and what the readings would still do (turn with jitter
  // drawn from this call's own generator, hold at most one branch state per reading) leaves
  // nothing behind, so the readings are not run.
  const double deepest = lsystem_deepest_length(s.length, s.scale, depths);
  if (!std::isfinite(deepest) || !(deepest > 0)) {
    gen_tree_finish(start, t);
    return;
  }
  // Only the steps move the turtle, and with a scale of at most 1 no step is longer than
  // the first (a reading hands its shortened length on to the next F). When that length
  // cannot move either coordinate the turtle stays where it starts, and with a pen width
  // every reading keeps every step is the same stroke from its rounded point to itself
  // with the same leaf. Repeating them changes nothing for paints that set the pixels, so
  // one step draws the whole tree.
  if (s.scale <= 1 && x + deepest == x && x - deepest == x && y + deepest == y &&
      y - deepest == y &&
      lsystem_pen_holds(start.startWidth, s.widthRatio) &&
      gen_tree_paints_set_pixels(start.target, paints.branch, paints.leaf, s.leafSize)) {
    TurtleState step{x, y, s.angle, deepest, start.startWidth};
    gen_turtle_line(start.target, t.width, t.height, &step, s.leafSize, paints.branch, paints.leaf);
    gen_tree_finish(start, t);
    return;
  }
  TurtleState turtle{x, y, s.angle, s.length, start.startWidth};
  gen_run_lsystem_turtle(gen_lsystem_axiom(), depths, presetCode, start.target, t.width,
                         t.height, &turtle, s.scale, s.leftAngle, s.rightAngle, s.widthRatio,
                         s.leafSize, s.jitter, &state, paints.branch, paints.leaf);
  gen_tree_finish(start, t);
}
