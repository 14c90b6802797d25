/*
 * Turns fills, strokes, lines and raster images into SVG element texts and stores them in a named
 * hash, each under a zero-padded element number. A fill or stroke first paints pixels unless the
 * target is in vector mode, then, outside raster mode, adds an element built from the current
 * path, paint and pen. Where an image paint or an active clip is involved, the shape is drawn on a
 * temporary canvas instead and its pixels become one-row rects. The hash has to be prepared before
 * its next number is read, and the target selected before the meta entries are written, because
 * they record the selected target's name.
 */
#include "runtime/draw/svg_hash.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"

namespace {

// The limit is tested before the append, so a text that would go past kMaxTextBytes raises the
// error with out still unchanged.
void append_text(rt::string* out, const rt::string& text) {
  if (out->size() + text.size() > kMaxTextBytes) rt_raise_error(kDrawMsgSvgTextLimit);
  out->append(text);
}

// The hash named for elements, found in the frame that holds it or created there.
void svg_hash_prepare(const char* hash_name) {
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
}

// Takes the element by data and size, so its length does not depend on a terminator. The key comes
// from svg_element_key, which the batched writer has to match digit for digit.
void svg_store(const char* hash_name, int64_t sequence, const rt::string& element) {
  hash_set_bytes(hash_name, svg_element_key(sequence).c_str(), element.data(), element.size());
}

}  // namespace

// Formats into a stack buffer first and formats a second time, straight into out, only when the
// text does not fit there. A formatting failure leaves out as it was.
void svg_append_format(rt::string* out, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass needs its own copy of the list.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n is the full length the text needs, even when small held only part of it, so the limit covers
  // both ways of appending.
  if (out->size() + static_cast<uint64_t>(n) > kMaxTextBytes) {
    va_end(again);
    rt_raise_error(kDrawMsgSvgTextLimit);
  }
  // n leaves out the terminator: 255 characters still fit in small, while 256 take the second
  // pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out->append(small, static_cast<size_t>(n));
  } else {
    const size_t at = out->size();
    // One byte more than the text is reserved because vsnprintf also writes a terminating zero;
    // the last resize drops that byte again.
    out->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, format, again);
    out->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

// Number 7 gives "000000000007". The fixed width makes the byte order of the keys agree with the
// number order for non-negative numbers of up to 12 digits; longer numbers are written in full.
rt::string svg_element_key(int64_t sequence) {
  char key[32];
  std::snprintf(key, sizeof key, "%012lld", static_cast<long long>(sequence));
  return rt::string(key);
}

// Without a hash name numbering starts at 1. The range check comes here, before an element is
// stored, so the error is raised with the hash's elements untouched.
int64_t svg_next_sequence(const char* hash_name) {
  if (!text_given(hash_name)) return 1;
  const int64_t next = hash_next_element_number(hash_find(hash_name));
  if (next > kHashMaxElementNumber) rt_raise_error(kDrawMsgSvgNumbersExhausted);
  return next;
}

// Width and height are stored as decimal texts beside the elements. The canvas name is written
// only while a target is selected, and it is whichever target is selected at the time of the call.
void svg_write_meta(const char* hash_name, int32_t width, int32_t height) {
  if (!text_given(hash_name)) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d", width);
  hash_set_string(hash_name, "__svgmeta.width", text);
  std::snprintf(text, sizeof text, "%d", height);
  hash_set_string(hash_name, "__svgmeta.height", text);
  const PaintRegisters* reg = paint_registers();
  if (reg->targetName[0] && draw_current_target()) {
    hash_set_string(hash_name, "__svgmeta.canvas", reg->targetName);
  }
}

// The canvas starts with zero in all four channels, so pixels that nothing is drawn on have zero
// alpha and yield no rects later. Copying the target's draw state lets a following fill, stroke or
// line on the canvas work with the same path and settings.
ArrayDesc* svg_create_temp_canvas(const char* canvas_name, const ArrayDesc* target,
                                  int32_t width, int32_t height) {
  const double fill[4] = {0, 0, 0, 0};
  const int32_t flags[4] = {0, 0, 0, 0};
  ArrayDesc* canvas = cmd_screen(canvas_name, width, height, nullptr, 4, nullptr, flags, fill,
                                 nullptr, 1, 0, 0);
  if (canvas && target) array_copy_draw_state(canvas, target);
  return canvas;
}

