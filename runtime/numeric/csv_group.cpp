// CSV$ and GROUP$ (see csv_group.h). Every joined text is sized in a first pass (64-bit,
// overflow checked) and written in a second into a reused ring buffer.
#include "runtime/numeric/csv_group.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/text_results.h"

namespace {

// Room for a cell name: up to 14 column letters and a 64-bit row number.
constexpr size_t kCellNameBytes = 64;

// Adds n to the running size in place. A sum that does not fit 64 bits ends in the fatal memory
// error, so a wrapped total never becomes a buffer that is too small.
void add_checked(uint64_t* total, uint64_t n) {
  if (mem_add_overflows(*total, n, total)) rt_fatal_memory_error(3, UINT64_MAX);
}

// Must count exactly what csv_append_field writes, because the buffer is allocated from this sum.
// A quoted field needs two outer quotes and one more for each inner quote: a"b has 3 bytes and
// takes 6.
uint64_t csv_field_size(const char* field, const char* separator, const char* line_end) {
  uint64_t n = std::strlen(field);
  if (!csv_needs_quotes(field, separator, line_end)) return n;
  uint64_t size = n + 2;
  for (const char* p = field; *p; ++p)
    if (*p == '"') ++size;
  return size;
}

// Writes the field without a terminator and returns the position behind it, so that calls can be
// chained. The caller must have reserved csv_field_size bytes.
char* csv_append_field(char* out, const char* field, const char* separator, const char* line_end) {
  if (!csv_needs_quotes(field, separator, line_end)) {
    size_t n = std::strlen(field);
    std::memcpy(out, field, n);
    return out + n;
  }
  *out++ = '"';
  for (const char* p = field; *p; ++p) {
    if (*p == '"') *out++ = '"';
    *out++ = *p;
  }
  *out++ = '"';
  return out;
}

// One ring shared by the CSV functions, created on first use. A returned text is valid until the
// ring reuses its buffer, so a caller that keeps it longer has to copy it.
HeapRing& csv_ring() {
  static HeapRing ring;
  return ring;
}

char* csv_result_buffer(uint64_t size) { return csv_ring().take(size); }

// Writes cells 0 .. count-1 (field_at(i) gives cell i's text; line_at(i) tells whether a line
// end comes before cell i > 0, else a separator) in two passes.
template <class FieldAt, class LineAt>
const char* csv_write(uint64_t count, const char* separator, const char* line_end, FieldAt&& field_at,
                      LineAt&& line_at) {
  uint64_t sep_len = std::strlen(separator), end_len = std::strlen(line_end);
  // Starts at 1 for the terminator.
  uint64_t total = 1;
  for (uint64_t i = 0; i < count; ++i) {
    if (i > 0) add_checked(&total, line_at(i) ? end_len : sep_len);
    // field_at is called once per cell in each pass and must give the same text both times,
    // otherwise the size and the written bytes no longer match. Its text need only last until the
    // field has been measured or copied.
    add_checked(&total, csv_field_size(field_at(i), separator, line_end));
  }
  char* out = csv_result_buffer(total);
  char* p = out;
  for (uint64_t i = 0; i < count; ++i) {
    if (i > 0) {
      const char* between = line_at(i) ? line_end : separator;
      size_t n = line_at(i) ? end_len : sep_len;
      std::memcpy(p, between, n);
      p += n;
    }
    p = csv_append_field(p, field_at(i), separator, line_end);
  }
  *p = '\0';
  return out;
}

// Lays the array out row by row as a table of the given size. Elements beyond the table are
// ignored, and cells beyond the elements stay empty but keep their separators. A null separator
// means a comma and a null line end a newline.
const char* csv_array_text(const char* name, int32_t columns, int32_t rows, const char* separator,
                           const char* line_end) {
  separator = separator ? separator : ",";
  line_end = line_end ? line_end : "\n";
  if (columns <= 0 || rows <= 0) return csv_result_buffer(1);
  const ArrayDesc* array = array_find(name);
  int64_t used = array ? pix_usable_element_count(array) : 0;
  uint64_t cells = 0;
  // Both factors are positive here, so the casts keep their values; the product is still checked
  // before it is used as a cell count.
  if (mem_mul_overflows(static_cast<uint64_t>(columns), static_cast<uint64_t>(rows), &cells))
    rt_fatal_memory_error(3, UINT64_MAX);
  int64_t base = array_option_base();
  // Maps a cell number counted from 0 to its slot. A missing element and a NULL both become an
  // empty field, while text is passed on as it is.
  auto field_at = [&](uint64_t i) -> const char* {
    int64_t slot = base + static_cast<int64_t>(i);
    if (!array_slot_valid(array, slot)) return "";
    if (array_slot_is_text(array, slot)) return array_slot_text(array, slot);
    double x = array_slot_number(array, slot);
    return rt_is_null(x) ? "" : format_number_ring(x);
  };
  // Cells past the used count are empty: their share of the size is only the separators
  // and line ends, counted without visiting them, so a vast empty table costs no loop.
  uint64_t filled = used > 0 ? static_cast<uint64_t>(used) : 0;
  // Elements that do not fit the table must not be counted, or the first pass would size fields
  // that are never written.
  if (filled > cells) filled = cells;
  uint64_t sep_len = std::strlen(separator), end_len = std::strlen(line_end);
  // A table of 3 columns and 2 rows has 6 cells, 1 line end and 6 - 2 = 4 separators, which makes
  // the 5 joints between its cells.
  uint64_t line_ends = static_cast<uint64_t>(rows) - 1, separators = cells - static_cast<uint64_t>(rows);
  uint64_t total = 1, part = 0;
  if (mem_mul_overflows(line_ends, end_len, &part)) rt_fatal_memory_error(3, UINT64_MAX);
  add_checked(&total, part);
  if (mem_mul_overflows(separators, sep_len, &part)) rt_fatal_memory_error(3, UINT64_MAX);
  add_checked(&total, part);
  // Only filled cells add field bytes. An empty field is never quoted, so the remaining cells add
  // nothing.
  for (uint64_t i = 0; i < filled; ++i) add_checked(&total, csv_field_size(field_at(i), separator, line_end));
  char* out = csv_result_buffer(total);
  char* p = out;
  // With an empty separator and an empty line end the cells after the filled ones write no bytes,
  // so the loop can stop early.
  uint64_t last = (sep_len == 0 && end_len == 0) ? filled : cells;
  for (uint64_t i = 0; i < last; ++i) {
    if (i > 0) {
      // A new row starts at each multiple of columns: with 3 columns, cell 3 follows a line end
      // and cells 1, 2, 4 and 5 follow a separator.
      bool line = i % static_cast<uint64_t>(columns) == 0;
      std::memcpy(p, line ? line_end : separator, line ? end_len : sep_len);
      p += line ? end_len : sep_len;
    }
    if (i < filled) p = csv_append_field(p, field_at(i), separator, line_end);
  }
  *p = '\0';
  return out;
}

// --- GROUP$ -------------------------------------------------------------------------------

HeapRing& group_ring() {
  static HeapRing ring;
  return ring;
}

// The exponent rule: the first "e" (else the first "E") not at the start, right after a
// digit, and followed by a digit or by a sign and a digit.
bool has_exponent(const char* rest) {
  const char* e = std::strchr(rest, 'e');
  if (e == nullptr) e = std::strchr(rest, 'E');
  // Only one letter is examined. If the first "e" fails the test, a later one is not tried. The e
  // == rest test also keeps e[-1] inside the text.
  if (e == nullptr || e == rest || !ascii_is_digit(e[-1])) return false;
  if (ascii_is_digit(e[1])) return true;
  // e[2] is read only when e[1] is a sign, so the test never goes past the terminator.
  return (e[1] == '+' || e[1] == '-') && ascii_is_digit(e[2]);
}

// Size a NULL or too small group size, or an empty separator, returns the text unchanged.
bool group_size_of(double size, int64_t* n) {
  if (rt_is_null(size)) return false;
  // Fractions are dropped, so 3.9 groups by 3 and 0.5 is too small. Very large sizes, infinity
  // included, are capped before the cast.
  double f = std::floor(size);
  if (!(f >= 1)) return false;
  *n = f >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(f);
  return true;
}

// Any other direction, null included, groups from the right.
bool group_from_left(const char* direction) {
  return direction != nullptr && text_compare_normalized(direction, "LEFT") == 0;
}

// Number elements as their shortest exact text; text elements as given (any_text) or NULL.
const char* element_group_text(const ArrayDesc* array, int64_t slot, bool any_text, double size,
                               const char* separator, const char* direction, bool* is_null) {
  *is_null = false;
  // The word "NULL" and the flag go together: joined output prints the word, while the array and
  // hash forms test the flag and store a real NULL.
  if (!array_slot_valid(array, slot)) {
    *is_null = true;
    return "NULL";
  }
  if (array_slot_is_text(array, slot)) {
    // The result may be the element's own text or a ring buffer, so callers that keep it across
    // further calls copy it first.
    if (any_text) return text_group(array_slot_text(array, slot), size, separator, direction);
    *is_null = true;
    return "NULL";
  }
  double x = array_slot_number(array, slot);
  if (rt_is_null(x)) {
    *is_null = true;
    return "NULL";
  }
  return text_group(format_number_temp(x), size, separator, direction);
}

// Groups each element from the option base to the upper index and joins the results. It goes by
// the dimension and not by the used count, so unused elements inside the bounds appear too. The
// ring is a parameter so that each public form keeps its own results.
const char* group_joined(HeapRing& ring, bool any_text, const char* name, double size, const char* separator,
                         const char* direction, const char* join_separator) {
  const ArrayDesc* array = array_find(name);
  int32_t base = array_option_base();
  if (array == nullptr || array->upper_index < base) return ring.take(1);
  // Without a join separator the print delimiter setting is used.
  const char* join = join_separator ? join_separator : opt_print_delimiter();
  uint64_t join_len = std::strlen(join);
  int64_t last = array->upper_index;
  // The grouped texts are kept for the second pass: GROUP$'s own ring holds only eight.
  rt::vector<const char*> texts;
  uint64_t total = 1;
  for (int64_t slot = base; slot <= last; ++slot) {
    bool is_null = false;
    const char* t = element_group_text(array, slot, any_text, size, separator, direction, &is_null);
    // Copied at once, because the grouped text may sit in a ring buffer that a later element
    // overwrites.
    t = temp_copy_string(t);
    texts.push_back(t);
    if (slot > base) add_checked(&total, join_len);
    add_checked(&total, std::strlen(t));
  }
  char* out = ring.take(total);
  char* p = out;
  // Second pass over the saved copies. It writes the same texts and joins that were added to
  // total, so the buffer is filled exactly.
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      std::memcpy(p, join, join_len);
      p += join_len;
    }
    size_t n = std::strlen(texts[i]);
    std::memcpy(p, texts[i], n);
    p += n;
  }
  *p = '\0';
  return out;
}

