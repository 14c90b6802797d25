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

// Calls sink(bytes, length) with the text of s[0..n) cleaned as utf8_clean_each cleans it
// and made fit for XML character data and double-quoted attribute values: "&", "<", ">"
// and the double quote as &amp; &lt; &gt; &quot; (the apostrophe stays), and U+FFFE and
// U+FFFF, which are no XML characters, as U+FFFD. The SVG text writers (DRAW TEXT's
// element, the chart's SVG form) go through it.
template <typename Sink>
void utf8_clean_xml_each(const char* s, size_t n, Sink&& sink);

// --- implementation of the templates ---------------------------------------------------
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

template <typename Sink>
void utf8_clean_xml_each(const char* s, size_t n, Sink&& sink) {
  utf8_clean_each(s, n, [&](const char* bytes, size_t length) {
    if (length == 1) {
      switch (bytes[0]) {
        case '&': return sink("&amp;", size_t{5});
        case '<': return sink("&lt;", size_t{4});
        case '>': return sink("&gt;", size_t{4});
        case '"': return sink("&quot;", size_t{6});
        default: break;
      }
    }
    // EF BF BE and EF BF BF: U+FFFE and U+FFFF.
    if (length == 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBF &&
        static_cast<unsigned char>(bytes[2]) >= 0xBE) {
      return sink("\xEF\xBF\xBD", size_t{3});
    }
    sink(bytes, length);
  });
}
