// IMAGE("ASCIIART"): reads the source pixel array directly (no image frame), averages each
// cell over white, picks a density cluster per cell and writes the escapes of the colour
// modes; the text's size is known in advance and bounded before anything is allocated.
#include "runtime/imageproc/asciiart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/io/console.h"
#include "runtime/numeric/fft.h"
#include "runtime/core/text.h"
#include "runtime/imageproc/image_numbers.h"

namespace {

// The valueMax of a source without a usable one.
constexpr double kDefaultValueMax = 255.0;
// Bytes a colour cell may add to its cluster (the longest escape is 19) and a colour line
// adds at its end ("\033[0m").
constexpr uint64_t kColourCellBytes = 32;
constexpr uint64_t kColourLineBytes = 4;
// Room for one formatted escape.
constexpr size_t kEscapeBytes = 32;

// One accepted spelling and the mode it selects; several spellings share a mode.
struct ModeWord {
  const char* text;
  int32_t mode;
};

// In the order the words are tried.
constexpr ModeWord kModeWords[] = {
    {"PLAIN", kAsciiPlain},         {"通常", kAsciiPlain},
    {"ANSI", kAsciiAnsi},           {"ANSI24", kAsciiAnsi},
    {"TRUECOLOR", kAsciiAnsi},      {"ANSIカラー", kAsciiAnsi},
    {"カラーANSI", kAsciiAnsi},     {"色付き", kAsciiAnsi},
    {"ANSI256", kAsciiAnsi256},     {"256COLOR", kAsciiAnsi256},
    {"256COLORS", kAsciiAnsi256},   {"ANSI256色", kAsciiAnsi256},
    {"256色", kAsciiAnsi256},       {"256色ANSI", kAsciiAnsi256},
    {"ANSI16", kAsciiAnsi16},       {"16COLOR", kAsciiAnsi16},
    {"16COLORS", kAsciiAnsi16},     {"ANSI16色", kAsciiAnsi16},
    {"16色", kAsciiAnsi16},         {"16色ANSI", kAsciiAnsi16},
    {"ANSI_BG", kAsciiAnsiBg},      {"ANSIBG", kAsciiAnsiBg},
    {"TRUECOLOR_BG", kAsciiAnsiBg}, {"ANSI24_BG", kAsciiAnsiBg},
    {"ANSI背景", kAsciiAnsiBg},     {"背景ANSI", kAsciiAnsiBg},
    {"色背景", kAsciiAnsiBg},       {"ANSI256_BG", kAsciiAnsi256Bg},
    {"ANSI256BG", kAsciiAnsi256Bg}, {"256COLOR_BG", kAsciiAnsi256Bg},
    {"256COLORS_BG", kAsciiAnsi256Bg}, {"ANSI256背景", kAsciiAnsi256Bg},
    {"256色背景", kAsciiAnsi256Bg}, {"背景256色", kAsciiAnsi256Bg},
    {"ANSI16_BG", kAsciiAnsi16Bg},  {"ANSI16BG", kAsciiAnsi16Bg},
    {"16COLOR_BG", kAsciiAnsi16Bg}, {"16COLORS_BG", kAsciiAnsi16Bg},
    {"ANSI16背景", kAsciiAnsi16Bg}, {"16色背景", kAsciiAnsi16Bg},
    {"背景16色", kAsciiAnsi16Bg},
};

// Byte length of the cluster at p: text_grapheme_length, at least 1.
size_t cluster_bytes(const char* p) {
  // A zero length would stall the loops that step through chars by this value, so each step moves
  // at least one byte.
  const size_t n = text_grapheme_length(p);
  return n == 0 ? 1 : n;
}

// A channel average as a 0..255 colour byte (V for a value that is not finite).
int32_t colour_byte(double value, double vmax) {
  // A non-finite average takes vmax and so ends as 255; finite values below 0 or above vmax are
  // clamped before the cast, which keeps the conversion in range.
  if (!std::isfinite(value)) value = vmax;
  const double b = std::round(value / vmax * 255);
  return static_cast<int32_t>(std::clamp(b, 0.0, 255.0));
}

// The 6-level cube step of a colour byte.
int32_t cube_level(int32_t byte) {
  // Rounds to the nearest of six levels: 127 gives 2.49 and becomes 2, 128 gives 2.51 and becomes
  // 3.
  return static_cast<int32_t>(std::clamp(std::round(byte / 255.0 * 5), 0.0, 5.0));
}

// u64 a * b + c, false on overflow.
bool size_mul_add(uint64_t a, uint64_t b, uint64_t c, uint64_t* out) {
  // The sum is tried only when the product fits, so *out has no meaning after a false return.
  uint64_t p = 0;
  return !mem_mul_overflows(a, b, &p) && !mem_add_overflows(p, c, out);
}

}  // namespace