namespace {

// Appends the decimal text of an integer ("%lld").
void append_integer(rt::string* out, long long v) {
  // The longest 64-bit value, with its sign, takes 20 characters, so the conversion fits.
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out->append(text, ec == std::errc() ? static_cast<size_t>(end - text) : 0);
}

// Writes "%.6g" of a colour channel, cut to a number text buffer, into to (at least
// kNumberTextBytes); its length.
size_t channel_text(char* to, double v) {
  size_t n = format_number_general(to, kNumberTextBytes, v, 6);
  // The length returned may be that of the uncut text; limiting it keeps callers from reading
  // beyond what the buffer holds.
  if (n >= kNumberTextBytes) n = kNumberTextBytes - 1;
  return n;
}

// Appends "%.6g" of a colour channel.
void append_channel(rt::string* out, double v) {
  char text[kNumberTextBytes];
  out->append(text, channel_text(text, v));
}

// The element of one rect run: <rect x=".." y=".." width=".." height="1"
// fill="rgba(r,g,b,a/255)" />, the channels as "%.6g".
void rect_run_element(rt::string* out, long long x, long long y, int32_t run, const double c[4]) {
  out->clear();
  out->append("<rect x=\"");
  append_integer(out, x);
  out->append("\" y=\"");
  append_integer(out, y);
  out->append("\" width=\"");
  append_integer(out, run);
  out->append("\" height=\"1\" fill=\"rgba(");
  for (int k = 0; k < 3; ++k) {
    append_channel(out, c[k]);
    out->push_back(',');
  }
  // Alpha is kept as 0 to 255 in the pixels but written as a fraction: 128 becomes 0.501961.
  append_channel(out, c[3] / 255.0);
  out->append(")\" />");
}

}  // namespace

namespace {

// Calls run_found(x, y, length, c) for each run of equal non-transparent pixels of the image's
// rows, in row order, c the run's first pixel. Each row is read through the storage's typed
// span; a pixel counts only when its four channel cells lie inside the storage (pix_cell's
// rule), and a run ends at the first pixel that does not, or whose channels differ from
// the run's first pixel.
template <typename Run>
void for_each_rect_run(const ArrayDesc* image, const Run& run_found) {
  const int32_t w = image->width, h = image->height;
  const int64_t base = array_option_base();
  array_visit_slots(image, [&](auto span) {
    for (int32_t y = 0; y < h; ++y) {
      // Slot of the row's first channel. With base 1 and width 10, row 2 starts at 1 + 4 * 20 =
      // 81. The product is taken in 64 bits so that large images do not overflow it.
      const int64_t row = base + 4 * (static_cast<int64_t>(y) * w);
      const auto inside = [&](int32_t x) {
        const int64_t slot = row + 4 * static_cast<int64_t>(x);
        // The last of the four cells must lie inside too: with 40 slots, a pixel at slot 36 counts
        // and one at 37 does not.
        return slot >= 0 && slot + 3 < span.count;
      };
      int32_t x = 0;
      while (x < w) {
        if (!inside(x)) {
          ++x;
          continue;
        }
        const auto* px = span.slots + row + 4 * static_cast<int64_t>(x);
        double c[4];
        for (int k = 0; k < 4; ++k) c[k] = slot_number(px[k]);
        // Written as a negated test so that an alpha that is not a number is skipped together with
        // zero and negative ones.
        if (!(c[3] > 0)) {
          ++x;
          continue;
        }
        int32_t run = 1;
        while (x + run < w && inside(x + run)) {
          const auto* next = px + 4 * static_cast<int64_t>(run);
          bool same = true;
          // Comparing with the first pixel rather than the previous one stops a slow gradient from
          // drifting along inside a single run. A channel that is not a number equals nothing, so
          // such a pixel forms a run of length 1.
          for (int k = 0; k < 4 && same; ++k) same = std::fabs(slot_number(next[k]) - c[k]) <= 1e-9;
          if (!same) break;
          ++run;
        }
        run_found(x, y, run, c);
        // A run is at least 1 long, so the scan moves on; the pixel that ended the run is examined
        // next as a possible start.
        x += run;
      }
    }
  });
}

}  // namespace