void group_into_array(bool any_text, const char* target, const char* source, double size, const char* separator,
                      const char* direction) {
  const ArrayDesc* src = array_find_or_error(source);
  // Read before the target is re-dimensioned, since source and target may be the same array.
  int32_t n = pix_usable_element_count(src);
  if (n <= 0) {
    array_result_empty(target);
    return;
  }
  // Re-dimensioned before the source is read: a target that is the source reads as zeros.
  ArrayDesc* out = array_result_sized(target, n);
  // Looked up again because sizing the target may have changed the array that src pointed to.
  src = array_find_or_error(source);
  int64_t base = array_option_base();
  for (int64_t i = 0; i < n; ++i) {
    bool is_null = false;
    const char* t = element_group_text(src, base + i, any_text, size, separator, direction, &is_null);
    t = temp_copy_string(t);
    // Stores a real NULL and not the word, so the element stays recognisable as missing.
    if (is_null) array_slot_set_number(out, base + i, rt_null_value());
    else array_slot_set_text(out, base + i, t);
  }
}

// Fills the target hash with the keys "1", "2" and so on, whatever the option base is, and returns
// the number of elements. The hash is cleared first, so an empty source leaves it empty and
// returns 0.
int32_t group_into_hash(bool any_text, const char* target, const char* source, double size, const char* separator,
                        const char* direction) {
  const ArrayDesc* src = array_find_or_error(source);
  int32_t n = pix_usable_element_count(src);
  hash_clear(hash_find_or_create(target));
  int64_t base = array_option_base();
  for (int64_t i = 0; i < n; ++i) {
    bool is_null = false;
    const char* t = element_group_text(src, base + i, any_text, size, separator, direction, &is_null);
    // Enough for a 64-bit number in decimal with sign and terminator, which takes at most 21
    // bytes.
    char key[24];
    std::snprintf(key, sizeof key, "%lld", static_cast<long long>(i + 1));
    if (is_null) hash_set_number(target, key, rt_null_value());
    else hash_set_string(target, key, t);
  }
  return n > 0 ? n : 0;
}

}  // namespace

