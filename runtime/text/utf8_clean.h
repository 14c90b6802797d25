// Well-formed UTF-8 for writers of XML and other strict text: ill-formed sequences become
// U+FFFD (one per maximal ill-formed subsequence, as utf8_next_scalar reads them) and the
// C0 control bytes other than TAB, LF and CR are dropped.
#pragma once

#include <cstddef>

// Byte length of the longest prefix of at most limit bytes of s[0..n) that ends between
// two UTF-8 characters (an ill-formed byte run counts as one character).
size_t utf8_cut_length(const char* s, size_t n, size_t limit);

// Calls sink(bytes, length) with the cleaned text of s[0..n) piece by piece: well-formed
// characters as they are, "\xEF\xBF\xBD" for each ill-formed subsequence, nothing for a
// dropped control byte.
template <typename Sink>
void utf8_clean_each(const char* s, size_t n, Sink&& sink);

// --- implementation of the template ----------------------------------------------------
char32_t utf8_clean_next(const char* s, size_t n, size_t* used, bool* ill_formed);

template <typename Sink>
void utf8_clean_each(const char* s, size_t n, Sink&& sink) {
  size_t i = 0;
  while (i < n) {
    size_t used = 1;
    bool bad = false;
    char32_t cp = utf8_clean_next(s + i, n - i, &used, &bad);
    if (bad) {
      sink("\xEF\xBF\xBD", 3);
    } else if (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') {
      sink(s + i, used);
    }
    i += used;
  }
}
