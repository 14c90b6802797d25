// Weak stand-ins for services that the array code calls in neighbouring modules (the
// drawing state's buffers). Each owner's strong definition
// replaces the one here at link time; these already do the documented work so arrays
// behave correctly before the owners land.
#include <cstdint>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"

// Resets, frees and copies the drawing state held in an array descriptor. That state owns four
// heap blocks: dash pattern, clip mask, clip path and drawing path. Freeing also clears the
// pointers and counts, a reset frees before it sets defaults, and a copy duplicates the blocks so
// that two arrays do not share one.
#define ORV_WEAK __attribute__((weak))

namespace {
void reset_paint(Paint* p) {
  p->kind = kPaintSolid;
  p->r = p->g = p->b = 0;
  p->a = 255;
  // The pointer is dropped without a free, so the paint does not own its image.
  p->image = nullptr;
  p->baseX = p->baseY = 0;
}

// Returns null for a null or empty source, which callers use to set their counts to 0. The copy is
// bytewise, so T must be trivially copyable.
template <class T>
T* copy_block(const T* src, int64_t count, const char* message) {
  if (!src || count <= 0) return nullptr;
  uint64_t bytes = 0;
  // Without this check a wrapped product would allocate too little: 2^60 elements of 16 bytes make
  // 2^64, which wraps to 0.
  if (mem_mul_overflows(static_cast<uint64_t>(count), sizeof(T), &bytes)) rt_raise_error(message);
  T* dst = static_cast<T*>(mem_alloc(static_cast<size_t>(bytes)));
  std::memcpy(dst, src, static_cast<size_t>(bytes));
  return dst;
}
}  // namespace

ORV_WEAK void draw_state_reset_paints(DrawState* s) {
  reset_paint(&s->pen);
  reset_paint(&s->stroke);
  reset_paint(&s->fill);
  s->strokeFollowsPen = 1;
  s->fillFollowsPen = 1;
  s->strokeTileMode = kTileGlobal;
  s->fillTileMode = kTileGlobal;
}

// Each pointer must be null or an owned block on entry, so a new record has to be zeroed first.
// Clearing them afterwards prevents a second free of the same block.
ORV_WEAK void draw_state_free(DrawState* s) {
  mem_free(s->dashPattern);
  s->dashPattern = nullptr;
  s->dashCount = 0;
  mem_free(s->clipMask);
  s->clipMask = nullptr;
  s->clipMaskWidth = s->clipMaskHeight = 0;
  mem_free(s->clipPathSegments);
  s->clipPathSegments = nullptr;
  s->clipPathCount = s->clipPathCapacity = 0;
  mem_free(s->pathSegments);
  s->pathSegments = nullptr;
  s->pathCount = s->pathCapacity = 0;
  s->hasCurrentPoint = s->currentX = s->currentY = 0;
  s->hasSubpathStart = s->subpathStartX = s->subpathStartY = 0;
}

// Fields not set here or in the two functions called first keep their values.
ORV_WEAK void draw_state_reset_keep_geometry(DrawState* s) {
  draw_state_free(s);
  draw_state_reset_paints(s);
  s->translateX = s->translateY = 0;
  s->opacity = 1.0;
  s->blendMode = kBlendReplace;
  s->antialias = 0;
  s->aaPass = 0;
  s->textAlignH = kAlignLeft;
  s->textAlignV = kAlignTop;
  s->penWidth = 1;
  s->dashCap = kCapButt;
  s->penCap = kCapButt;
  s->penJoin = kJoinMiter;
  s->penMiterLimit = kDefaultMiterLimit;
  s->fillRule = kFillEvenOdd;
  s->outputMode = kOutputBoth;
  s->clipActive = 0;
  s->clipRule = 0;
}

ORV_WEAK void drawpath_clear(ArrayDesc* array) {
  if (!array) return;
  DrawState* s = &array->draw;
  mem_free(s->pathSegments);
  s->pathSegments = nullptr;
  s->pathCount = s->pathCapacity = 0;
  s->hasCurrentPoint = s->currentX = s->currentY = 0;
  s->hasSubpathStart = s->subpathStartX = s->subpathStartY = 0;
}

ORV_WEAK void array_copy_draw_state(ArrayDesc* destination, const ArrayDesc* source) {
  // Copying a state onto itself would free the blocks it is about to read.
  if (!destination || !source || destination == source) return;
  drawpath_clear(destination);
  DrawState* d = &destination->draw;
  // The destination is expected to own no dash, clip path or mask; free any it has so a
  // careless caller cannot leak them.
  mem_free(d->dashPattern);
  mem_free(d->clipMask);
  mem_free(d->clipPathSegments);
  const DrawState& s = source->draw;
  *d = s;
  // The assignment above copied the source's pointers. They are cleared before any copy_block call
  // can raise an error, so the destination cannot later free blocks the source owns. Paint images
  // stay shared.
  d->dashPattern = nullptr;
  d->clipMask = nullptr;
  d->clipPathSegments = nullptr;
  d->pathSegments = nullptr;
  if (s.dashPattern && s.dashCount > 0) {
    d->dashPattern = copy_block(s.dashPattern, s.dashCount,
                                "DRAW DASH failed: out of memory / 【DRAW】DASH のコピーでメモリ不足です。");
  } else {
    d->dashCount = 0;
  }
  d->pathSegments = copy_block(s.pathSegments, s.pathCount,
                               "DRAW PATH failed: out of memory / 【DRAW】PATH のコピーでメモリ不足です。");
  d->pathCount = d->pathSegments ? s.pathCount : 0;
  // The new block holds just the used segments: with 10 used of 64, the capacity must be 10, or an
  // append would write past the end.
  d->pathCapacity = d->pathCount;
  d->clipPathSegments = copy_block(s.clipPathSegments, s.clipPathCount,
                                   "DRAW CLIP failed: out of memory / 【DRAW】CLIP のコピーでメモリ不足です。");
  d->clipPathCount = d->clipPathSegments ? s.clipPathCount : 0;
  d->clipPathCapacity = d->clipPathCount;
  // The cast makes the product 64-bit: 50000 by 50000 is 2500000000, beyond int32.
  int64_t mask = static_cast<int64_t>(s.clipMaskWidth) * s.clipMaskHeight;
  // A mask whose clip is inactive is not copied, and the destination gets sizes of 0.
  if (s.clipActive && s.clipMask && s.clipMaskWidth > 0 && s.clipMaskHeight > 0) {
    d->clipMask = copy_block(s.clipMask, mask,
                             "DRAW CLIP failed: out of memory / 【DRAW】CLIP マスクのコピーでメモリ不足です。");
  } else {
    d->clipMaskWidth = d->clipMaskHeight = 0;
  }
}