// A word that is not given means plain output; an unknown word gives -1, which the renderer turns
// into an error.
int32_t parse_asciiart_mode(const char* word) {
  if (!text_given(word)) return kAsciiPlain;
  for (const ModeWord& w : kModeWords)
    if (image_word_is(word, w.text)) return w.mode;
  return -1;
}

// Returns one block holding the rows joined by newlines, which the caller releases with mem_free,
// and sets *line_count to the number of rows. Arguments are checked before the first allocation,
// and the order of the checks decides which message is raised when several are wrong.
char* image_asciiart_render(const char* source, const char* chars, double cols, double rows,
                            const char* mode, int32_t* line_count) {
  *line_count = 0;
  const ArrayDesc* src = array_find_or_error(source);
  const int32_t W = src->width, H = src->height;
  if (W < 1 || H < 1) rt_raise_error(kImageMsgAsciiArtMissingMeta);
  const int64_t base = array_option_base();
  const int64_t samples = static_cast<int64_t>(W) * H * kImageChannels;
  // Samples sit in slots base to base + samples - 1, so the slot count must cover the option base
  // as well as the samples.
  if (pix_usable_element_count(src) < samples || array_slot_count(src) < base + samples) {
    rt_raise_error(kImageMsgBufferTooSmall);
  }
  // V serves both as white and as full opacity in the averaging below.
  const double V = std::isfinite(src->image.valueMax) && src->image.valueMax > 0
                       ? src->image.valueMax
                       : kDefaultValueMax;
  if (!std::isfinite(cols) || !std::isfinite(rows)) rt_raise_error(kImageMsgAsciiArtNotFinite);
  const int64_t C = image_size_held(cols), R = image_size_held(rows);
  if (C < 1 || R < 1) rt_raise_error(kImageMsgAsciiArtNotPositive);
  if (!text_given(chars)) rt_raise_error(kImageMsgAsciiArtEmptyChars);
  const int32_t code = parse_asciiart_mode(mode);
  if (code < 0) rt_raise_error(kImageMsgAsciiArtMode);
  const bool colour = code != kAsciiPlain;
  const bool background = code == kAsciiAnsiBg || code == kAsciiAnsi256Bg || code == kAsciiAnsi16Bg;

  // Clusters of chars$ and the longest one.
  uint64_t n_clusters = 0, gmax = 1;
  // Counted in clusters but measured in bytes, since one cluster may take several bytes; gmax is
  // the worst case for any cell.
  for (const char* p = chars; *p != '\0'; p += cluster_bytes(p)) {
    ++n_clusters;
    gmax = std::max<uint64_t>(gmax, cluster_bytes(p));
  }

  // The text's size, in 64 bits, before any grid is allocated.
  const uint64_t rows_u = static_cast<uint64_t>(R), cols_u = static_cast<uint64_t>(C);
  uint64_t cells = 0, bytes = 0;
  // Cells at their longest, line resets, R - 1 newlines and the terminator. Two rows of three
  // columns with one-byte clusters need 6 + 1 + 1 = 8 bytes in plain mode, and 6 * 33 + 8 + 1 + 1
  // = 208 in colour. The limit is compared without the terminator.
  const bool fits = !mem_mul_overflows(rows_u, cols_u, &cells) &&
                    size_mul_add(cells, gmax + (colour ? kColourCellBytes : 0),
                                 (colour ? rows_u * kColourLineBytes : 0) + (rows_u - 1) + 1,
                                 &bytes);
  if (!fits || bytes - 1 > kMaxTextBytes) rt_raise_error(kImageMsgAsciiArtOutOfMemory);

  // Cluster starts and lengths, the luminance grid and the colour grid.
  double* cluster = fft_alloc_doubles(2 * n_clusters, kImageMsgAsciiArtOutOfMemory);
  {
    // Stores a pair per cluster, byte offset then byte length, so a cell can fetch cluster k
    // directly instead of walking chars again.
    uint64_t k = 0;
    for (const char* p = chars; *p != '\0'; p += cluster_bytes(p), ++k) {
      cluster[2 * k] = static_cast<double>(p - chars);
      cluster[2 * k + 1] = static_cast<double>(cluster_bytes(p));
    }
  }
  double* luma = fft_alloc_doubles(cells, kImageMsgAsciiArtOutOfMemory);
  // Stays null in plain mode; its elements are touched only under the same colour flag.
  double* rgb = colour ? fft_alloc_doubles(cells * 3, kImageMsgAsciiArtOutOfMemory) : nullptr;

  double lo = 0, hi = 0;
  array_visit_slots(src, [&](auto span) {
    // Channels are interleaved per pixel, rows follow one another, and the first sample is at the
    // option base.
    auto sample = [&](int64_t x, int64_t y, int c) {
      return slot_number(span.slots[base + (y * W + x) * kImageChannels + c]);
    };
    for (int64_t r = 0; r < R; ++r) {
      // The start rounds down and the end rounds up, so neighbouring cells may share a source row:
      // with H = 5 and R = 2 the rows are 0..2 and 2..4. With more cells than source rows, a
      // source row is repeated.
      int64_t y0 = static_cast<int64_t>(std::floor(static_cast<double>(r) * H / static_cast<double>(R)));
      int64_t y1 = static_cast<int64_t>(std::ceil(static_cast<double>(r + 1) * H / static_cast<double>(R)));
      y0 = std::max<int64_t>(y0, 0);
      if (y1 <= y0) y1 = y0 + 1;
      y1 = std::min<int64_t>(y1, H);
      for (int64_t c = 0; c < C; ++c) {
        // Same rule across: W = 10 and C = 4 give cell 1 the columns 2 to 4.
        int64_t x0 = static_cast<int64_t>(std::floor(static_cast<double>(c) * W / static_cast<double>(C)));
        int64_t x1 = static_cast<int64_t>(std::ceil(static_cast<double>(c + 1) * W / static_cast<double>(C)));
        x0 = std::max<int64_t>(x0, 0);
        if (x1 <= x0) x1 = x0 + 1;
        x1 = std::min<int64_t>(x1, W);
        double sum_l = 0, sum[3] = {0, 0, 0};
        int64_t count = 0;
        for (int64_t y = y0; y < y1; ++y)
          for (int64_t x = x0; x < x1; ++x) {
            double a = sample(x, y, 3) / V;
            // A non-finite alpha counts as opaque.
            a = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0;
            const double pr = sample(x, y, 0), pg = sample(x, y, 1), pb = sample(x, y, 2);
            const double l = 0.299 * pr + 0.587 * pg + 0.114 * pb;
            // Blends over white before averaging: with V = 255, a luminance of 100 at half alpha
            // adds 50 + 127.5 = 177.5, and a fully transparent pixel adds V whatever its colour.
            sum_l += l * a + V * (1 - a);
            sum[0] += pr * a + V * (1 - a);
            sum[1] += pg * a + V * (1 - a);
            sum[2] += pb * a + V * (1 - a);
            ++count;
          }
        const int64_t cell = r * C + c;
        const double l = count > 0 ? sum_l / count : V;
        luma[cell] = l;
        if (colour)
          for (int k = 0; k < 3; ++k) rgb[cell * 3 + k] = count > 0 ? sum[k] / count : V;
        // The first cell seeds both bounds; otherwise the initial zeros would take part and lo
        // could not rise above 0.
        if (cell == 0) lo = hi = l;
        lo = std::min(lo, l);
        hi = std::max(hi, l);
      }
    }
  });

  // The text comes from the same limit-checked allocation as the grids (whole doubles), so a
  // refusal stops with this command's own message.
  char* text = reinterpret_cast<char*>(fft_alloc_doubles((bytes + 7) / 8, kImageMsgAsciiArtOutOfMemory));
  // The writes through this cursor are not checked one by one; they rely on the worst-case size
  // computed above, so anything added per cell or line must be counted there too.
  char* out = text;
  const double last = static_cast<double>(n_clusters - 1);
  for (int64_t r = 0; r < R; ++r) {
    for (int64_t c = 0; c < C; ++c) {
      const int64_t cell = r * C + c;
      // Stretches the picture's own range over the clusters, the darkest cell taking the first and
      // the brightest the last. With ten clusters, lo = 50 and hi = 250, a luminance of 100 gives
      // q = 0.25 and floor(2.25 + 0.5) = 2. A flat picture uses the first cluster throughout.
      double q = hi > lo ? (luma[cell] - lo) / (hi - lo) : 0;
      q = std::isfinite(q) ? std::clamp(q, 0.0, 1.0) : 0.0;
      const double k = std::clamp(std::floor(q * last + 0.5), 0.0, last);
      if (colour) {
        // Colours come from the plain averages, not from the stretched luminance.
        const int32_t cr = colour_byte(rgb[cell * 3], V), cg = colour_byte(rgb[cell * 3 + 1], V),
                      cb = colour_byte(rgb[cell * 3 + 2], V);
        char esc[kEscapeBytes];
        int len = 0;
        switch (code) {
          case kAsciiAnsi:
          case kAsciiAnsiBg:
            // 38 selects the foreground and 48 the background, each followed by a direct RGB
            // colour.
            len = std::snprintf(esc, sizeof esc, "\033[%d;2;%d;%d;%dm", background ? 48 : 38, cr,
                                cg, cb);
            break;
          case kAsciiAnsi256:
          case kAsciiAnsi256Bg:
            // The 6x6x6 cube starts at palette index 16: pure red gives 16 + 36 * 5 = 196, white
            // 231.
            len = std::snprintf(esc, sizeof esc, "\033[%d;5;%dm", background ? 48 : 38,
                                16 + 36 * cube_level(cr) + 6 * cube_level(cg) + cube_level(cb));
            break;
          default:
            len = std::snprintf(esc, sizeof esc, "\033[%dm",
                                con_color_to_ansi16(cr, cg, cb, background ? 1 : 0));
            break;
        }
        // len leaves out the terminator, so the text stays unbroken.
        std::memcpy(out, esc, static_cast<size_t>(len));
        out += len;
      }
      // A space lets the background colour fill the cell; the chosen cluster is not used in these
      // modes.
      if (background) {
        *out++ = ' ';
      } else {
        const size_t at = static_cast<size_t>(k);
        const size_t length = static_cast<size_t>(cluster[2 * at + 1]);
        std::memcpy(out, chars + static_cast<size_t>(cluster[2 * at]), length);
        out += length;
      }
    }
    if (colour) {
      // Resets before the newline so the colour does not run into the next line; the count copies
      // the four escape bytes without their terminator.
      std::memcpy(out, "\033[0m", kColourLineBytes);
      out += kColourLineBytes;
    }
    // No newline follows the last row, matching the R - 1 counted in the size.
    if (r + 1 < R) *out++ = '\n';
  }
  *out = '\0';
  mem_free(cluster);
  mem_free(luma);
  mem_free(rgb);
  *line_count = static_cast<int32_t>(R);
  return text;
}