// Stores one element per run and advances the caller's sequence past each, so on return it holds
// the next number to use. The hash is prepared even for an image without pixels.
void svg_raster_to_rects(const char* hash_name, const ArrayDesc* image, int32_t offset_x,
                         int32_t offset_y, int64_t* sequence) {
  if (!text_given(hash_name) || !image || !sequence) return;
  svg_hash_prepare(hash_name);
  if (image->width < 1 || image->height < 1) return;
  rt::string element;
  for_each_rect_run(image, [&](int32_t x, int32_t y, int32_t run, const double c[4]) {
    // Widened before the offset is added, so the sum cannot overflow 32 bits.
    rect_run_element(&element, static_cast<long long>(x) + offset_x,
                     static_cast<long long>(y) + offset_y, run, c);
    svg_store(hash_name, *sequence, element);
    ++*sequence;
  });
}

void svg_raster_to_rects_origin(const char* hash_name, const ArrayDesc* image,
                                int64_t* sequence) {
  svg_raster_to_rects_batched(hash_name, image, 0, 0, sequence);
}

// Reads the next number itself, so it follows whatever the hash holds by now. Width and height go
// only into the meta entries; the rects take their extent from the canvas.
void svg_append_temp_raster(const char* hash_name, const char* target_name,
                            const ArrayDesc* canvas, int32_t width, int32_t height) {
  if (!text_given(hash_name) || !text_given(target_name) || !canvas) return;
  int64_t sequence = svg_next_sequence(hash_name);
  svg_raster_to_rects_origin(hash_name, canvas, &sequence);
  // Drawing on the canvas may have left it selected. Selecting the target again makes
  // svg_write_meta record target_name instead of the temporary canvas.
  draw_select_target(target_name);
  svg_write_meta(hash_name, width, height);
}

namespace {

// The largest text a rect run's element can take: "%lld" coordinates, a "%d" width and four
// channel texts cut to the number text buffer, as rect_run_element writes them.
constexpr size_t kRectElementBytes = 640;
constexpr size_t kFillTextBytes = 64;
// Both bounds must be powers of two: the slot count doubles from the lower to at most the upper
// one, and the lookup masks with count - 1.
constexpr size_t kFillCacheMinSlots = 64;
constexpr size_t kFillCacheMaxSlots = 4096;

// The "r,g,b,a/255" texts of the colours met last, one per slot, found by the bits of the
// four channels: a picture repeating its colours formats each of them about once.
class FillTextCache {
 public:
  // Doubles until there are two slots per pixel of a row or the maximum is reached: width 100
  // gives 256 slots, width 3000 gives 4096. The lookup relies on new slots having length 0.
  explicit FillTextCache(int32_t width) {
    size_t slots = kFillCacheMinSlots;
    while (slots < kFillCacheMaxSlots && slots < 2 * static_cast<size_t>(width)) slots <<= 1;
    slots_.resize(slots);
  }
  // The text of colour c into *out (valid until the next call); its length.
  size_t text(const double c[4], const char** out) {
    // Comparing bits rather than values means 0.0 and -0.0 are separate entries, and a channel
    // that is not a number can still match its own cached text.
    uint64_t bits[4];
    std::memcpy(bits, c, sizeof bits);
    // Each channel after the first gets its own multiplier; with a plain xor, colours that merely
    // swap channels would land in the same slot.
    uint64_t mix = bits[0] ^ (bits[1] * 0x9E3779B97F4A7C15ull) ^ (bits[2] * 0xC2B2AE3D27D4EB4Full) ^
                   (bits[3] * 0x165667B19E3779F9ull);
    // Small whole numbers stored as doubles have zeros in their low bits, and multiplying keeps
    // those zeros. The shifts bring high bits down to where the mask looks; without them such
    // colours would crowd into slot 0.
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 32;
    Slot& slot = slots_[mix & (slots_.size() - 1)];
    // Each colour has just one possible slot, so a different colour found there is replaced, with
    // no probing.
    if (slot.length == 0 || std::memcmp(slot.bits, bits, sizeof bits) != 0) {
      const size_t n = format(c, scratch_);
      // A text too long for a slot is handed out from scratch_ and the slot keeps its old colour,
      // so this colour is formatted again next time.
      if (n >= sizeof slot.text) {
        *out = scratch_;
        return n;
      }
      std::memcpy(slot.bits, bits, sizeof bits);
      std::memcpy(slot.text, scratch_, n);
      // The length is below kFillTextBytes here, so the narrowing loses nothing.
      slot.length = static_cast<uint8_t>(n);
    }
    *out = slot.text;
    return slot.length;
  }

