// The drawing state every array carries: its owned buffers, resets and deep copies; the
// paint registers and the current target (both found again by name, so nothing dangles
// when an array goes away); the coordinate transform; the DRAW setters and the font.
#include "runtime/draw/draw_state.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr size_t kNoteBytes = 512;
// Values of a dash list beyond this many are not read.
constexpr int32_t kMaxDashRead = 512;
// Room for 128 pairs of dash and gap. It must stay even, because values are added two at a time
// after one check.
constexpr int32_t kMaxDashKept = 256;
// Also stands in for a size that is zero, negative or NULL.
constexpr double kDefaultFontSize = 12.0;

// The working paints and the current target, shared by all drawing calls. Selecting an array loads
// its paints here, and a paint setter changes them here before storing them back.
PaintRegisters g_registers;
bool g_registers_ready = false;
FontState g_font;
bool g_font_ready = false;

void paint_reset(Paint* p) {
  p->kind = kPaintSolid;
  p->r = p->g = p->b = 0;
  p->a = 255;
  p->image = nullptr;
  p->baseX = p->baseY = 0;
  p->imageName[0] = '\0';
}

// The three paints solid black, the stroke and the fill following the pen, tiles global: the
// start of the registers (PaintRegisters) and of every DrawState alike.
template <class Paints>
void paints_reset(Paints* s) {
  paint_reset(&s->pen);
  paint_reset(&s->stroke);
  paint_reset(&s->fill);
  s->strokeFollowsPen = 1;
  s->fillFollowsPen = 1;
  s->strokeTileMode = kTileGlobal;
  s->fillTileMode = kTileGlobal;
}

// Runs on first use; the functions that work with the registers call it before touching them. The
// zeroing also clears the target name and record, which paints_reset leaves alone.
void registers_init() {
  if (g_registers_ready) return;
  std::memset(&g_registers, 0, sizeof g_registers);
  paints_reset(&g_registers);
  g_registers_ready = true;
}

// dst must hold kPaintImageNameBytes, the register's target name included. A longer name is cut
// and a null one becomes empty.
void copy_name(char* dst, const char* src) {
  std::snprintf(dst, kPaintImageNameBytes, "%s", src ? src : "");
}

// Writes a "[NOTE]"-style line to the note log, cut at 511 bytes.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  char buf[kNoteBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  log_note(buf);
}

struct WordCode {
  const char* word;
  int32_t code;
};

// *code is written on a match alone, so a default set by the caller survives a failed lookup.
template <size_t N>
bool lookup_word(const WordCode (&table)[N], const char* word, int32_t* code) {
  for (const WordCode& w : table) {
    if (text_ascii_equal_nocase(w.word, word)) {
      *code = w.code;
      return true;
    }
  }
  return false;
}

// The code of a word that must be given and known; else the missing or the unknown fatal.
template <size_t N>
int32_t required_word(const WordCode (&table)[N], const char* word, const char* missing,
                      const char* unknown) {
  // Null alone counts as missing; an empty word goes on to the lookup.
  if (!word) rt_raise_error(missing);
  int32_t code = 0;
  if (!lookup_word(table, word, &code)) rt_raise_error(unknown);
  return code;
}

// Returns a new block that the caller owns, or null when there is nothing to copy. The byte count
// is checked for overflow first, since a wrapped product would give a block too small for the
// copy.
template <class T>
T* copy_block(const T* src, int64_t count, const char* message) {
  if (!src || count <= 0) return nullptr;
  uint64_t bytes = 0;
  if (mem_mul_overflows(static_cast<uint64_t>(count), sizeof(T), &bytes)) rt_raise_error(message);
  T* dst = static_cast<T*>(mem_alloc(static_cast<size_t>(bytes)));
  std::memcpy(dst, src, static_cast<size_t>(bytes));
  return dst;
}

// Copies an owned buffer of count items into *dst (none when the source has none) and
// returns the count the copy holds.
template <class T>
int32_t copy_owned(T** dst, const T* src, int32_t count, const char* message) {
  *dst = copy_block(src, count, message);
  // The count follows the pointer: a null source with a count of 5 yields a null buffer with count
  // 0, so the two cannot disagree.
  return *dst ? count : 0;
}

// The owned buffers of a DrawState, each freed with the fields that describe it.
void free_dash(DrawState* s) {
  // Pointer and count are cleared together, so no later call sees a freed pattern with a count
  // that still looks valid.
  mem_free(s->dashPattern);
  s->dashPattern = nullptr;
  s->dashCount = 0;
}

// The current point and the subpath start belong to the segments, so they are cleared with them.
void free_path(DrawState* s) {
  mem_free(s->pathSegments);
  s->pathSegments = nullptr;
  s->pathCount = s->pathCapacity = 0;
  s->hasCurrentPoint = s->currentX = s->currentY = 0;
  s->hasSubpathStart = s->subpathStartX = s->subpathStartY = 0;
}

// The mask and the clip path are separate buffers and both go. clipActive and clipRule are left to
// the caller.
void free_clip(DrawState* s) {
  mem_free(s->clipMask);
  s->clipMask = nullptr;
  s->clipMaskWidth = s->clipMaskHeight = 0;
  mem_free(s->clipPathSegments);
  s->clipPathSegments = nullptr;
  s->clipPathCount = s->clipPathCapacity = 0;
}

// Out-of-range channels are pulled to the nearest end: -5 gives 0 and 300 gives 255. A NULL from a
// script arrives as INT32_MIN and so becomes 0.
uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The reset comes first so that the image, its name and its anchor from an earlier image paint do
// not linger behind the colour.
void set_solid(Paint* p, int32_t r, int32_t g, int32_t b, int32_t a) {
  paint_reset(p);
  p->r = clamp_byte(r);
  p->g = clamp_byte(g);
  p->b = clamp_byte(b);
  p->a = clamp_byte(a);
}

