// PRINT$: the text PRINT would show for an element, a whole array or a whole hash, the
// byte-escaped form of non-ASCII texts, and the concatenation of an array's element texts.
#pragma once

// The element name(index) as PRINT shows it: the NULL text, its text, or the number as
// "%.15g". Fatal "Array not found", "Array index out of bounds".
const char* text_print_element(const char* name, double index);
// The element as a character: a text as it is, a number above 0 as CHR of its floor, NULL
// as the NULL text, any other number as the empty text.
const char* text_element_char(const char* name, double index);
// Every element from OPTION BASE to the upper index, the print delimiter between two; a
// name without an array is read as a hash (text_print_hash).
const char* text_print_array(const char* name);
// As text_print_array with every text through text_hex_escape_bytes.
const char* text_print_array_escaped(const char* name);
// One line "key<delimiter>value" per entry in sorted key order, "\n" between lines; keys
// holding ".href", ".src" or ".html" are left out. The empty text without a hash.
const char* text_print_hash(const char* name);
// The text itself when all its bytes are ASCII; else "{C3,A9}" style upper-case bytes. Null
// gives the NULL text. Fatal "PRINT$ result exceeds 64 MiB limit".
const char* text_hex_escape_bytes(const char* text);
// The element texts of the used elements joined (arrayop_concat_elements).
const char* text_concat_array(const char* name);
