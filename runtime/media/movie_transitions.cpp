// MOVIE transitions: the shared frame (checks, conversions, timing, the reused output
// frame) and the kernels of the fades, the directional transitions and the pattern
// transitions. Kernels decide per pixel, row or column and write whole frames.
#include "runtime/media/movie_transitions.h"

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/media/movie_frame.h"
#include "runtime/media/movie_messages.h"
#include "runtime/media/movie_state.h"
#include "runtime/numeric/convert.h"
#include "runtime/text/temp_format.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The largest int32 value, tested while the count is still a double, so the later narrowing to
// int32 stays in range.
constexpr double kMaxFrameCount = 2147483647.0;

bool finite_number(double x) { return std::isfinite(x); }

// Half away from zero, for values already known to be finite and small.
int64_t round_i64(double x) { return static_cast<int64_t>(std::llround(x)); }

// Takes int64 so that the comparison happens before narrowing; the cast is reached only for values
// already between lo and hi.
int32_t clamp_i32(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v)); }

struct Geometry {
  int32_t w;
  int32_t h;
  size_t bytes;
};

// Reads the size from the active movie, so callers run movie_check_transition first. Both sides
// are widened to size_t before multiplying, which keeps the product out of 32-bit arithmetic.
Geometry movie_geometry() {
  const MovieState* s = movie_state();
  return {s->width, s->height, static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4};
}

// Tracked frame buffer freed when the transition returns (a fatal stop ends the process).
class FrameBuffer {
 public:
  // A request for zero bytes becomes one byte, so mem_alloc is not asked for an empty block.
  explicit FrameBuffer(size_t bytes) : data_(static_cast<unsigned char*>(mem_alloc(bytes ? bytes : 1))) {}
  ~FrameBuffer() { mem_free(data_); }
  // Copying is deleted because two owners of the same pointer would both free it.
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  unsigned char* get() const { return data_; }

 private:
  unsigned char* data_;
};

// One operand of a transition: a pixel array by name, or a solid colour.
struct Operand {
  // Null marks a solid colour and makes r, g and b count; otherwise they are unused zeros.
  const char* array;
  double r, g, b;
};

Operand array_operand(const char* name) { return {name, 0, 0, 0}; }
Operand color_operand(double r, double g, double b) { return {nullptr, r, g, b}; }

// Produces one operand as a full RGBA frame of the movie's size. The colour path has no failure
// case; the array path puts the converter's reason into failure_format, so that format needs one
// text placeholder.
void fill_operand(const Operand& op, unsigned char* frame, const Geometry& g, const char* failure_format) {
  if (!op.array) {
    movie_fill_color_frame(frame, g.w, g.h, op.r, op.g, op.b);
    return;
  }
  // Starts out as an empty string, so the message has terminated text even when no reason is
  // filled in.
  char reason[kMovieReasonBytes] = {0};
  if (!movie_pixel_array_to_frame(op.array, frame, g.w, g.h, reason, sizeof reason))
    rt_raise_error(temp_format(failure_format, reason));
}

// Builds the output frame for each t = i / n and writes it; build(out, source, dest, t).
template <typename Build>
void run_frames(const unsigned char* source, const unsigned char* dest, const Geometry& g, int32_t n,
                Build&& build) {
  // One buffer serves the whole transition and still holds the previous frame when build is
  // called, so a kernel has to write the complete frame, not only the pixels that changed.
  FrameBuffer out(g.bytes);
  // Counting from 1 to n leaves out t = 0 and ends on exactly t = 1. With n = 4 the frames are at
  // 0.25, 0.5, 0.75 and 1, so the untouched source is not written as a frame of its own.
  for (int32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    build(out.get(), source, dest, t);
    movie_write_frames(out.get(), 1);
  }
}

// The shared frame after the operand checks: converts both operands, then runs the kernel.
template <typename Build>
void run_transition(int32_t n, const Operand& source, const Operand& dest, bool fade, Build&& build) {
  // Both operands are converted once, before the first frame, so an unusable array stops the
  // transition before anything reaches the encoder.
  const Geometry g = movie_geometry();
  FrameBuffer src(g.bytes);
  FrameBuffer dst(g.bytes);
  // The fade flag changes only the wording of operand errors; frames are built the same way either
  // way.
  fill_operand(source, src.get(), g, fade ? kMovieMsgFadeSource : kMovieMsgSource);
  fill_operand(dest, dst.get(), g, fade ? kMovieMsgFadeDestination : kMovieMsgDestination);
  run_frames(src.get(), dst.get(), g, n, std::forward<Build>(build));
}

// Per-pixel choice kernels: out pixel := destination where pick(x, y, t), else source.
template <typename Pick>
auto mask_kernel(const Geometry& g, Pick pick) {
  // g and pick are captured by value because the returned lambda outlives the function that made
  // it; a captured reference could dangle.
  return [g, pick](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // o runs on across row ends without being reset, which works because the rows lie back to back
    // with no padding.
    size_t o = 0;
    for (int32_t y = 0; y < g.h; ++y)
      for (int32_t x = 0; x < g.w; ++x, o += 4) std::memcpy(out + o, (pick(x, y, t) ? d : s) + o, 4);
  };
}

