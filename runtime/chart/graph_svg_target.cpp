// Preparing the target hash of a GRAPH SVG form.
#include "runtime/chart/graph_svg_target.h"

#include <cstdio>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"

// Clears the hash before the two size entries are stored, since clearing afterwards would drop
// them too, and so a picture drawn again under one name keeps no earlier element.
HashVar* graph_svg_start(const char* hashName, int32_t W, int32_t H) {
  HashVar* hash = hash_get_or_create(frame_find_hash_owner(hashName), hashName);
  hash_clear(hash);
  char number[16];
  std::snprintf(number, sizeof number, "%d", W);
  hash_set_string(hashName, "__svgmeta.width", number);
  std::snprintf(number, sizeof number, "%d", H);
  hash_set_string(hashName, "__svgmeta.height", number);
  return hash;
}
