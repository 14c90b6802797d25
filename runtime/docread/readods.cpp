// READODS: the sheet search with nested tables, rows and cells with their repeat counts
// (stored cells bounded, empty repetitions only counted), values by type and cell texts.
#include "runtime/docread/readods.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/office_text.h"
#include "runtime/docread/readods_messages.h"
#include "runtime/docread/xlsx_workbook.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"

namespace {

// Reads one sheet of an OpenDocument spreadsheet into a hash keyed by cell names such as "B3",
// scanning the text of content.xml in place without building a tree. The by-name and by-index
// commands meet in readods_run, which clears the target, loads the XML, picks the table and finds
// its matching end tag. read_rows then walks that range, has each row parsed into a reused list of
// cells, and stores the list once for each repetition of the row. Parsing and storing both check
// the cell limit before they expand a repeat count. The scanners work on pointer ranges into the
// loaded buffer, which must outlive them and end in a NUL.
constexpr size_t kAttrDigitsMax = 63;
constexpr size_t kKeyBytes = 64;
// A cell text never passes the text limit.
constexpr size_t kOdsMaxTextBytes = 67108864;

// This text also begins "<table:table-row" and "<table:table-cell", so a hit counts as a table
// only after xml_is_name_end accepts the character behind it. The end tag below carries its own
// '>' and needs no such test.
constexpr char kTableTag[] = "<table:table";
constexpr size_t kTableTagLength = sizeof kTableTag - 1;
constexpr char kTableEnd[] = "</table:table>";

// True when the tag at p has exactly this name, given with its "<". The length test is strict
// because p[n] is read too: that character must end the name, which keeps "<text:span" from
// passing as "<text:s".
bool tag_is(const char* p, const char* end, const char* name) {
  size_t n = strlen(name);
  return static_cast<size_t>(end - p) > n && strncmp(p, name, n) == 0 && xml_is_name_end(p[n]);
}

// Substring search bounded by end.
const char* find_in(const char* from, const char* end, const char* needle) {
  size_t n = strlen(needle);
  if (from >= end) return nullptr;
  while (static_cast<size_t>(end - from) >= n) {
    // The searched length stops at the last position where the whole needle still fits, so the
    // memcmp below cannot read past end.
    const void* hit = memchr(from, needle[0], static_cast<size_t>(end - from) - n + 1);
    if (hit == nullptr) return nullptr;
    const char* p = static_cast<const char*>(hit);
    if (memcmp(p, needle, n) == 0) return p;
    from = p + 1;
  }
  return nullptr;
}

// Appends [begin, end) with entities decoded; the ';' must lie before end.
void append_decoded(rt::string& out, const char* begin, const char* end) {
  const char* p = begin;
  while (p < end) {
    // An '&' with no ';' before end is copied as an ordinary character. Searching only up to end
    // keeps a reference from swallowing text behind the attribute or text run.
    if (*p == '&') {
      const void* semi = memchr(p + 1, ';', static_cast<size_t>(end - p - 1));
      if (semi != nullptr) {
        const char* s = static_cast<const char*>(semi);
        office_append_entity(out, p + 1, static_cast<size_t>(s - p - 1));
        p = s + 1;
        continue;
      }
    }
    out.push_back(*p++);
  }
}

// The value [*value_start, return) of attribute name in the tag, or none.
const char* attr_find(const char* tag_start, const char* tag_end, const char* name, const char** value_start) {
  size_t n = strlen(name);
  for (const char* p = tag_start; tag_end - p > static_cast<ptrdiff_t>(n + 2); ++p) {
    // The '=' must follow the name directly, so a search for "office:value" passes over
    // "office:value-type". Only values in double quotes are found. The loop condition guarantees
    // that both characters tested here lie before tag_end.
    if (memcmp(p, name, n) != 0 || p[n] != '=' || p[n + 1] != '"') continue;
    const char* start = p + n + 2;
    const void* quote = memchr(start, '"', static_cast<size_t>(tag_end - start));
    if (quote == nullptr) continue;
    *value_start = start;
    return static_cast<const char*>(quote);
  }
  return nullptr;
}

// The decoded value of attribute name; false when the attribute is absent.
bool attr_value(const char* tag_start, const char* tag_end, const char* name, rt::string* out) {
  const char* start = nullptr;
  const char* end = attr_find(tag_start, tag_end, name, &start);
  if (end == nullptr) return false;
  out->clear();
  append_decoded(*out, start, end);
  return true;
}

// The value of one cell; false when the cell holds none.
bool cell_value(const char* tag_start, const char* tag_end, const char* content_start, const char* content_end,
                bool covered, rt::string* value) {
  // A covered cell lies under a merged one. It yields no value whatever it contains, but its
  // caller still advances the column for it.
  if (covered) return false;
  rt::string type, sv, v, b, d, t;
  if (!attr_value(tag_start, tag_end, "office:value-type", &type))
    attr_value(tag_start, tag_end, "calcext:value-type", &type);
  bool has_sv = attr_value(tag_start, tag_end, "office:string-value", &sv);
  bool has_v = attr_value(tag_start, tag_end, "office:value", &v);
  bool has_b = attr_value(tag_start, tag_end, "office:boolean-value", &b);
  bool has_d = attr_value(tag_start, tag_end, "office:date-value", &d);
  bool has_t = attr_value(tag_start, tag_end, "office:time-value", &t);
  // Normalises the two accepted spellings of true to "TRUE"; anything else present becomes
  // "FALSE".
  if (has_b) b = (b == "true" || b == "1") ? "TRUE" : "FALSE";
  rt::string x = ods_cell_text(content_start, content_end);
  const char* ignored = nullptr;
  // A formula cell always counts as holding a value, even when its result is empty. The first
  // attribute present wins in the order below, without regard to the value type, and the displayed
  // text is the last resort.
  if (attr_find(tag_start, tag_end, "table:formula", &ignored) != nullptr) {
    if (has_sv) *value = sv;
    else if (has_v) *value = v;
    else if (has_b) *value = b;
    else if (has_d) *value = d;
    else if (has_t) *value = t;
    else *value = x;
    return true;
  }
  // Takes the first attribute present among the choices, else the cell's displayed text, else
  // reports no value. A float cell with office:value="1.5" that displays "1,50" therefore gives
  // "1.5", and one without office:value gives "1,50". An attribute that is present but empty still
  // counts as a value.
  auto pick = [&](std::initializer_list<std::pair<bool, const rt::string*>> choices) {
    for (const auto& c : choices) {
      if (c.first) {
        *value = *c.second;
        return true;
      }
    }
    if (!x.empty()) {
      *value = x;
      return true;
    }
    return false;
  };
  if (type == "float" || type == "currency" || type == "percentage") return pick({{has_v, &v}});
  if (type == "boolean") return pick({{has_b, &b}});
  if (type == "date" || type == "time") return pick({{has_d, &d}, {has_t, &t}});
  return pick({{has_sv, &sv}});
}

void check_cell_budget(uint64_t stored, uint64_t more) {
  // Testing more alone first keeps the sum from wrapping round. Callers check before they store,
  // so a huge repeat count fails before it costs memory or time.
  if (more > kOdsMaxCells || stored + more > kOdsMaxCells) rt_raise_error(kReadOdsMsgTooManyCells);
}

void set_counts(const char* columns_var, const char* rows_var, int64_t columns, int64_t rows) {
  // A null or empty variable name means the caller does not want that count.
  if (columns_var != nullptr && *columns_var != '\0') var_set_number(columns_var, static_cast<double>(columns));
  if (rows_var != nullptr && *rows_var != '\0') var_set_number(rows_var, static_cast<double>(rows));
}

// Stores the rows between the table's start tag and table_end, then reports the widest row and the
// last row that had any cell elements. The caller must already have found a '>' after table_start,
// because the strchr result is used unchecked.
void read_rows(const char* target, const char* table_start, const char* table_end, const char* columns_var,
               const char* rows_var) {
  const char* p = strchr(table_start, '>') + 1;
  int64_t row = 1, width = 0, last_row = 0;
  uint64_t stored = 0;
  OdsCellList cells;
  char key[kKeyBytes];
  while (true) {
    const char* tag = find_in(p, table_end, "<table:table-row");
    if (tag == nullptr) break;
    const char* gt = static_cast<const char*>(memchr(tag, '>', static_cast<size_t>(table_end - tag)));
    if (gt == nullptr) break;
    const char* content = gt + 1;
    const char* close = find_in(content, table_end, "</table:table-row>");
    // A row without an end tag is given empty content, so it stores nothing, and the loop ends
    // after it.
    const char* content_end = close != nullptr ? close : content;
    int64_t repeat = ods_attr_int(tag, gt, "table:number-rows-repeated", 1);
    // The parser appends to the list and sets the width only when it meets a cell, so both must be
    // reset here or the previous row would leak into this one.
    cells.cells.clear();
    cells.width = 0;
    ods_parse_row_cells(content, content_end, &cells);
    if (cells.width > width) width = cells.width;
    bool covers = cells.width > 0 || !cells.cells.empty();
    // A row without values is skipped by arithmetic, however large its repeat count. At row 3 with
    // a repeat of 5, row becomes 8, and last_row becomes 7 if the row had cell elements, even
    // empty ones.
    if (cells.cells.empty()) {
      row += repeat;
      if (covers) last_row = row - 1;
    } else {
      // The cost of a row is its stored cells times its repetitions: 3 cells repeated 1000 times
      // take 3000 from the budget shared by the whole sheet.
      check_cell_budget(stored, static_cast<uint64_t>(cells.cells.size()) * static_cast<uint64_t>(repeat));
      stored += static_cast<uint64_t>(cells.cells.size()) * static_cast<uint64_t>(repeat);
      for (int64_t r = 0; r < repeat; ++r) {
        for (const OdsCell& cell : cells.cells) {
          ods_cell_key(cell.column, row, key, sizeof key);
          hash_set_string(target, key, cell.value.c_str());
        }
        last_row = row;
        ++row;
      }
    }
    if (close == nullptr) break;
    const char* after = static_cast<const char*>(memchr(close, '>', static_cast<size_t>(table_end - close)));
    if (after == nullptr) break;
    p = after + 1;
  }
  set_counts(columns_var, rows_var, width, last_row);
}

void readods_run(const char* path, const char* target, bool by_name, const char* sheet_name, int32_t sheet_index,
                 const char* columns_var, const char* rows_var) {
  // The target and the counts are reset before anything can fail, so a failed read leaves an empty
  // hash and zero counts, not the results of an earlier read.
  hash_clear(hash_find_or_create(target));
  set_counts(columns_var, rows_var, 0, 0);
  if (path == nullptr || *path == '\0') rt_raise_error(kReadOdsMsgEmptyPath);
  // Opened only to tell a file that cannot be opened from one without usable content. The path is
  // registered as read only after this succeeds.
  FILE* test = file_open_utf8(path, "rb");
  if (test == nullptr) rt_raise_error(kReadOdsMsgNotFound);
  fclose(test);
  file_register_read_path(path);
  size_t length = 0;
  const rt::owned<unsigned char> content(office_zip_read_entry(path, "content.xml", &length));
  if (!content || length == 0) rt_raise_error(kReadOdsMsgNoContent);
  if (!by_name && sheet_index < 1) rt_raise_error(kReadOdsMsgBadIndex);
  const char* xml = reinterpret_cast<const char*>(content.get());
  const char* xml_end = xml + strlen(xml);
  const char* chosen = nullptr;
  int32_t number = 0;
  const char* p = xml;
  rt::string name;
  while ((p = find_in(p, xml_end, kTableTag)) != nullptr) {
    if (!xml_is_name_end(p[kTableTagLength])) {
      p += kTableTagLength;
      continue;
    }
    const char* gt = strchr(p, '>');
    if (gt == nullptr) break;
    ++number;
    // The name is compared after decoding, so a sheet stored as "A&amp;B" is found as "A&B". With
    // duplicate names the first in document order wins. Indexes count from 1.
    if (by_name ? attr_value(p, gt, "table:name", &name) && name == sheet_name : number == sheet_index) {
      chosen = p;
      break;
    }
    p = gt + 1;
  }
  const char* table_end = chosen != nullptr ? ods_find_table_end(chosen) : nullptr;
  if (table_end == nullptr) rt_raise_error(by_name ? kReadOdsMsgNameNotFound : kReadOdsMsgIndexNotFound);
  read_rows(target, chosen, table_end, columns_var, rows_var);
}

}  // namespace