// Row choice kernels: whole rows of the destination where pick(y, t).
template <typename Pick>
auto row_kernel(const Geometry& g, Pick pick) {
  return [g, pick](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // The choice depends on y alone, so a row is copied with one memcpy instead of one per pixel.
    const size_t row = static_cast<size_t>(g.w) * 4;
    for (int32_t y = 0; y < g.h; ++y) std::memcpy(out + y * row, (pick(y, t) ? d : s) + y * row, row);
  };
}

// atan2 gives -pi to pi; adding a full turn to the negative half makes the angle grow steadily
// from 0 to 2 pi, so it can be compared with a growing limit. For y = -1, x = 0 the result -pi/2
// becomes 3 pi/2. The exact centre (0, 0) gives 0.
double angle_0_2pi(double y, double x) {
  double a = std::atan2(y, x);
  if (a < 0) a += 2 * kPi;
  return a;
}

struct Centre {
  double cx, cy, R;
};

// Works in pixel indices 0 to w - 1, so an even width has its centre between two pixels: 640 gives
// cx = 319.5. R is the distance to the corner pixels, the farthest ones, so a circle of radius R
// takes in the whole frame. A 1 x 1 frame has R = 0.
Centre centre_of(const Geometry& g) {
  const double cx = (g.w - 1) / 2.0;
  const double cy = (g.h - 1) / 2.0;
  return {cx, cy, std::sqrt(cx * cx + cy * cy)};
}

// Copies a vertical strip, possibly to another x position. The columns are not contiguous in
// memory, so this goes row by row. The caller keeps both strips inside the width, as nothing is
// clipped here.
void copy_rect_columns(unsigned char* out, int32_t out_x, const unsigned char* from, int32_t from_x, int32_t count,
                       const Geometry& g) {
  // Stops empty strips, and also negative counts, which would turn into a huge size_t in the
  // memcpy.
  if (count <= 0) return;
  const size_t row = static_cast<size_t>(g.w) * 4;
  for (int32_t y = 0; y < g.h; ++y)
    std::memcpy(out + y * row + static_cast<size_t>(out_x) * 4, from + y * row + static_cast<size_t>(from_x) * 4,
                static_cast<size_t>(count) * 4);
}

// The row counterpart of copy_rect_columns: full rows are contiguous, so a single memcpy moves the
// entire strip.
void copy_rect_rows(unsigned char* out, int32_t out_y, const unsigned char* from, int32_t from_y, int32_t count,
                    const Geometry& g) {
  if (count <= 0) return;
  const size_t row = static_cast<size_t>(g.w) * 4;
  std::memcpy(out + static_cast<size_t>(out_y) * row, from + static_cast<size_t>(from_y) * row,
              static_cast<size_t>(count) * row);
}

bool word_is(const char* word, const char* a) { return std::strcmp(word, a) == 0; }

// Returns the row's position plus 1, or 0 for a null or unknown word. The tables must therefore
// keep the order left, right, up, down that the kernels switch on. The match is exact, including
// letter case.
int32_t parse_four(const char* word, const char* const (*rows)[2]) {
  if (!word) return 0;
  for (int32_t i = 0; i < 4; ++i)
    if (word_is(word, rows[i][0]) || word_is(word, rows[i][1])) return i + 1;
  return 0;
}

// Directional kernels (direction 1 left, 2 right, 3 up, 4 down).
auto wipe_kernel(const Geometry& g, int32_t direction) {
  // The strip is read from the same position it is written to, so the destination is uncovered in
  // place and does not move. The source is laid down first because the strip covers only part of
  // the frame.
  return [g, direction](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    std::memcpy(out, s, g.bytes);
    // At width 640 and t = 0.25, dx is 160. Rounding could only miss the bounds slightly, and the
    // clamp keeps the strip within the frame.
    const int32_t dx = clamp_i32(round_i64(g.w * t), 0, g.w);
    const int32_t dy = clamp_i32(round_i64(g.h * t), 0, g.h);
    switch (direction) {
      case 1: copy_rect_columns(out, 0, d, 0, dx, g); break;
      case 2: copy_rect_columns(out, g.w - dx, d, g.w - dx, dx, g); break;
      case 3: copy_rect_rows(out, 0, d, 0, dy, g); break;
      // Stands for 4 (down); code 0 has already been refused by require_direction.
      default: copy_rect_rows(out, g.h - dy, d, g.h - dy, dy, g); break;
    }
  };
}