// A field is quoted when it contains a quote, the separator or the line end in use. The two
// emptiness tests matter because strstr finds an empty text in every field, which would quote
// everything.
bool csv_needs_quotes(const char* field, const char* separator, const char* line_end) {
  if (std::strchr(field, '"') != nullptr) return true;
  if (separator && *separator && std::strstr(field, separator) != nullptr) return true;
  return line_end && *line_end && std::strstr(field, line_end) != nullptr;
}

const char* csv_of_hash_range(const char* name, const char* cell_a, const char* cell_b, const char* separator,
                              const char* line_end) {
  separator = separator ? separator : ",";
  line_end = line_end ? line_end : "\n";
  int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  // A range that cannot be parsed is logged and gives an empty result; it is not fatal.
  if (!hash_parse_a1_range(cell_a, cell_b, &c0, &c1, &r0, &r1)) {
    log_notice_bad_a1_range(name, cell_a, cell_b);
    return csv_result_buffer(1);
  }
  HashVar* hash = hash_find(name);
  // The differences are widened before 1 is added. This relies on the parser returning each pair
  // in ascending order.
  uint64_t columns = static_cast<uint64_t>(c1 - c0) + 1, rows = static_cast<uint64_t>(r1 - r0) + 1, cells = 0;
  if (mem_mul_overflows(columns, rows, &cells)) rt_fatal_memory_error(3, UINT64_MAX);
  return csv_write(
      cells, separator, line_end,
      [&](uint64_t i) -> const char* {
        // A hash that does not exist still gives a full table of empty cells with its separators.
        if (hash == nullptr) return "";
        char key[kCellNameBytes];
        // The cell number runs along the rows. For B2:C3 with 2 columns, cell 3 has column offset
        // 1 and row offset 1, which is C3.
        hash_a1_cell_name(c0 + static_cast<int64_t>(i % columns), r0 + static_cast<int64_t>(i / columns), key,
                          sizeof key);
        HashEntry* entry = hash_find_entry(hash, key);
        if (entry == nullptr) return "";
        if (entry->value.type == kHashNumber) return format_number_ring(entry->value.number);
        return hash_value_to_text(&entry->value);
      },
      [&](uint64_t i) { return i % columns == 0; });
}