// Reads a whole number from 1 to kOfficeRepeatMax. An attribute that is absent, empty, too long,
// not fully numeric or out of range gives fallback; values are not clamped.
int32_t ods_attr_int(const char* tag_start, const char* tag_end, const char* name, int32_t fallback) {
  const char* start = nullptr;
  const char* end = attr_find(tag_start, tag_end, name, &start);
  if (end == nullptr || end == start) return fallback;
  char digits[kAttrDigitsMax + 1];
  size_t n = static_cast<size_t>(end - start);
  if (n > kAttrDigitsMax) return fallback;
  // strtol needs a terminated text, and the attribute ends at a quote inside the XML buffer, hence
  // the copy. errno is cleared first because strtol sets it on overflow but never resets it.
  memcpy(digits, start, n);
  digits[n] = '\0';
  char* stop = nullptr;
  errno = 0;
  long value = strtol(digits, &stop, 10);
  if (stop != digits + n || errno != 0 || value < 1 || value > kOfficeRepeatMax) return fallback;
  return static_cast<int32_t>(value);
}

// Finds the end tag that matches the table at table_start, which must point at the table's own "<"
// so that it is counted as depth 1. With one table nested inside, the depth goes 1, 2, back to 1
// at the inner end tag, and the next end tag is returned. None when the end tags run out first.
const char* ods_find_table_end(const char* table_start) {
  int64_t depth = 0;
  const char* pos = table_start;
  while (true) {
    const char* close = strstr(pos, kTableEnd);
    if (close == nullptr) return nullptr;
    const char* open = pos;
    // The next table start tag proper (rows, columns and cells share the prefix).
    while ((open = strstr(open, kTableTag)) != nullptr && open < close && !xml_is_name_end(open[kTableTagLength]))
      open += kTableTagLength;
    if (open != nullptr && open < close) {
      ++depth;
      pos = open + kTableTagLength;
      continue;
    }
    if (depth <= 1) return close;
    --depth;
    pos = close + sizeof kTableEnd - 1;
  }
}