// Moves both pictures together by the same distance. The two strips, g.w - dx and dx wide, fill
// the frame exactly, so no base copy of the source is needed.
auto push_kernel(const Geometry& g, int32_t direction, double p) {
  return [g, direction, p](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // p shapes the motion: 1 is even, above 1 starts slowly, below 1 starts fast. With p = 2, t =
    // 0.5 gives e = 0.25, a quarter of the way. At t = 1, e is 1 for any p, so the last frame is
    // the full destination.
    const double e = std::pow(t, p);
    const int32_t dx = clamp_i32(round_i64(g.w * e), 0, g.w);
    const int32_t dy = clamp_i32(round_i64(g.h * e), 0, g.h);
    switch (direction) {
      case 1:  // source leaves to the left, destination follows from the right
        copy_rect_columns(out, 0, s, dx, g.w - dx, g);
        copy_rect_columns(out, g.w - dx, d, 0, dx, g);
        break;
      // The source moves right by dx, and the destination's rightmost dx columns enter at the left
      // edge, so the two pictures stay joined at the seam.
      case 2:
        copy_rect_columns(out, dx, s, 0, g.w - dx, g);
        copy_rect_columns(out, 0, d, g.w - dx, dx, g);
        break;
      case 3:
        copy_rect_rows(out, 0, s, dy, g.h - dy, g);
        copy_rect_rows(out, g.h - dy, d, 0, dy, g);
        break;
      default:
        copy_rect_rows(out, dy, s, 0, g.h - dy, g);
        copy_rect_rows(out, 0, d, g.h - dy, dy, g);
        break;
    }
  };
}

auto slide_kernel(const Geometry& g, int32_t direction, double p) {
  return [g, direction, p](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // Unlike in a push, the source stays still and the destination moves over it, so the area not
    // yet covered has to come from this copy.
    std::memcpy(out, s, g.bytes);
    const double e = std::pow(t, p);
    const int32_t dx = clamp_i32(round_i64(g.w * e), 0, g.w);
    const int32_t dy = clamp_i32(round_i64(g.h * e), 0, g.h);
    switch (direction) {
      // The destination's left edge leads: its first dx columns are shown against the right side
      // of the frame.
      case 1: copy_rect_columns(out, g.w - dx, d, 0, dx, g); break;
      case 2: copy_rect_columns(out, 0, d, g.w - dx, dx, g); break;
      case 3: copy_rect_rows(out, g.h - dy, d, 0, dy, g); break;
      default: copy_rect_rows(out, 0, d, g.h - dy, dy, g); break;
    }
  };
}

// Box of the destination (or of the source, inverted) centred in the frame at time t.
auto box_kernel(const Geometry& g, bool inward) {
  // Growing and shrinking share one loop by swapping roles: outward, a destination box grows over
  // the source; inward, a source box shrinks over the destination.
  return [g, inward](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    const double f = inward ? 1.0 - t : t;
    const int32_t bw = clamp_i32(round_i64(g.w * f), 0, g.w);
    const int32_t bh = clamp_i32(round_i64(g.h * f), 0, g.h);
    // For 640 x 480 growing at t = 0.25, the box is 160 x 120 at (240, 180). When the remainder is
    // odd, the extra pixel falls on the right or bottom side.
    const int32_t x0 = (g.w - bw) / 2;
    const int32_t y0 = (g.h - bh) / 2;
    const unsigned char* inside = inward ? s : d;
    const unsigned char* outside = inward ? d : s;
    std::memcpy(out, outside, g.bytes);
    for (int32_t y = y0; y < y0 + bh; ++y) {
      const size_t o = (static_cast<size_t>(y) * g.w + x0) * 4;
      std::memcpy(out + o, inside + o, static_cast<size_t>(bw) * 4);
    }
  };
}

auto checker_kernel(const Geometry& g, int32_t c) {
  return [g, c](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // Cell sizes are rounded up so that c cells cover the side: width 21 with c = 5 gives cw = 5,
    // and the fifth cell, starting at 20, is cut off by the frame edge.
    const int32_t cw = (g.w + c - 1) / c;
    const int32_t ch = (g.h + c - 1) / c;
    std::memcpy(out, s, g.bytes);
    for (int32_t j = 0; j * ch < g.h; ++j) {
      for (int32_t i = 0; i * cw < g.w; ++i) {
        // Even cells open during the first half and odd cells during the second. At t = 0.25 even
        // cells have f = 0.5 and odd ones -0.5, which is skipped; at t = 0.75 even cells are full
        // and odd ones half open.
        double f = 2 * t - ((i + j) % 2);
        if (f <= 0) continue;
        if (f > 1) f = 1;
        // The lower bound of 1 gives a cell that has begun to open at least one pixel, even when
        // rounding yields 0.
        const int32_t gw = clamp_i32(round_i64(cw * f), 1, cw);
        const int32_t gh = clamp_i32(round_i64(ch * f), 1, ch);
        const int32_t x0 = i * cw + (cw - gw) / 2;
        const int32_t y0 = j * ch + (ch - gh) / 2;
        const int32_t x1 = x0 + gw < g.w ? x0 + gw : g.w;
        const int32_t y1 = y0 + gh < g.h ? y0 + gh : g.h;
        for (int32_t y = y0; y < y1; ++y) {
          const size_t o = (static_cast<size_t>(y) * g.w + x0) * 4;
          // In a cut cell the centred patch can start beyond the edge. With width 21 and cw = 5,
          // the last cell at gw = 1 has x0 = 22 and x1 = 21; without this test the length -1 would
          // become a huge size_t.
          if (x1 > x0) std::memcpy(out + o, d + o, static_cast<size_t>(x1 - x0) * 4);
        }
      }
    }
  };
}

