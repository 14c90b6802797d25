// The PDF page writer of SAVEPDF: pages that are one full-page RGB picture each (composited
// over white, deflated row by row as it is written), with an optional invisible text layer
// in a non-embedded CJK font that makes the page searchable. The multi-page writer serves the
// text PDF, the single-page writer the pixel-array PDF and the picture page of an SVG hash.
// Writers return 1 or 0 with a message in the caller's buffer; they only write the file
// they are given (a temporary sibling made by file_create_temp_sibling) and never remove it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"

// A growable NUL-terminated text in tracked memory (text layers, page contents): the office
// savers' buffer, which owns its bytes and frees them when it goes.
using PdfText = OoxmlBuffer;

// Highest file position a writer lets the file reach; positions are kept in 32 bits.
constexpr int64_t kPdfMaxPosition = 2147483646;
// The image streams of a file stay below this. The pictures are deflated, and deflate
// stores at most 1032 bytes in one byte (a 258-byte match in two bits), so the guards before
// writing refuse only pictures that could not fit even so; the position limit while writing
// holds the rest.
constexpr uint64_t kPdfImageBytesLimit = 2147418111;
constexpr uint64_t kPdfDeflateMostRatio = 1032;
// Single page: the first picture size (in pixels) refused before writing.
constexpr uint64_t kPdfSinglePageMaxPixels = kPdfImageBytesLimit * kPdfDeflateMostRatio / 3 + 1;
// A deflated picture's /Length is written as blanks first and filled in once the stream is
// complete: room for the ten digits of any position below 2 GiB.
constexpr size_t kPdfLengthDigits = 10;
// Bytes of deflated picture gathered before each write.
constexpr size_t kPdfDeflateChunkBytes = 65536;
// Code units per bfchar block of the ToUnicode map.
constexpr int32_t kPdfCmapBlockUnits = 100;
// The content text of a page's picture is formatted into a buffer of this size, a text-layer
// line's head into one of the next.
constexpr size_t kPdfPictureContentBytes = 160;
constexpr size_t kPdfLayerHeadBytes = 256;

inline constexpr const char* kPdfHeader = "%PDF-1.4\n%\xC4\xE5\xF2\xE5\xEB\xA7\n";

// Appends addition (nothing for null or empty), growing the capacity from 1024 by doubling.
void pdf_text_append(PdfText* text, const char* addition);
// The same for count bytes.
void pdf_text_append_bytes(PdfText* text, const char* bytes, size_t count);
// Appends printf-formatted text.
void pdf_text_appendf(PdfText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Frees the bytes now; the text is empty again.
void pdf_text_free(PdfText* text);

// One invisible line of the text layer: "BT /F0 size Tf 3 Tr 1 0 0 1 x (page_height - y) Tm
// <UTF-16 hex> Tj ET\n", y measured downward from the top. Nothing when OPTION PDFTEXT is
// RASTER or the text is null or empty; a size not above 0 counts as 12.
void pdf_text_layer_line(PdfText* layer, double x, double y, double size, int32_t page_height, const char* text);
// New tracked text of "%04X" UTF-16 code units for a UTF-8 text: an invalid byte stands for
// its own value, surrogates and values past U+10FFFF become U+FFFD.
char* pdf_utf16_hex(const char* text);
// The reason "<what>: <system text>" of a failed file step into message (cut to fit), from
// one of the driver's formats (kSafeMsgOpenError ...) and errno.
void pdf_error_message(char* message, size_t size, const char* format, int error);
// The font codes of a file's text layers. The font reads two-byte codes (Identity-H): a
// UTF-16 unit of the layers stands for itself, and each distinct character above U+FFFF
// shown gets one code of the surrogate range, which no unit of the layers takes (a lone
// surrogate never reaches a layer), so a reader gives the character back whole. The codes
// go in ascending order of the characters; past the last code a character shows as U+FFFD.
constexpr uint32_t kPdfBeyondBmpCodes = 2048;
constexpr uint32_t kPdfReplacementCode = 0xFFFD;
struct PdfFontCodes {
  rt::vector<uint8_t> units;    // 65,536 flags: the units shown
  rt::vector<uint32_t> beyond;  // the characters above U+FFFF shown, ascending: code D800 + index
};
// Gathers the codes of every "<hex> Tj" group of the layers (absent layers allowed); a group
// holding a non-hex digit clears what was gathered and ends the scan of its layer.
void pdf_font_codes_collect(const PdfText* const* layers, int32_t count, PdfFontCodes* codes);
// The code of a character (any code point) under codes.
uint32_t pdf_font_code_of(const PdfFontCodes& codes, uint32_t character);
// Appends the layer to out with every "<hex> Tj" group in font codes (a surrogate pair
// becomes its one code); all else is copied as it is.
void pdf_layer_in_font_codes(const PdfText* layer, const PdfFontCodes& codes, PdfText* out);
// New tracked ToUnicode map of the codes, each mapped to what it stands for, in ascending
// order, in bfchar blocks of 100.
char* pdf_tounicode_cmap_of(const PdfFontCodes& codes);
// The map of the codes the layers show (pdf_font_codes_collect, then pdf_tounicode_cmap_of).
char* pdf_build_tounicode_cmap(const PdfText* const* layers, int32_t count);

// The pixel array as new tracked RGBA bytes (4 per pixel; grey arrays give v, v, v, 255),
// scaled to bytes by the array's value maximum; null with kSavePdfMsgNotPixelArray,
// kSavePdfMsgInvalidImageSize or kSavePdfMsgBufferTooSmall (savepdf_messages.h). A bad or
// missing name is fatal ("Invalid array name", "Array not found").
unsigned char* pdf_pixel_array_to_rgba(const char* array_name, int32_t* width, int32_t* height, char* message,
                                       size_t message_size);

// Fills rgba (width x height x 4 bytes) with page index; true when it could.
using PdfPageSource = bool (*)(int32_t index, unsigned char* rgba, void* context, char* message,
                               size_t message_size);

// The multi-page writer: n pages of width x height from the page images, each with its text
// layer (layers may be null, as may any one of them).
int32_t pdf_write_pages(const char* path, const unsigned char* const* pages, const PdfText* const* layers, int32_t n,
                        int32_t width, int32_t height, char* message, size_t message_size);
// The same file with each page image made by source just before it is written, into one
// reused buffer, so only one page picture is held at a time.
int32_t pdf_write_pages_from(const char* path, PdfPageSource source, void* context, const PdfText* const* layers,
                             int32_t n, int32_t width, int32_t height, char* message, size_t message_size);
// The single-page writer, with a text layer or none.
int32_t pdf_write_single_page(const char* path, const unsigned char* rgba, int32_t width, int32_t height,
                              const PdfText* layer, char* message, size_t message_size);
// The pixel array on one page of its own size, with a text layer or none.
int32_t pdf_write_image_page(const char* path, const char* array_name, const PdfText* layer, char* message,
                             size_t message_size);
int32_t pdf_write_image_pdf(const char* path, const char* array_name, char* message, size_t message_size);