// Appends the row's valued cells to list and sets its width to the last column covered, trailing
// empty cells included. An empty cell repeated 3 times followed by "x" stores "x" alone, in column
// 4, and gives width 4.
void ods_parse_row_cells(const char* start, const char* end, OdsCellList* list) {
  int64_t column = 1;
  const char* p = start;
  rt::string value;
  while (true) {
    const char* tag = find_in(p, end, "<table:");
    if (tag == nullptr) break;
    bool covered = tag_is(tag, end, "<table:covered-table-cell");
    if (!covered && !tag_is(tag, end, "<table:table-cell")) {
      p = tag + 7;
      continue;
    }
    const char* gt = static_cast<const char*>(memchr(tag, '>', static_cast<size_t>(end - tag)));
    if (gt == nullptr) break;
    bool self_closing = gt[-1] == '/';
    int64_t repeat = ods_attr_int(tag, gt, "table:number-columns-repeated", 1);
    const char* content = gt + 1;
    const char* content_end = content;
    const char* close = nullptr;
    if (!self_closing) {
      close = find_in(content, end, covered ? "</table:covered-table-cell>" : "</table:table-cell>");
      // A cell without its end tag takes the rest of the row as content. Its value is still kept,
      // and parsing of the row stops after it.
      content_end = close != nullptr ? close : end;
    }
    // Self-closing cells are evaluated too, since their value can stand in the attributes alone.
    bool has_value = cell_value(tag, gt, content, content_end, covered, &value);
    if (has_value) {
      check_cell_budget(list->cells.size(), static_cast<uint64_t>(repeat));
      // The row number 1 is only a filler: read_rows takes the column from the list and supplies
      // its own row when it builds the key.
      for (int64_t r = 0; r < repeat; ++r) list->cells.push_back(OdsCell{column + r, 1, value});
    }
    column += repeat;
    list->width = column - 1;
    if (self_closing) {
      p = content;
    } else {
      if (close == nullptr) break;
      const char* after = static_cast<const char*>(memchr(close, '>', static_cast<size_t>(end - close)));
      if (after == nullptr) break;
      p = after + 1;
    }
  }
}