// mosaic is scratch space of one full frame, owned by the caller, and must stay alive until the
// last frame is written.
auto pixelate_kernel(const Geometry& g, bool inward, unsigned char* mosaic) {
  return [g, inward, mosaic](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    const int32_t big = g.w > g.h ? g.w : g.h;
    // The coarsest step is an eighth of the longer side, but at least 4, so small frames still
    // show blocks: 640 x 480 gives 80.
    const int32_t p = big / 8 > 4 ? big / 8 : 4;
    if (inward) {
      // The destination sharpens while it fades in: with p = 80 the block is 41 at t = 0.5 and 1
      // at t = 1, and a block of 1 copies the picture unchanged.
      movie_mosaic_frame(mosaic, d, g.w, g.h, static_cast<int32_t>(round_i64(p * (1.0 - t)) + 1));
      movie_lerp_frames(out, s, mosaic, g.w, g.h, t);
    } else {
      // Here the source coarsens as it fades out, from nearly 1 to p + 1. At t = 1 its weight is
      // zero, so the last frame is the plain destination.
      movie_mosaic_frame(mosaic, s, g.w, g.h, static_cast<int32_t>(round_i64(p * t) + 1));
      movie_lerp_frames(out, mosaic, d, g.w, g.h, t);
    }
  };
}

// Turns the parsers' 0 into an error before any operand is converted, so the kernels see only 1 to
// 4.
void require_direction(int32_t code, const char* message) {
  if (code == 0) rt_raise_error(message);
}

// make_kernel is called once per transition, so values such as the centre or band count are worked
// out before the pixel loops. The check comes first because movie_geometry reads the active movie.
void pattern(const char* source, const char* destination, double frames, auto make_kernel) {
  const int32_t n = movie_check_transition(frames);
  const Geometry g = movie_geometry();
  run_transition(n, array_operand(source), array_operand(destination), false, make_kernel(g));
}

// As pattern, with a second checked number passed to make_kernel. name and label serve only the
// error texts for that count.
void counted_pattern(const char* source, const char* destination, double frames, double count, const char* name,
                     const char* label, auto make_kernel) {
  const int32_t n = movie_check_transition(frames);
  const int32_t c = movie_check_count(count, name, label);
  const Geometry g = movie_geometry();
  run_transition(n, array_operand(source), array_operand(destination), false, make_kernel(g, c));
}

}  // namespace

// ---- Checks ----

int32_t movie_check_transition(double frames) {
  // Tested first because everything after it relies on an active movie: its size for the buffers
  // and its pipe for the frames.
  if (!movie_is_active() || !movie_state()->pipe) rt_raise_error(kMovieMsgTransitionBeforeCreate);
  if (!finite_number(frames)) rt_raise_error(kMovieMsgFadeFramesFinite);
  // The limits apply to the rounded value: 0.5 becomes 1 and is accepted, 0.4 becomes 0 and is
  // refused.
  const double rounded = std::round(frames);
  if (rounded < 1) rt_raise_error(kMovieMsgFadeFramesAtLeastOne);
  if (rounded > kMaxFrameCount) rt_raise_error(kMovieMsgFadeFramesTooLarge);
  // Reached only once the frame count has passed. Since the other transitions use this check too,
  // the note is not tied to fades alone.
  movie_note_fade_hold();
  return num_round_int32(rounded);
}

// Returns the exponent that push and slide apply to t, above 0 and up to kMovieMaxEasing. An
// exponent of 0 would make t^0 = 1 and show the finished picture from the first frame.
double movie_check_easing(double value, const char* name, const char* label) {
  if (!finite_number(value)) rt_raise_errorf(kMovieMsgEasingFinite, name, label);
  if (value <= 0) rt_raise_errorf(kMovieMsgEasingPositive, name, label);
  if (value > kMovieMaxEasing) rt_raise_errorf(kMovieMsgEasingTooLarge, name, label);
  return value;
}

int32_t movie_check_count(double value, const char* name, const char* label) {
  if (!finite_number(value)) rt_raise_errorf(kMovieMsgCountFiniteOf, name, label);
  const double rounded = std::round(value);
  if (rounded < 1) rt_raise_errorf(kMovieMsgCountAtLeastOneOf, name, label);
  if (rounded > kMovieMaxTransitionCount) rt_raise_errorf(kMovieMsgCountTooLargeOf, name, label);
  const int32_t c = num_round_int32(rounded);
  // One strip, cell or blade is raised to 2, so callers receive at least 2 and can divide by the
  // result.
  return c == 1 ? 2 : c;
}

int32_t movie_parse_wipe_direction(const char* word) {
  static const char* const kRows[4][2] = {
      {"WIPE_LEFT", "左ワイプ"}, {"WIPE_RIGHT", "右ワイプ"}, {"WIPE_UP", "上ワイプ"}, {"WIPE_DOWN", "下ワイプ"}};
  return parse_four(word, kRows);
}

int32_t movie_parse_push_direction(const char* word) {
  static const char* const kRows[4][2] = {{"PUSH_LEFT", "左プッシュ"},
                                          {"PUSH_RIGHT", "右プッシュ"},
                                          {"PUSH_UP", "上プッシュ"},
                                          {"PUSH_DOWN", "下プッシュ"}};
  return parse_four(word, kRows);
}