// Renders first and dimensions the result afterwards, so bad arguments raise their error before
// the result array is touched, and the source has been fully read even if both names refer to one
// array.
void cmd_image_asciiart(const char* result, const char* source, const char* chars, double cols,
                        double rows, const char* mode) {
  int32_t lines = 0;
  char* text = image_asciiart_render(source, chars, cols, rows, mode, &lines);
  const int64_t base = array_option_base();
  if (lines > 0) {
    // The bound is the last index: three lines give 3 with base 1, or 2 with base 0.
    ArrayDesc* array = cmd_dim(result, static_cast<double>(base + lines - 1));
    array_make_unique(array);
    // A fresh DIM holds the number 0 in every element; the lines replace them.
    char* line = text;
    for (int32_t i = 0; i < lines; ++i) {
      char* end = std::strchr(line, '\n');
      // Cuts the rendered text in place, turning each newline into the terminator of its line; the
      // last line has none and ends at the text's own terminator.
      if (end != nullptr) *end = '\0';
      array_slot_set_text(array, base + i, line);
      line = end != nullptr ? end + 1 : line + std::strlen(line);
    }
    array->used_count = lines;
  } else {
    // A bound one below the first index stands for an array with no elements.
    ArrayDesc* array = cmd_dim(result, static_cast<double>(base - 1));
    array->used_count = 0;
  }
  mem_free(text);
}
