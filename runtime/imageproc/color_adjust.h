// The colour adjustment engine: HUE, SATURATION, BRIGHTNESS, EXPOSURE, HIGHLIGHT, SHADOW,
// COLORTEMPERATURE and TINT on every pixel of a same-size operation, with its thin entries
// and the AdjustInfo record. Saturation and brightness work in HSV or HSL.
#pragma once

#include <cstdint>

struct AdjustInfo {
  int32_t filled;
  const char* operation;   // borrowed
  double value;
  const char* colorModel;  // borrowed constant
  double imageValueMax;
  int32_t changedR, changedG, changedB;
};

// Colour-model word of the adjustments and the colour wheel: absent, empty, "HSV" or "HSB"
// 1 ("HSV"); "HSL" 2 ("HSL"); any other word 0 ("HSV"). name may be null.
int32_t color_parse_hsv_hsl_model(const char* word, const char** name);

// The engine. A NULL value or an unknown model word (for any operation but HUE) empties the
// destination and leaves a requested hash empty; otherwise the record and hash are written
// before any pixel, then every pixel's r, g, b (clamped to 0..1 first) are adjusted and
// written back times valueMax, alpha as read.
void image_adjust(const char* destination, const char* info_hash, const char* source,
                  int32_t in_place, const char* operation, double value, int32_t has_model,
                  const char* model, int32_t write_image, int32_t write_info, AdjustInfo* info);
void adjust_info_clear(AdjustInfo* info);
// Finds or creates the hash, clears it and, for a filled record, writes its 7 keys in order.
void adjust_info_to_hash(const char* hash_name, const AdjustInfo* info);

void image_hue(const char* destination, const char* source, int32_t in_place, double value);
void image_saturation(const char* destination, const char* source, int32_t in_place,
                      int32_t has_model, const char* model, double value);
void image_brightness(const char* destination, const char* source, int32_t in_place,
                      int32_t has_model, const char* model, double value);
void image_exposure(const char* destination, const char* source, int32_t in_place, double value);
void image_highlight(const char* destination, const char* source, int32_t in_place,
                     double value);
void image_shadow(const char* destination, const char* source, int32_t in_place, double value);
void image_colortemperature(const char* destination, const char* source, int32_t in_place,
                            double value);
void image_tint(const char* destination, const char* source, int32_t in_place, double value);
