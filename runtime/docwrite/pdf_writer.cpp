// The PDF page writer: growable texts, the invisible text layer, its font codes and their
// ToUnicode map, the pixel-array conversion and the one layout both writers share (catalog,
// pages, per page a Page, its content and its deflated picture, the font objects, xref and
// trailer).
#include "runtime/docwrite/pdf_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/docwrite/savepdf_messages.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/platform/files.h"

namespace {

// The codespace range declares two-byte codes, which is why the layers and the map write every
// code as four hex digits.
constexpr char kCmapHead[] =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
    "(UCS) /Supplement 0 >> def\n/CMapName /OVLNDExplicit def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
    "<FFFF>\nendcodespacerange\n";
constexpr char kCmapTail[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
// One flag per 16-bit value, so a unit or a font code can index the table directly.
constexpr int32_t kCodeUnits = 65536;
// The number of characters from U+10000 to U+10FFFF. Tables of this size are indexed by the
// character minus 0x10000.
constexpr uint32_t kBeyondBmpCharacters = 0x100000;
// No character has a value from D800 to DFFF, so the font codes reuse that range for characters
// beyond U+FFFF. In layer text these values are halves of UTF-16 pairs; in font codes they are
// whole characters.
constexpr uint32_t kHighSurrogate = 0xD800;
constexpr uint32_t kLowSurrogate = 0xDC00;
constexpr uint32_t kLastSurrogate = 0xDFFF;


// The bytes of one written file, counted as they go so every object's offset and the
// position limit are known without asking the stream.
class PdfFile {
 public:
  // Borrows the stream, which the caller closes. Counting starts at 0, so the stream must stand at
  // the beginning of a new file.
  explicit PdfFile(FILE* stream) : stream_(stream) {}
  // The first failure sticks: later calls write nothing and return false. That lets write_layout
  // ignore most results and ask failed() at the points where it matters. The position moves on
  // only after a full write.
  bool bytes(const void* data, size_t count) {
    if (failed_) return false;
    if (count && std::fwrite(data, 1, count, stream_) != count) {
      fail();
      return false;
    }
    position_ += static_cast<int64_t>(count);
    return true;
  }
  bool text(const char* s) { return bytes(s, std::strlen(s)); }
  bool printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A text that does not fit the 512 bytes with its terminator fails the file with EOVERFLOW,
    // since a cut object would leave a broken PDF. Texts of open length go through bytes or text.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
      failed_ = true;
      error_ = EOVERFLOW;
      return false;
    }
    return bytes(buffer, static_cast<size_t>(n));
  }
  // Writes text over bytes already written at position, then goes on at the end.
  bool patch(int64_t position, const char* s) {
    if (failed_) return false;
    const size_t count = std::strlen(s);
    // position_ is left alone, because the patch replaces bytes already counted. The text must
    // therefore fit in the space reserved for it. Without the seek back to the end the next write
    // would run over what follows.
    if (std::fseek(stream_, static_cast<long>(position), SEEK_SET) != 0 ||
        std::fwrite(s, 1, count, stream_) != count || std::fseek(stream_, 0, SEEK_END) != 0) {
      fail();
      return false;
    }
    return true;
  }
  int64_t position() const { return position_; }
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  void fail() {
    failed_ = true;
    // A short write may leave errno at 0; EIO then stands in so that the message still names an
    // error.
    error_ = errno ? errno : EIO;
  }
  FILE* stream_;
  int64_t position_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Where a writer takes its pages from and how it speaks.
struct PageJob {
  bool single;  // the single-page layout and messages
  int32_t n, width, height;
  // May be null as a whole, and so may single entries; layer_of and layer_present take care of
  // both.
  const PdfText* const* layers;
  // With a source, the pages are asked for one by one and context is passed on to it. Without one,
  // context is itself the array of n RGBA page pointers, which write_layout casts back.
  PdfPageSource source;
  void* context;
};

bool layer_present(const PdfText* layer) { return layer && layer->data && layer->length > 0; }

const PdfText* layer_of(const PageJob& job, int32_t i) { return job.layers ? job.layers[i] : nullptr; }

// Composites one RGBA row over white into RGB.
void composite_row(const unsigned char* rgba, unsigned char* rgb, int64_t width) {
  for (int64_t x = 0; x < width; ++x) {
    const unsigned a = rgba[x * 4 + 3];
    // Rounds to the nearest value by adding 127 before the division. Alpha 0 gives 255 and alpha
    // 255 gives the channel unchanged; black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
    for (int c = 0; c < 3; ++c) rgb[x * 3 + c] = static_cast<unsigned char>((rgba[x * 4 + c] * a + 255u * (255u - a) + 127u) / 255u);
  }
}

// zlib's fastest level: on page pictures of text it stores within 2 % of the default level
// in half the time.
constexpr int kDeflateLevel = Z_BEST_SPEED;

// The first argument is zlib's opaque pointer, which is not needed here. Blocks from this function
// must go back through tracked_zfree.
void* tracked_zalloc(void*, unsigned items, unsigned size) { return mem_calloc(items, size); }
void tracked_zfree(void*, void* block) { mem_free(block); }

// One picture's FlateDecode stream: rows go in, deflated bytes go to the file a chunk at a
// time, so a page is never held deflated. zlib's memory is tracked.
class PictureDeflater {
 public:
  explicit PictureDeflater(PdfFile* out)
      : out_(out), chunk_(static_cast<unsigned char*>(mem_alloc(kPdfDeflateChunkBytes))) {
    // The allocators have to be in place before deflateInit, which already allocates through them.
    stream_.zalloc = tracked_zalloc;
    stream_.zfree = tracked_zfree;
    stream_.opaque = nullptr;
    // When this fails, put returns false and the destructor leaves the stream alone, as there is
    // no state to end.
    ready_ = deflateInit(&stream_, kDeflateLevel) == Z_OK;
  }
  ~PictureDeflater() {
    if (ready_) deflateEnd(&stream_);
  }
  // Two copies would share one zlib state and both would end it.
  PictureDeflater(const PictureDeflater&) = delete;
  PictureDeflater& operator=(const PictureDeflater&) = delete;

