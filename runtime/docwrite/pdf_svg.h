// SAVEPDF of an SVG element hash: a one-page vector PDF when every element is a shape it
// can express as path operators (y turned upward), else the pixel array the document was
// drawn from ("__svgmeta.canvas") as a picture page with the texts as an invisible layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/docwrite/pdf_writer.h"

// Value limits of the attribute reader (bytes kept; longer values are cut).
constexpr size_t kSvgAttrBytes = 127;
constexpr size_t kSvgPathDataBytes = 511;
constexpr size_t kSvgLineStyleBytes = 63;
constexpr size_t kSvgTextContentBytes = 8191;
// Control-point distance of a quarter circle drawn with one cubic Bezier.
constexpr double kSvgEllipseKappa = 0.5522847498307936;

// The path form (save sequence of SAVEPDF) and the #n form (#0 refused).
char* cmd_savepdf_svg(const char* path, const char* hash_name, int32_t report, int32_t line);
char* cmd_savepdf_svg_by_index(int32_t n, const char* hash_name, int32_t report, int32_t line);

// Converts the hash into path (a temporary sibling the caller created) at width x height:
// 1 with the counts of text and unsupported elements, or 0 with a message.
int32_t pdf_convert_svg(const char* path, const char* hash_name, int32_t width, int32_t height, int32_t* texts,
                        int32_t* unsupported, char* message, size_t message_size);
// True when the document found along the frames holds a text element or one the vector
// page cannot express, so that converting it needs the picture named by
// "__svgmeta.canvas"; false for a missing hash. Writes nothing.
bool pdf_svg_needs_canvas(const char* hash_name);
// The five-object vector page; 1 or 0 with the driver's kSafeMsgOpenError,
// kSafeMsgWriteError, kSafeMsgFlushError or kSafeMsgCloseError filled in.
int32_t pdf_write_vector_page(const char* path, int32_t width, int32_t height, const PdfText* content, char* message,
                              size_t message_size);

// One element's outcome: operators appended to content, a line added to the text layer,
// or nothing.
enum class SvgElementResult { kDrawn, kNothing, kText, kUnsupported };
// Handles one element text at page height: its operators or its text-layer line.
SvgElementResult pdf_svg_element(const char* element, int32_t page_height, PdfText* content, PdfText* layer);

// The value of name="..." or name='...' at the first "name=" of the element (no word
// boundary), cut to limit bytes; false when absent. The result is tracked text.
bool pdf_svg_attr_text(const char* element, const char* name, size_t limit, char** value);
// The value read as a number (trailing text ignored); false when no character converts.
bool pdf_svg_attr_number(const char* element, const char* name, double* value);
// rgba(r,g,b,a) or rgb(r,g,b) as channels 0..255 (alpha dropped); false otherwise.
bool pdf_parse_svg_color(const char* text, double rgb[3]);
// New tracked copy with &amp; &lt; &gt; &quot; &apos; decoded (other entities kept).
char* pdf_unescape_xml(const char* text);
// New tracked content between the first '>' and the following "</text>" (at most 8191
// bytes), or null.
char* pdf_svg_text_content(const char* element);
