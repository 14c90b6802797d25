// What is done to the drawing state every array carries (its records are in draw_types.h):
// its defaults, resets, deep copy and release, which the array code reaches through the
// draw module's array hook; the paint registers and current target; the coordinate
// transform; the DRAW setters and the font.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_types.h"

struct ArrayDesc;

// The working copy of the current drawing target's paints. The target is kept by name
// and found again on every use (draw_current_target), so a released target is never read.
struct PaintRegisters {
  Paint pen;
  int32_t strokeFollowsPen;
  Paint stroke;
  int32_t fillFollowsPen;
  Paint fill;
  int32_t strokeTileMode, fillTileMode;
  char targetName[kPaintImageNameBytes];  // empty: no target
  // The record the name meant when it was selected: the name is only trusted while it
  // still finds this record, and freeing the record forgets it (draw_forget_array), so an
  // array of the same name in an outer frame is never taken for a target gone with its
  // GOSUBX frame.
  const ArrayDesc* targetRecord;
};

// The process-wide text font.
struct FontState {
  int32_t isDefault;  // name is "default" (any case): the built-in 3x5 bitmap font
  char name[256];
  char style[64];
  double size;  // points
  uint8_t r, g, b, a;
};

// Pen, stroke and fill solid opaque black with no image and anchor 0,0; both follow-pen
// flags 1; both tile modes GLOBAL. Nothing else changes.
void draw_state_reset_paints(DrawState* state);

// The parts of a drawing state draw_state_set_defaults puts back to their defaults.
enum : uint32_t {
  kDrawGeometry = 1u << 0,   // origin 0,0, coordinate mode SCREEN, scale 1,1, rotation and shear 0
  kDrawLineStyle = 1u << 1,  // pen width 1, no dash (freed), butt caps, miter join, miter limit 10
  kDrawPath = 1u << 2,       // no current path (freed), no current point or subpath start
  kDrawRest = 1u << 3,       // paints (draw_state_reset_paints), translation 0, opacity 1,
                             // blend REPLACE, antialias off, alignment left/top, fill rule
                             // even-odd, output BOTH, clip off (mask and clip path freed)
  kDrawAllParts = kDrawGeometry | kDrawLineStyle | kDrawPath | kDrawRest,
};
// The one place the drawing defaults are written: the given parts (a set of the flags
// above) of the state back to their defaults; the other fields stay. None: nothing.
void draw_state_set_defaults(DrawState* state, uint32_t parts);
// Every field except origin, coordinate mode, scale, rotation and shear back to its
// default, freeing the dash pattern, clip mask, clip path and current path.
void draw_state_reset_keep_geometry(DrawState* state);
// Frees the owned buffers (dash, clip mask, clip path, current path) and clears their fields.
void draw_state_free(DrawState* state);
// Frees the array's current path and clears the path and current-point fields. None: nothing.
void drawpath_clear(ArrayDesc* array);
// Deep copy of the source's drawing state into the destination (whose current path is
// cleared first); paint image references are copied as references. Either missing: nothing.
// Out of memory is fatal with the DRAW DASH / PATH / CLIP texts.
void array_copy_draw_state(ArrayDesc* destination, const ArrayDesc* source);

// --- Paints and the current target ------------------------------------------------------
// The paint registers and font record (process-wide, main thread only).
PaintRegisters* paint_registers();
// The registers back to their start: solid opaque black paints following the pen, GLOBAL
// tiles, no current target.
void paint_registers_reset();
FontState* font_state();
// The image array a paint names, found again by name: none for a solid paint, a vanished
// array, or one that is no longer a pixel array whose storage covers width x height.
ArrayDesc* paint_image_resolve(const Paint* paint);
// Copies the state's paints, follow flags and tile modes into the registers (image
// references re-resolved by name).
void paint_load_state(const DrawState* state);
// Copies them back from the registers into the state (image caches left null).
void paint_store_state(DrawState* state);
// The array selected by the last DRAW command, looked up again by name; none when no
// target is selected or it has gone.
ArrayDesc* draw_current_target();
// Forgets the current target (and image caches) when it is array; for code that frees
// array records.
void draw_forget_array(const ArrayDesc* array);

// --- Target checks and selection -------------------------------------------------------
// The array must exist ("Array not found") and be a pixel array whose usable elements
// cover width x height x 4, else the fatal "DRAW error: ..." text. Outputs may be null.
ArrayDesc* draw_require_pixel_array(const char* name, int32_t* width = nullptr,
                                    int32_t* height = nullptr);
