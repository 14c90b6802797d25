// SAVEPDF of an SVG element hash: the attribute readers, the eight element kinds and their
// path operators, the five-object vector page, and the fall back to the canvas picture page
// when the document holds text or an element the operators cannot express.
#include "runtime/docwrite/pdf_svg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docwrite/savepdf.h"
#include "runtime/docwrite/savepdf_messages.h"
#include "runtime/docwrite/savesvg.h"
#include "runtime/docwrite/savesvg_messages.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/files.h"

namespace {

// The opt_code(kOptSavePdf) value at which write_svg refuses the save with a message instead of
// converting.
constexpr int32_t kSavePdfSystem = 2;

// A fill or stroke as the element gives it. Shapes test set before they paint; read_line does not,
// and relies on rgb staying black when no colour was read.
struct Paint {
  bool set = false;
  double rgb[3] = {0, 0, 0};
};

// The value of name="..." as pdf_svg_attr_text reads it, owned; null when absent.
rt::owned_text attribute(const char* element, const char* name, size_t limit) {
  char* value = nullptr;
  pdf_svg_attr_text(element, name, limit, &value);
  return rt::owned_text(value);
}

// An absent attribute, "none" and a colour pdf_parse_svg_color does not read all end as set ==
// false, so stroke="#ff0000" counts as no stroke here.
Paint read_paint(const char* element, const char* name) {
  Paint paint;
  if (const rt::owned_text text = attribute(element, name, kSvgAttrBytes)) {
    paint.set = std::strcmp(text.get(), "none") != 0 && pdf_parse_svg_color(text.get(), paint.rgb);
  }
  return paint;
}

// The fallback stands in both for an absent attribute and for one whose text does not start with a
// number.
double number_or(const char* element, const char* name, double fallback) {
  double v = 0;
  return pdf_svg_attr_number(element, name, &v) ? v : fallback;
}

// Widths below 1 are raised to 1: stroke-width="0.25" is drawn as 1, and an absent attribute gives
// 1 too.
double stroke_width(const char* element) {
  const double w = number_or(element, "stroke-width", 1);
  return w < 1 ? 1 : w;
}

// PDF takes no miter limit below 1, so smaller values are raised; 10 is the default when the
// attribute is absent.
double miter_limit(const char* element) {
  const double m = number_or(element, "stroke-miterlimit", 10);
  return m < 1 ? 1 : m;
}

// Gives the operand of the PDF operators J and j: 1 for the first word, 2 for the second. An
// absent attribute or any other word gives 0, which is a butt cap or a miter join.
int32_t style_code(const char* element, const char* name, const char* one, const char* two) {
  int32_t code = 0;
  if (const rt::owned_text text = attribute(element, name, kSvgLineStyleBytes)) {
    if (std::strcmp(text.get(), one) == 0) code = 1;
    if (std::strcmp(text.get(), two) == 0) code = 2;
  }
  return code;
}
int32_t line_cap(const char* element) { return style_code(element, "stroke-linecap", "round", "square"); }
int32_t line_join(const char* element) { return style_code(element, "stroke-linejoin", "round", "bevel"); }

// Colours are held as 0..255 while RG and rg take 0..1, so 51 becomes 0.2. Nothing is clamped
// here.
double channel(double c) { return c / 255.0; }

bool is_point_separator(char c) { return ascii_is_xml_space(c) || c == ','; }

// Appends "x y m " for the first point and "x y l " for the others; the number of points.
int64_t append_points(PdfText* content, const char* points, int32_t height) {
  int64_t count = 0;
  const char* p = points;
  // Reads number pairs until one does not convert, so broken text ends the list without an error
  // and the points before it stay. At height 100, "10,20 30,40 50" appends "10 80 m 30 60 l " and
  // returns 2; the lone 50 is dropped.
  for (;;) {
    while (is_point_separator(*p)) ++p;
    char* end = nullptr;
    const double x = plat_strtod_c(p, &end);
    if (end == p) break;
    p = end;
    while (is_point_separator(*p)) ++p;
    const double y = plat_strtod_c(p, &end);
    if (end == p) break;
    p = end;
    // SVG counts y downward from the top and PDF upward from the bottom, hence height - y. The
    // first point must be a move, because a PDF path cannot begin with a line.
    pdf_text_appendf(content, count == 0 ? "%.6g %.6g m " : "%.6g %.6g l ", x, height - y);
    ++count;
  }
  return count;
}

// The points of a polyline or polygon, whole: the operator text grows as they do.
rt::owned_text read_points(const char* element) { return attribute(element, "points", SIZE_MAX); }

SvgElementResult read_line(const char* e, int32_t h, PdfText* content) {
  double x1, y1, x2, y2;
  // All four coordinates are read before anything is appended, so an element reported as
  // unsupported leaves content as it was.
  if (!pdf_svg_attr_number(e, "x1", &x1) || !pdf_svg_attr_number(e, "y1", &y1) || !pdf_svg_attr_number(e, "x2", &x2) ||
      !pdf_svg_attr_number(e, "y2", &y2))
    return SvgElementResult::kUnsupported;
  const Paint stroke = read_paint(e, "stroke");  // unset: black
  // The q ... Q pair keeps the colour and width of this element from reaching the next one; the
  // other shapes do the same.
  pdf_text_appendf(content, "q %.6g %.6g %.6g RG %.6g w %.6g %.6g m %.6g %.6g l S Q\n", channel(stroke.rgb[0]),
                   channel(stroke.rgb[1]), channel(stroke.rgb[2]), stroke_width(e), x1, h - y1, x2, h - y2);
  return SvgElementResult::kDrawn;
}

// Unlike read_line, this needs a readable stroke colour: without one the element counts as
// unsupported and the document goes to the picture page. A fill attribute is not looked at.
SvgElementResult read_polyline(const char* e, int32_t h, PdfText* content) {
  rt::owned_text points = read_points(e);
  if (!points) return SvgElementResult::kUnsupported;
  const Paint stroke = read_paint(e, "stroke");
  if (!stroke.set) return SvgElementResult::kUnsupported;
  // The line style has to precede the points, but whether there are any is known only after
  // reading them. Building in a text of its own lets an empty list be dropped whole, with no
  // unmatched q left in content.
  PdfText ops;
  pdf_text_appendf(&ops, "q %d J %d j %.6g M %.6g %.6g %.6g RG %.6g w ", line_cap(e), line_join(e), miter_limit(e),
                   channel(stroke.rgb[0]), channel(stroke.rgb[1]), channel(stroke.rgb[2]), stroke_width(e));
  const int64_t count = append_points(&ops, points.get(), h);
  points.reset();
  if (count > 0) {
    pdf_text_append(&ops, "S Q\n");
    pdf_text_append_bytes(content, ops.data, ops.length);
  }
  return count > 0 ? SvgElementResult::kDrawn : SvgElementResult::kNothing;
}

// Needs at least one readable paint, otherwise it is unsupported; read_rect and draw_ellipse
// answer kNothing in that case. As in read_polyline, the operators reach content only when a point
// was read.
SvgElementResult read_polygon(const char* e, int32_t h, PdfText* content) {
  rt::owned_text points = read_points(e);
  if (!points) return SvgElementResult::kUnsupported;
  const Paint fill = read_paint(e, "fill");
  const Paint stroke = read_paint(e, "stroke");
  if (!fill.set && !stroke.set) return SvgElementResult::kUnsupported;
  PdfText ops;
  pdf_text_append(&ops, "q ");
  const int64_t count = append_points(&ops, points.get(), h);
  points.reset();
  if (count > 0) {
    // Closes the outline back to the first point, which SVG does for a polygon by itself. The
    // painting operator then depends on the paints: B fills and strokes, f fills, S strokes.
    pdf_text_append(&ops, "h ");
    if (fill.set && stroke.set) {
      pdf_text_appendf(&ops, "%.6g %.6g %.6g rg %d J %d j %.6g M %.6g %.6g %.6g RG %.6g w B Q\n", channel(fill.rgb[0]),
                       channel(fill.rgb[1]), channel(fill.rgb[2]), line_cap(e), line_join(e), miter_limit(e),
                       channel(stroke.rgb[0]), channel(stroke.rgb[1]), channel(stroke.rgb[2]), stroke_width(e));
    } else if (fill.set) {
      pdf_text_appendf(&ops, "%.6g %.6g %.6g rg f Q\n", channel(fill.rgb[0]), channel(fill.rgb[1]),
                       channel(fill.rgb[2]));
    } else {
      pdf_text_appendf(&ops, "%d J %d j %.6g M %.6g %.6g %.6g RG %.6g w S Q\n", line_cap(e), line_join(e),
                       miter_limit(e), channel(stroke.rgb[0]), channel(stroke.rgb[1]), channel(stroke.rgb[2]),
                       stroke_width(e));
    }
    pdf_text_append_bytes(content, ops.data, ops.length);
  }
  return count > 0 ? SvgElementResult::kDrawn : SvgElementResult::kNothing;
}

// Fill and stroke are two separate q ... Q groups, the stroke second so that it lies over the edge
// of the fill. With neither paint nothing is appended, yet the element counts as handled.
SvgElementResult read_rect(const char* e, int32_t h, PdfText* content) {
  double x, y, w, hh;
  if (!pdf_svg_attr_number(e, "x", &x) || !pdf_svg_attr_number(e, "y", &y) || !pdf_svg_attr_number(e, "width", &w) ||
      !pdf_svg_attr_number(e, "height", &hh))
    return SvgElementResult::kUnsupported;
  const Paint fill = read_paint(e, "fill");
  const Paint stroke = read_paint(e, "stroke");
  // SVG gives the top edge while the PDF operator re starts at the lower left corner: on a page
  // 100 high, y 10 and height 30 give a bottom of 60.
  const double bottom = h - y - hh;
  if (fill.set)
    pdf_text_appendf(content, "q %.6g %.6g %.6g rg %.6g %.6g %.6g %.6g re f Q\n", channel(fill.rgb[0]),
                     channel(fill.rgb[1]), channel(fill.rgb[2]), x, bottom, w, hh);
  if (stroke.set)
    pdf_text_appendf(content, "q %.6g %.6g %.6g RG %.6g w %.6g %.6g %.6g %.6g re S Q\n", channel(stroke.rgb[0]),
                     channel(stroke.rgb[1]), channel(stroke.rgb[2]), stroke_width(e), x, bottom, w, hh);
  return fill.set || stroke.set ? SvgElementResult::kDrawn : SvgElementResult::kNothing;
}

// The four quarter curves of an ellipse centred on (cx, H - cy).
void append_ellipse_curves(PdfText* content, double X, double Y, double a, double b) {
  // Distances of the control points from the axis points; a radius of 100 gives about 55.23.
  const double p = kSvgEllipseKappa * a, q = kSvgEllipseKappa * b;
  // Starts at the rightmost point and goes by the top, left and bottom back to it, one curve per
  // quarter. The last curve ends on the start point, so no closing h is appended.
  pdf_text_appendf(content, "%.6g %.6g m ", X + a, Y);
  pdf_text_appendf(content, "%.6g %.6g %.6g %.6g %.6g %.6g c ", X + a, Y + q, X + p, Y + b, X, Y + b);
  pdf_text_appendf(content, "%.6g %.6g %.6g %.6g %.6g %.6g c ", X - p, Y + b, X - a, Y + q, X - a, Y);
  pdf_text_appendf(content, "%.6g %.6g %.6g %.6g %.6g %.6g c ", X - a, Y - q, X - p, Y - b, X, Y - b);
  pdf_text_appendf(content, "%.6g %.6g %.6g %.6g %.6g %.6g c ", X + p, Y - b, X + a, Y - q, X + a, Y);
}

// Serves circles, with a equal to b, and ellipses. h is the page height, not that of the shape.
// The curves are appended once per paint, since the painting operator f uses up the path and the
// stroke needs a new one.
SvgElementResult draw_ellipse(const char* e, int32_t h, double cx, double cy, double a, double b, PdfText* content) {
  const Paint fill = read_paint(e, "fill");
  const Paint stroke = read_paint(e, "stroke");
  const double X = cx, Y = h - cy;
  if (fill.set) {
    pdf_text_appendf(content, "q %.6g %.6g %.6g rg ", channel(fill.rgb[0]), channel(fill.rgb[1]), channel(fill.rgb[2]));
    append_ellipse_curves(content, X, Y, a, b);
    pdf_text_append(content, "f Q\n");
  }
  if (stroke.set) {
    pdf_text_appendf(content, "q %.6g %.6g %.6g RG %.6g w ", channel(stroke.rgb[0]), channel(stroke.rgb[1]),
                     channel(stroke.rgb[2]), stroke_width(e));
    append_ellipse_curves(content, X, Y, a, b);
    pdf_text_append(content, "S Q\n");
  }
  return fill.set || stroke.set ? SvgElementResult::kDrawn : SvgElementResult::kNothing;
}

SvgElementResult read_circle(const char* e, int32_t h, PdfText* content) {
  double cx, cy, r;
  if (!pdf_svg_attr_number(e, "cx", &cx) || !pdf_svg_attr_number(e, "cy", &cy) || !pdf_svg_attr_number(e, "r", &r))
    return SvgElementResult::kUnsupported;
  return draw_ellipse(e, h, cx, cy, r, r, content);
}

SvgElementResult read_ellipse(const char* e, int32_t h, PdfText* content) {
  double cx, cy, rx, ry;
  if (!pdf_svg_attr_number(e, "cx", &cx) || !pdf_svg_attr_number(e, "cy", &cy) || !pdf_svg_attr_number(e, "rx", &rx) ||
      !pdf_svg_attr_number(e, "ry", &ry))
    return SvgElementResult::kUnsupported;
  return draw_ellipse(e, h, cx, cy, rx, ry, content);
}

SvgElementResult read_path(const char* e, int32_t h, PdfText* content) {
  // The path data is cut at kSvgPathDataBytes before it is scanned, so the numbers have to lie
  // within that length.
  rt::owned_text d = attribute(e, "d", kSvgPathDataBytes);
  if (!d) return SvgElementResult::kUnsupported;
  double v[8];
  // Takes one form of path: a move and one absolute cubic curve, as in "M 10 20 C 30 40, 50 60, 70
  // 80". The commas must directly follow the second number of a pair. "M 10,20 C ..." stops after
  // one number and is unsupported; whatever follows the eighth number is not examined.
  const int matched = std::sscanf(d.get(), "M %lf %lf C %lf %lf, %lf %lf, %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6], &v[7]);
  d.reset();
  const Paint stroke = read_paint(e, "stroke");
  if (matched != 8 || !stroke.set) return SvgElementResult::kUnsupported;
  pdf_text_appendf(content, "q %.6g %.6g %.6g RG %.6g w %.6g %.6g m %.6g %.6g %.6g %.6g %.6g %.6g c S Q\n",
                   channel(stroke.rgb[0]), channel(stroke.rgb[1]), channel(stroke.rgb[2]), stroke_width(e), v[0],
                   h - v[1], v[2], h - v[3], v[4], h - v[5], v[6], h - v[7]);
  return SvgElementResult::kDrawn;
}

// Writes to the text layer, not to the page operators. Its kText result alone is enough to make
// pdf_convert_svg choose the picture page, even when the text is empty and adds no line.
SvgElementResult read_text(const char* e, int32_t h, PdfText* layer) {
  double x, y;
  if (!pdf_svg_attr_number(e, "x", &x) || !pdf_svg_attr_number(e, "y", &y)) return SvgElementResult::kUnsupported;
  const rt::owned_text content(pdf_svg_text_content(e));
  if (!content) return SvgElementResult::kUnsupported;
  const double size = number_or(e, "font-size", 12);
  // Entities are decoded before the layer turns the text into hex, so "&lt;" is found as "<" by a
  // reader searching the page. The decoded copy lives until the end of this statement, which is
  // long enough for the call.
  pdf_text_layer_line(layer, x, y, size, h, rt::owned_text(pdf_unescape_xml(content.get())).get());
  return SvgElementResult::kText;
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// --- The SAVEPDF form ---------------------------------------------------------------------

struct SvgInput {
  // Borrowed from the caller of the command; it must outlive the save call.
  const char* hash_name;
  // The counts are mutable because the form's callbacks receive the input as const: write_svg
  // fills them and notices reads them afterwards from the same object.
  mutable int32_t texts = 0;
  mutable int32_t unsupported = 0;
};

// Tests the hash by name and keeps no pointer to it; pdf_convert_svg looks it up again and reports
// the same message if it is gone by then.
bool check_hash(const void* input, char* message, size_t message_size) {
  if (hash_find(static_cast<const SvgInput*>(input)->hash_name)) return true;
  std::snprintf(message, message_size, "%s", kSaveSvgMsgHashNotFound);
  return false;
}

int32_t write_svg(const char* path, const void* input, char* message, size_t message_size) {
  const auto* svg = static_cast<const SvgInput*>(input);
  const int32_t width = svgfile_meta_side(svg->hash_name, "__svgmeta.width");
  const int32_t height = svgfile_meta_side(svg->hash_name, "__svgmeta.height");
  // Tested before pdf_convert_svg, so a refused save does not open the output path.
  if (opt_code(kOptSavePdf) == kSavePdfSystem) {
    std::snprintf(message, message_size, "%s", kSavePdfMsgSystemRefused);
    return 0;
  }
  return pdf_convert_svg(path, svg->hash_name, width, height, &svg->texts, &svg->unsupported, message, message_size);
}

// Gives one notice per kind, however many elements were counted. The counts stay 0 when the
// conversion failed, because pdf_convert_svg hands them over only on success.
void notices(const char* path, const void* input, int32_t line) {
  const auto* svg = static_cast<const SvgInput*>(input);
  if (svg->texts > 0) pdf_log_notice(path, line, kSavePdfNoteSvgText);
  if (svg->unsupported > 0) pdf_log_notice(path, line, kSavePdfNoteSvgUnsupported);
}

// The callbacks cast their input to SvgInput without a check, so this form may be used only with a
// pointer to one, as the two commands at the end do.
const PdfSaveForm kSvgForm = {check_hash, write_svg, notices, kSavePdfMsgSvgWrite};

}  // namespace

bool pdf_svg_attr_text(const char* element, const char* name, size_t limit, char** value) {
  *value = nullptr;
  if (!element || !name || !*name) return false;
  const size_t name_length = std::strlen(name);
  const char* p = element;
  for (;;) {
    // A hit counts only when "=" follows directly, otherwise the search goes on one byte later.
    // Looking for "stroke" in stroke-width="2" stroke="none" therefore passes over the first hit
    // and stops at the second.
    p = std::strstr(p, name);
    if (!p) return false;
    if (p[name_length] == '=') break;
    ++p;
  }
  const char* q = p + name_length + 1;
  // The quote must follow the "=" at once; with a space between them the attribute counts as
  // absent, and no later occurrence is tried.
  if (*q != '"' && *q != '\'') return false;
  // The value ends at the same kind of quote that opened it, so a double-quoted value may hold
  // single quotes.
  const char* close = std::strchr(q + 1, *q);
  if (!close) return false;
  size_t length = static_cast<size_t>(close - (q + 1));
  // The cut counts bytes, not characters, and is not reported to the caller.
  if (length > limit) length = limit;
  char* out = static_cast<char*>(mem_alloc(length + 1));
  std::memcpy(out, q + 1, length);
  out[length] = 0;
  *value = out;
  return true;
}

// Leaves *value untouched on failure, so callers must test the result before using it. A text such
// as "12px" gives 12.
bool pdf_svg_attr_number(const char* element, const char* name, double* value) {
  const rt::owned_text text = attribute(element, name, kSvgAttrBytes);
  if (!text) return false;
  char* end = nullptr;
  const double v = plat_strtod_c(text.get(), &end);
  if (end == text.get()) return false;
  *value = v;
  return true;
}

bool pdf_parse_svg_color(const char* text, double rgb[3]) {
  if (!text) return false;
  double r, g, b, a;
  // %lf skips blanks before a number, so "rgb(255, 0, 0)" is read, but a blank before a comma or a
  // percent sign stops the scan. The count comes from the numbers alone: a lacking final
  // parenthesis goes unnoticed. rgb is written on success only, which read_paint needs to keep its
  // black default.
  if (std::sscanf(text, "rgba(%lf,%lf,%lf,%lf)", &r, &g, &b, &a) == 4 ||
      std::sscanf(text, "rgb(%lf,%lf,%lf)", &r, &g, &b) == 3) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    return true;
  }
  return false;
}

char* pdf_unescape_xml(const char* text) {
  static const struct {
    const char* entity;
    char byte;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  const char* p = text ? text : "";
  // Decoding only shortens the text, as entities of four to six bytes become one, so the length of
  // the input is enough room.
  char* out = static_cast<char*>(mem_alloc(std::strlen(p) + 1));
  size_t n = 0;
  while (*p) {
    bool decoded = false;
    if (*p == '&') {
      // Decoded bytes are not read again: "&amp;lt;" becomes "&lt;" and not "<". An "&" that opens
      // none of the five entities is copied as it is.
      for (const auto& e : kEntities) {
        const size_t len = std::strlen(e.entity);
        if (std::strncmp(p, e.entity, len) == 0) {
          out[n++] = e.byte;
          p += len;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out[n++] = *p++;
  }
  out[n] = 0;
  return out;
}

char* pdf_svg_text_content(const char* element) {
  if (!element) return nullptr;
  // The first '>' is taken as the end of the opening tag. Tags nested in the content are not
  // removed; they become part of the returned text.
  const char* open = std::strchr(element, '>');
  if (!open) return nullptr;
  const char* close = std::strstr(open + 1, "</text>");
  if (!close) return nullptr;
  size_t length = static_cast<size_t>(close - (open + 1));
  if (length > kSvgTextContentBytes) length = kSvgTextContentBytes;
  char* out = static_cast<char*>(mem_alloc(length + 1));
  std::memcpy(out, open + 1, length);
  out[length] = 0;
  return out;
}

// Chooses the reader by the start of the text, so the element must begin at its first byte with
// "<" and the name; leading blanks make it unsupported. One unsupported element is enough to move
// the whole document to the picture page.
SvgElementResult pdf_svg_element(const char* e, int32_t h, PdfText* content, PdfText* layer) {
  if (starts_with(e, "<line")) return read_line(e, h, content);
  if (starts_with(e, "<polyline")) return read_polyline(e, h, content);
  if (starts_with(e, "<polygon")) return read_polygon(e, h, content);
  if (starts_with(e, "<rect")) return read_rect(e, h, content);
  if (starts_with(e, "<circle")) return read_circle(e, h, content);
  if (starts_with(e, "<path")) return read_path(e, h, content);
  if (starts_with(e, "<ellipse")) return read_ellipse(e, h, content);
  if (starts_with(e, "<text")) return read_text(e, h, layer);
  return SvgElementResult::kUnsupported;
}

int32_t pdf_write_vector_page(const char* path, int32_t width, int32_t height, const PdfText* content, char* message,
                              size_t message_size) {
  if (message && message_size) message[0] = 0;
  FILE* stream = file_open_output(path);
  if (!stream) {
    pdf_error_message(message, message_size, kSafeMsgOpenError, errno);
    return 0;
  }
  // Indexed by object number; entry 0 stays unused because the table's free entry is written as
  // fixed text.
  long offsets[5] = {0, 0, 0, 0, 0};
  // Null or empty content still gives a whole file: a blank page with a stream of length 0.
  const size_t length = content && content->data ? content->length : 0;
  // After the first failure ok stays false and the && skips the writes that follow, so one test
  // near the end covers them. The offsets taken by then no longer matter.
  bool ok = std::fputs(kPdfHeader, stream) >= 0;
  offsets[1] = std::ftell(stream);
  ok = ok && std::fputs("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", stream) >= 0;
  offsets[2] = std::ftell(stream);
  ok = ok && std::fputs("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n", stream) >= 0;
  offsets[3] = std::ftell(stream);
  ok = ok && std::fprintf(stream, "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R >>\nendobj\n",
                          width, height) >= 0;
  offsets[4] = std::ftell(stream);
  // Length covers the operators alone; the line break written before endstream is outside the
  // count.
  ok = ok && std::fprintf(stream, "4 0 obj\n<< /Length %u >>\nstream\n", static_cast<unsigned>(length)) >= 0;
  if (ok && length && std::fwrite(content->data, 1, length, stream) != length) {
    // The message is made before fclose, which could change errno. The same order holds in the
    // failure branches below. The file is left at path for the caller to deal with.
    pdf_error_message(message, message_size, kSafeMsgWriteError, errno);
    std::fclose(stream);
    return 0;
  }
  ok = ok && std::fputs("\nendstream\nendobj\n", stream) >= 0;
  const long xref = std::ftell(stream);
  ok = ok && std::fputs("xref\n0 5\n0000000000 65535 f \n", stream) >= 0;
  // An xref entry has to be exactly 20 bytes, here ten digits, five digits, "n", the blanks
  // between them and the line end. Readers compute an entry's place from that size.
  for (int k = 1; k <= 4; ++k) ok = ok && std::fprintf(stream, "%010ld 00000 n \n", offsets[k]) >= 0;
  ok = ok && std::fprintf(stream, "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", xref) >= 0;
  if (!ok) {
    pdf_error_message(message, message_size, kSafeMsgWriteError, errno);
    std::fclose(stream);
    return 0;
  }
  // Flushed apart from closing so that the two failures get their own messages.
  if (std::fflush(stream) != 0) {
    pdf_error_message(message, message_size, kSafeMsgFlushError, errno);
    std::fclose(stream);
    return 0;
  }
  if (std::fclose(stream) != 0) {
    pdf_error_message(message, message_size, kSafeMsgCloseError, errno);
    return 0;
  }
  return 1;
}

namespace {

// Every visible element in sorted key order: operators into content, text lines into layer,
// texts and unsupported elements counted.
void convert_elements(HashVar* hash, int32_t height, PdfText* content, PdfText* layer, int32_t* texts,
                      int32_t* unsupported) {
  // The sorted keys must be brought up to date before they are read. Their order is also the
  // painting order: a shape with a later key covers one with an earlier key.
  hash_rebuild_sorted_view(hash);
  for (int32_t i = 0; i < hash->sorted_count; ++i) {
    const char* key = hash->sorted_keys[i];
    if (!hash_is_visible_key(key)) continue;
    switch (pdf_svg_element(hash_value_to_text(&hash->sorted_entries[i]->value), height, content, layer)) {
      case SvgElementResult::kText:
        ++*texts;
        break;
      case SvgElementResult::kUnsupported:
        ++*unsupported;
        break;
      // kDrawn and kNothing need no count, as neither stands in the way of the vector page.
      default:
        break;
    }
  }
}

}  // namespace

bool pdf_svg_needs_canvas(const char* hash_name) {
  HashVar* hash = hash_find(hash_name);
  if (!hash) return false;
  PdfText content, layer;
  int32_t texts = 0, unsupported = 0;
  // Runs the real conversion into texts that are then dropped, so the answer matches what
  // pdf_convert_svg will decide. The height of 0 moves the coordinates but has no effect on an
  // element's result.
  convert_elements(hash, 0, &content, &layer, &texts, &unsupported);
  return texts > 0 || unsupported > 0;
}

// Converts the elements first and picks the page kind from the counts. A single text or
// unsupported element makes the whole document a picture: the operators gathered in content are
// dropped and only the layer goes along.
int32_t pdf_convert_svg(const char* path, const char* hash_name, int32_t width, int32_t height, int32_t* texts,
                        int32_t* unsupported, char* message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  int32_t text_count = 0, unsupported_count = 0;
  HashVar* hash = hash_find(hash_name);
  if (!hash) {
    std::snprintf(message, message_size, "%s", kSaveSvgMsgHashNotFound);
    return 0;
  }
  PdfText content, layer;
  convert_elements(hash, height, &content, &layer, &text_count, &unsupported_count);
  int32_t result = 0;
  if (text_count > 0 || unsupported_count > 0) {
    const char* canvas = hash_get_text(hash_name, "__svgmeta.canvas");
    // A private copy with null turned into an empty text, so an absent name and an empty one take
    // the same path to the message below.
    const rt::owned_text canvas_name(mem_strdup(canvas ? canvas : ""));
    if (*canvas_name && array_find(canvas_name.get())) {
      // The page takes its size from the pixel array, not from width and height. The layer lines
      // were placed with height, so the text lies over its picture only when the array has the
      // document's height.
      result = pdf_write_image_page(path, canvas_name.get(), &layer, message, message_size);
    } else {
      std::snprintf(message, message_size, "%s", kSavePdfMsgSvgNoCanvas);
    }
  } else {
    result = pdf_write_vector_page(path, width, height, &content, message, message_size);
  }
  // The counts are handed over only with a written file; after a failure the caller's values
  // stand.
  if (result) {
    if (texts) *texts = text_count;
    if (unsupported) *unsupported = unsupported_count;
  }
  return result;
}

char* cmd_savepdf_svg(const char* path, const char* hash_name, int32_t report, int32_t line) {
  // A null name becomes an empty one, so the callbacks have a string to look up. The input lives
  // on this stack frame and is borrowed for the call.
  SvgInput input{hash_name ? hash_name : ""};
  return pdf_save_with(kSvgForm, path, &input, report, line);
}

char* cmd_savepdf_svg_by_index(int32_t n, const char* hash_name, int32_t report, int32_t line) {
  SvgInput input{hash_name ? hash_name : ""};
  return pdf_save_by_index_with(kSvgForm, n, &input, report, line);
}
