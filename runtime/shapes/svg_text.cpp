// SVG text elements: the escaped text, the font attributes of the FontState and, under an
// active transform, the drawing engine's user-to-pixel map written as a matrix.
#include "runtime/shapes/svg_text.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/text_layout.h"
#include "runtime/text/utf8_clean.h"

namespace {

// Stands in for a FontState size that is not above 0; NaN lands here too, because the comparison
// with 0 fails for it.
constexpr double kDefaultPoints = 12;

// Plain zero for a negative zero, so no "-0" reaches the element.
double tidy(double v) { return v + 0.0; }

// Builds the attribute run that goes between the position and the fill, so it starts with a space
// and ends after a closed quote. An empty name is first read as "default", which then selects the
// generic monospace family just as isDefault does. Another name is escaped, since a '"' or '&' in
// it would end or break the attribute.
rt::string font_attributes() {
  const FontState* f = font_state();
  const char* name = f->name[0] ? f->name : "default";
  const char* style = f->style[0] ? f->style : "Regular";
  const bool builtin = f->isDefault || text_ascii_iequal(name, "default");
  const bool bold = std::strstr(style, "Bold") || std::strstr(style, "bold");
  const bool italic = std::strstr(style, "Italic") || std::strstr(style, "italic") ||
                      std::strstr(style, "Oblique") || std::strstr(style, "oblique");
  const double size = f->size > 0 ? f->size : kDefaultPoints;
  rt::string out = " font-family=\"";
  out += builtin ? rt::string("monospace") : svg_escape_xml_text(name);
  svg_append_format(&out, "\" font-size=\"%.6g\" font-weight=\"%s\" font-style=\"%s\"", size,
                    bold ? "bold" : "normal", italic ? "italic" : "normal");
  return out;
}

}  // namespace

rt::string svg_escape_xml_text(const char* text) {
  rt::string out;
  if (text == nullptr) return out;
  utf8_clean_xml_each(text, std::strlen(text), [&](const char* piece, size_t n) { out.append(piece, n); });
  return out;
}

void cmd_draw_text_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                       const char* text) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  TextMetrics m{};
  font_measure_text(text, &m);
  int32_t ax = x, ay = y;
  // Aligns a copy of the anchor for the element. x and y stay as given because font_draw_text adds
  // the same offset itself; handing it ax and ay would shift the text twice.
  font_align_offset(t, &m, &ax, &ay);
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    font_draw_text(target, x, y, text);
    // The target is selected again after the draw, so the reads below do not rest on the pointer
    // fetched before it.
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash_name)) return;
  // With a clip the text is drawn once more, on a canvas of the target's size, and its pixels are
  // recorded in place of a text element. This branch returns before a sequence number is taken
  // here.
  if (t->draw.clipActive) {
    svg_create_temp_canvas(kSvgTextTempCanvas, t, w, h);
    font_draw_text(kSvgTextTempCanvas, x, y, text);
    ArrayDesc* canvas = draw_require_pixel_array(kSvgTextTempCanvas);
    svg_append_temp_raster(hash_name, target, canvas, w, h);
    return;
  }
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);
  const rt::string escaped = svg_escape_xml_text(text);
  const rt::string attributes = font_attributes();
  const FontState* f = font_state();
  const DrawState& s = t->draw;
  const bool math = draw_is_math_mode(&s);
  rt::string element;
  if (draw_transform_is_active(t)) {
    // The matrix applies scale first, then shear, then rotation, then the shift; math mode only
    // flips the sign of the angle. With rotate 30, scale 1 and no shear, math mode gives about
    // (0.866 0.5 -0.5 0.866), the other mode (0.866 -0.5 0.5 0.866).
    const double degrees = math ? s.rotate : -s.rotate;
    const double angle = degrees * std::numbers::pi / 180;
    const double sx = s.scaleX, sy = s.scaleY;
    const double kx = std::tan(s.shearX * std::numbers::pi / 180);
    const double ky = std::tan(s.shearY * std::numbers::pi / 180);
    const double co = std::cos(angle), si = std::sin(angle);
    const double a = co * sx - si * ky * sx;
    const double b = si * sx + co * ky * sx;
    const double c = co * kx * sy - si * sy;
    const double d = si * kx * sy + co * sy;
    // The shift is added last, so scale and rotation leave it alone. In math mode translateY
    // counts upwards: originY 100 and translateY 20 give 80.
    const double e = static_cast<double>(s.originX) + s.translateX;
    const double fy = static_cast<double>(s.originY) + (math ? -static_cast<double>(s.translateY) : s.translateY);
    // y is negated as a 64-bit value, since the negative of the lowest int32 does not fit in 32
    // bits.
    svg_append_format(&element,
                      "<text x=\"%d\" y=\"%lld\" transform=\"matrix(%.12g %.12g %.12g %.12g %.12g %.12g)\"",
                      ax, math ? -static_cast<long long>(ay) : static_cast<long long>(ay), tidy(a),
                      tidy(b), tidy(c), tidy(d), tidy(e), tidy(fy));
  } else {
    // Without a transform the anchor is mapped to its pixel here, so the element needs no matrix.
    int32_t px = 0, py = 0;
    draw_user_to_pixel(&s, ax, ay, &px, &py);
    svg_append_format(&element, "<text x=\"%d\" y=\"%d\"", px, py);
  }
  element += attributes;
  svg_append_format(&element, " fill=\"");
  element += svg_rgba_text(f->r, f->g, f->b, f->a);
  svg_append_format(&element, "\">");
  element += escaped;
  svg_append_format(&element, "</text>");
  hash_set_bytes(hash_name, svg_element_key(sequence).c_str(), element.data(), element.size());
  svg_write_meta(hash_name, w, h);
}