 private:
  struct Slot {
    uint64_t bits[4];
    // Holds no terminator; length says how much of it is valid.
    char text[kFillTextBytes];
    uint8_t length;  // 0: empty (a colour text is never empty)
  };
  // The channels as rect_run_element writes them; each channel_text gets a whole number
  // text buffer of room.
  static size_t format(const double c[4], char* to) {
    size_t n = 0;
    for (int k = 0; k < 3; ++k) {
      n += channel_text(to + n, c[k]);
      to[n++] = ',';
    }
    n += channel_text(to + n, c[3] / 255.0);
    return n;
  }
  rt::vector<Slot> slots_;
  // Three channels with their commas take at most 3 * kNumberTextBytes, and the fourth needs one
  // more whole buffer, so the formatting stays within this size.
  char scratch_[5 * kNumberTextBytes];
};

// The put_ helpers return the position after what they wrote, so calls chain. They neither check
// room nor write a terminator: the caller's buffer must be large enough and the length is taken
// from the pointers.
char* put_text(char* at, const char* text, size_t n) {
  std::memcpy(at, text, n);
  return at + n;
}
template <size_t N>
char* put_literal(char* at, const char (&text)[N]) {
  // N counts the literal's terminating zero, which is left out.
  return put_text(at, text, N - 1);
}
char* put_integer(char* at, long long v) {
  return std::to_chars(at, at + 24, v).ptr;
}

// The key "%012lld" of an element number into key (at least 32 bytes).
void element_key_text(int64_t sequence, char* key) {
  // The sign counts towards the width of 12, so -5 becomes "-00000000005"; the digit padding below
  // would not produce that.
  if (sequence < 0) {
    std::snprintf(key, 32, "%012lld", static_cast<long long>(sequence));
    return;
  }
  char digits[24];
  const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, sequence).ptr - digits);
  // 42 has 2 digits and gets 10 zeros; a number of 12 digits or more gets none. The result must
  // equal svg_element_key's text, or the same number would have two different keys.
  const size_t pad = n < 12 ? 12 - n : 0;
  std::memset(key, '0', pad);
  std::memcpy(key + pad, digits, n);
  key[pad + n] = 0;
}

}  // namespace

// Gives the same elements, keys and sequence steps as svg_raster_to_rects, but looks the hash up
// once, builds each element in a stack buffer and reuses colour texts.
void svg_raster_to_rects_batched(const char* hash_name, const ArrayDesc* image,
                                 int32_t offset_x, int32_t offset_y, int64_t* sequence) {
  if (!text_given(hash_name) || !image || !sequence) return;
  svg_hash_prepare(hash_name);
  if (image->width < 1 || image->height < 1) return;
  // The hash every element store would find by name, found once.
  HashVar* hash = hash_find_or_create(hash_name);
  // A key of a number at or past the hash's next free number is not in the hash (every
  // key counted as an element number raises that number past its own), so while the
  // numbers stay within the counted range a new entry needs no search first.
  const int64_t unused_from = hash_next_element_number(hash);
  // The width is at least 1 here, which the cache's sizing from an unsigned width counts on.
  FillTextCache fills(image->width);
  char element[kRectElementBytes];
  char key[32];
  // Starting one off forces the first key to be made. With *sequence at 5 this is 4, so key 5 is
  // written; afterwards key 6 is prepared ahead, and the next run finds it ready.
  int64_t key_sequence = *sequence - 1;  // the number key holds the key of, none yet
  for_each_rect_run(image, [&](int32_t x, int32_t y, int32_t run, const double c[4]) {
    const char* fill = nullptr;
    const size_t fill_length = fills.text(c, &fill);
    char* at = put_literal(element, "<rect x=\"");
    at = put_integer(at, static_cast<long long>(x) + offset_x);
    at = put_literal(at, "\" y=\"");
    at = put_integer(at, static_cast<long long>(y) + offset_y);
    at = put_literal(at, "\" width=\"");
    at = put_integer(at, run);
    at = put_literal(at, "\" height=\"1\" fill=\"rgba(");
    at = put_text(at, fill, fill_length);
    at = put_literal(at, ")\" />");
    if (*sequence != key_sequence) element_key_text(*sequence, key);
    // Outside the counted range the shortcut proves nothing, so the entry is searched for; one
    // that is found gets its value replaced instead of a second entry with the same key.
    const bool unused =
        *sequence >= unused_from && *sequence >= 1 && *sequence <= kHashMaxElementNumber;
    HashEntry* entry = unused ? nullptr : hash_find_entry(hash, key);
    if (!entry) entry = hash_new_entry(hash, key);
    // The next element's key is known already: its bucket is fetched while this element's
    // value is stored (a bucket of a large table is rarely in cache). Tables hold a power
    // of two of buckets, so the mask picks the bucket the remainder does; a hint only.
    key_sequence = *sequence + 1;
    // Overwrites key, so it has to come after the current entry was found or created.
    element_key_text(key_sequence, key);
    if (hash->buckets != nullptr && hash->bucket_count > 0) {
      const uint64_t mask = static_cast<uint64_t>(hash->bucket_count) - 1;
      __builtin_prefetch(hash->buckets + (hash_key_code(key) & mask), 1);
    }
    // The value's length is the distance written, as element has no terminator and still holds the
    // rest of longer, earlier texts.
    hash_value_set_text(&entry->value, element, static_cast<uint64_t>(at - element), kHashBytes);
    ++*sequence;
  });
}