// Builds the displayed text of a cell: paragraphs and headings start new lines, breaks, tabs and
// space elements become characters, and other tags are dropped while their content stays. Two
// paragraphs "a" and "b", the second with a text:s of text:c="2" and then "c", give "a", a line
// feed, and "b" and "c" two spaces apart. Line feeds, tabs and spaces at the end are trimmed;
// those at the start are kept.
rt::string ods_cell_text(const char* start, const char* end) {
  rt::string out;
  const char* p = start;
  while (p < end) {
    if (*p == '<') {
      const char* gt = static_cast<const char*>(memchr(p, '>', static_cast<size_t>(end - p)));
      if (gt == nullptr) break;
      if (tag_is(p, end, "<text:p") || tag_is(p, end, "<text:h")) {
        // No line feed is added at the very start or after an existing line feed or tab, so the
        // first paragraph does not open with an empty line.
        if (!out.empty() && out.back() != '\n' && out.back() != '\t') out.push_back('\n');
      } else if (tag_is(p, end, "<text:line-break")) {
        out.push_back('\n');
      } else if (tag_is(p, end, "<text:tab")) {
        out.push_back('\t');
      } else if (tag_is(p, end, "<text:s")) {
        size_t spaces = static_cast<size_t>(ods_attr_int(p, gt, "text:c", 1));
        // Checked before appending, because one short tag can ask for a very long run of spaces.
        if (out.size() + spaces > kOdsMaxTextBytes) rt_raise_error(kReadOdsMsgOutOfMemory);
        out.append(spaces, ' ');
      }
      p = gt + 1;
      continue;
    }
    const char* q = p;
    while (q < end && *q != '<') ++q;
    append_decoded(out, p, q);
    p = q;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\t' || out.back() == ' ')) out.pop_back();
  return out;
}

// Writes the column letters and the row number, or an empty text when either is below 1. Column
// letters have no zero digit, hence the c - 1 in each step: column 28 gives 'B' (27 % 26 = 1),
// then c = 1 gives 'A', and reversing them makes "AB", so row 5 yields "AB5".
void ods_cell_key(int64_t column, int64_t row, char* buffer, size_t size) {
  buffer[0] = '\0';
  if (column < 1 || row < 1) return;
  char letters[kOdsMaxColumnLetters + 1];
  int32_t n = 0;
  for (int64_t c = column; c > 0 && n < kOdsMaxColumnLetters; c = (c - 1) / 26)
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  char name[kOdsMaxColumnLetters + 1];
  for (int32_t i = 0; i < n; ++i) name[i] = letters[n - 1 - i];
  name[n] = '\0';
  snprintf(buffer, size, "%s%" PRId64, name, row);
}

void cmd_readods_by_name(const char* path, const char* target, const char* sheet_name, const char* columns_var,
                         const char* rows_var) {
  // A null sheet name is turned into an empty text because the search compares it with a string.
  readods_run(path, target, true, sheet_name != nullptr ? sheet_name : "", 0, columns_var, rows_var);
}

void cmd_readods_by_index(const char* path, const char* target, int32_t sheet_index, const char* columns_var,
                          const char* rows_var) {
  readods_run(path, target, false, "", sheet_index, columns_var, rows_var);
}

void cmd_readods_source_by_name(int32_t n, const char* target, const char* sheet_name, const char* columns_var,
                                const char* rows_var) {
  // Only the path of source n is used: the file is opened afresh by that path, and a null or empty
  // path raises the empty-path error.
  cmd_readods_by_name(input_source_path(n), target, sheet_name, columns_var, rows_var);
}

void cmd_readods_source_by_index(int32_t n, const char* target, int32_t sheet_index, const char* columns_var,
                                 const char* rows_var) {
  cmd_readods_by_index(input_source_path(n), target, sheet_index, columns_var, rows_var);
}
