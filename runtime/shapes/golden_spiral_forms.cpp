// The golden spiral's three DRAW entries over its generator and guide painter. The SVG
// elements are built in growing strings; the font family is written XML-escaped.
#include "runtime/shapes/golden_spiral_forms.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/golden_spiral.h"
#include "runtime/shapes/parametric_curves.h"
#include "runtime/shapes/shapes_messages.h"
#include "runtime/shapes/svg_text.h"

namespace {

// The SVG label font size when the FontState has none.
constexpr double kDefaultLabelSize = 12;

struct Rect {
  double x, y, w, h;
};
struct Colour {
  uint8_t r, g, b, a;
};
// The colour arguments of the raster and SVG entries, as given.
struct GuideColours {
  // The two set flags tell whether the four numbers after each were given; when a flag is 0 those
  // numbers are not read.
  int32_t guide_set;
  double guide_r, guide_g, guide_b, guide_a;
  int32_t label_set;
  double label_r, label_g, label_b, label_a;
};

// NULL counts as false, so a missing guides argument asks for no guides.
bool truthy(double v) { return !rt_is_null(v) && v != 0; }

uint8_t channel(double v) { return static_cast<uint8_t>(num_round_int32(draw_clamp_channel(v))); }
Colour colour_of(double r, double g, double b, double a) { return {channel(r), channel(g), channel(b), channel(a)}; }

// The generated spiral and, when asked, its guide records; freed with the object.
struct Spiral {
  IntPoint* points = nullptr;
  int32_t count = 0;
  GoldenGuide* guides = nullptr;
  int32_t guide_count = 0;
  // The object owns both blocks for the length of one DRAW entry. Without with_guides the
  // generator receives null pointers and makes no records, so guides stays null and serves as the
  // flag the drawing code tests.
  Spiral(const Rect& r, double steps, const char* dir, const char* corner, bool with_guides) {
    points = curve_golden_spiral_points(kGoldenSpiralNoteLabelDraw, r.x, r.y, r.w, r.h, steps, dir, corner, &count,
                                        with_guides ? &guides : nullptr, with_guides ? &guide_count : nullptr);
  }
  ~Spiral() {
    mem_free(points);
    mem_free(guides);
  }
  // A copy would hold the same two pointers and free them a second time.
  Spiral(const Spiral&) = delete;
  Spiral& operator=(const Spiral&) = delete;
};

// Raster form of a generated spiral on a selected pixel array: nothing without points.
void draw_spiral(ArrayDesc* t, int32_t w, int32_t h, const Rect& r, const Spiral& s, const GuideColours& c) {
  // The generator can return an empty list, for instance when a side of the rectangle is 0.5 or
  // less and no square is cut. The guide figure is then left out as well.
  if (s.count <= 0) return;
  array_make_unique(t);
  // The transform goes into a copy because the spiral must keep its user coordinates: the SVG
  // entry may draw it as pixels and then write the same points as an element.
  IntPoint* pixels = draw_transform_points_copy(t, s.points, 0, s.count);
  draw_polyline_raster(t, w, h, pixels, s.count, 0);
  mem_free(pixels);
  if (s.guides) {
    // The records are in user coordinates too, so the flag 1 tells the painter to transform them,
    // matching the spiral's own line.
    curve_golden_spiral_guides(t, w, h, r.x, r.y, r.w, r.h, s.guides, s.guide_count, 1, c.guide_set,
                               c.guide_r, c.guide_g, c.guide_b, c.guide_a, c.label_set, c.label_r,
                               c.label_g, c.label_b, c.label_a);
  }
}

// Rounds before transforming, as the raster guide painter does, so the SVG lines fall on the same
// pixels as the painted ones.
IntPoint pixel_of(const ArrayDesc* t, double x, double y) {
  IntPoint p{};
  draw_user_to_pixel(&t->draw, num_round_int32(x), num_round_int32(y), &p.x, &p.y);
  return p;
}

// The font attributes of the label text elements.
rt::string font_attributes() {
  const FontState* f = font_state();
  // The built-in font is recognised by its flag or by the name "default" in either case, and is
  // written as monospace because it has no family name of its own.
  const bool builtin = f->isDefault || text_ascii_equal_nocase(f->name, "default");
  // Just the family is free text and needs escaping; weight and style below come from fixed words.
  const rt::string family = builtin ? rt::string("monospace") : svg_escape_xml_text(f->name);
  const char* weight = text_contains_nocase(f->style, "bold") ? "bold" : "normal";
  // Oblique styles are written as italic. Bold and italic are looked for anywhere in the style
  // text, so "Bold Italic" sets both.
  const bool italic = text_contains_nocase(f->style, "italic") || text_contains_nocase(f->style, "oblique");
  rt::string out;
  svg_append_format(&out, " font-family=\"%s\" font-size=\"%.6g\" font-weight=\"%s\" font-style=\"%s\"",
                    family.c_str(), f->size > 0 ? f->size : kDefaultLabelSize, weight, italic ? "italic" : "normal");
  return out;
}

// Uses the current number for the key and then advances the caller's counter, so consecutive calls
// get consecutive keys.
void store(const char* hash_name, int64_t* sequence, const rt::string& element) {
  hash_set_bytes(hash_name, svg_element_key((*sequence)++).c_str(), element.data(), element.size());
}

// Outer rectangle, then per record its line and its label.
void guide_elements(const char* hash_name, const ArrayDesc* t, int64_t* sequence, const Rect& r,
                    const Spiral& s, const Colour& guide, const Colour& label,
                    const rt::string& stroke_attributes) {
  const rt::string guide_rgba = svg_rgba_text(guide.r, guide.g, guide.b, guide.a);
  const rt::string label_rgba = svg_rgba_text(label.r, label.g, label.b, label.a);
  // Each corner is transformed by itself and the outline is written as a polyline, so it stays
  // correct when the transform does not keep the rectangle upright. Repeating the first corner
  // closes it.
  const IntPoint corners[4] = {pixel_of(t, r.x, r.y), pixel_of(t, r.x + r.w, r.y),
                               pixel_of(t, r.x + r.w, r.y + r.h), pixel_of(t, r.x, r.y + r.h)};
  rt::string outline;
  svg_append_format(&outline, "<polyline points=\"%d,%d %d,%d %d,%d %d,%d %d,%d\" fill=\"none\" stroke=\"%s\" %s />",
                    corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x, corners[2].y,
                    corners[3].x, corners[3].y, corners[0].x, corners[0].y, guide_rgba.c_str(),
                    stroke_attributes.c_str());
  store(hash_name, sequence, outline);
  // The font does not change inside the loop, so its attributes are built once and reused for
  // every label.
  const rt::string font = font_attributes();
  for (int32_t i = 0; i < s.guide_count; ++i) {
    const GoldenGuide& g = s.guides[i];
    // Steps that never ran left side 0 and have no line to write.
    if (!(g.side > 0)) continue;
    const IntPoint a = pixel_of(t, g.x0, g.y0), b = pixel_of(t, g.x1, g.y1);
    rt::string line;
    svg_append_format(&line, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" %s />", a.x, a.y, b.x,
                      b.y, guide_rgba.c_str(), stroke_attributes.c_str());
    store(hash_name, sequence, line);
    GoldenLabel text;
    // The same test as the raster painter's, so both forms label the same squares. A refused
    // square keeps its line, which is already stored.
    if (!curve_golden_guide_label(g, &text)) continue;
    const int32_t mid_x = num_round_int32((g.x0 + g.x1) * 0.5);
    const int32_t mid_y = num_round_int32((g.y0 + g.y1) * 0.5);
    const int32_t lx = text.vertical ? mid_x + 2 : mid_x - text.width / 2;
    const int32_t ly = text.vertical ? mid_y - 2 : mid_y + 2;
    rt::string element;
    svg_append_format(&element, "<text x=\"%d\" y=\"%d\"%s fill=\"%s\">%s</text>", lx, ly, font.c_str(),
                      label_rgba.c_str(), text.text);
    store(hash_name, sequence, element);
  }
}

}  // namespace