// A setter of a non-paint field: the target must be a pixel array; it becomes the current
// target.
ArrayDesc* setter_target(const char* target) {
  // The check comes first and raises for a missing or too small array, so such a name never
  // replaces the current target.
  draw_require_pixel_array(target);
  return draw_select_target(target);
}

}  // namespace

// --- DrawState buffers -------------------------------------------------------------------

void draw_state_reset_paints(DrawState* s) {
  // Changes the state kept in the array; the registers hold their paints until an array is
  // selected again.
  if (s) paints_reset(s);
}

// Releases the buffers with the fields that describe them. Colours, transform and modes stay as
// they were.
void draw_state_free(DrawState* s) {
  if (!s) return;
  free_dash(s);
  free_clip(s);
  free_path(s);
}

// Each bit resets one group, and callers combine them: a metadata reset passes geometry, line
// style and path, while draw_state_reset_keep_geometry passes all but geometry.
void draw_state_set_defaults(DrawState* s, uint32_t parts) {
  if (!s) return;
  if (parts & kDrawGeometry) {
    // Translation is not in this group but under kDrawRest, so resetting the geometry alone keeps
    // translateX and translateY.
    s->originX = s->originY = 0;
    s->coordMode = kCoordScreen;
    s->scaleX = s->scaleY = 1.0;
    s->rotate = 0.0;
    s->shearX = s->shearY = 0.0;
  }
  if (parts & kDrawLineStyle) {
    s->penWidth = 1;
    // Goes through free_dash, because clearing the pointer alone would leak the pattern.
    free_dash(s);
    s->dashCap = kCapButt;
    s->penCap = kCapButt;
    s->penJoin = kJoinMiter;
    s->penMiterLimit = kDefaultMiterLimit;
  }
  if (parts & kDrawPath) free_path(s);
  if (parts & kDrawRest) {
    draw_state_reset_paints(s);
    s->translateX = s->translateY = 0;
    s->opacity = 1.0;
    s->blendMode = kBlendReplace;
    s->antialias = 0;
    s->aaPass = 0;
    s->textAlignH = kAlignLeft;
    s->textAlignV = kAlignTop;
    s->fillRule = kFillEvenOdd;
    s->outputMode = kOutputBoth;
    // free_clip does not touch the two fields below, so they are cleared here; otherwise clipping
    // would stay switched on with no mask.
    free_clip(s);
    s->clipActive = 0;
    s->clipRule = 0;
  }
}

// Origin, coordinate mode, scale, rotation and shear survive, but translation goes back to 0.
void draw_state_reset_keep_geometry(DrawState* s) {
  draw_state_set_defaults(s, kDrawLineStyle | kDrawPath | kDrawRest);
}

void drawpath_clear(ArrayDesc* array) {
  if (array) draw_state_set_defaults(&array->draw, kDrawPath);
}

void array_copy_draw_state(ArrayDesc* destination, const ArrayDesc* source) {
  // A copy onto itself must stop here: the destination's buffers are freed below, and they would
  // be the source's own.
  if (!destination || !source || destination == source) return;
  drawpath_clear(destination);
  DrawState* d = &destination->draw;
  // Every owned buffer of the destination goes before the plain copy overwrites the
  // pointers, so nothing leaks whatever the destination held.
  draw_state_free(d);
  const DrawState& s = source->draw;
  *d = s;
  // After the plain copy these point at the source's buffers. They are cleared before anything is
  // duplicated, so the destination never counts as the owner of blocks the source will free.
  d->dashPattern = nullptr;
  d->clipMask = nullptr;
  d->clipPathSegments = nullptr;
  d->pathSegments = nullptr;
  // Image pointers are not carried over. The names are, and paint_load_state finds the arrays
  // again from them.
  d->pen.image = d->stroke.image = d->fill.image = nullptr;
  d->dashCount =
      copy_owned(&d->dashPattern, s.dashPattern, s.dashCount, kDrawMsgDashCopyOutOfMemory);
  // Capacity becomes the count, as the new block has no spare room: 10 segments in room for 16 are
  // copied as 10 of 10.
  d->pathCount = d->pathCapacity =
      copy_owned(&d->pathSegments, s.pathSegments, s.pathCount, kDrawMsgPathCopyOutOfMemory);
  d->clipPathCount = d->clipPathCapacity = copy_owned(&d->clipPathSegments, s.clipPathSegments,
                                                      s.clipPathCount, kDrawMsgClipCopyOutOfMemory);
  // The mask is copied for an active clip with a positive size. In the other case the size is
  // zeroed to match the null pointer set above.
  if (s.clipActive && s.clipMask && s.clipMaskWidth > 0 && s.clipMaskHeight > 0) {
    // Multiplied in 64 bits: a mask of 50000 by 50000 has 2500000000 items, more than int32 holds.
    int64_t mask = static_cast<int64_t>(s.clipMaskWidth) * s.clipMaskHeight;
    d->clipMask = copy_block(s.clipMask, mask, kDrawMsgClipCopyOutOfMemory);
  } else {
    d->clipMaskWidth = d->clipMaskHeight = 0;
  }
}

// --- Paint registers ---------------------------------------------------------------------

PaintRegisters* paint_registers() {
  // The address stays the same throughout, but the contents change whenever another array is
  // selected.
  registers_init();
  return &g_registers;
}

// Dropping the flag makes registers_init start over, which also forgets the current target.
void paint_registers_reset() {
  g_registers_ready = false;
  registers_init();
}

