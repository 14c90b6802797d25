// SHUFFLE and UNSHUFFLE of a text by grapheme cluster.
#include "runtime/numeric/text_shuffle.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/numeric/numeric_messages.h"
#include "runtime/numeric/random.h"
#include "runtime/text/strings.h"

namespace {

// One grapheme of the text: where it starts and how many bytes it has.
struct Piece {
  // Points into the caller's text, so the text must stay unchanged until the pieces have been
  // copied out.
  const char* start;
  size_t bytes;
};

// Shuffles a list of grapheme indices rather than the bytes, then copies the pieces out in that
// order, so a multi-byte cluster is never split.
const char* reorder(const char* text, TextRing& ring, bool inverse, const char* too_long) {
  char* out = ring.next();
  out[0] = 0;
  if (!text || !*text) return out;
  const int32_t count = text_grapheme_count(text);
  if (count <= 1) {
    size_t n = std::strlen(text);
    if (n > kMaxRingTextBytes) rt_raise_error(too_long);
    std::memcpy(out, text, n + 1);
    return out;
  }
  const size_t n = static_cast<size_t>(count);
  auto* pieces = static_cast<Piece*>(mem_alloc(n * sizeof(Piece)));
  auto* order = static_cast<int32_t*>(mem_alloc(n * sizeof(int32_t)));
  const char* p = text;
  for (size_t i = 0; i < n; ++i) {
    pieces[i] = {p, text_grapheme_length(p)};
    p += pieces[i].bytes;
    order[i] = static_cast<int32_t>(i);
  }
  // The draws depend on the count alone. The same generator state and the same number of graphemes
  // therefore rebuild the same order, which the inverse relies on.
  for (int32_t j = count - 1; j >= 1; --j) {
    int32_t k = rng_random_below(j + 1);
    int32_t t = order[j];
    order[j] = order[k];
    order[k] = t;
  }
  // order names the piece for each output place, and undo swaps the two roles. Order {2,0,1} turns
  // ABC into CAB; undo is {1,2,0}, which picks A, B, C out of CAB.
  if (inverse) {
    auto* undo = static_cast<int32_t*>(mem_alloc(n * sizeof(int32_t)));
    for (int32_t j = 0; j < count; ++j) undo[order[j]] = j;
    mem_free(order);
    order = undo;
  }
  size_t used = 0;
  bool fits = true;
  for (size_t i = 0; i < n && fits; ++i) {
    const Piece& piece = pieces[order[i]];
    fits = used + piece.bytes <= kMaxRingTextBytes;
    if (fits) {
      std::memcpy(out + used, piece.start, piece.bytes);
      used += piece.bytes;
    }
  }
  out[fits ? used : 0] = 0;
  // Both blocks are released before the error is raised, because the raise does not come back
  // here.
  mem_free(pieces);
  mem_free(order);
  if (!fits) rt_raise_error(too_long);
  return out;
}

}  // namespace

const char* text_shuffle(const char* text) {
  static TextRing ring;
  return reorder(text, ring, false, kShuffleMsgTooLong);
}

const char* text_unshuffle(const char* text) {
  static TextRing ring;
  return reorder(text, ring, true, kShuffleMsgUnshuffledTooLong);
}
