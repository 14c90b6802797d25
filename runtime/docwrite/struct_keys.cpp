// The escape of names in structured keys: one pass to encode, one to decode, and the
// search for a separator that no escape byte precedes.
#include "runtime/docwrite/struct_keys.h"

namespace {

// Bytes that the key grammar reads wherever they stand in a segment.
bool escaped_anywhere(char c) { return c == kStructKeyEscape || c == '.' || c == '[' || c == ']' || c == '\0'; }

// Bytes that the key grammar reads at the start of a segment only.
bool escaped_first(char c) { return c == '#' || c == '@'; }

}  // namespace

void struct_key_append_name(rt::string* out, std::string_view name) {
  if (name.empty()) {
    out->append(kStructKeyEmptyName);
    return;
  }
  size_t run = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!escaped_anywhere(c) && !(i == 0 && escaped_first(c))) continue;
    out->append(name.data() + run, i - run);
    out->push_back(kStructKeyEscape);
    out->push_back(c == '\0' ? '0' : c);
    run = i + 1;
  }
  out->append(name.data() + run, name.size() - run);
}

size_t struct_key_find(std::string_view key, size_t from, char c) {
  for (size_t i = from; i < key.size(); ++i) {
    if (key[i] == kStructKeyEscape) {
      ++i;  // the escaped byte, whatever it is
    } else if (key[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

void struct_key_decode_name(rt::string* out, std::string_view encoded) {
  if (encoded == kStructKeyEmptyName) return;
  size_t run = 0;
  for (size_t i = 0; i + 1 < encoded.size(); ++i) {
    if (encoded[i] != kStructKeyEscape) continue;
    char next = encoded[i + 1];
    if (!escaped_anywhere(next) && next != '0' && !escaped_first(next)) continue;
    out->append(encoded.data() + run, i - run);
    out->push_back(next == '0' ? '\0' : next);
    run = i + 2;
    ++i;
  }
  out->append(encoded.data() + run, encoded.size() - run);
}