// A move to 10,20, a line to 30,20 and a close give "M 10 20 L 30 20 Z ". Coordinates are written
// as the segments hold them, without conversion. Segments of other types are skipped, so the text
// can be empty even when the path has segments.
rt::string path_to_svg_d(const ArrayDesc* array) {
  rt::string d;
  if (!array || array->draw.pathCount < 1 || !array->draw.pathSegments) return d;
  const DrawState& s = array->draw;
  for (int32_t i = 0; i < s.pathCount; ++i) {
    const PathSegment& g = s.pathSegments[i];
    switch (g.type) {
      case kPathMoveTo:
        svg_append_format(&d, "M %d %d ", g.x, g.y);
        break;
      case kPathLineTo:
        svg_append_format(&d, "L %d %d ", g.x, g.y);
        break;
      case kPathCurveTo:
        svg_append_format(&d, "C %d %d, %d %d, %d %d ", g.x, g.y, g.x2, g.y2, g.x3, g.y3);
        break;
      case kPathClosePath:
        svg_append_format(&d, "Z ");
        break;
      default:
        break;
    }
  }
  return d;
}

// Any value other than kFillNonZero reads as even-odd.
const char* svg_fill_rule_name(int32_t fill_rule) {
  return fill_rule == kFillNonZero ? "nonzero" : "evenodd";
}

// A missing array or a width of zero or less counts as 1.
int32_t svg_pen_width(const ArrayDesc* array) {
  return array && array->draw.penWidth > 0 ? array->draw.penWidth : 1;
}

const char* svg_cap_name(int32_t cap) {
  return cap == kCapRound ? "round" : cap == kCapSquare ? "square" : "butt";
}

const char* svg_join_name(int32_t join) {
  return join == kJoinRound ? "round" : join == kJoinBevel ? "bevel" : "miter";
}

