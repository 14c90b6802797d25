// The cleaning rule over utf8_next_scalar, which already consumes one maximal ill-formed
// subsequence per U+FFFD.
#include "runtime/text/utf8_clean.h"

#include "runtime/core/wide_text.h"

char32_t utf8_clean_next(const char* s, size_t n, size_t* used, bool* ill_formed) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  char32_t cp = utf8_next_scalar(u, n, used);
  // A real U+FFFD in the text is three well-formed bytes EF BF BD.
  *ill_formed = cp == 0xFFFD && !(*used == 3 && u[0] == 0xEF && u[1] == 0xBF && u[2] == 0xBD);
  return cp;
}

size_t utf8_cut_length(const char* s, size_t n, size_t limit) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    size_t used = 1;
    utf8_next_scalar(u + i, n - i, &used);
    if (i + used > limit) break;
    i += used;
  }
  return i;
}