  // Deflates count bytes (the end of the stream when finish); false when zlib or a write
  // failed.
  bool put(const unsigned char* bytes, size_t count, bool finish) {
    if (!ready_) return false;
    // zlib's field is not const by default, but deflate does not write to its input.
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<unsigned>(count);
    for (;;) {
      stream_.next_out = chunk_.get();
      stream_.avail_out = static_cast<unsigned>(kPdfDeflateChunkBytes);
      const int status = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) return false;
      if (!out_->bytes(chunk_.get(), kPdfDeflateChunkBytes - stream_.avail_out)) return false;
      // Without finish, room left in the chunk means zlib has taken all the input. With finish,
      // the loop has to run on until Z_STREAM_END, since the rest may need several chunks.
      // Z_BUF_ERROR needs no case of its own: it only says that a call had nothing to do.
      if (finish ? status == Z_STREAM_END : stream_.avail_out != 0) return true;
    }
  }

 private:
  PdfFile* out_;
  rt::owned<unsigned char> chunk_;
  z_stream stream_{};
  bool ready_ = false;
};

// Writes the whole file; the caller has done the size guards.
int32_t write_layout(const char* path, const PageJob& job, char* message, size_t message_size) {
  const int32_t n = job.n;
  bool text = false;
  // One page with text is enough to add the four font objects, which all pages then share.
  for (int32_t i = 0; i < n; ++i) text = text || layer_present(layer_of(job, i));
  PdfFontCodes codes;
  // The codes must be known for all layers before the first page is written, because every layer
  // is rewritten in them on its way out and the map at the end describes the same codes.
  if (text) pdf_font_codes_collect(job.layers, n, &codes);
  const rt::owned_text cmap(text ? pdf_tounicode_cmap_of(codes) : nullptr);
  // Object 1 is the catalog and 2 the page tree; page i owns 3i+3 (page), 3i+4 (content) and 3i+5
  // (picture), and the font objects follow. Two pages with text use 3 to 8 for the pages and 9 to
  // 12 for the font, so highest is 12; without text it is 8.
  const int32_t font = 3 * n + 3;
  const int32_t highest = text ? 3 * n + 6 : 3 * n + 2;
  // Indexed by object number. Offsets are narrowed to 32 bits, so kPdfMaxPosition has to stay
  // within that range.
  const rt::owned<uint32_t> offset_block(
      static_cast<uint32_t*>(mem_calloc(static_cast<size_t>(highest) + 1, sizeof(uint32_t))));
  uint32_t* offsets = offset_block.get();
  const size_t row_bytes = static_cast<size_t>(job.width) * 3;
  const rt::owned<unsigned char> row(static_cast<unsigned char*>(mem_alloc(row_bytes)));
  // With a source, one page buffer is reused for every page, so a long document needs the memory
  // of a single page. Pages given by pointer need no buffer.
  const rt::owned<unsigned char> page(
      job.source ? static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(job.width) * static_cast<size_t>(job.height) * 4))
                 : nullptr);
  const char* overrun = job.single ? kSavePdfMsgSingleOverrun : kSavePdfMsgPagesOverrun;
  int32_t result = 0;
  FILE* stream = file_open_output(path);
  if (!stream) {
    pdf_error_message(message, message_size, kSafeMsgOpenError, errno);
  } else {
    PdfFile out(stream);
    bool over = false;
    bool zlib_failed = false;
    // Must be called right before an object's first byte; the xref table is built from these
    // positions.
    auto mark = [&](int32_t object) { offsets[object] = static_cast<uint32_t>(out.position()); };
    out.text(kPdfHeader);
    mark(1);
    out.text("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    mark(2);
    if (job.single) {
      out.text("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    } else {
      out.text("2 0 obj\n<< /Type /Pages /Kids [");
      for (int32_t i = 0; i < n; ++i) out.printf("%d 0 R ", 3 * i + 3);
      out.printf("] /Count %d >>\nendobj\n", n);
    }
    for (int32_t i = 0; i < n && !out.failed() && !over && !zlib_failed; ++i) {
      const int32_t p = 3 * i + 3, s = p + 1, im = p + 2;
      const unsigned char* rgba = nullptr;
      if (job.source) {
        // The source fills the buffer with width * height * 4 bytes for page i. Its own message is
        // kept when it sets one; the general text goes in only when the message is still empty.
        if (!job.source(i, page.get(), job.context, message, message_size)) {
          if (message && message_size && !message[0]) text_copy_cut(message, message_size, kSavePdfMsgInvalidPages);
          over = true;  // stops the writing; the message is the source's
          break;
        }
        rgba = page.get();
      } else {
        rgba = static_cast<const unsigned char* const*>(job.context)[i];
      }
      mark(p);
      out.printf("%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 %d 0 R >>",
                 p, job.width, job.height, im);
      // Every page names the font once any page has text, even a page without a layer.
      if (text) out.printf(" /Font << /F0 %d 0 R >>", font);
      out.printf(" >> /Contents %d 0 R >>\nendobj\n", s);
      char picture[kPdfPictureContentBytes];
      // PDF draws a picture in a unit square; the matrix stretches it to the page, so one pixel
      // covers one page unit.
      std::snprintf(picture, sizeof picture, "q\n%d 0 0 %d 0 0 cm\n/Im0 Do\nQ\n", job.width, job.height);
      const PdfText* layer = layer_of(job, i);
      PdfText shown;
      if (text && layer_present(layer)) pdf_layer_in_font_codes(layer, codes, &shown);
      // Must equal the bytes written below between "stream" and "endstream": the drawing of the
      // picture plus the rewritten layer. The layer is rewritten first because the length of its
      // font codes can differ from the stored hex.
      const uint64_t content_length = std::strlen(picture) + shown.length;
      mark(s);
      out.printf("%d 0 obj\n<< /Length %lu >>\nstream\n", s, static_cast<unsigned long>(content_length));
      out.text(picture);
      if (shown.length) out.bytes(shown.data, shown.length);
      out.text("endstream\nendobj\n");
      mark(im);
      out.printf("%d 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Filter /FlateDecode /Length ",
                 im, job.width, job.height);
      // The deflated size is known only after the rows have gone out. Blanks hold its place here
      // and patch fills them in later, so the picture need not be kept in memory.
      const int64_t length_at = out.position();
      out.printf("%*s >>\nstream\n", static_cast<int>(kPdfLengthDigits), "");
      const int64_t stream_start = out.position();
      // One deflater per picture, as each picture object needs a complete zlib stream of its own.
      PictureDeflater deflater(&out);
      for (int64_t y = 0; y < job.height && !out.failed(); ++y) {
        composite_row(rgba + static_cast<size_t>(y) * static_cast<size_t>(job.width) * 4, row.get(), job.width);
        // The last row also ends the zlib stream. put returns false for a failed write as well;
        // that case is left to out.failed(), which keeps the error number, and zlib_failed stands
        // for zlib alone.
        if (!deflater.put(row.get(), row_bytes, y + 1 == job.height) && !out.failed()) zlib_failed = true;
        // Checked after every row, so an oversized file stops within the page and not after all of
        // it has been written.
        if (out.position() < 0 || out.position() > kPdfMaxPosition) {
          text_copy_cut(message, message_size, overrun);
          over = true;
          break;
        }
        if (zlib_failed) break;
      }
      // Leaves before the patch: an unfinished picture has no length to fill in.
      if (over || zlib_failed) break;
      char length[kPdfLengthDigits + 1];
      std::snprintf(length, sizeof length, "%lld", static_cast<long long>(out.position() - stream_start));
      // The digits overwrite the start of the blanks and the rest remain as white space, which PDF
      // allows there: a stream of 1234 bytes fills four of them.
      out.patch(length_at, length);
      out.text("\nendstream\nendobj\n");
    }
    if (text && !out.failed() && !over && !zlib_failed) {
      // The four objects must come in this order, as their references count on from font: the
      // font, its descendant, the descriptor and the ToUnicode map.
      mark(font);
      // Identity-H: the codes are the layers' font codes. The text is never drawn (render
      // mode 3), so the glyphs they name do not matter; readers take the characters from the
      // ToUnicode map.
      out.printf("%d 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-Identity-H /Encoding "
                 "/Identity-H /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>\nendobj\n",
                 font, font + 1, font + 3);
      mark(font + 1);
      out.printf("%d 0 obj\n<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 /CIDSystemInfo << "
                 "/Registry (Adobe) /Ordering (Japan1) /Supplement 5 >> /FontDescriptor %d 0 R /DW 1000 >>\nendobj\n",
                 font + 1, font + 2);
      mark(font + 2);
      out.printf("%d 0 obj\n<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [-92 -250 1010 "
                 "922] /ItalicAngle 0 /Ascent 752 /Descent -271 /CapHeight 737 /StemV 114 >>\nendobj\n",
                 font + 2);
      mark(font + 3);
      out.printf("%d 0 obj\n<< /Length %lu >>\nstream\n", font + 3, static_cast<unsigned long>(std::strlen(cmap.get())));
      out.text(cmap.get());
      out.text("endstream\nendobj\n");
    }
    if (!out.failed() && !over && !zlib_failed) {
      const int64_t xref = out.position();
      if (xref < 0 || xref > kPdfMaxPosition) {
        text_copy_cut(message, message_size, overrun);
        over = true;
      } else {
        // Size counts the free entry 0 as well, so it is one more than the highest object number.
        out.printf("xref\n0 %d\n0000000000 65535 f \n", highest + 1);
        for (int32_t k = 1; k <= highest; ++k) out.printf("%010ld 00000 n \n", static_cast<long>(offsets[k]));
        out.printf("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", highest + 1,
                   static_cast<long>(xref));
      }
    }
    // Every branch from here closes the stream exactly once, and result becomes 1 only after a
    // clean flush and close. When over is set, the message is already in place.
    if (zlib_failed) {
      // zlib refuses only a broken stream state; the form's own message then stands.
      std::fclose(stream);
    } else if (over) {
      std::fclose(stream);
    } else if (out.failed()) {
      // Uses the error number saved at the failed write, as errno may have changed since.
      pdf_error_message(message, message_size, kSafeMsgWriteError, out.error());
      std::fclose(stream);
    } else if (std::fflush(stream) != 0) {
      pdf_error_message(message, message_size, kSafeMsgWriteError, errno);
      std::fclose(stream);
    } else if (std::fclose(stream) != 0) {
      pdf_error_message(message, message_size, job.single ? kSafeMsgCloseError : kSafeMsgWriteError, errno);
    } else {
      result = 1;
    }
  }
  return result;
}

// The multi-page size guard: false when n pages of width x height could not fit even at
// deflate's best.
bool pages_fit(int32_t n, int32_t width, int32_t height) {
  const uint64_t area = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t pages = static_cast<uint64_t>(n);
  // Three bytes per pixel and page are compared with the limit times the best ratio. Dividing the
  // limit keeps the large product of area and pages from overflowing. n must be above 0, which
  // write_pages checks first.
  return area <= kPdfImageBytesLimit * kPdfDeflateMostRatio / (3 * pages);
}

// The common way in for both multi-page forms: pages is used when source is null, and one of the
// two must be given. The arguments and the size are checked before the file is opened, so a
// refusal leaves path untouched.
int32_t write_pages(const char* path, const unsigned char* const* pages, PdfPageSource source, void* context,
                    const PdfText* const* layers, int32_t n, int32_t width, int32_t height, char* message,
                    size_t message_size) {
  if (message && message_size) message[0] = 0;
  if ((!pages && !source) || n <= 0 || width <= 0 || height <= 0) {
    text_copy_cut(message, message_size, kSavePdfMsgInvalidPages);
    return 0;
  }
  if (!pages_fit(n, width, height)) {
    text_copy_cut(message, message_size, kSavePdfMsgPagesTooLarge);
    return 0;
  }
  // The cast only fits the pages into the untyped context field; write_layout reads them back as
  // const.
  PageJob job{false, n, width, height, layers, source, source ? context : const_cast<unsigned char**>(pages)};
  return write_layout(path, job, message, message_size);
}

}  // namespace