const char* csv_of_array(const char* name, int32_t columns, int32_t rows, const char* separator,
                         const char* line_end) {
  return csv_array_text(name, columns, rows, separator, line_end);
}

// Gives the same output as csv_of_array for the same arguments, as both call csv_array_text.
const char* csv_of_array_b(const char* name, int32_t columns, int32_t rows, const char* separator,
                           const char* line_end) {
  return csv_array_text(name, columns, rows, separator, line_end);
}

// Inserts the separator into the integer part and leaves a leading sign and everything from the
// point on as they are. When there is nothing to group, the text pointer itself is returned, so
// the result may be either the caller's text or a ring buffer.
const char* text_group(const char* text, double size, const char* separator, const char* direction) {
  if (text == nullptr) text = "";
  if (separator == nullptr) separator = ",";
  bool from_left = group_from_left(direction);
  int64_t n = 0;
  if (!group_size_of(size, &n) || separator[0] == '\0') return text;
  const char* rest = text;
  if (*rest == '+' || *rest == '-') ++rest;
  // Exponent numbers and the word NULL pass through whole, since a separator would break them.
  if (has_exponent(rest) || std::strcmp(text, "NULL") == 0) return text;
  const char* point = std::strchr(rest, '.');
  const char* int_end = point ? point : rest + std::strlen(rest);
  // Counted in graphemes, not bytes, so that a separator never splits a visible character.
  int64_t count = text_grapheme_count_range(rest, int_end);
  if (n >= count) return text;
  // Rounded up: 7 digits in groups of 3 make 3 groups and so 2 separators. "1234567" then needs 7
  // + 1 + 2 = 10 bytes with a one-byte separator.
  int64_t groups = (count + n - 1) / n;
  uint64_t sep_len = std::strlen(separator), total = std::strlen(text) + 1, seps = 0;
  if (mem_mul_overflows(static_cast<uint64_t>(groups - 1), sep_len, &seps)) rt_fatal_memory_error(3, UINT64_MAX);
  add_checked(&total, seps);
  char* out = group_ring().take(total);
  char* p = out;
  std::memcpy(p, text, static_cast<size_t>(rest - text));
  p += rest - text;
  // From the right the first group takes the remainder: 7 % 3 = 1 gives 1,234,567. From the left
  // it is a full group and the last one is short: 123,456,7.
  int64_t first = from_left ? n : (count % n == 0 ? n : count % n);
  int64_t in_group = 0, group_size = first;
  for (const char* q = rest; q < int_end;) {
    // Tested before a character is copied, so no separator follows the last group.
    if (in_group == group_size) {
      std::memcpy(p, separator, sep_len);
      p += sep_len;
      in_group = 0;
      group_size = n;
    }
    size_t g = text_grapheme_length(q);
    // A length of 0 would keep the loop from advancing, and one reaching past int_end would
    // swallow the point, so both take just the rest of the integer part.
    if (g == 0 || q + g > int_end) g = static_cast<size_t>(int_end - q);
    std::memcpy(p, q, g);
    p += g;
    q += g;
    ++in_group;
  }
  size_t tail = std::strlen(int_end);
  // The extra byte copies the terminator along with the fraction.
  std::memcpy(p, int_end, tail + 1);
  return out;
}