int32_t movie_parse_slide_direction(const char* word) {
  static const char* const kRows[4][2] = {{"SLIDE_LEFT", "左スライド"},
                                          {"SLIDE_RIGHT", "右スライド"},
                                          {"SLIDE_UP", "上スライド"},
                                          {"SLIDE_DOWN", "下スライド"}};
  return parse_four(word, kRows);
}

// Codes 1 to 4 name the starting corner: top left, top right, bottom left, bottom right. Each has
// two Japanese spellings, so parse_four's two-column tables do not fit, and the ASCII word is
// matched without regard to case.
int32_t movie_parse_diagonal_direction(const char* word) {
  static const char* const kRows[4][3] = {{"DIAGONAL_WIPE_TL", "左上ワイプ", "左上からワイプ"},
                                          {"DIAGONAL_WIPE_TR", "右上ワイプ", "右上からワイプ"},
                                          {"DIAGONAL_WIPE_BL", "左下ワイプ", "左下からワイプ"},
                                          {"DIAGONAL_WIPE_BR", "右下ワイプ", "右下からワイプ"}};
  if (!word) return 0;
  for (int32_t i = 0; i < 4; ++i)
    if (text_ascii_equal_nocase(word, kRows[i][0]) || word_is(word, kRows[i][1]) || word_is(word, kRows[i][2]))
      return i + 1;
  return 0;
}

// ---- Frame operations ----

unsigned char clamp_round_byte(double x) {
  // NaN and both infinities become 0, so positive infinity gives black rather than 255.
  if (!finite_number(x) || x <= 0) return 0;
  // Capping comes before the cast, because converting an out-of-range double to unsigned char is
  // undefined.
  if (x >= 255) return 255;
  return static_cast<unsigned char>(std::round(x));
}

// Weights the four channels alike, alpha included. A t that is not finite counts as 0 and gives a;
// other values are held to 0 to 1. With a = 100, b = 200 and t = 0.25 the byte is 125.
void movie_blend_frames(const unsigned char* a, const unsigned char* b, unsigned char* out, int32_t width,
                        int32_t height, double t) {
  if (!finite_number(t)) t = 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  for (size_t i = 0; i < bytes; ++i) out[i] = clamp_round_byte(a[i] * (1 - t) + b[i] * t);
}

void movie_fill_color_frame(unsigned char* frame, int32_t width, int32_t height, double r, double g, double b) {
  // Channels outside 0 to 255 are limited rather than refused, and alpha is fixed at 255, so a
  // colour operand is fully opaque.
  const unsigned char px[4] = {clamp_round_byte(r), clamp_round_byte(g), clamp_round_byte(b), 255};
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < pixels; ++i) std::memcpy(frame + i * 4, px, 4);
}

// Scrambles a pixel index into a repeatable pseudo-random order. Shifts with xor and odd
// multipliers can each be undone, so different indices give different results; 0 stays 0. The
// unsigned arithmetic is meant to wrap.
uint32_t movie_hash_pixel(uint32_t j) {
  j ^= j >> 16;
  j *= 0x7FEB352Du;
  j ^= j >> 15;
  j *= 0x846CA68Bu;
  j ^= j >> 16;
  return j;
}

// Works backwards from each output pixel to the picture pixel it shows, which leaves no holes when
// enlarging. Scaling is about the centre, and where the picture does not reach, the background
// stays.
void movie_draw_scaled(unsigned char* out, const unsigned char* background, const unsigned char* picture,
                       int32_t width, int32_t height, double scale) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::memcpy(out, background, bytes);
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  for (int32_t y = 0; y < height; ++y) {
    // With height 101 and scale 0.5, row 25 looks up row 0 and row 75 looks up row 100; rows
    // outside that range keep the background.
    const double sy = (y - cy) / scale + cy;
    // Written as a negated comparison so that NaN is skipped too, before it can reach the
    // rounding.
    if (!(sy >= 0) || sy > height - 1) continue;
    const int32_t py = clamp_i32(round_i64(sy), 0, height - 1);
    for (int32_t x = 0; x < width; ++x) {
      const double sx = (x - cx) / scale + cx;
      if (!(sx >= 0) || sx > width - 1) continue;
      const int32_t px = clamp_i32(round_i64(sx), 0, width - 1);
      const unsigned char* p = picture + (static_cast<size_t>(py) * width + px) * 4;
      unsigned char* o = out + (static_cast<size_t>(y) * width + x) * 4;
      const unsigned a = p[3];
      if (a == 255) {
        std::memcpy(o, p, 4);
      } else if (a != 0) {
        // Mixes by the picture's alpha; adding 127 makes the integer division round to nearest.
        // With p = 200, a = 128 and a background of 100, 38427 / 255 gives 150.
        for (int k = 0; k < 3; ++k) o[k] = static_cast<unsigned char>((p[k] * a + o[k] * (255 - a) + 127) / 255);
        // The mixed pixel is marked opaque because the background has already been worked into its
        // colour.
        o[3] = 255;
      }
    }
  }
}

