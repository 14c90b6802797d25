// The SVG element hash: drawing commands record what they draw as SVG elements in a BASIC
// hash beside the raster. Element keys are the element number printed "%012d"; the
// "__svgmeta." keys hold the picture's size and the name of the canvas that holds the same
// drawing as pixels. Every element is built in a growable text: nothing is cut.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

struct ArrayDesc;

// The temporary canvases of the raster fallback (image paints and active clips).
inline constexpr const char* kSvgFillTempCanvas = "__ovlnd_svg_fill_temp__";
inline constexpr const char* kSvgStrokeTempCanvas = "__ovlnd_svg_stroke_temp__";

// --- Numbering and meta keys -----------------------------------------------------------
// 1 without a hash or keys; else 1 + the largest element number of the keys, at least 1:
// the visible 12-byte keys read as a leading decimal integer (sign, digits) and the longer
// all-digit keys that numbers past 999999999999 are stored under (hash_element_number).
// Kept with the hash, so a new element costs no walk over the keys. A number past
// kHashMaxElementNumber is the fatal "SVG element numbers exhausted" error.
int64_t svg_next_sequence(const char* hash_name);
// The element key of a number: "%012d".
rt::string svg_element_key(int64_t sequence);
// "__svgmeta.width" and "__svgmeta.height" as "%d", and "__svgmeta.canvas" = the name of
// the current DRAW target when there is one with a non-empty name. No hash name: nothing.
void svg_write_meta(const char* hash_name, int32_t width, int32_t height);

// --- Raster fallback ----------------------------------------------------------------------
// SCREEN of the canvas (transparent black, MAXVALUE 255) in the frame that holds an array of
// that name, else the current one, with the target's drawing state deep-copied into it.
ArrayDesc* svg_create_temp_canvas(const char* canvas_name, const ArrayDesc* target,
                                  int32_t width, int32_t height);
// Records the canvas as rectangle runs (svg_raster_to_rects_batched), selects the real target again and rewrites the meta
// keys. Nothing when the hash name, target name or canvas is missing.
void svg_append_temp_raster(const char* hash_name, const char* target_name,
                            const ArrayDesc* canvas, int32_t width, int32_t height);
// Appends the image as one-pixel-high rectangles, one per run of equal non-transparent
// pixels of a row, from number *sequence on; *sequence becomes the next free number. One
// element store each: the plain route the batched one below is compared with.
void svg_raster_to_rects(const char* hash_name, const ArrayDesc* image, int32_t offset_x,
                         int32_t offset_y, int64_t* sequence);
// svg_raster_to_rects_batched at offset 0, 0.
void svg_raster_to_rects_origin(const char* hash_name, const ArrayDesc* image,
                                int64_t* sequence);
// The same elements, keys and entries as svg_raster_to_rects, for pictures of many rects:
// the hash is found once, each colour's fill text is formatted once per cache slot, and
// keys from a number the hash has not reached yet are added without a search.
void svg_raster_to_rects_batched(const char* hash_name, const ArrayDesc* image,
                                 int32_t offset_x, int32_t offset_y, int64_t* sequence);

// --- Element texts --------------------------------------------------------------------------
// Appends printf-formatted text to out; a text growing beyond the 64 MiB text limit is
// the fatal "SVG element exceeds 64 MiB limit" error.
__attribute__((format(printf, 2, 3))) void svg_append_format(rt::string* out,
                                                             const char* format, ...);
// The current path as SVG path data ("M x y ", "L x y ", "C ..., ..., ... ", "Z "); the
// empty text without an array or with an empty path.
rt::string path_to_svg_d(const ArrayDesc* array);
const char* svg_fill_rule_name(int32_t fill_rule);
// The stroke attribute text of the array's pen width, caps, join, miter limit and dash.
rt::string svg_stroke_attributes(const ArrayDesc* array);
int32_t svg_pen_width(const ArrayDesc* array);
const char* svg_cap_name(int32_t cap);
const char* svg_join_name(int32_t join);
// "rgba(r,g,b,a/255)" of paint bytes.
rt::string svg_rgba_text(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// --- SVG forms of the drawing commands ------------------------------------------------------
// hash_name may be null or empty: the pixels are drawn (outputMode allowing) and nothing
// is recorded.
void draw_fill_svg(const char* hash_name, const char* target, int32_t preserve);
void cmd_draw_fill_svg(const char* hash_name, const char* target);
void cmd_draw_fillpreserve_svg(const char* hash_name, const char* target);
void draw_stroke_svg(const char* hash_name, const char* target, int32_t preserve);
void cmd_draw_stroke_svg(const char* hash_name, const char* target);
void cmd_draw_strokepreserve_svg(const char* hash_name, const char* target);
void draw_fill_and_stroke_svg(const char* hash_name, const char* target, int32_t fill_first,
                              int32_t final_preserve);
void cmd_draw_fillstroke_svg(const char* hash_name, const char* target);
void cmd_draw_fillstroke_keep_svg(const char* hash_name, const char* target);
void cmd_draw_strokefill_svg(const char* hash_name, const char* target);
void cmd_draw_strokefill_keep_svg(const char* hash_name, const char* target);
void cmd_draw_line_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2);