// Looks the image up by name at each call, so an array freed or replaced since then is never
// reached through an old pointer. It must offer four elements per pixel, 400 for a 10 by 10 image,
// or the result is null.
ArrayDesc* paint_image_resolve(const Paint* paint) {
  if (!paint || paint->kind != kPaintImage || !paint->imageName[0]) return nullptr;
  ArrayDesc* a = array_find(paint->imageName);
  if (!a || a->width < 1 || a->height < 1) return nullptr;
  int64_t need = static_cast<int64_t>(a->width) * a->height * 4;
  if (pix_usable_element_count(a) < need) return nullptr;
  return a;
}

// Makes the array's paints the working ones. A null state leaves the registers as they are,
// initialised at least.
void paint_load_state(const DrawState* s) {
  registers_init();
  if (!s) return;
  g_registers.pen = s->pen;
  g_registers.stroke = s->stroke;
  g_registers.fill = s->fill;
  g_registers.strokeFollowsPen = s->strokeFollowsPen;
  g_registers.fillFollowsPen = s->fillFollowsPen;
  g_registers.strokeTileMode = s->strokeTileMode;
  g_registers.fillTileMode = s->fillTileMode;
  // Stored paints carry a name but no pointer, so each one is resolved here. An image that cannot
  // be found leaves a null pointer while the paint stays of the image kind.
  g_registers.pen.image = paint_image_resolve(&g_registers.pen);
  g_registers.stroke.image = paint_image_resolve(&g_registers.stroke);
  g_registers.fill.image = paint_image_resolve(&g_registers.fill);
}

// The counterpart of paint_load_state: keeps the working paints in the array so that the next
// selection brings them back.
void paint_store_state(DrawState* s) {
  registers_init();
  if (!s) return;
  s->pen = g_registers.pen;
  s->stroke = g_registers.stroke;
  s->fill = g_registers.fill;
  // Arrays keep the image name alone; a stored pointer would outlive the image when that is freed.
  s->pen.image = s->stroke.image = s->fill.image = nullptr;
  s->strokeFollowsPen = g_registers.strokeFollowsPen;
  s->fillFollowsPen = g_registers.fillFollowsPen;
  s->strokeTileMode = g_registers.strokeTileMode;
  s->fillTileMode = g_registers.fillTileMode;
}

ArrayDesc* draw_current_target() {
  registers_init();
  if (!g_registers.targetName[0] || !g_registers.targetRecord) return nullptr;
  ArrayDesc* a = array_find(g_registers.targetName);
  // Name and record must agree. If the name now finds another array, as it may in another frame,
  // the answer is none and not the wrong array.
  return a == g_registers.targetRecord ? a : nullptr;
}

void draw_forget_array(const ArrayDesc* array) {
  registers_init();
  if (!array) return;
  // The record is compared, not the name: when a frame is freed the current frame is
  // already its caller, where the name may find another array.
  if (g_registers.targetRecord == array ||
      (g_registers.targetName[0] && array_find(g_registers.targetName) == array)) {
    g_registers.targetName[0] = '\0';
    g_registers.targetRecord = nullptr;
  }
  Paint* paints[] = {&g_registers.pen, &g_registers.stroke, &g_registers.fill};
  // The pointer is dropped, but name and kind stay, so a later load may find an array of that name
  // again.
  for (Paint* p : paints) {
    if (p->image == array) p->image = nullptr;
  }
}

// Fatal when the array is missing, has a side below 1 or holds fewer than four elements per pixel;
// a returned array needs no further size check. width and height may be null.
ArrayDesc* draw_require_pixel_array(const char* name, int32_t* width, int32_t* height) {
  ArrayDesc* a = array_find_or_error(name);
  int64_t need = static_cast<int64_t>(a->width) * a->height * 4;
  if (a->width < 1 || a->height < 1 || pix_usable_element_count(a) < need) {
    rt_raise_error(kDrawMsgNotPixelArray);
  }
  if (width) *width = a->width;
  if (height) *height = a->height;
  return a;
}

// Besides setting the target this replaces the working paints with the array's own, so paint
// changes not yet stored are lost.
ArrayDesc* draw_select_target(const char* name) {
  registers_init();
  ArrayDesc* a = array_find(name);
  if (!a) {
    // An unknown name clears the target, so nothing keeps drawing on the array chosen before.
    g_registers.targetName[0] = '\0';
    g_registers.targetRecord = nullptr;
    return nullptr;
  }
  // The record's own name is kept, not the caller's spelling of it.
  copy_name(g_registers.targetName, a->name);
  g_registers.targetRecord = a;
  paint_load_state(&a->draw);
  return a;
}

// --- Transform ---------------------------------------------------------------------------

bool draw_is_math_mode(const DrawState* s) { return s && s->coordMode != 0; }

bool draw_is_dash_active(const DrawState* s) {
  // A pattern needs at least one dash and one gap, hence more than one value.
  return s && s->dashPattern && s->dashCount > 1;
}

double draw_effective_opacity(const DrawState* s) {
  // A missing state and a NaN or infinite opacity both count as fully opaque.
  if (!s || !std::isfinite(s->opacity)) return 1.0;
  if (s->opacity < 0) return 0.0;
  if (s->opacity > 1) return 1.0;
  return s->opacity;
}