// Paints each block with the one pixel near its middle, not with an average. A block size below 1
// is treated as 1, since the loops advance by it and would not end with 0.
void movie_mosaic_frame(unsigned char* out, const unsigned char* in, int32_t width, int32_t height, int32_t block) {
  if (block < 1) block = 1;
  for (int32_t y0 = 0; y0 < height; y0 += block) {
    // Keeps the sample inside the frame when the last block is cut off: height 10 with block 4
    // samples rows 2, 6 and 9, where 8 + 2 would be one row too far.
    const int32_t sy = y0 + block / 2 < height - 1 ? y0 + block / 2 : height - 1;
    const int32_t y1 = height - y0 < block ? height : y0 + block;
    for (int32_t x0 = 0; x0 < width; x0 += block) {
      const int32_t sx = x0 + block / 2 < width - 1 ? x0 + block / 2 : width - 1;
      const int32_t x1 = width - x0 < block ? width : x0 + block;
      const unsigned char* p = in + (static_cast<size_t>(sy) * width + sx) * 4;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) std::memcpy(out + (static_cast<size_t>(y) * width + x) * 4, p, 4);
    }
  }
}

void movie_lerp_frames(unsigned char* out, const unsigned char* a, const unsigned char* b, int32_t width,
                       int32_t height, double t) {
  // t is held to 0 to 1, so the result lies between a and b and needs no byte clamp. The
  // difference is taken in double, so falling values work: 200 to 100 at t = 0.25 gives 175.
  if (!finite_number(t)) t = 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  for (size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<unsigned char>(std::round((static_cast<double>(b[i]) - a[i]) * t + a[i]));
}

// ---- Fades and directional transitions ----

namespace {

auto fade_kernel(const Geometry& g) {
  return [g](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    movie_blend_frames(s, d, out, g.w, g.h, t);
  };
}

// The movie check has to finish before fade_kernel asks for the geometry. Passing true selects the
// fade wording for operand errors.
void fade(const Operand& source, const Operand& dest, double frames) {
  const int32_t n = movie_check_transition(frames);
  run_transition(n, source, dest, true, fade_kernel(movie_geometry()));
}

}  // namespace

void cmd_movie_fade(const char* source, const char* destination, double frames) {
  fade(array_operand(source), array_operand(destination), frames);
}

void cmd_movie_fade_from_color(double r, double g, double b, const char* destination, double frames) {
  fade(color_operand(r, g, b), array_operand(destination), frames);
}

void cmd_movie_fade_to_color(const char* source, double r, double g, double b, double frames) {
  fade(array_operand(source), color_operand(r, g, b), frames);
}

void cmd_movie_fade_color_to_color(double r1, double g1, double b1, double r2, double g2, double b2,
                                   double frames) {
  fade(color_operand(r1, g1, b1), color_operand(r2, g2, b2), frames);
}

// Frame count and direction are both checked before the operands are converted, so a wrong word
// ends the command with nothing written.
void cmd_movie_wipe(const char* word, const char* source, const char* destination, double frames) {
  const int32_t n = movie_check_transition(frames);
  const int32_t direction = movie_parse_wipe_direction(word);
  require_direction(direction, kMovieMsgWipeType);
  run_transition(n, array_operand(source), array_operand(destination), false,
                 wipe_kernel(movie_geometry(), direction));
}

void cmd_movie_push(const char* word, const char* source, const char* destination, double frames, double easing) {
  const int32_t n = movie_check_transition(frames);
  // The exponent is checked before the direction word, so when both are wrong the easing error is
  // the one reported.
  const double p = movie_check_easing(easing, "PUSH", kMovieMsgLabelEasing);
  const int32_t direction = movie_parse_push_direction(word);
  require_direction(direction, kMovieMsgPushType);
  run_transition(n, array_operand(source), array_operand(destination), false,
                 push_kernel(movie_geometry(), direction, p));
}

void cmd_movie_slide(const char* word, const char* source, const char* destination, double frames, double easing) {
  const int32_t n = movie_check_transition(frames);
  const double p = movie_check_easing(easing, "SLIDE", kMovieMsgLabelEasing);
  const int32_t direction = movie_parse_slide_direction(word);
  require_direction(direction, kMovieMsgSlideType);
  run_transition(n, array_operand(source), array_operand(destination), false,
                 slide_kernel(movie_geometry(), direction, p));
}

void cmd_movie_diagonal_wipe(const char* word, const char* source, const char* destination, double frames) {
  const int32_t n = movie_check_transition(frames);
  const int32_t corner = movie_parse_diagonal_direction(word);
  require_direction(corner, kMovieMsgDiagonalType);
  const Geometry g = movie_geometry();
  // The largest value of fx + fy, found at the corner opposite the start, so at t = 1 every pixel
  // qualifies. For 4 x 3 it is 5, and at t = 0.5 the sums 0 to 2 show the destination.
  const double span = static_cast<double>(g.w) + g.h - 2;
  run_transition(n, array_operand(source), array_operand(destination), false,
                 mask_kernel(g, [g, corner, span](int32_t x, int32_t y, double t) {
                   // Mirrors x for the right-hand corners, and the next line mirrors y for the
                   // bottom ones, so the starting corner is at (0, 0) and one comparison serves
                   // all four.
                   const int32_t fx = (corner == 2 || corner == 4) ? g.w - 1 - x : x;
                   const int32_t fy = (corner == 3 || corner == 4) ? g.h - 1 - y : y;
                   return static_cast<double>(fx) + fy <= span * t;
                 }));
}

// ---- Pattern transitions ----

void cmd_movie_box_out(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return box_kernel(g, false); });
}

