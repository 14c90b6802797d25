// Names inside the keys of the structured layout. A member, element or attribute name that
// the key grammar would split or read as something else is written with backslash escapes,
// so that every name comes back exactly: the readers (READJSON, READXML, READHTMLDATA)
// encode the names they put into keys, the writers (SAVEJSON, SAVEXML, SAVEHTML) decode.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/core/memory.h"

// The escape byte, and the whole-segment form of the empty name.
constexpr char kStructKeyEscape = '\\';
inline constexpr std::string_view kStructKeyEmptyName = "\\e";

// Appends name as it stands in a key. A name needing no escape is appended unchanged; in
// any other the backslash, ".", "[", "]" and U+0000 become "\\", "\.", "\[", "\]" and "\0"
// wherever they stand, a leading "#" or "@" becomes "\#" or "\@", and the empty name is
// "\e".
void struct_key_append_name(rt::string* out, std::string_view name);
// The position of the first byte c at or after from that no escape byte precedes (a pair
// "\\" counts as one escaped backslash), or npos.
size_t struct_key_find(std::string_view key, size_t from, char c);
// The name that encoded stands for, appended to out: "\e" alone is the empty name, the
// escapes above give their bytes, and a backslash before any other byte (or at the end) is
// taken as it is, so a name written by hand keeps its backslashes.
void struct_key_decode_name(rt::string* out, std::string_view encoded);