// Maps a user point to pixels in a fixed order: scale, shear, rotate, translate, then add the
// origin. In math mode with origin 100,100, scale 2,2 and translation 5,5, the point 10,20 scales
// to 20,-40 and lands on 100+5+20 = 125 and 100-5-40 = 55.
void draw_transform_point(const DrawState* s, double x, double y, double* px, double* py) {
  if (!s) {
    *px = x;
    *py = y;
    return;
  }
  bool math = draw_is_math_mode(s);
  // Pixel rows grow downward, so y is turned over first and the later steps work in pixel
  // directions.
  if (math) y = -y;
  // Shear is an angle in degrees applied to scaled coordinates: 45 has a tangent of 1, so a point
  // at scaled y 10 moves 10 sideways.
  double shx = std::tan(kPi * s->shearX / 180.0);
  double shy = std::tan(kPi * s->shearY / 180.0);
  // Both lines read the unsheared x and y; feeding x1 into y1 would make the two shears compound.
  double x1 = s->scaleX * x + shx * (s->scaleY * y);
  double y1 = shy * (s->scaleX * x) + s->scaleY * y;
  double angle = kPi * (math ? s->rotate : -s->rotate) / 180.0;
  double c = std::cos(angle);
  double sn = std::sin(angle);
  double xr = x1 * c - y1 * sn;
  double yr = x1 * sn + y1 * c;
  // Turned over like y itself, so a positive translation moves up in math mode. The origin is a
  // pixel position and is never turned.
  double ty = math ? -static_cast<double>(s->translateY) : static_cast<double>(s->translateY);
  *px = s->originX + (s->translateX + xr);
  *py = s->originY + (ty + yr);
}

void draw_transform_point_forward(const DrawState* s, double x, double y, double* px,
                                  double* py) {
  draw_transform_point(s, x, y, px, py);
}

// Rounds once, after the whole transform, so the steps before it lose no fraction.
void draw_user_to_pixel(const DrawState* s, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  double fx = 0;
  double fy = 0;
  draw_transform_point(s, x, y, &fx, &fy);
  *px = num_round_int32(fx);
  *py = num_round_int32(fy);
}

// Reads from index first but writes from index 0 of out, which must hold count points. Missing
// arrays, an empty count or a negative first give 0 and write nothing.
int32_t draw_transform_points(const DrawState* s, const IntPoint* points, int32_t first,
                              int32_t count, IntPoint* out) {
  if (!points || !out || count <= 0 || first < 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    // The index is formed in 64 bits, as first + i could pass the int32 limit.
    const IntPoint& p = points[static_cast<int64_t>(first) + i];
    draw_user_to_pixel(s, p.x, p.y, &out[i].x, &out[i].y);
  }
  return count;
}

// Finds the upright pixel box around a transformed rectangle. Corners are inclusive: 10 wide at x
// 0 runs from 0 to 9, and 9 - 0 + 1 gives 10 back. Each output pointer may be null.
void draw_transformed_rect_bounds(const DrawState* s, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t* out_x, int32_t* out_y,
                                  int32_t* out_width, int32_t* out_height) {
  // Corner sums in 64 bits: x + width - 1 may leave int32 for extreme arguments.
  double x0 = x;
  double y0 = y;
  double x1 = static_cast<double>(static_cast<int64_t>(x) + width - 1);
  double y1 = static_cast<double>(static_cast<int64_t>(y) + height - 1);
  // All four corners are needed, because after rotation or shear any of them can be the extreme
  // one.
  const double cx[4] = {x0, x1, x1, x0};
  const double cy[4] = {y0, y0, y1, y1};
  int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    double fx = 0, fy = 0;
    draw_transform_point(s, cx[i], cy[i], &fx, &fy);
    int64_t rx = num_round_int32(fx);
    int64_t ry = num_round_int32(fy);
    // The first corner seeds all four limits; starting from the zeros above would stretch a box at
    // 50 back to 0.
    if (i == 0 || rx < min_x) min_x = rx;
    if (i == 0 || ry < min_y) min_y = ry;
    if (i == 0 || rx > max_x) max_x = rx;
    if (i == 0 || ry > max_y) max_y = ry;
  }
  if (out_x) *out_x = num_clamp_int32(min_x);
  if (out_y) *out_y = num_clamp_int32(min_y);
  // The difference is taken in 64 bits, since a span from one int32 end to the other does not fit
  // in int32; the result is then clamped.
  if (out_width) *out_width = num_clamp_int32(max_x - min_x + 1);
  if (out_height) *out_height = num_clamp_int32(max_y - min_y + 1);
}

// --- Paint setters -------------------------------------------------------------------------