void cmd_movie_box_in(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return box_kernel(g, true); });
}

void cmd_movie_dissolve(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    return [g](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
      // Scales t to the full 32-bit range, so about a share t of the pixels passes, and at t = 1
      // all do. The hash of a pixel is fixed and the threshold grows, so a pixel that has switched
      // stays switched.
      const uint32_t threshold = static_cast<uint32_t>(std::llround(t * 4294967295.0));
      const uint32_t pixels = static_cast<uint32_t>(static_cast<size_t>(g.w) * g.h);
      for (uint32_t j = 0; j < pixels; ++j)
        std::memcpy(out + static_cast<size_t>(j) * 4,
                    (movie_hash_pixel(j) <= threshold ? d : s) + static_cast<size_t>(j) * 4, 4);
    };
  });
}

void cmd_movie_blinds_h(const char* source, const char* destination, double frames, double strips) {
  counted_pattern(source, destination, frames, strips, "BLINDS_H", kMovieMsgLabelStrips,
                  [](const Geometry& g, int32_t c) {
                    // Rounded up so that c strips reach the bottom. Height 480 with 8 strips gives
                    // 60 rows each; at t = 0.25 the top 15 rows of each strip show the
                    // destination.
                    const int32_t h1 = (g.h + c - 1) / c;
                    return row_kernel(g, [h1](int32_t y, double t) {
                      return y % h1 < clamp_i32(round_i64(h1 * t), 0, h1);
                    });
                  });
}

void cmd_movie_blinds_v(const char* source, const char* destination, double frames, double strips) {
  counted_pattern(source, destination, frames, strips, "BLINDS_V", kMovieMsgLabelStrips,
                  [](const Geometry& g, int32_t c) {
                    const int32_t w1 = (g.w + c - 1) / c;
                    // The same test on x. Neighbouring pixels of a row can differ here, so it
                    // needs the per-pixel mask instead of row_kernel.
                    return mask_kernel(g, [w1](int32_t x, int32_t, double t) {
                      return x % w1 < clamp_i32(round_i64(w1 * t), 0, w1);
                    });
                  });
}

void cmd_movie_checker(const char* source, const char* destination, double frames, double cells) {
  counted_pattern(source, destination, frames, cells, "CHECKER", kMovieMsgLabelStrips, checker_kernel);
}

void cmd_movie_iris_out(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const Centre c = centre_of(g);
    return mask_kernel(g, [c](int32_t x, int32_t y, double t) {
      // At t = 1 the limit equals the distance of the corner pixels, and <= lets them in, so the
      // circle ends by filling the frame.
      return std::sqrt((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy)) <= c.R * t;
    });
  });
}

void cmd_movie_iris_in(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const Centre c = centre_of(g);
    return mask_kernel(g, [c](int32_t x, int32_t y, double t) {
      // The source remains within a circle of radius R * (1 - t) and the destination shows outside
      // it, so the picture closes from the corners inwards.
      return !(std::sqrt((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy)) <= c.R * (1 - t));
    });
  });
}

void cmd_movie_clock_wipe(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const Centre c = centre_of(g);
    // y grows downwards, so angle 0 points right and rising angles run clockwise on screen. At t =
    // 0.25 the lower right quarter has changed.
    return mask_kernel(
        g, [c](int32_t x, int32_t y, double t) { return angle_0_2pi(y - c.cy, x - c.cx) <= 2 * kPi * t; });
  });
}

void cmd_movie_clock_wipe_from_top(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const Centre c = centre_of(g);
    // Swapping the arguments and flipping y moves angle 0 to straight up while still turning
    // clockwise; at t = 0.25 the upper right quarter has changed.
    return mask_kernel(
        g, [c](int32_t x, int32_t y, double t) { return angle_0_2pi(x - c.cx, c.cy - y) <= 2 * kPi * t; });
  });
}

void cmd_movie_band_wipe_down(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    // Bands are 12 rows high, rounded up so that a shorter last one counts: height 100 gives 9
    // bands, the last with 4 rows. Only whole bands switch, so with more frames than bands some
    // successive frames are identical.
    const int32_t bands = (g.h + 11) / 12;
    return row_kernel(g, [bands](int32_t y, double t) { return y / 12 < clamp_i32(round_i64(bands * t), 0, bands); });
  });
}

void cmd_movie_band_wipe_right(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const int32_t bands = (g.w + 11) / 12;
    return mask_kernel(
        g, [bands](int32_t x, int32_t, double t) { return x / 12 < clamp_i32(round_i64(bands * t), 0, bands); });
  });
}

void cmd_movie_fan_wipe(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) {
    const Centre c = centre_of(g);
    return mask_kernel(g, [c](int32_t x, int32_t y, double t) {
      // Twelve sectors of 30 degrees open together: fmod gives the position within a sector, and
      // at t = 0.5 the first 15 degrees of each show the destination.
      const double sector = kPi / 6;
      return std::fmod(angle_0_2pi(y - c.cy, x - c.cx), sector) <= sector * t;
    });
  });
}

