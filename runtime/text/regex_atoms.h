// The atoms of the runtime's pattern dialect: where one atom ends, and whether one atom
// matches one byte. The regex engine and the FILES pattern matcher both read atoms, classes,
// backslash escapes and ASCII case folding through these, so the two never disagree.
#pragma once

// Equality of two bytes; with ignore_case the ASCII letters compare folded, every other
// byte exactly.
bool regex_byte_equal(unsigned char a, unsigned char b, bool ignore_case);

// The position after the one atom at p: a backslash pair, a class '[' ... ']' (an optional
// '!' or '^', a ']' right after the opening counts as a member, a backslash escapes the byte
// after it), or any other single byte. At the end of the pattern, p itself. A backslash at
// the end or a class that is not closed clears *ok and returns p unchanged.
const char* regex_atom_end(const char* p, bool* ok);

// Whether the atom [atom, atom_end) matches the text byte c. The NUL that ends a text never
// matches; '.' matches any other byte; a class goes to regex_class_matches; a backslash atom
// matches its second byte. An empty atom, or a backslash atom without its byte, clears *ok.
bool regex_atom_matches(const char* atom, const char* atom_end, unsigned char c, bool ignore_case,
                        bool* ok);

// Whether the class [start, end) (from its '[' to just after its ']') matches the byte c:
// members and inclusive ranges of unsigned byte values, an escaped member or range end taken
// literally, a '-' before the closing ']' an ordinary member; with ignore_case a range
// compares the lower-cased byte with the lower-cased ends. Negated by '!' or '^' after '['.
// A class that does not end in ']' clears *ok and matches nothing.
bool regex_class_matches(const char* start, const char* end, unsigned char c, bool ignore_case,
                         bool* ok);