// Makes the named array the current target and loads its paints; none when missing.
ArrayDesc* draw_select_target(const char* name);

// --- Coordinate transform --------------------------------------------------------------
bool draw_is_math_mode(const DrawState* state);
bool draw_is_dash_active(const DrawState* state);
double draw_effective_opacity(const DrawState* state);
// User point to pixel point (doubles); without a state the point is unchanged.
void draw_transform_point(const DrawState* state, double x, double y, double* px, double* py);
void draw_transform_point_forward(const DrawState* state, double x, double y, double* px,
                                  double* py);
// draw_transform_point, each coordinate rounded half away from zero into int32 (a
// non-finite coordinate becomes 0; beyond int32 saturates).
void draw_user_to_pixel(const DrawState* state, int32_t x, int32_t y, int32_t* px, int32_t* py);
struct IntPoint {
  int32_t x, y;
};
// Maps count points from first through draw_user_to_pixel into out; returns count (0 for
// a missing list or count <= 0).
int32_t draw_transform_points(const DrawState* state, const IntPoint* points, int32_t first,
                              int32_t count, IntPoint* out);
// Integer bounding box of the transformed rectangle corners.
void draw_transformed_rect_bounds(const DrawState* state, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t* out_x, int32_t* out_y,
                                  int32_t* out_width, int32_t* out_height);

// --- Setters (DRAW statement modes) --------------------------------------------------------
void cmd_draw_penset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a);
void cmd_draw_penset_image_at(const char* target, const char* image, int32_t x_given, int32_t x,
                              int32_t y_given, int32_t y, const char* h_word, const char* v_word,
                              const char* word);
void cmd_draw_penset_image(const char* target, const char* image);
void cmd_draw_strokeset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a);
void cmd_draw_fillset(const char* target, int32_t r, int32_t g, int32_t b, int32_t a);
void cmd_draw_fillset_image_at(const char* target, const char* image, const char* tile_word,
                               int32_t x_given, int32_t x, int32_t y_given, int32_t y,
                               const char* h_word, const char* v_word, const char* word);
void cmd_draw_fillset_image(const char* target, const char* image, const char* tile_word);
void cmd_draw_strokeset_image_at(const char* target, const char* image, const char* tile_word,
                                 int32_t x_given, int32_t x, int32_t y_given, int32_t y,
                                 const char* h_word, const char* v_word, const char* word);
void cmd_draw_strokeset_image(const char* target, const char* image, const char* tile_word);
void cmd_draw_mode(const char* target, const char* word);
void cmd_draw_output(const char* target, const char* word);
void cmd_draw_opacity(const char* target, double value);
void cmd_draw_drawmode(const char* target, int32_t mode);
void cmd_draw_drawmode_name(const char* target, const char* word);
void cmd_draw_antialias(const char* target, double value);
void cmd_draw_origin(const char* target, int32_t x, int32_t y);
void cmd_draw_origin_center(const char* target);
void cmd_draw_scale(const char* target, double sx, double sy);
void cmd_draw_translate(const char* target, int32_t tx, int32_t ty);
void cmd_draw_rotate(const char* target, double degrees);
void cmd_draw_shear(const char* target, double shear_x, double shear_y);
void cmd_draw_reset_transform(const char* target);
void cmd_draw_width(const char* target, double width);
void cmd_draw_dash_off(const char* target);
void cmd_draw_dash(const char* target, int32_t count, const double* values);
void cmd_draw_dash_array(const char* target, const char* array_name);
void cmd_draw_dashcap(const char* target, const char* word);
void cmd_draw_cap(const char* target, const char* word);
void cmd_draw_join(const char* target, const char* word);
void cmd_draw_miterlimit(const char* target, double value);
// Sets the array's dash from n values (at most 512 read, 256 kept), writing the notes
// named by label ("指定" when none).
void draw_dash_set(ArrayDesc* array, int32_t n, const double* values, const char* label);

// --- Font --------------------------------------------------------------------------------
void font_reset_state();
void font_set_state(const char* name, const char* style, double size, int32_t color_given,
                    double r, double g, double b);
void font_update_state(const char* name, int32_t name_given, const char* style,
                       int32_t style_given, double size, int32_t size_given, int32_t color_given,
                       double r, double g, double b);