// A null text or null bytes are ignored, so callers may pass on an absent addition.
void pdf_text_append_bytes(PdfText* text, const char* bytes, size_t count) {
  if (text && bytes) ooxml_buffer_append_bytes(text, bytes, count);
}

void pdf_text_append(PdfText* text, const char* addition) {
  if (addition) pdf_text_append_bytes(text, addition, std::strlen(addition));
}

void pdf_text_appendf(PdfText* text, const char* format, ...) {
  // One call appends at most 1023 bytes and cuts the rest without notice. Use it for short
  // operators; text of open length belongs in pdf_text_append.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) pdf_text_append_bytes(text, buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

void pdf_text_free(PdfText* text) {
  if (text) ooxml_buffer_free(text);
}

// The format must take the system's error text as its one argument.
void pdf_error_message(char* message, size_t size, const char* format, int error) {
  if (message && size > 0) std::snprintf(message, size, format, plat_error_text(error));
}

char* pdf_utf16_hex(const char* text) {
  const char* p = text ? text : "";
  // Each turn of the loop uses at least one input byte and gives at most two units, which is eight
  // digits, so this covers the longest result and its terminator.
  uint64_t capacity = 8 * std::strlen(p) + 16;
  uint64_t length = 0;
  char* out = static_cast<char*>(mem_alloc(capacity));
  auto unit = [&](uint32_t u) {
    if (capacity - length < 6) {
      capacity *= 2;
      out = static_cast<char*>(mem_realloc(out, capacity));
    }
    // Writes four digits and a terminator, which the next unit overwrites; length therefore grows
    // by 4.
    std::snprintf(out + length, 5, "%04X", u);
    length += 4;
  };
  while (*p) {
    int n = utf8_char_length(p);
    // A byte that starts no character is taken alone, so the loop moves on in broken text as well.
    if (n <= 0) n = 1;
    uint32_t cp = utf8_decode(p, n);
    p += n;
    // Values that are no characters, surrogates among them, become U+FFFD, so the hex holds no
    // lone half of a pair.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp <= 0xFFFF) {
      unit(cp);
    } else {
      // Splits a character into its UTF-16 pair: U+1F600 leaves F600, whose upper bits give D83D
      // and lower ten bits DE00.
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    }
  }
  out[length] = 0;
  return out;
}