void cmd_draw_golden_spiral(const char* target, double x, double y, double w, double h,
                            double steps, const char* dir, double guides, const char* start_corner,
                            int32_t guide_set, double guide_r, double guide_g, double guide_b,
                            double guide_a, int32_t label_set, double label_r, double label_g,
                            double label_b, double label_a) {
  int32_t pw = 0, ph = 0;
  // The target is checked before the spiral is generated, and its size is needed later for
  // clipping the lines.
  draw_require_pixel_array(target, &pw, &ph);
  ArrayDesc* t = draw_select_target(target);
  array_make_unique(t);
  const Rect r{x, y, w, h};
  // The spiral lives until the end of the entry, and its destructor releases both lists.
  const Spiral s(r, steps, dir, start_corner, truthy(guides));
  draw_spiral(t, pw, ph, r, s,
              {guide_set, guide_r, guide_g, guide_b, guide_a, label_set, label_r, label_g, label_b, label_a});
}

void cmd_draw_golden_spiral_array(const char* result, const char* target, double x, double y,
                                  double w, double h, double steps, const char* dir,
                                  double guides, const char* start_corner) {
  (void)guides;
  // Nothing is painted here, yet the target still has to be a pixel array and becomes the selected
  // one, as in the other two entries.
  draw_require_pixel_array(target);
  draw_select_target(target);
  // The result holds spiral points alone, so records are never requested, whatever guides says.
  const Spiral s({x, y, w, h}, steps, dir, start_corner, false);
  const int64_t base = array_option_base();
  if (s.count <= 0) {
    // An upper bound one below the base makes an empty array: -1 for base 0, 0 for base 1.
    cmd_dim(result, static_cast<double>(base) - 1)->used_count = 0;
    return;
  }
  // Each point takes two slots, x then y. Three points with base 1 fill indexes 1 to 6.
  const int64_t elements = 2 * static_cast<int64_t>(s.count);
  // Checked in 64 bits before the buffer is allocated and the array dimensioned, which also keeps
  // the later cast of elements to int32 in range.
  if (base + elements - 1 > kMaxDimUpperIndex) rt_raise_error(kDrawMsgCurveOutOfMemory);
  rt::vector<double> values(static_cast<size_t>(elements));
  for (int32_t i = 0; i < s.count; ++i) {
    values[2 * static_cast<size_t>(i)] = s.points[i].x;
    values[2 * static_cast<size_t>(i) + 1] = s.points[i].y;
  }
  ArrayDesc* d = cmd_dim(result, static_cast<double>(base + elements - 1));
  array_write_numbers(d, base, elements, values.data());
  d->used_count = static_cast<int32_t>(elements);
}

