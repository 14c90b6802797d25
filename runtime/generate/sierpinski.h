// The Sierpinski triangle and carpet of CREATEIMAGE, each by recursive subdivision or by the
// chaos game, in one colour (the target's pen bytes, black or white) written straight into
// the pixels as 0..255 values. Neither touches the paint registers.
#pragma once

#include <cstdint>

struct ArrayDesc;

enum : int32_t { kSierpinskiPen = 0, kSierpinskiBlack = 1, kSierpinskiWhite = 2 };
// Triangle modes: CHAOS is the default.
enum : int32_t { kTriangleChaos = 0, kTriangleRecursive = 1 };
// Carpet modes: RECURSIVE is the default.
enum : int32_t { kCarpetRecursive = 0, kCarpetChaos = 1 };

// steps: CHAOS plotted points, RECURSIVE level (capped at 10 with a note); margin in
// pixels (8 when not finite, negative as 0); seed for CHAOS (1.0 when not finite).
void cmd_createimage_sierpinski_triangle(const char* name, double steps, const char* colorMode,
                                         double seed, double margin, const char* mode);
// level: RECURSIVE depth (capped at 8 with a note), CHAOS plotted points from a fixed start.
void cmd_createimage_sierpinski_carpet(const char* name, double level, const char* colorMode,
                                       double margin, const char* mode);

int32_t gen_parse_sierpinski_triangle_color(const char* word);
int32_t gen_parse_sierpinski_triangle_mode(const char* word);
int32_t gen_parse_sierpinski_carpet_color(const char* word);
int32_t gen_parse_sierpinski_carpet_mode(const char* word);

// The three corner triangles of (x0, y0), (x1, y1), (x2, y2) drawn to level - 1; level 0
// fills the triangle.
void gen_draw_sierpinski_triangle_level(ArrayDesc* target, int32_t width, int32_t height,
                                        double x0, double y0, double x1, double y1, double x2,
                                        double y2, int64_t level, uint8_t r, uint8_t g, uint8_t b,
                                        uint8_t a);
// The eight outer cells of the box [x0, x1) x [y0, y1) drawn to level - 1; level 0 or a box
// narrower than 3 pixels is filled whole.
void gen_draw_sierpinski_carpet_level(ArrayDesc* target, int32_t width, int32_t height,
                                      int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      int64_t level, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