// Builds the dash text first, because its presence decides between the short and the full form.
// Without an array the defaults give just a stroke-width of 1.
rt::string svg_stroke_attributes(const ArrayDesc* array) {
  int32_t width = svg_pen_width(array);
  int32_t cap = kCapButt, join = kJoinMiter;
  double miter = kDefaultMiterLimit;
  rt::string dash;
  if (array) {
    const DrawState& s = array->draw;
    const bool dashed = draw_is_dash_active(&s);
    // While a dash pattern is active its own cap replaces the pen's.
    cap = dashed ? s.dashCap : s.penCap;
    join = s.penJoin;
    // SVG requires a miter limit of at least 1, so smaller values fall back to the default.
    miter = s.penMiterLimit >= 1 ? s.penMiterLimit : kDefaultMiterLimit;
    if (dashed) {
      svg_append_format(&dash, " stroke-dasharray=\"");
      for (int32_t i = 0; i < s.dashCount; ++i) {
        // The separator goes before each length but the first: lengths 4 and 2 give
        // stroke-dasharray="4 2".
        svg_append_format(&dash, i ? " %.6g" : "%.6g", s.dashPattern[i]);
      }
      svg_append_format(&dash, "\"");
    }
  }
  rt::string out;
  // The short form is used only when nothing differs from the defaults; a dash has to prevent it,
  // or the pattern would be lost.
  if (cap == kCapButt && join == kJoinMiter && std::fabs(miter - kDefaultMiterLimit) < 1e-9 &&
      dash.empty()) {
    svg_append_format(&out, "stroke-width=\"%d\"", width);
    return out;
  }
  svg_append_format(&out,
                "stroke-width=\"%d\" stroke-linecap=\"%s\" stroke-linejoin=\"%s\" "
                "stroke-miterlimit=\"%.6g\"",
                width, svg_cap_name(cap), svg_join_name(join), miter);
  append_text(&out, dash);
  return out;
}

// 255, 0, 0, 128 gives rgba(255,0,0,0.501961).
rt::string svg_rgba_text(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  rt::string out;
  svg_append_format(&out, "rgba(%u,%u,%u,%.6g)", static_cast<unsigned>(r), static_cast<unsigned>(g),
                static_cast<unsigned>(b), a / 255.0);
  return out;
}

namespace {

// The one body of the SVG fill and stroke forms.
void draw_paint_svg(const char* hash_name, const char* target, int32_t preserve, bool stroke) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  // With no path there is nothing to paint or clear, yet the meta entries are still written,
  // whatever the output mode.
  if (a->draw.pathCount < 1) {
    svg_write_meta(hash_name, w, h);
    return;
  }
  const int32_t mode = a->draw.outputMode;
  // The path is kept during this pixel drawing, whatever preserve says, because the SVG part below
  // still needs it; each later exit then clears it unless preserve is set.
  if (mode != kOutputVector) {
    if (stroke) {
      drawpath_stroke(target, 1);
    } else {
      drawpath_fill(target, 1);
    }
    // Fetched and selected again after the drawing, so the code below does not lean on the earlier
    // pointer.
    a = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash_name)) {
    if (!preserve) drawpath_clear(a);
    return;
  }
  // Must come before the next number is read, so that the lookup by name finds the hash.
  svg_hash_prepare(hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);
  const PaintRegisters* reg = paint_registers();
  const Paint& paint = stroke ? reg->stroke : reg->fill;
  // An image paint that cannot be resolved falls through to the plain colour of the same paint.
  const bool image_paint = paint.kind == kPaintImage && paint_image_resolve(&paint);
  // The path element written below carries neither an image nor a clip, so these cases are
  // rendered and stored as pixel runs.
  if (image_paint || a->draw.clipActive) {
    const char* canvas_name = stroke ? kSvgStrokeTempCanvas : kSvgFillTempCanvas;
    ArrayDesc* canvas = svg_create_temp_canvas(canvas_name, a, w, h);
    if (stroke) {
      drawpath_stroke(canvas_name, 1);
    } else {
      drawpath_fill(canvas_name, 1);
    }
    svg_append_temp_raster(hash_name, target, canvas, w, h);
    // The canvas was created and drawn in between, so the target is looked up again before its
    // path is cleared.
    a = draw_require_pixel_array(target);
    if (!preserve) drawpath_clear(a);
    return;
  }
  const rt::string d = path_to_svg_d(a);
  // If no segment produced text, no element is stored, but the meta entries and the clearing still
  // follow.
  if (!d.empty()) {
    rt::string element;
    svg_append_format(&element, "<path d=\"");
    append_text(&element, d);
    if (stroke) {
      svg_append_format(&element, "\" fill=\"none\" stroke=\"");
      append_text(&element, svg_rgba_text(paint.r, paint.g, paint.b, paint.a));
      svg_append_format(&element, "\" ");
      append_text(&element, svg_stroke_attributes(a));
      svg_append_format(&element, " />");
    } else {
      svg_append_format(&element, "\" fill=\"");
      append_text(&element, svg_rgba_text(paint.r, paint.g, paint.b, paint.a));
      svg_append_format(&element, "\" fill-rule=\"%s\" />", svg_fill_rule_name(a->draw.fillRule));
    }
    svg_store(hash_name, sequence, element);
  }
  svg_write_meta(hash_name, w, h);
  if (!preserve) drawpath_clear(a);
}

}  // namespace

