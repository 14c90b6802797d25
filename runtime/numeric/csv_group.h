// CSV$ (a rectangle of a hash addressed by cell names, or an array read as a table) and
// GROUP$ (a separator every n characters of a number text's integer part, from the right
// or from the left) with GROUP$'s joined, array, and hash forms. Results live in rings.
#pragma once

#include <cstdint>

// The CSV text of the cells between two corners (any order); the empty text and the bad
// range notice when either is no cell name. separator null: ","; line_end null: "\n".
const char* csv_of_hash_range(const char* name, const char* cell_a, const char* cell_b, const char* separator,
                              const char* line_end);
// The array read row by row as columns x rows cells (cells past the used count empty).
const char* csv_of_array(const char* name, int32_t columns, int32_t rows, const char* separator,
                         const char* line_end);
const char* csv_of_array_b(const char* name, int32_t columns, int32_t rows, const char* separator,
                           const char* line_end);
// True when field must be quoted: it holds a double quote, the separator or the line end.
bool csv_needs_quotes(const char* field, const char* separator, const char* line_end);

// The text with separator (null: ",") every floor(size) graphemes of its integer part,
// from the right, or from the left when direction is exactly "LEFT". The text itself for a
// NULL or too small size, an empty separator, an exponent form, "NULL" or nothing to group.
const char* text_group(const char* text, double size, const char* separator, const char* direction);
// Grouped element texts joined by join_separator (null: the print delimiter). In the number
// form a text element gives "NULL".
const char* group_of_number_array(const char* name, double size, const char* separator, const char* direction,
                                  const char* join_separator);
const char* group_of_array(const char* name, double size, const char* separator, const char* direction,
                           const char* join_separator);
// The grouped text split at a given, non-empty separator into the target hash ("1", ...).
void group_to_hash(const char* target, const char* text, double size, const char* separator,
                   const char* direction);
// Grouped elements into a target array; fatal "Array not found" without the source.
void group_number_array_to_array(const char* target, const char* source, double size, const char* separator,
                                 const char* direction);
void group_array_to_array(const char* target, const char* source, double size, const char* separator,
                          const char* direction);
// Grouped elements into a target hash under "1", "2", ...; returns the count.
int32_t group_number_array_to_hash(const char* target, const char* source, double size, const char* separator,
                                   const char* direction);
int32_t group_array_to_hash(const char* target, const char* source, double size, const char* separator,
                            const char* direction);