// Adds one text object to the layer, or nothing when the text is empty or kOptPdfText is 0. The
// hex is UTF-16 at this stage; pdf_layer_in_font_codes turns it into font codes once all layers
// are known.
void pdf_text_layer_line(PdfText* layer, double x, double y, double size, int32_t page_height, const char* text) {
  if (!layer || !text || !*text || opt_code(kOptPdfText) == 0) return;
  char head[kPdfLayerHeadBytes];
  // A size of 0 or less becomes 12, and y is turned upward from the page's bottom edge.
  std::snprintf(head, sizeof head, "BT /F0 %.6g Tf 3 Tr 1 0 0 1 %.6g %.6g Tm <", size > 0 ? size : 12.0, x,
                static_cast<double>(page_height) - y);
  const rt::owned_text hex(pdf_utf16_hex(text));
  // The hex is appended directly because it can be longer than the buffer of pdf_text_appendf,
  // which would cut it.
  pdf_text_append(layer, head);
  pdf_text_append(layer, hex.get());
  pdf_text_append(layer, "> Tj ET\n");
}

namespace {

// Calls group(units, count) for the UTF-16 units of every "<hex> Tj" group of the layer that
// is made of whole four-digit units (others are passed over). A group holding a non-hex
// digit ends the walk: false.
template <typename Group>
bool for_each_shown_group(const PdfText* layer, Group&& group) {
  // The search uses string functions, so the layer's data must end with a zero byte. A layer
  // without data counts as whole.
  if (!layer || !layer->data) return true;
  rt::vector<uint32_t> units;
  const char* p = layer->data;
  while ((p = std::strchr(p, '<')) != nullptr) {
    const char* close = std::strchr(p + 1, '>');
    if (!close) break;
    const char* after = close + 1;
    while (ascii_is_xml_space(*after)) ++after;
    const size_t digits = static_cast<size_t>(close - (p + 1));
    if (std::strncmp(after, "Tj", 2) == 0 && digits > 0 && digits % 4 == 0) {
      units.clear();
      for (size_t k = 0; k < digits; k += 4) {
        uint32_t u = 0;
        for (size_t d = 0; d < 4; ++d) {
          const int v = ascii_hex_value(static_cast<unsigned char>(p[1 + k + d]));
          // Groups before the broken one have already been passed to group, so a caller that needs
          // all or nothing must undo them on false.
          if (v < 0) return false;
          u = u * 16 + static_cast<uint32_t>(v);
        }
        units.push_back(u);
      }
      // Passes the digits without their brackets, from the first one to the closing '>', so a
      // caller can replace just that stretch. units is reused for the next group and must not be
      // kept.
      group(p + 1, close, units);
    }
    p = close + 1;
  }
  return true;
}

// The character a high surrogate at units[k] opens with the unit after it, or 0.
uint32_t pair_at(const rt::vector<uint32_t>& units, size_t k) {
  if (k + 1 >= units.size() || units[k] < kHighSurrogate || units[k] >= kLowSurrogate) return 0;
  if (units[k + 1] < kLowSurrogate || units[k + 1] > kLastSurrogate) return 0;
  // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A real pair is at least 0x10000,
  // so 0 is free to mean that there is none.
  return 0x10000 + ((units[k] - kHighSurrogate) << 10) + (units[k + 1] - kLowSurrogate);
}

}  // namespace