void cmd_draw_golden_spiral_svg(const char* hash_name, const char* target, double x, double y,
                                double w, double h, double steps, const char* dir, double guides,
                                const char* start_corner, int32_t guide_set, double guide_r,
                                double guide_g, double guide_b, double guide_a, int32_t label_set,
                                double label_r, double label_g, double label_b, double label_a) {
  int32_t pw = 0, ph = 0;
  draw_require_pixel_array(target, &pw, &ph);
  ArrayDesc* t = draw_select_target(target);
  const Rect r{x, y, w, h};
  // Generated once and shared by the raster and the SVG output, because a second run would repeat
  // the notes about unknown words.
  const Spiral s(r, steps, dir, start_corner, truthy(guides));
  const GuideColours colours{guide_set, guide_r, guide_g, guide_b, guide_a,
                             label_set, label_r, label_g, label_b, label_a};
  const int32_t mode = t->draw.outputMode;
  // Any mode but pure vector paints the pixels; a mode that is neither pure vector nor pure raster
  // goes on to write the SVG as well.
  if (mode != kOutputVector) {
    // The raster copy of the list generated above: the same points, and the notes once.
    draw_spiral(t, pw, ph, r, s, colours);
    t = draw_select_target(target);
  }
  // Raster output is finished at this point, and without a hash name there is nowhere to store
  // elements.
  if (mode == kOutputRaster || !hash_name || !*hash_name) return;
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  int64_t sequence = svg_next_sequence(hash_name);
  // A reference to the shared register, not a copy. The guide painter above has already put the
  // original stroke back, so the colours read below are the user's own.
  const Paint& stroke = paint_registers()->stroke;
  // With a resolvable image stroke or an active clip, the figure is painted on a temporary canvas
  // and added to the hash as a raster element in place of the vector elements.
  if ((stroke.kind == kPaintImage && paint_image_resolve(&stroke)) || t->draw.clipActive) {
    svg_create_temp_canvas(kGoldenSvgCanvas, t, pw, ph);
    ArrayDesc* canvas = draw_select_target(kGoldenSvgCanvas);
    // The same routine as for the target itself, so the spiral and its guides look alike in both
    // outputs.
    draw_spiral(canvas, pw, ph, r, s, colours);
    svg_append_temp_raster(hash_name, target, draw_require_pixel_array(kGoldenSvgCanvas), pw, ph);
    return;
  }
  const rt::string attributes = svg_stroke_attributes(t);
  // Without a guide colour the guides take the current stroke colour, and without a label colour
  // the labels take whatever the guides use.
  const Colour guide = guide_set ? colour_of(guide_r, guide_g, guide_b, guide_a)
                                 : Colour{stroke.r, stroke.g, stroke.b, stroke.a};
  const Colour label = label_set ? colour_of(label_r, label_g, label_b, label_a) : guide;
  // Runs before the spiral is written and advances sequence past its elements, so the polyline
  // below gets the next free key instead of overwriting one of them.
  if (s.guides) guide_elements(hash_name, t, &sequence, r, s, guide, label, attributes);
  if (s.count > 0) {
    const rt::string style = svg_stroke_style(t);
    // Receives the untransformed points, since this call applies the transform; passing pixel
    // coordinates would apply it twice.
    svg_points_element_transformed(hash_name, t, sequence, "polyline", s.points, 0, s.count, style.c_str());
  }
  svg_write_meta(hash_name, pw, ph);
}
