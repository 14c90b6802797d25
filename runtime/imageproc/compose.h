// Compose (layers laid on a base with the eight channel operations), tile (a picture
// repeated a fractional number of times, mirrored for negative factors) and offset (a shift
// with wrap-around or a fill colour). Each full form can fill an information record and
// write it to a hash; the short command forms write only the picture.
#pragma once

#include <cstdint>

struct ComposeInfo {
  int32_t valid;
  int32_t baseWidth;
  int32_t baseHeight;
  int32_t outputWidth;
  int32_t outputHeight;
  int32_t layerCount;
  const char* composeMode;  // always "TOPLEFT"
  const char* originMode;   // always "PIXEL_ARRAY"
  int32_t clippedLayerCount;
};

struct TileInfo {
  int32_t valid;
  int32_t baseWidth;
  int32_t baseHeight;
  int32_t outputWidth;
  int32_t outputHeight;
  double tileX;
  double tileY;
};

struct OffsetInfo {
  int32_t valid;
  int32_t sourceWidth;
  int32_t sourceHeight;
  int32_t offsetX;
  int32_t offsetY;
  const char* mode;  // "WRAP" or "FILL"
  double fillR;
  double fillG;
  double fillB;
  double fillA;
  double imageValueMax;
};

enum OffsetUnit : int32_t { kOffsetPixel = 0, kOffsetPercent = 1 };
enum OffsetMode : int32_t { kOffsetWrap = 0, kOffsetFill = 1 };

void image_compose_info_reset(ComposeInfo* info);
void image_tile_info_reset(TileInfo* info);
void image_offset_info_reset(OffsetInfo* info);

// Find or create the hash, clear it, and when the record is valid write its fields in
// order under their names. A missing name or record: nothing.
void image_compose_info_hash(const char* hash_name, const ComposeInfo* info);
void image_tile_info_hash(const char* hash_name, const TileInfo* info);
void image_offset_info_hash(const char* hash_name, const OffsetInfo* info);

// PIXEL (also an empty or absent word) 0, PERCENT 1, -1 otherwise.
int32_t parse_offset_unit(const char* word);
// WRAP (also an empty or absent word) 0, FILL 1, -1 otherwise; *name (when given) is the
// mode's name, "WRAP" for an unknown word.
int32_t parse_offset_mode(const char* word, const char** name);

// Layer 0 of layers is the base; layer i > 0 is combined with draw mode modes[i] (0 without
// a list). source and in_place are not read. info may be null.
void image_compose(const char* destination, const char* info_hash, const char* source,
                   int32_t in_place, int32_t layer_count, const char* const* layers,
                   const int32_t* modes, int32_t write_result, int32_t write_info,
                   ComposeInfo* info);
void cmd_image_compose(const char* destination, const char* source, int32_t in_place,
                       int32_t layer_count, const char* const* layers, const int32_t* modes);

void image_tile(const char* destination, const char* info_hash, const char* source,
                int32_t in_place, double tile_x, double tile_y, int32_t write_result,
                int32_t write_info, TileInfo* info);
void cmd_image_tile(const char* destination, const char* source, int32_t in_place,
                    double tile_x, double tile_y);

void image_offset(const char* destination, const char* info_hash, const char* source,
                  int32_t in_place, const char* unit, double offset_x, double offset_y,
                  const char* mode, int32_t fill_given, double fill_r, double fill_g,
                  double fill_b, double fill_a, int32_t write_result, int32_t write_info,
                  OffsetInfo* info);
void cmd_image_offset(const char* destination, const char* source, int32_t in_place,
                      const char* unit, double offset_x, double offset_y, const char* mode,
                      int32_t fill_given, double fill_r, double fill_g, double fill_b,
                      double fill_a);