void pdf_font_codes_collect(const PdfText* const* layers, int32_t count, PdfFontCodes* codes) {
  codes->units.assign(kCodeUnits, 0);
  codes->beyond.clear();
  // One flag per character, about a megabyte for the length of the call. Repeated characters mark
  // the same flag, and walking the flags in order yields beyond already sorted.
  rt::vector<uint8_t> beyond_seen(kBeyondBmpCharacters, 0);
  for (int32_t i = 0; i < count; ++i) {
    const bool whole = for_each_shown_group(layers ? layers[i] : nullptr, [&](const char*, const char*,
                                                                              const rt::vector<uint32_t>& units) {
      for (size_t k = 0; k < units.size(); ++k) {
        if (const uint32_t c = pair_at(units, k)) {
          beyond_seen[c - 0x10000] = 1;
          // Steps over the second half of the pair, which would otherwise be looked at as a unit
          // of its own.
          ++k;
        } else if (units[k] < kHighSurrogate || units[k] > kLastSurrogate) {
          // Surrogate positions are kept unmarked: pdf_tounicode_cmap_of counts the marks but
          // writes no entry for these positions, so a mark there would upset its count.
          codes->units[units[k]] = 1;
        }
      }
    });
    if (!whole) {
      std::fill(codes->units.begin(), codes->units.end(), 0);
      std::fill(beyond_seen.begin(), beyond_seen.end(), 0);
    }
  }
  for (uint32_t c = 0; c < kBeyondBmpCharacters; ++c) {
    if (!beyond_seen[c]) continue;
    // Codes are given out in ascending order until they run out. kPdfBeyondBmpCodes must not
    // exceed the 2048 values from D800 to DFFF.
    if (codes->beyond.size() == kPdfBeyondBmpCodes) {
      codes->units[kPdfReplacementCode] = 1;  // the characters past the codes all show as U+FFFD
      break;
    }
    codes->beyond.push_back(0x10000 + c);
  }
}