namespace {

// Starts a paint setter: the target looked up without failing and selected; none when
// it does not exist (the setter then changes nothing).
ArrayDesc* paint_setter_begin(const char* target) {
  // Tested before selecting, because draw_select_target would clear the current target for an
  // unknown name.
  if (!target || !array_find(target)) return nullptr;
  return draw_select_target(target);
}

struct AnchorWord {
  const char* word;
  int32_t fx, fy;  // 0 start, 1 half, 2 end
};

// Compared byte for byte, so a word must be spelled exactly as here; the centre has two spellings.
constexpr AnchorWord kAnchorWords[] = {
    {"左上", 0, 0}, {"上", 1, 0},   {"右上", 2, 0}, {"左", 0, 1},   {"中央", 1, 1},
    {"中", 1, 1},   {"右", 2, 1},   {"左下", 0, 2}, {"下", 1, 2},   {"右下", 2, 2},
};

// The end is the last pixel, not the size: 10 gives 0, 5 and 9, while 9 gives 0, 4 and 8.
int32_t anchor_at(int32_t f, int32_t size) { return f == 0 ? 0 : f == 1 ? size / 2 : size - 1; }

// Each setter passes its own three texts, so the shared resolver can name the paint at fault.
struct AnchorMessages {
  const char* combined;
  const char* horizontal;
  const char* vertical;
};

// Resolves an image paint's anchor into *bx, *by (which hold the current anchor on entry).
void resolve_anchor(const ArrayDesc* image, int32_t x_given, int32_t x, int32_t y_given,
                    int32_t y, const char* h_word, const char* v_word, const char* word,
                    const AnchorMessages& msg, int32_t* bx, int32_t* by) {
  int32_t w = image->width;
  int32_t h = image->height;
  // A combined word settles both axes and beats numbers and single-axis words; an unknown one is
  // fatal.
  if (text_given(word)) {
    for (const AnchorWord& a : kAnchorWords) {
      if (std::strcmp(a.word, word) == 0) {
        *bx = anchor_at(a.fx, w);
        *by = anchor_at(a.fy, h);
        return;
      }
    }
    rt_raise_error(msg.combined);
  }
  // Each axis is settled on its own, a number before a word. With neither, the value passed in
  // stays: x given as 5 with nothing for y moves the anchor sideways alone.
  if (x_given) {
    *bx = x;
  } else if (text_given(h_word)) {
    if (std::strcmp(h_word, "左") == 0) *bx = 0;
    else if (std::strcmp(h_word, "中央") == 0 || std::strcmp(h_word, "中") == 0) *bx = w / 2;
    else if (std::strcmp(h_word, "右") == 0) *bx = w - 1;
    else rt_raise_error(msg.horizontal);
  }
  if (y_given) {
    *by = y;
  } else if (text_given(v_word)) {
    if (std::strcmp(v_word, "上") == 0) *by = 0;
    else if (std::strcmp(v_word, "中央") == 0 || std::strcmp(v_word, "中") == 0) *by = h / 2;
    else if (std::strcmp(v_word, "下") == 0) *by = h - 1;
    else rt_raise_error(msg.vertical);
  }
}

// Keeps the name beside the pointer, because the name is what survives storing. The colour fields
// are untouched, and the follow flags and tile modes are the caller's to set.
void make_image_paint(Paint* p, const ArrayDesc* image, int32_t bx, int32_t by) {
  p->kind = kPaintImage;
  p->image = const_cast<ArrayDesc*>(image);
  copy_name(p->imageName, image->name);
  p->baseX = bx;
  p->baseY = by;
}

struct TileMessages {
  const char* not_pixel;
  const char* bad_tile;
  AnchorMessages anchor;
};

constexpr TileMessages kFillTile = {
    kDrawMsgFillTileImage,
    kDrawMsgFillTileMode,
    {kDrawMsgFillTileAnchor, kDrawMsgFillTileAnchorH, kDrawMsgFillTileAnchorV}};

constexpr TileMessages kStrokeTile = {
    kDrawMsgStrokeTileImage,
    kDrawMsgStrokeTileMode,
    {kDrawMsgStrokeTileAnchor, kDrawMsgStrokeTileAnchorH, kDrawMsgStrokeTileAnchorV}};

// anchor_origin: start from anchor 0,0 instead of the paint's current anchor (the short
// forms, whose anchor is 0,0 unless the tile word names one).
void tile_image_set(bool fill, const char* target, const char* image, const char* tile_word,
                    int32_t x_given, int32_t x, int32_t y_given, int32_t y, const char* h_word,
                    const char* v_word, const char* word, bool anchor_origin) {
  const TileMessages& msg = fill ? kFillTile : kStrokeTile;
  // The image and the tile word are checked before the target, so a bad image is fatal even when
  // the target does not exist.
  ArrayDesc* img = array_find_or_error(image);
  int64_t need = static_cast<int64_t>(img->width) * img->height * 4;
  if (img->width < 1 || img->height < 1 || pix_usable_element_count(img) < need) {
    rt_raise_error(msg.not_pixel);
  }
  int32_t tile = kTileGlobal;
  if (text_given(tile_word)) {
    if (text_ascii_equal_nocase(tile_word, "GLOBAL")) {
      tile = kTileGlobal;
    } else if (text_ascii_equal_nocase(tile_word, "LOCAL")) {
      tile = kTileLocal;
    } else {
      // An unknown tile word passes as the anchor if no other anchor is given: "右下" alone means
      // bottom right with global tiling, but together with an x it is an error.
      bool other_anchor = x_given || y_given || text_given(h_word) || text_given(v_word) ||
                          text_given(word);
      if (other_anchor) rt_raise_error(msg.bad_tile);
      word = tile_word;  // a lone anchor word in the tile position
    }
  }
  ArrayDesc* t = paint_setter_begin(target);
  if (!t) return;
  PaintRegisters* r = paint_registers();
  Paint* p = fill ? &r->fill : &r->stroke;
  // Read after the selection, which has just loaded the target's own paint and with it the current
  // anchor.
  int32_t bx = anchor_origin ? 0 : p->baseX;
  int32_t by = anchor_origin ? 0 : p->baseY;
  resolve_anchor(img, x_given, x, y_given, y, h_word, v_word, word, msg.anchor, &bx, &by);
  make_image_paint(p, img, bx, by);
  if (fill) {
    // A paint set on its own stops following, so a later pen change leaves it alone.
    r->fillFollowsPen = 0;
    r->fillTileMode = tile;
  } else {
    r->strokeFollowsPen = 0;
    r->strokeTileMode = tile;
  }
  // Without this the change would live in the registers alone and be lost at the next selection of
  // the target.
  paint_store_state(&t->draw);
}

}  // namespace

void cmd_draw_penset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a) {
  ArrayDesc* t = paint_setter_begin(target);
  if (!t) return;
  PaintRegisters* reg = paint_registers();
  set_solid(&reg->pen, r, g, b, a);
  // A stroke or fill that still follows gets a full copy of the pen; one that was set separately
  // keeps its own paint.
  if (reg->strokeFollowsPen) reg->stroke = reg->pen;
  if (reg->fillFollowsPen) reg->fill = reg->pen;
  paint_store_state(&t->draw);
}