const char* group_of_number_array(const char* name, double size, const char* separator, const char* direction,
                                  const char* join_separator) {
  // A ring of its own, so these results do not displace those of GROUP$ on single texts or of
  // group_of_array.
  static HeapRing ring;
  return group_joined(ring, false, name, size, separator, direction, join_separator);
}

const char* group_of_array(const char* name, double size, const char* separator, const char* direction,
                           const char* join_separator) {
  static HeapRing ring;
  // Passes true, so text elements are grouped as well; group_of_number_array turns them into
  // "NULL".
  return group_joined(ring, true, name, size, separator, direction, join_separator);
}

void group_to_hash(const char* target, const char* text, double size, const char* separator,
                   const char* direction) {
  // Grouped and copied before the target is cleared, so the later steps do not depend on the ring
  // buffer or on a text that came from the target hash.
  const char* grouped = temp_copy_string(text_group(text, size, separator, direction));
  hash_clear(hash_find_or_create(target));
  // The grouped text is split at every separator it contains, including those already in the
  // input. 1234567 by 3 with a comma gives the parts 1, 234 and 567.
  if (separator != nullptr && separator[0] != '\0' && std::strstr(grouped, separator) != nullptr)
    hash_split_text(target, grouped, separator);
  else
    hash_set_string(target, "1", grouped);
}

// Text elements become NULL in the target; group_array_to_array groups them instead.
void group_number_array_to_array(const char* target, const char* source, double size, const char* separator,
                                 const char* direction) {
  group_into_array(false, target, source, size, separator, direction);
}

void group_array_to_array(const char* target, const char* source, double size, const char* separator,
                          const char* direction) {
  group_into_array(true, target, source, size, separator, direction);
}

// Text elements are stored as NULL under their number and still count in the returned total.
int32_t group_number_array_to_hash(const char* target, const char* source, double size, const char* separator,
                                   const char* direction) {
  return group_into_hash(false, target, source, size, separator, direction);
}

int32_t group_array_to_hash(const char* target, const char* source, double size, const char* separator,
                            const char* direction) {
  return group_into_hash(true, target, source, size, separator, direction);
}