void draw_fill_svg(const char* hash_name, const char* target, int32_t preserve) {
  draw_paint_svg(hash_name, target, preserve, false);
}
// The plain command drops the path after painting; the preserve form keeps it for further use.
void cmd_draw_fill_svg(const char* hash_name, const char* target) {
  draw_fill_svg(hash_name, target, 0);
}
void cmd_draw_fillpreserve_svg(const char* hash_name, const char* target) {
  draw_fill_svg(hash_name, target, 1);
}

void draw_stroke_svg(const char* hash_name, const char* target, int32_t preserve) {
  draw_paint_svg(hash_name, target, preserve, true);
}
void cmd_draw_stroke_svg(const char* hash_name, const char* target) {
  draw_stroke_svg(hash_name, target, 0);
}
void cmd_draw_strokepreserve_svg(const char* hash_name, const char* target) {
  draw_stroke_svg(hash_name, target, 1);
}

// The first step has to keep the path for the second, and only the second follows final_preserve.
// SVG paints later elements over earlier ones, so with fill_first the stroke gets the higher
// number and lies on top.
void draw_fill_and_stroke_svg(const char* hash_name, const char* target, int32_t fill_first,
                              int32_t final_preserve) {
  if (fill_first) {
    draw_fill_svg(hash_name, target, 1);
    draw_stroke_svg(hash_name, target, final_preserve);
  } else {
    draw_stroke_svg(hash_name, target, 1);
    draw_fill_svg(hash_name, target, final_preserve);
  }
}
void cmd_draw_fillstroke_svg(const char* hash_name, const char* target) {
  draw_fill_and_stroke_svg(hash_name, target, 1, 0);
}
void cmd_draw_fillstroke_keep_svg(const char* hash_name, const char* target) {
  draw_fill_and_stroke_svg(hash_name, target, 1, 1);
}
void cmd_draw_strokefill_svg(const char* hash_name, const char* target) {
  draw_fill_and_stroke_svg(hash_name, target, 0, 0);
}
void cmd_draw_strokefill_keep_svg(const char* hash_name, const char* target) {
  draw_fill_and_stroke_svg(hash_name, target, 0, 1);
}

// Works from the two end points alone and leaves the current path untouched, so there is no
// preserve choice as in the fill and stroke forms.
void cmd_draw_line_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  const int32_t mode = a->draw.outputMode;
  if (mode != kOutputVector) {
    cmd_draw_line(target, x1, y1, x2, y2);
    a = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash_name)) return;
  svg_hash_prepare(hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);
  const PaintRegisters* reg = paint_registers();
  const Paint& paint = reg->stroke;
  const bool image_paint = paint.kind == kPaintImage && paint_image_resolve(&paint);
  if (image_paint || a->draw.clipActive) {
    svg_create_temp_canvas(kSvgStrokeTempCanvas, a, w, h);
    // Given the original user coordinates, as the canvas carries the target's draw state and the
    // line command converts them itself.
    cmd_draw_line(kSvgStrokeTempCanvas, x1, y1, x2, y2);
    ArrayDesc* canvas = draw_require_pixel_array(kSvgStrokeTempCanvas);
    svg_append_temp_raster(hash_name, target, canvas, w, h);
    return;
  }
  int32_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  // The element needs pixel coordinates, so the target's own conversion is applied to both ends
  // here.
  draw_user_to_pixel(&a->draw, x1, y1, &px1, &py1);
  draw_user_to_pixel(&a->draw, x2, y2, &px2, &py2);
  rt::string element;
  svg_append_format(&element, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"", px1, py1,
                px2, py2);
  append_text(&element, svg_rgba_text(paint.r, paint.g, paint.b, paint.a));
  svg_append_format(&element, "\" ");
  append_text(&element, svg_stroke_attributes(a));
  svg_append_format(&element, " />");
  svg_store(hash_name, sequence, element);
  svg_write_meta(hash_name, w, h);
}