void cmd_draw_penset_image_at(const char* target, const char* image, int32_t x_given, int32_t x,
                              int32_t y_given, int32_t y, const char* h_word, const char* v_word,
                              const char* word) {
  static constexpr AnchorMessages kPenAnchor = {kDrawMsgPenAnchor, kDrawMsgPenAnchorH,
                                                kDrawMsgPenAnchorV};
  // A missing target or image ends quietly here, whereas the tile setters treat a missing image as
  // fatal.
  if (!target || !image || !array_find(target)) return;
  ArrayDesc* img = array_find(image);
  if (!img || img->width < 1 || img->height < 1) return;
  ArrayDesc* t = draw_select_target(target);
  PaintRegisters* reg = paint_registers();
  int32_t bx = reg->pen.baseX;
  int32_t by = reg->pen.baseY;
  // Resolved before the pen is touched, so an unknown anchor word raises with the old pen still in
  // place.
  resolve_anchor(img, x_given, x, y_given, y, h_word, v_word, word, kPenAnchor, &bx, &by);
  make_image_paint(&reg->pen, img, bx, by);
  if (reg->strokeFollowsPen) reg->stroke = reg->pen;
  if (reg->fillFollowsPen) reg->fill = reg->pen;
  paint_store_state(&t->draw);
}

void cmd_draw_penset_image(const char* target, const char* image) {
  // Both axes are passed as given with 0, which puts the anchor at 0,0; leaving them out would
  // keep the pen's previous anchor.
  cmd_draw_penset_image_at(target, image, 1, 0, 1, 0, nullptr, nullptr, nullptr);
}

void cmd_draw_strokeset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a) {
  ArrayDesc* t = paint_setter_begin(target);
  if (!t) return;
  PaintRegisters* reg = paint_registers();
  reg->strokeFollowsPen = 0;
  set_solid(&reg->stroke, r, g, b, a);
  // Back to global, so an earlier LOCAL does not outlast the image it was given for.
  reg->strokeTileMode = kTileGlobal;
  paint_store_state(&t->draw);
}

void cmd_draw_fillset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a) {
  ArrayDesc* t = paint_setter_begin(target);
  if (!t) return;
  PaintRegisters* reg = paint_registers();
  // Cleared so that the next pen change does not overwrite this colour.
  reg->fillFollowsPen = 0;
  set_solid(&reg->fill, r, g, b, a);
  reg->fillTileMode = kTileGlobal;
  paint_store_state(&t->draw);
}

void cmd_draw_fillset_image_at(const char* target, const char* image, const char* tile_word,
                               int32_t x_given, int32_t x, int32_t y_given, int32_t y,
                               const char* h_word, const char* v_word, const char* word) {
  tile_image_set(true, target, image, tile_word, x_given, x, y_given, y, h_word, v_word, word,
                 false);
}

void cmd_draw_fillset_image(const char* target, const char* image, const char* tile_word) {
  // Anchor 0,0 unless the tile word itself names an anchor.
  tile_image_set(true, target, image, tile_word, 0, 0, 0, 0, nullptr, nullptr, nullptr, true);
}

void cmd_draw_strokeset_image_at(const char* target, const char* image, const char* tile_word,
                                 int32_t x_given, int32_t x, int32_t y_given, int32_t y,
                                 const char* h_word, const char* v_word, const char* word) {
  tile_image_set(false, target, image, tile_word, x_given, x, y_given, y, h_word, v_word, word,
                 false);
}

void cmd_draw_strokeset_image(const char* target, const char* image, const char* tile_word) {
  tile_image_set(false, target, image, tile_word, 0, 0, 0, 0, nullptr, nullptr, nullptr, true);
}

// --- Other setters -------------------------------------------------------------------------

void cmd_draw_mode(const char* target, const char* word) {
  static constexpr WordCode kModes[] = {
      {"SCREEN", kCoordScreen}, {"画面", kCoordScreen}, {"スクリーン", kCoordScreen},
      {"MATH", kCoordMath},     {"数学", kCoordMath},   {"座標", kCoordMath},
      {"数学座標", kCoordMath},
  };
  ArrayDesc* t = setter_target(target);
  int32_t code = kCoordScreen;
  // No word means screen coordinates and an unknown one is fatal. The target has become the
  // current one by then.
  if (text_given(word) && !lookup_word(kModes, word, &code)) rt_raise_error(kDrawMsgMode);
  t->draw.coordMode = code;
}

void cmd_draw_output(const char* target, const char* word) {
  static constexpr WordCode kOutputs[] = {
      {"BOTH", kOutputBoth},     {"両方", kOutputBoth},     {"RASTER", kOutputRaster},
      {"画像", kOutputRaster},   {"VECTOR", kOutputVector}, {"ベクトル", kOutputVector},
  };
  ArrayDesc* t = setter_target(target);
  int32_t code = kOutputBoth;
  // Unlike the coordinate mode, an unknown word is not fatal: it is noted and both outputs are
  // used.
  if (text_given(word) && !lookup_word(kOutputs, word, &code)) {
    note(kDrawNoteOutput, word);
    code = kOutputBoth;
  }
  t->draw.outputMode = code;
}

void cmd_draw_opacity(const char* target, double value) {
  ArrayDesc* t = setter_target(target);
  // NaN and infinity are fatal, while a finite value outside 0 to 1 is clamped with a note: 1.5
  // becomes 1.
  if (!std::isfinite(value)) rt_raise_error(kDrawMsgOpacity);
  double v = value;
  if (v < 0) {
    note(kDrawNoteOpacityBelowZero, value);
    v = 0;
  } else if (v > 1) {
    note(kDrawNoteOpacityAboveOne, value);
    v = 1;
  }
  t->draw.opacity = v;
}

void cmd_draw_drawmode(const char* target, int32_t mode) {
  ArrayDesc* t = setter_target(target);
  // The same range as the codes that cmd_draw_drawmode_name accepts.
  if (mode < 0 || mode > 7) rt_raise_error(kDrawMsgDrawModeInvalid);
  t->draw.blendMode = mode;
}

