// Weak stand-ins for services of other runtime modules that the core calls before those
// modules exist; each owner's strong definition replaces the one here.
#include "runtime/core/placeholders_core.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/frames.h"

#define ORV_WEAK __attribute__((weak))

ORV_WEAK void array_free_list(ArrayDesc*) {}
ORV_WEAK void hash_free_list(HashVar*) {}
ORV_WEAK void loop_state_free_list(LoopState*) {}
ORV_WEAK void forin_state_free_list(ForInState*) {}
ORV_WEAK ArrayDesc* frame_find_array(VarFrame*, const char*) { return nullptr; }
ORV_WEAK HashVar* frame_find_hash(VarFrame*, const char*) { return nullptr; }
ORV_WEAK ArrayDesc* frame_chain_find_array(VarFrame* frame, const char* name) {
  for (VarFrame* f = frame; f; f = f->outer) {
    if (ArrayDesc* a = frame_find_array(f, name)) return a;
  }
  return nullptr;
}

ORV_WEAK double sysconst_get_number(const char*) {
  rt_raise_error("String system constant used as a number");
}
ORV_WEAK void sysconst_set_array_number(const char*, double) {}
ORV_WEAK const char* var_get_string_constant(const char*) {
  rt_raise_error("Unknown string system constant");
}

// UTF-8 character length by the lead byte; replaced by the grapheme walk of the text
// module once that is in.
size_t core_grapheme_length(const char* text) {
  if (!text || !*text) return 0;
  unsigned char c = static_cast<unsigned char>(text[0]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}
