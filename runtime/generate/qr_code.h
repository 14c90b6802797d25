// CREATEIMAGE QR code: a QR symbol for a text drawn centred into an existing pixel array,
// with its quiet zone and an optional light logo square, and its parameters recorded in the
// array's QrMetadata. The painting and the symbol checks here serve Micro QR too.
#pragma once

#include <cstdint>

#include "runtime/generate/createimage_common.h"

// Draws the QR symbol of text into the named pixel array. level "L", "M", "Q" or "H"
// (empty: M); encoding UTF8, SHIFTJIS or BINARY (empty: UTF8); margin the quiet zone in
// modules (rounded, 0 or more); version 1..40 (not finite, 0 or below: automatic); mask
// 0..7 (not finite or -1: automatic); payloadKind 0 TEXT, 1 BINARY, 2 GS1; logoMargin the
// side of the light square left in the middle. Every refusal is fatal and happens before a
// pixel changes.
void cmd_createimage_qrcode(const char* array, const char* text, const char* level, double margin,
                            double darkR, double darkG, double darkB, double darkA, double lightR,
                            double lightG, double lightB, double lightA, const char* encoding,
                            double version, double mask, double payloadKind, double logoMargin);

// Where and how a module matrix is painted.
struct QrPaintPlan {
  int32_t offX;
  int32_t offY;
  int32_t margin;  // quiet zone, modules
  int32_t scale;   // pixels per module
  int32_t logo;    // side of the centred square left light, modules (0: none)
  double dark[4];
  double light[4];
};
// The plan of a symbol whose side with its quiet zone is u modules, centred at scale in
// the target (offsets truncated toward zero, so they are negative when the symbol is wider
// than the array).
QrPaintPlan qr_centred_plan(const GenTarget& target, int32_t u, int32_t scale, int32_t margin,
                            int32_t logo, const double* dark, const double* light);
// Unshares the target, sets every pixel to the light colour, then paints each dark module
// outside the logo square as a scale x scale block, skipping pixels outside the array. No
// allocation per module.
void qr_paint_symbol(const GenTarget& target, const uint8_t* modules, int32_t size,
                     const QrPaintPlan& plan);
// The symbol checks both QR modes start with: the target found, a size of at least 1 x 1
// ("missing SCREEN metadata"), a text that is not empty (empty_message), enough pixel
// elements, and a finite margin of 0 or more (margin_message).
GenTarget qr_check_symbol_target(const char* array, const char* text, double margin,
                                 const char* empty_message, const char* margin_message);