void cmd_draw_drawmode_name(const char* target, const char* word) {
  static constexpr WordCode kModes[] = {
      {"REPLACE", 0}, {"置き換え", 0}, {"ADD", 1},   {"加算", 1},   {"SUB", 2},
      {"減算", 2},    {"MULTI", 3},    {"乗算", 3},  {"SCREEN", 4}, {"スクリーン", 4},
      {"AND", 5},     {"論理積", 5},   {"OR", 6},    {"論理和", 6}, {"XOR", 7},
      {"排他的論理和", 7},
  };
  ArrayDesc* t = setter_target(target);
  int32_t code = 0;
  if (text_given(word) && !lookup_word(kModes, word, &code)) {
    // A decimal integer 0..7 that uses up the whole word (leading space allowed).
    char* end = nullptr;
    // strtol returns 0 both for "0" and for text without a number, so the digit test below tells
    // them apart. " 3" and "+3" pass; "3x" fails because the end is not reached.
    long v = std::strtol(word, &end, 10);
    bool digits = false;
    for (const char* p = word; p < end; ++p) digits = digits || ascii_is_digit(*p);
    if (!digits || *end != '\0' || v < 0 || v > 7) rt_raise_error(kDrawMsgDrawModeUnsupported);
    code = static_cast<int32_t>(v);
  }
  t->draw.blendMode = code;
}

void cmd_draw_antialias(const char* target, double value) {
  ArrayDesc* t = setter_target(target);
  if (!std::isfinite(value)) rt_raise_error(kDrawMsgAntialias);
  // Any value but 0 switches it on, negatives included.
  t->draw.antialias = value != 0 ? 1 : 0;
  t->draw.aaPass = 0;
}

void cmd_draw_origin(const char* target, int32_t x, int32_t y) {
  ArrayDesc* t = setter_target(target);
  t->draw.originX = x;
  t->draw.originY = y;
}

void cmd_draw_origin_center(const char* target) {
  ArrayDesc* t = setter_target(target);
  // Computed once from the present size, so it does not follow a later change of the array. Halves
  // are cut: 101 wide gives 50, and an odd side is noted.
  t->draw.originX = t->width / 2;
  t->draw.originY = t->height / 2;
  if ((t->width % 2) != 0 || (t->height % 2) != 0) {
    note(kDrawNoteOriginOdd, text_given(target) ? target : kDrawNoteUnnamedCanvas);
  }
}

void cmd_draw_scale(const char* target, double sx, double sy) {
  ArrayDesc* t = setter_target(target);
  t->draw.scaleX = sx;
  t->draw.scaleY = sy;
}

// Replaces the earlier translation and does not add to it. The order of the transform setters does
// not matter either, as draw_transform_point applies them in its own order.
void cmd_draw_translate(const char* target, int32_t tx, int32_t ty) {
  ArrayDesc* t = setter_target(target);
  t->draw.translateX = tx;
  t->draw.translateY = ty;
}

void cmd_draw_rotate(const char* target, double degrees) {
  ArrayDesc* t = setter_target(target);
  t->draw.rotate = degrees;
}

void cmd_draw_shear(const char* target, double shear_x, double shear_y) {
  ArrayDesc* t = setter_target(target);
  t->draw.shearX = shear_x;
  t->draw.shearY = shear_y;
}

void cmd_draw_reset_transform(const char* target) {
  ArrayDesc* t = setter_target(target);
  DrawState* s = &t->draw;
  // Origin and coordinate mode are not part of this reset and keep their values.
  s->scaleX = s->scaleY = 1.0;
  s->rotate = 0.0;
  s->shearX = s->shearY = 0.0;
  s->translateX = s->translateY = 0;
}

void cmd_draw_width(const char* target, double width) {
  ArrayDesc* t = setter_target(target);
  // NULL and the infinities are settled apart from the rounding: NULL and minus infinity end as
  // width 1, plus infinity as the largest int32. Zero and negative widths also become 1.
  int32_t w = std::isnan(width) ? 0 : num_round_int32(width);
  if (std::isinf(width)) w = width > 0 ? INT32_MAX : 0;
  t->draw.penWidth = w <= 0 ? 1 : w;
}

// Takes values as pairs of dash and gap. For 4, 2, 0, 3, 5 the odd 5 is cut, 4 and 2 are kept, and
// 0 and 3 are dropped, so dashCount is 2 and two notes are logged.
void draw_dash_set(ArrayDesc* array, int32_t n, const double* values, const char* label) {
  if (!array) return;
  DrawState* s = &array->draw;
  if (!text_given(label)) label = kDrawNoteDashLabel;
  // The old pattern goes first, so an empty or wholly rejected list leaves a solid line and not
  // the former dashes.
  free_dash(s);
  if (n <= 0 || !values) return;
  int32_t m = n < kMaxDashRead ? n : kMaxDashRead;
  bool odd = (m % 2) != 0;
  if (odd) m -= 1;
  double kept[kMaxDashKept];
  int32_t count = 0;
  bool dropped = false;
  // Stops at the end of the pairs or when kept is full. The check before each pair is enough
  // because count grows by two up to an even limit.
  for (int32_t i = 0; i + 1 < m && count < kMaxDashKept; i += 2) {
    double dash = values[i];
    double gap = values[i + 1];
    if (dash > 0 && gap > 0) {  // false for NULL as well
      kept[count++] = dash;
      kept[count++] = gap;
    } else {
      // Both values of a bad pair go; dropping one would turn every later gap into a dash.
      dropped = true;
    }
  }
  if (odd) note(kDrawNoteDashOdd, label);
  if (dropped) note(kDrawNoteDashDropped, label);
  if (count == 0) {
    note(kDrawNoteDashNone, label);
    return;
  }
  // kept is local, so the state receives its own block, which free_dash releases later.
  s->dashPattern = copy_block(kept, count, kDrawMsgDashOutOfMemory);
  s->dashCount = count;
}

void cmd_draw_dash_off(const char* target) {
  free_dash(&setter_target(target)->draw);
}

