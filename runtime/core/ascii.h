// ASCII byte classes and the "given text" test: the small checks every parser and option
// reader of the runtime makes on bytes, written once. Each takes a byte as char, unsigned
// char or int alike; bytes of 128 and above are never letters, digits or white space.
#pragma once

// White space as the C library's isspace in the "C" locale: space and TAB, LF, VT, FF, CR.
constexpr bool ascii_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// White space as XML defines it: space, TAB, CR and LF (no VT or FF).
constexpr bool ascii_is_xml_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// ASCII white space as HTML defines it: space, TAB, LF, FF and CR (no VT).
constexpr bool ascii_is_html_space(int c) { return ascii_is_xml_space(c) || c == '\f'; }
constexpr bool ascii_is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_is_hex_digit(int c) {
  return ascii_is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The value 0..15 of a hexadecimal digit (either case), -1 for any other byte.
constexpr int ascii_hex_value(int c) {
  if (ascii_is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
constexpr bool ascii_is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool ascii_is_alnum(int c) { return ascii_is_letter(c) || ascii_is_digit(c); }
// a..z in capitals, every other byte as it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// A..Z in small letters, every other byte as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when text is there and holds at least one byte: a name, path or option given by the
// caller, as opposed to a null or empty one.
constexpr bool text_given(const char* text) { return text != nullptr && text[0] != '\0'; }