// Characters up to U+FFFF are their own code. The others get D800 plus their place in beyond,
// which must be sorted for the search: with U+1F600 and U+1F601 collected, U+1F601 has the code
// D801. One that got no code shows as the replacement.
uint32_t pdf_font_code_of(const PdfFontCodes& codes, uint32_t character) {
  if (character < 0x10000) return character;
  const auto at = std::lower_bound(codes.beyond.begin(), codes.beyond.end(), character);
  if (at == codes.beyond.end() || *at != character) return kPdfReplacementCode;
  return kHighSurrogate + static_cast<uint32_t>(at - codes.beyond.begin());
}

// Copies the layer and replaces just the digits inside its shown groups. A pair shrinks to one
// code: <D83DDE00> becomes <D800> when U+1F600 is the first character in beyond. The codes must
// have been collected from the same layers.
void pdf_layer_in_font_codes(const PdfText* layer, const PdfFontCodes& codes, PdfText* out) {
  if (!layer || !layer->data) return;
  const char* copied = layer->data;
  for_each_shown_group(layer, [&](const char* begin, const char* end, const rt::vector<uint32_t>& units) {
    // Copies what lies before the digits, the opening bracket included. copied is then set to the
    // closing bracket, so the next copy starts with it.
    pdf_text_append_bytes(out, copied, static_cast<size_t>(begin - copied));
    for (size_t k = 0; k < units.size(); ++k) {
      uint32_t code = units[k];
      if (const uint32_t c = pair_at(units, k)) {
        code = pdf_font_code_of(codes, c);
        ++k;
      } else if (code >= kHighSurrogate && code <= kLastSurrogate) {
        code = kPdfReplacementCode;
      }
      pdf_text_appendf(out, "%04X", static_cast<unsigned>(code));
    }
    copied = end;
  });
  // The rest after the last group, or the whole layer when it has none.
  pdf_text_append_bytes(out, copied, layer->data + layer->length - copied);
}