void cmd_draw_dash(const char* target, int32_t count, const double* values) {
  ArrayDesc* t = setter_target(target);
  draw_dash_set(t, count, values, kDrawNoteDashLabelNumbers);
}

void cmd_draw_dash_array(const char* target, const char* array_name) {
  ArrayDesc* t = setter_target(target);
  ArrayDesc* src = array_find_or_error(array_name);
  int32_t n = pix_usable_element_count(src);
  // The local buffer has room for kMaxDashRead values, so a longer array is read up to that point.
  int32_t read = n < kMaxDashRead ? n : kMaxDashRead;
  double values[kMaxDashRead];
  int32_t base = array_option_base();
  int32_t got = 0;
  for (int32_t i = 0; i < read; ++i) {
    // Slots are numbered from the option base, so the first value is at slot base and not always
    // at 0.
    int64_t slot = static_cast<int64_t>(base) + i;
    // Reading ends at the first invalid slot, and the values before it are still used.
    if (!array_slot_valid(src, slot)) break;
    values[got++] = array_slot_number(src, slot);
  }
  // An array that yields no values switches dashes off without a note.
  if (got == 0) {
    cmd_draw_dash_off(target);
    return;
  }
  // The caller's count is the array's (a long array counts as long even if read is capped).
  draw_dash_set(t, got == read ? n : got, values, kDrawNoteDashLabelArray);
}

void cmd_draw_dashcap(const char* target, const char* word) {
  static constexpr WordCode kCaps[] = {
      {"BUTT", kCapButt}, {"四角", kCapButt}, {"ROUND", kCapRound}, {"丸", kCapRound}};
  ArrayDesc* t = setter_target(target);
  int32_t code = kCapButt;
  // A word that is not known is noted and falls back to butt ends, unlike the line cap setter,
  // where it is fatal.
  if (text_given(word) && !lookup_word(kCaps, word, &code)) {
    note(kDrawNoteDashCap, word);
    code = kCapButt;
  }
  t->draw.dashCap = code;
}

void cmd_draw_cap(const char* target, const char* word) {
  static constexpr WordCode kCaps[] = {
      {"BUTT", kCapButt}, {"ROUND", kCapRound}, {"SQUARE", kCapSquare}};
  ArrayDesc* t = setter_target(target);
  // The word is resolved before the assignment, so a missing or unknown one leaves the old cap in
  // place.
  t->draw.penCap = required_word(kCaps, word, kDrawMsgCapMissing, kDrawMsgCapUnsupported);
}

void cmd_draw_join(const char* target, const char* word) {
  static constexpr WordCode kJoins[] = {
      {"MITER", kJoinMiter}, {"ROUND", kJoinRound}, {"BEVEL", kJoinBevel}};
  ArrayDesc* t = setter_target(target);
  t->draw.penJoin = required_word(kJoins, word, kDrawMsgJoinMissing, kDrawMsgJoinUnsupported);
}

void cmd_draw_miterlimit(const char* target, double value) {
  ArrayDesc* t = setter_target(target);
  if (value < 1) rt_raise_error(kDrawMsgMiterLimit);
  t->draw.penMiterLimit = value;
}

// --- Font ----------------------------------------------------------------------------------

namespace {

// The font setters and font_state call this first. font_reset_state does not need it, since it
// fills in everything itself.
void font_init() {
  if (g_font_ready) return;
  g_font_ready = true;
  font_reset_state();
}

// NULL gives 0, and halves round up: 127.5 becomes 128. The clamp comes before the cast because
// converting a double outside the byte range is undefined.
uint8_t font_channel(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// An empty name selects the default font. The flag is taken from the stored text ignoring case, so
// "Default" counts too.
void font_set_name(const char* name) {
  if (!text_given(name)) name = "default";
  std::snprintf(g_font.name, sizeof g_font.name, "%s", name);
  g_font.isDefault = text_ascii_equal_nocase(g_font.name, "default") ? 1 : 0;
}

void font_set_style(const char* style) {
  if (!text_given(style)) style = "Regular";
  std::snprintf(g_font.style, sizeof g_font.style, "%s", style);
}

void font_set_size(double size) { g_font.size = size > 0 ? size : kDefaultFontSize; }

void font_set_color(double r, double g, double b) {
  g_font.r = font_channel(r);
  g_font.g = font_channel(g);
  g_font.b = font_channel(b);
  // Giving a colour always makes the font opaque; there is no alpha argument.
  g_font.a = 255;
}

}  // namespace

FontState* font_state() {
  font_init();
  // Hands out the shared state itself, so a change made through the pointer is seen by all users.
  return &g_font;
}

// Marks the state ready, so a first use after a reset does not initialise it again.
void font_reset_state() {
  g_font_ready = true;
  std::memset(&g_font, 0, sizeof g_font);
  font_set_name("default");
  font_set_style("Regular");
  g_font.size = kDefaultFontSize;
  g_font.r = g_font.g = g_font.b = 0;
  g_font.a = 255;
}

void font_set_state(const char* name, const char* style, double size, int32_t color_given,
                    double r, double g, double b) {
  font_init();
  // Name, style and size are replaced in any case, with defaults for empty or non-positive ones.
  // The colour changes when it is given and otherwise stays from before.
  font_set_name(name);
  font_set_style(style);
  font_set_size(size);
  if (color_given) font_set_color(r, g, b);
}

void font_update_state(const char* name, int32_t name_given, const char* style,
                       int32_t style_given, double size, int32_t size_given, int32_t color_given,
                       double r, double g, double b) {
  font_init();
  // Each part has its own flag, so what is not given keeps its value. A part given as empty still
  // goes back to its default.
  if (name_given) font_set_name(name);
  if (style_given) font_set_style(style);
  if (size_given) font_set_size(size);
  if (color_given) font_set_color(r, g, b);
}
