// Text into string arrays by grapheme cluster.
#include "runtime/core/grapheme_arrays.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/text.h"

// Fills string arrays from a text and sizes them for it. text_to_array dimensions the array first
// and then hands over to text_graphemes_to_array, which does the storing, while
// text_ensure_grapheme_array only finds or dimensions an array and stores no text. Indexes start
// at OPTION BASE, and element writes stay below the array's slot count.
ArrayDesc* text_graphemes_to_array(const char* name, const char* text) {
  var_check_array_name(name);
  ArrayDesc* a = array_find_or_error(name);
  array_make_unique(a);
  const int64_t base = array_option_base();
  const int64_t end = base + array_element_count(a);  // one past the last index
  const int64_t slots = std::min<int64_t>(end, array_slot_count(a));
  // Old elements are reset first, so a text shorter than the array leaves no earlier characters
  // behind.
  for (int64_t k = std::max<int64_t>(base, 0); k < slots; ++k) array_slot_set_number(a, k, 0.0);
  const char* p = text ? text : "";
  int64_t stored = 0;
  char piece[kMaxGraphemeElementBytes + 1];
  for (int64_t k = base; *p && k < slots; ++k) {
    size_t g = text_grapheme_length(p);
    if (g == 0) break;
    if (g > kMaxGraphemeElementBytes) rt_raise_error(kCoreMsgGraphemeTooLarge);
    std::memcpy(piece, p, g);
    piece[g] = 0;
    if (k >= 0) array_slot_set_text(a, k, piece);
    p += g;
    ++stored;
  }
  a->used_count = static_cast<int32_t>(stored);
  return a;
}

ArrayDesc* text_to_array(const char* name, const char* text) {
  var_check_array_name(name);
  // With base 1, a text of 3 graphemes gives the upper index 3; with base 0 it gives 2.
  const int64_t upper = static_cast<int64_t>(array_option_base()) + text_grapheme_count(text) - 1;
  cmd_dim(name, static_cast<double>(upper));
  return text_graphemes_to_array(name, text);
}

ArrayDesc* text_ensure_grapheme_array(const char* name, const char* text, int32_t minimum) {
  var_check_array_name(name);
  if (ArrayDesc* a = array_find(name)) return a;
  int64_t upper = static_cast<int64_t>(array_option_base()) + text_grapheme_count(text) - 1;
  if (upper < minimum) upper = minimum;
  return cmd_dim(name, static_cast<double>(upper));
}