char* pdf_build_tounicode_cmap(const PdfText* const* layers, int32_t count) {
  PdfFontCodes codes;
  pdf_font_codes_collect(layers, count, &codes);
  return pdf_tounicode_cmap_of(codes);
}

char* pdf_tounicode_cmap_of(const PdfFontCodes& codes) {
  uint64_t marked = codes.beyond.size();
  // The flags are 0 or 1, so their sum is the number of entries to write.
  for (uint8_t used : codes.units) marked += used;
  PdfText map;
  // Room for the whole map up front: an entry is 14 bytes, or 18 for a character beyond U+FFFF,
  // and 24 are allowed, plus the block lines and the fixed head and tail.
  map.capacity = (marked + 1) * 24 + marked / kPdfCmapBlockUnits * 40 + 377 + codes.beyond.size() * 4;
  map.data = static_cast<char*>(mem_alloc(map.capacity));
  map.data[0] = 0;
  pdf_text_append(&map, kCmapHead);
  uint64_t left = marked;
  uint32_t code = 0;
  while (left > 0) {
    // A block has to state its number of entries before the first one, so the size is settled
    // here.
    const uint64_t block = std::min<uint64_t>(left, kPdfCmapBlockUnits);
    pdf_text_appendf(&map, "%d beginbfchar\n", static_cast<int>(block));
    // code runs on from block to block, while k counts only entries written; the continue steps
    // leave it alone. The walk ends because marked was counted from the same flags and list.
    for (uint64_t k = 0; k < block; ++code) {
      const bool beyond = code >= kHighSurrogate && code <= kLastSurrogate;
      if (beyond) {
        if (code - kHighSurrogate >= codes.beyond.size()) continue;
        const uint32_t c = codes.beyond[code - kHighSurrogate] - 0x10000;
        // The left side is the font code and the right side the UTF-16 text it stands for: with
        // U+1F600 first in beyond, the line is <D800> <D83DDE00>.
        pdf_text_appendf(&map, "<%04X> <%04X%04X>\n", code, kHighSurrogate + (c >> 10), kLowSurrogate + (c & 0x3FF));
      } else {
        if (!codes.units[code]) continue;
        pdf_text_appendf(&map, "<%04X> <%04X>\n", code, code);
      }
      ++k;
    }
    pdf_text_append(&map, "endbfchar\n");
    left -= block;
  }
  pdf_text_append(&map, kCmapTail);
  // The text passes to the caller, who has to free it.
  return ooxml_buffer_take(&map);
}