namespace {

auto spiral_kernel(const Geometry& g, bool inward) {
  const Centre c = centre_of(g);
  return mask_kernel(g, [c, inward](int32_t x, int32_t y, double t) {
    const double d = std::sqrt((x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy));
    // A 1 x 1 frame has R = 0, where the division would be 0 / 0.
    const double r = c.R <= 0 ? 0 : d / c.R;
    // Distance adds up to three turns (6 pi) and the angle from the top up to one more, so v runs
    // from 0 at the centre to at most 8 pi. Comparing it with 8 pi * t draws a spiral edge.
    // Directly above the centre, t = 0.5 reaches r = 2/3.
    const double v = 6 * kPi * r + angle_0_2pi(x - c.cx, c.cy - y);
    // The inward form measures from the far end of the same spiral, so the outermost pixels change
    // first and the centre last.
    return inward ? 8 * kPi - v <= 8 * kPi * t : v <= 8 * kPi * t;
  });
}

auto zoom_kernel(const Geometry& g, bool in) {
  return [g, in](unsigned char* out, const unsigned char* s, const unsigned char* d, double t) {
    // One form shrinks the destination from nearly twice its size to 1, the other grows it from
    // just above 0.2 to 1; at t = 0.5 the scales are 1.5 and 0.6. Below 1 the source shows around
    // the picture.
    movie_draw_scaled(out, s, d, g.w, g.h, in ? 2 - t : 0.2 + 0.8 * t);
  };
}

// Repeats the steps of run_transition because its kernel needs a third buffer. All three live in
// this function, so they outlast run_frames and are freed on return.
void pixelate(const char* source, const char* destination, double frames, bool inward) {
  const int32_t n = movie_check_transition(frames);
  const Geometry g = movie_geometry();
  FrameBuffer src(g.bytes);
  FrameBuffer dst(g.bytes);
  fill_operand(array_operand(source), src.get(), g, kMovieMsgSource);
  fill_operand(array_operand(destination), dst.get(), g, kMovieMsgDestination);
  FrameBuffer mosaic(g.bytes);
  run_frames(src.get(), dst.get(), g, n, pixelate_kernel(g, inward, mosaic.get()));
}

auto venetian_kernel(const Geometry& g, int32_t c, bool rows) {
  const int32_t side = rows ? g.h : g.w;
  // Rounded down and at least 4, so there can be more or fewer slats than asked for: side 100 with
  // c = 50 would give 2, is raised to 4 and shows 25 slats.
  const int32_t period = side / c > 4 ? side / c : 4;
  const double P = period;
  return mask_kernel(g, [P, rows](int32_t x, int32_t y, double t) {
    // Adding 0.5 measures from the pixel's centre, so a slat opens evenly from its middle to both
    // edges. For P = 4 the distances are 1.5, 0.5, 0.5 and 1.5: t = 0.25 shows the middle two, t =
    // 1 all four.
    const double m = std::fmod((rows ? y : x) + 0.5, P);
    return std::fabs(m - P / 2) <= (P / 2) * t;
  });
}

}  // namespace

void cmd_movie_spiral_wipe(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return spiral_kernel(g, false); });
}

void cmd_movie_spiral_wipe_reverse(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return spiral_kernel(g, true); });
}

void cmd_movie_zoom_in(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return zoom_kernel(g, true); });
}

void cmd_movie_zoom_out(const char* source, const char* destination, double frames) {
  pattern(source, destination, frames, [](const Geometry& g) { return zoom_kernel(g, false); });
}

void cmd_movie_pixelate_in(const char* source, const char* destination, double frames) {
  pixelate(source, destination, frames, true);
}

void cmd_movie_pixelate_out(const char* source, const char* destination, double frames) {
  pixelate(source, destination, frames, false);
}

void cmd_movie_pinwheel(const char* source, const char* destination, double frames, double blades) {
  counted_pattern(source, destination, frames, blades, "PINWHEEL", kMovieMsgLabelBlades,
                  [](const Geometry& g, int32_t c) {
                    const Centre ce = centre_of(g);
                    // The angle of one blade. movie_check_count returns at least 2, so a blade
                    // spans at most half a turn.
                    const double s = 2 * kPi / c;
                    return mask_kernel(g, [ce, s](int32_t x, int32_t y, double t) {
                      // Each blade opens clockwise from its own leading edge, the first one from
                      // straight up. With 6 blades of 60 degrees, t = 0.5 has turned 30 degrees of
                      // each.
                      return std::fmod(angle_0_2pi(x - ce.cx, ce.cy - y), s) <= s * t;
                    });
                  });
}

void cmd_movie_venetian_blinds_h(const char* source, const char* destination, double frames, double slats) {
  counted_pattern(source, destination, frames, slats, "VENETIAN_BLINDS_H", kMovieMsgLabelSlats,
                  [](const Geometry& g, int32_t c) { return venetian_kernel(g, c, true); });
}

void cmd_movie_venetian_blinds_v(const char* source, const char* destination, double frames, double slats) {
  counted_pattern(source, destination, frames, slats, "VENETIAN_BLINDS_V", kMovieMsgLabelSlats,
                  [](const Geometry& g, int32_t c) { return venetian_kernel(g, c, false); });
}
