// Atoms of the pattern dialect, shared by the regex engine and the FILES pattern matcher.
#include "runtime/text/regex_atoms.h"

#include "runtime/core/ascii.h"

namespace {

// The byte with A..Z in small letters, kept unsigned so that class ranges compare as bytes.
unsigned char fold_byte(unsigned char c) { return static_cast<unsigned char>(ascii_lower(static_cast<char>(c))); }

}  // namespace

bool regex_byte_equal(unsigned char a, unsigned char b, bool ignore_case) {
  if (a == b) return true;
  return ignore_case && fold_byte(a) == fold_byte(b);
}

const char* regex_atom_end(const char* p, bool* ok) {
  // The end of the pattern is no error: *ok stays as it was and p does not advance, so a loop over
  // atoms has to test for the NUL itself.
  if (!p || !*p) return p;
  if (*p == '\\') {
    if (!p[1]) {
      if (ok) *ok = false;
      return p;
    }
    return p + 2;
  }
  if (*p != '[') return p + 1;
  const char* q = p + 1;
  if (*q == '!' || *q == '^') ++q;
  // In "[]a]" this steps over the first ']', so the atom ends after the second; "[]" alone runs to
  // the NUL and counts as unclosed.
  if (*q == ']') ++q;
  while (*q && *q != ']') {
    if (*q == '\\') {
      // Leaves q on the backslash, so the check after the loop reports the class as unclosed and q
      // never passes the NUL.
      if (!q[1]) break;  // the escape runs into the end of the pattern
      q += 2;
    } else {
      ++q;
    }
  }
  if (*q != ']') {
    if (ok) *ok = false;
    return p;
  }
  return q + 1;
}

bool regex_class_matches(const char* start, const char* end, unsigned char c, bool ignore_case,
                         bool* ok) {
  if (!start || !end || end - start < 2 || end[-1] != ']') {
    if (ok) *ok = false;
    return false;
  }
  const char* close = end - 1;
  const char* p = start + 1;
  bool negate = false;
  if (p < close && (*p == '!' || *p == '^')) {
    negate = true;
    ++p;
  }
  bool found = false;
  const unsigned char folded = fold_byte(c);
  while (p < close && !found) {
    unsigned char low = static_cast<unsigned char>(*p);
    if (*p == '\\' && p + 1 < close) {
      low = static_cast<unsigned char>(p[1]);
      p += 2;
    } else {
      ++p;
    }
    // A range needs a byte between '-' and close. In "[a-c-e]" the range a-c is consumed first,
    // then '-' and 'e' are read as single members.
    if (p + 1 < close && *p == '-') {
      const char* r = p + 1;
      unsigned char high = static_cast<unsigned char>(*r);
      if (*r == '\\' && r + 1 < close) {
        high = static_cast<unsigned char>(r[1]);
        r += 2;
      } else {
        ++r;
      }
      p = r;
      if (ignore_case) {
        // With "[A-C]" and 'B', 98 is tested against 97 to 99. Reversed ends match nothing.
        found = folded >= fold_byte(low) && folded <= fold_byte(high);
      } else {
        found = c >= low && c <= high;
      }
    } else {
      found = regex_byte_equal(c, low, ignore_case);
    }
  }
  return negate ? !found : found;
}

bool regex_atom_matches(const char* atom, const char* atom_end, unsigned char c, bool ignore_case,
                        bool* ok) {
  // Tested before the atom, so a negated class such as "[^a]" cannot consume the terminator and
  // carry a matcher past the text.
  if (c == 0) return false;
  if (!atom || !atom_end || atom_end <= atom) {
    if (ok) *ok = false;
    return false;
  }
  switch (*atom) {
    case '.':
      return true;
    case '[':
      return regex_class_matches(atom, atom_end, c, ignore_case, ok);
    case '\\':
      if (atom_end - atom < 2) {
        if (ok) *ok = false;
        return false;
      }
      return regex_byte_equal(c, static_cast<unsigned char>(atom[1]), ignore_case);
    default:
      return regex_byte_equal(c, static_cast<unsigned char>(*atom), ignore_case);
  }
}