unsigned char* pdf_pixel_array_to_rgba(const char* array_name, int32_t* width, int32_t* height, char* message,
                                       size_t message_size) {
  if (message && message_size) message[0] = 0;
  // The sizes read 0 on each refusal and are filled in only with a finished picture.
  if (width) *width = 0;
  if (height) *height = 0;
  const ArrayDesc* array = array_find_or_error(array_name);
  if (array->width < 1 || array->height < 1) {
    text_copy_cut(message, message_size, kSavePdfMsgNotPixelArray);
    return nullptr;
  }
  const int64_t count = static_cast<int64_t>(array->width) * array->height;
  if (count <= 0 || 4 * count <= 0) {
    text_copy_cut(message, message_size, kSavePdfMsgInvalidImageSize);
    return nullptr;
  }
  const int64_t usable = pix_usable_element_count(array);
  int64_t per_pixel;
  // The number of elements decides the layout: a 10 x 10 array with 400 or more is read as RGBA,
  // with 100 to 399 as one grey value per pixel, and with fewer it is refused.
  if (usable >= 4 * count) {
    per_pixel = 4;
  } else if (usable >= count) {
    per_pixel = 1;
  } else {
    text_copy_cut(message, message_size, kSavePdfMsgBufferTooSmall);
    return nullptr;
  }
  int32_t mode = array->image.pixelMode;
  // A pixel mode outside 0..2 is treated as mode 1.
  if (mode < 0 || mode > 2) mode = 1;
  const int64_t base = array_option_base();
  const int64_t samples = per_pixel * count;
  auto* out = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(4 * count)));
  array_visit_slots(array, [&](auto span) {
    auto sample = [&](int64_t k) {
      const auto* slot = span_slot(span, base + k);
      // Sample k sits at k plus the option base. An index without a slot reads as 0.
      return slot ? slot_number(*slot) : 0.0;
    };
    // Only mode 0 looks at the values: they count as 0..1 samples when every one lies in that
    // range, alpha included. The first value outside ends the scan, and the scale below depends on
    // the outcome.
    bool unit = mode == 0;
    for (int64_t k = 0; unit && k < samples; ++k) {
      const double v = sample(k);
      unit = v >= 0.0 && v <= 1.0;
    }
    const double scale = imgfile_value_max(array, mode, unit);
    if (per_pixel == 4) {
      for (int64_t k = 0; k < samples; ++k) out[k] = imgfile_scale_to_u8(sample(k), scale);
    } else {
      for (int64_t k = 0; k < count; ++k) {
        const unsigned char v = imgfile_scale_to_u8(sample(k), scale);
        // A grey value fills all three colour channels and the pixel is opaque.
        out[4 * k] = out[4 * k + 1] = out[4 * k + 2] = v;
        out[4 * k + 3] = 255;
      }
    }
  });
  if (width) *width = array->width;
  if (height) *height = array->height;
  return out;
}

int32_t pdf_write_pages(const char* path, const unsigned char* const* pages, const PdfText* const* layers, int32_t n,
                        int32_t width, int32_t height, char* message, size_t message_size) {
  return write_pages(path, pages, nullptr, nullptr, layers, n, width, height, message, message_size);
}

// Asks source for the pages in order from 0, one at a time, so the caller need not hold them all.
// The buffer it fills is reused, so it must not be kept between calls.
int32_t pdf_write_pages_from(const char* path, PdfPageSource source, void* context, const PdfText* const* layers,
                             int32_t n, int32_t width, int32_t height, char* message, size_t message_size) {
  return write_pages(path, nullptr, source, context, layers, n, width, height, message, message_size);
}

int32_t pdf_write_single_page(const char* path, const unsigned char* rgba, int32_t width, int32_t height,
                              const PdfText* layer, char* message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!rgba || width <= 0 || height <= 0) {
    text_copy_cut(message, message_size, kSavePdfMsgInvalidImage);
    return 0;
  }
  const uint64_t area = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Tested on the 64-bit product, before the file is opened. The message reports the size as raw
  // RGB, three bytes per pixel.
  if (area >= kPdfSinglePageMaxPixels) {
    if (message && message_size)
      std::snprintf(message, message_size, kSavePdfMsgSingleTooLarge, static_cast<unsigned long long>(3 * area));
    return 0;
  }
  // Arrays of one entry, so that a single page goes through the same writer as many. They live on
  // this stack frame, which lasts until write_layout returns.
  const unsigned char* pages[1] = {rgba};
  const PdfText* layers[1] = {layer};
  PageJob job{true, 1, width, height, layers, nullptr, const_cast<unsigned char**>(pages)};
  return write_layout(path, job, message, message_size);
}

// The page takes the size of the array. A null result means the conversion has already filled in
// the message; the RGBA copy is released on return.
int32_t pdf_write_image_page(const char* path, const char* array_name, const PdfText* layer, char* message,
                             size_t message_size) {
  int32_t width = 0, height = 0;
  const rt::owned<unsigned char> rgba(pdf_pixel_array_to_rgba(array_name, &width, &height, message, message_size));
  if (!rgba) return 0;
  return pdf_write_single_page(path, rgba.get(), width, height, layer, message, message_size);
}

int32_t pdf_write_image_pdf(const char* path, const char* array_name, char* message, size_t message_size) {
  return pdf_write_image_page(path, array_name, nullptr, message, message_size);
}
