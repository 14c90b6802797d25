// The worksheet reader and READEXCELDATA: a load scans the sheet XML once (merged ranges,
// then cells with their value rules), keys the recorded cells by the key style and keeps the
// result in the sheet cache; every call copies a cached load into the hash and the counts.
#include "runtime/docread/xlsx_sheet.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/text.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readexcel_messages.h"
#include "runtime/io/input_sources.h"
#include "runtime/platform/c_numbers.h"

namespace {

constexpr size_t kRefBytes = 64;
constexpr size_t kTypeBytes = 32;
constexpr size_t kSiBytes = 64;
constexpr size_t kMergeRefBytes = 128;
constexpr size_t kFormatIdBytes = 64;
constexpr size_t kFormatCodeBytes = 512;
constexpr size_t kKeyBytes = 64;
constexpr size_t kStyle3KeyBytes = 128;
constexpr size_t kComplexKeyBytes = 160;
constexpr size_t kNumberTextBytes = 64;
// A date text shows the times of four-digit years: seconds since 1970 from 0001-01-01
// 00:00:00 to 9999-12-31 23:59:59 UTC; a serial outside them stays a number.
constexpr int64_t kFirstDateSecond = -62135596800;
constexpr int64_t kLastDateSecond = 253402300799;
constexpr double kUnixEpochSerial = 25569;  // 1970-01-01 in the 1900 system
constexpr double kSecondsPerDay = 86400;
// Serial 0 of the 1904 system is serial 1462 of the 1900 system.
constexpr double kDate1904Offset = 1462;
// The 1900 system counts a 29 February 1900 that never was as serial 60, so its serials
// 1..59 name the day after the one their count reaches from serial 0 (1899-12-30).
constexpr int64_t kFirstLeapShiftedSerial = 1;
constexpr int64_t kLastLeapShiftedSerial = 59;

// Head of the list that owns the loaded sheets, newest first. An entry stays usable until
// excel_cache_drop_stale or excel_sheet_cache_free removes it.
ExcelSheetCacheEntry* g_sheet_cache = nullptr;

// The strings, date styles and date system of one workbook at a time, kept for key style 5 so that
// reading several of its sheets parses those parts once. The pointers are owned here and are null
// while nothing is held.
struct CommonCache {
  rt::string* path = nullptr;
  FileStamp stamp{};
  rt::vector<rt::string>* strings = nullptr;
  rt::vector<int32_t>* styles = nullptr;
  ExcelDateSystem date_system = ExcelDateSystem::k1900;
};
CommonCache g_common;
bool g_common_handler_registered = false;

// The t texts inside [from, limit), joined, phonetic runs skipped.
rt::string joined_runs(const char* from, const char* limit) {
  rt::string out;
  const char* q = from;
  while (q < limit) {
    // Whichever of the two comes first decides the step. A phonetic run holds a t element of its
    // own, so it has to be passed over whole, or the reading would be joined to the text.
    const char* rph = xml_find_element_in(q, limit, "rPh");
    const char* t = xml_find_element_in(q, limit, "t");
    if (rph != nullptr && (t == nullptr || rph < t)) {
      const char* rph_end = xml_find_end_tag(rph, limit, "rPh");
      if (rph_end == nullptr) break;
      // Six bytes are the end tag of rPh; the steps of 4 for t and c and of 5 for si are formed
      // the same way.
      q = rph_end + 6;
      continue;
    }
    if (t == nullptr) break;
    const char* gt = strchr(t, '>');
    if (gt == nullptr || gt >= limit) break;
    if (gt[-1] == '/') {  // <t/>: an empty run
      q = gt + 1;
      continue;
    }
    const char* close = xml_find_end_tag(gt + 1, limit, "t");
    if (close == nullptr) break;
    const rt::owned_text text(xml_decode_text(gt + 1, static_cast<size_t>(close - gt - 1)));
    out += text.get();
    q = close + 4;
  }
  return out;
}

bool in_list(const rt::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Days since 1970-01-01 to the proleptic Gregorian date.
void civil_from_days(int64_t days, int64_t* year, int32_t* month, int32_t* day) {
  // Counts years from 1 March, which puts a leap day at the end of its year; 719468 is the number
  // of days from 0000-03-01 to 1970-01-01. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp
  // 10, which is 1 January; January and February belong to the next calendar year, so 1969 becomes
  // 1970.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  *year = y + (*month <= 2 ? 1 : 0);
}

// What a sheet needs from the rest of its workbook. styles holds positions in cellXfs, the numbers
// a cell's s attribute uses, not format ids.
struct SheetParts {
  rt::vector<rt::string> strings;
  rt::vector<int32_t> styles;
  ExcelDateSystem date_system = ExcelDateSystem::k1900;
};

// What stays fixed or builds up over one sheet scan. strings and styles are borrowed and must
// outlive it; formulas grows as cells are met, so the cells have to be passed in document order.
struct ParseState {
  const rt::vector<rt::string>* strings;
  const rt::vector<int32_t>* styles;
  int32_t key_style;
  int32_t value_mode;
  rt::vector<ExcelSharedFormula> formulas;
  ExcelDateSystem date_system;
};

// The value of one cell's content [start, end); false when it has none.
bool cell_value(ParseState& state, const char* start, const char* end, const char* type, int32_t style,
                int32_t row, int32_t column, ExcelParsedCell* cell) {
  // The caller hands in the same cell object for the whole sheet, so whatever the last cell left
  // is wiped first.
  cell->is_number = 0;
  cell->number = 0;
  cell->text.clear();
  const char* f = xml_find_element_in(start, end, "f");
  if (f != nullptr) {
    const rt::owned_text raw(xml_element_text(f, end, "f"));
    rt::string formula = raw ? raw.get() : "";
    char f_type[kTypeBytes], si[kSiBytes];
    xml_get_attribute(f, "t", f_type, sizeof f_type);
    xml_get_attribute(f, "si", si, sizeof si);
    // In a shared group one cell carries the formula and the others just the si id. With "A1+B1"
    // recorded at C1, an empty member at C2 gets "A2+B2". A second text for the same id replaces
    // the recorded one together with its origin.
    if (strcmp(f_type, "shared") == 0 && si[0] != '\0') {
      auto group = std::find_if(state.formulas.begin(), state.formulas.end(),
                                [&](const ExcelSharedFormula& g) { return g.id == si; });
      if (!formula.empty()) {
        if (group != state.formulas.end()) {
          group->text = formula;
          group->row = row;
          group->column = column;
        } else {
          state.formulas.push_back(ExcelSharedFormula{rt::string(si), formula, row, column});
        }
      } else if (group != state.formulas.end()) {
        formula = excel_shift_formula(group->text.c_str(), group->row, group->column, row, column);
      }
    }
    // Value mode 1 is the one that delivers formulas. Even there, a cell without a formula text,
    // such as a member whose group has not been met, goes on to its stored value.
    if (state.value_mode == 1 && !formula.empty()) {
      formula.insert(formula.begin(), '=');
      cell->text.swap(formula);
      return true;
    }
  }
  if (strcmp(type, "inlineStr") == 0) {
    const char* is = xml_find_element_in(start, end, "is");
    if (is != nullptr) {
      cell->text = excel_inline_string_text(is, end);
      return true;
    }
  }
  const char* v = xml_find_element_in(start, end, "v");
  // A cell that gets this far without a v element counts as absent, so a cell that is merely
  // formatted does not enlarge the sheet.
  if (v == nullptr) return false;
  const rt::owned_text v_owned(xml_element_text(v, end, "v"));
  const char* v_text = v_owned.get();
  if (strcmp(type, "s") == 0) {
    if (v_text != nullptr && v_text[0] != '\0') {
      // An empty or out-of-range index still yields a cell, with empty text.
      int64_t index = excel_atol(v_text);
      if (index >= 0 && static_cast<uint64_t>(index) < state.strings->size())
        cell->text = (*state.strings)[static_cast<size_t>(index)];
    }
    return true;
  }
  if (strcmp(type, "str") == 0 || strcmp(type, "e") == 0) {
    cell->text = v_text != nullptr ? v_text : "";
    return true;
  }
  if (strcmp(type, "b") == 0) {
    const char* b = v_text != nullptr ? v_text : "";
    // Anything but these three spellings is true. Key style 5 gets the words TRUE or FALSE, the
    // other styles the number 1 or 0.
    bool truth = !(strcmp(b, "0") == 0 || strcmp(b, "false") == 0 || strcmp(b, "FALSE") == 0);
    if (state.key_style == 5) {
      cell->text = truth ? "TRUE" : "FALSE";
    } else {
      cell->is_number = 1;
      cell->number = truth ? 1 : 0;
    }
    return true;
  }
  if (v_text == nullptr) return false;
  // Taken out ahead of the number parse, so nan in any letter case ends up as the one text "NaN".
  if (text_ascii_equal_nocase(v_text, "nan")) {
    cell->text = "NaN";
    return true;
  }
  char* stop = nullptr;
  double number = plat_strtod_c(v_text, &stop);
  if (*stop != '\0') {
    cell->text = v_text;
  } else if (in_list(*state.styles, style)) {
    cell->text = excel_serial_to_date_text(number, state.date_system);
  } else {
    cell->is_number = 1;
    cell->number = number;
  }
  return true;
}

// The row-major place of a cell; one grid's positions never pass int64.
int64_t place(int32_t row, int32_t column, int32_t columns) {
  return (static_cast<int64_t>(row) - 1) * columns + column;
}

void walk_grid(ExcelSheetCacheEntry* entry, const rt::vector<ExcelParsedCell>& cells) {
  // Needs columns and rows already set in the entry. With empty cells kept it writes columns times
  // rows cells, which is why that product is limited; otherwise it writes just the recorded ones.
  int32_t columns = entry->columns, rows = entry->rows;
  bool keep_empty = excel_keeps_empty_cells(entry->key_style, entry->value_mode);
  if (keep_empty && static_cast<int64_t>(columns) * rows > kExcelMaxGridPositions) rt_raise_error(kReadExcelMsgGridTooLarge);
  // A forward walk writes a cell only when it stands after every cell before it in the
  // document: a cell to the left of or above an earlier one, or a repeated reference, is
  // passed over. Keep those cells, in order.
  rt::vector<const ExcelParsedCell*> written;
  int64_t last = 0;
  for (const ExcelParsedCell& cell : cells) {
    // In a 3-column sheet, A1, C1 and B1 in that order have the places 1, 3 and 2: B1 is not
    // beyond 3 and is left out.
    int64_t at = place(cell.row, cell.column, columns);
    if (at > last) {
      written.push_back(&cell);
      last = at;
    }
  }
  if (!keep_empty) {
    for (const ExcelParsedCell* cell : written)
      excel_cache_put_cell_keys(entry, entry->key_style, cell->row, cell->column, place(cell->row, cell->column, columns),
                                cell->is_number, cell->number, cell->text.c_str());
    return;
  }
  // written rises in place, so one index moving beside the grid is enough; i stays equal to
  // place(r, c, columns).
  size_t next = 0;
  int64_t i = 1;
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= columns; ++c, ++i) {
      if (next < written.size() && written[next]->row == r && written[next]->column == c) {
        const ExcelParsedCell* cell = written[next++];
        excel_cache_put_cell_keys(entry, entry->key_style, r, c, i, cell->is_number, cell->number, cell->text.c_str());
      } else {
        excel_cache_put_cell_keys(entry, entry->key_style, r, c, i, 0, 0, "");
      }
    }
  }
}

void read_parts(const char* path, SheetParts* parts) {
  // Each part may be missing: its list then stays empty, or the date system stays 1900.
  if (const rt::owned_text strings = excel_read_part(path, "xl/sharedStrings.xml", nullptr))
    excel_parse_shared_strings(strings.get(), &parts->strings);
  if (const rt::owned_text styles = excel_read_part(path, "xl/styles.xml", nullptr))
    excel_parse_date_styles(styles.get(), &parts->styles);
  if (const rt::owned_text workbook = excel_read_part(path, "xl/workbook.xml", nullptr))
    parts->date_system = excel_workbook_date_system(workbook.get());
}

ExcelSheetCacheEntry* new_entry(const char* path, const char* kind, const char* value, int32_t key_style,
                                int32_t value_mode, const FileStamp& stamp) {
  // The entry joins the cache at once, still without cells, and a later call would find it.
  // Whatever can stop a load therefore has to be checked before this call.
  auto* entry = rt::make_tracked<ExcelSheetCacheEntry>();
  entry->path = path;
  entry->kind = kind;
  entry->value = value;
  entry->key_style = key_style;
  entry->value_mode = value_mode;
  entry->stamp = stamp;
  entry->next = g_sheet_cache;
  g_sheet_cache = entry;
  return entry;
}

}  // namespace

// ------------------------------------------------------------------ shared strings and styles

void excel_parse_shared_strings(const char* xml, rt::vector<rt::string>* strings) {
  if (xml == nullptr) return;
  const char* text_end = xml + strlen(xml);
  const char* p = xml;
  while (true) {
    const char* si = xml_find_element_in(p, text_end, "si");
    if (si == nullptr) break;
    const char* gt = strchr(si, '>');
    if (gt == nullptr) break;
    // For an empty entry, close is the end of some later si or null, so the self-closing test
    // comes before the null test. Empty entries are stored too, because a cell refers to a string
    // by its position in this list.
    const char* close = xml_find_end_tag(gt + 1, text_end, "si");
    if (gt[-1] == '/') {  // <si/>: an empty entry
      strings->push_back(rt::string());
      p = gt + 1;
      continue;
    }
    if (close == nullptr) break;
    strings->push_back(joined_runs(gt + 1, close));
    p = close + 5;
  }
}

bool excel_builtin_date_format(int32_t id) {
  // Built-in formats are told by id, since the styles part need not list a code for them.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool excel_format_code_is_date(const char* code) {
  // Drops escaped, quoted and bracketed characters, then looks for a doubled date or time letter
  // in what is left. "yyyy/mm/dd" and "[h]:mm" count as dates; "[Red]0.00" and 0"mm" do not.
  if (code == nullptr) return false;
  char reduced[kFormatCodeBytes];
  size_t n = 0;
  bool quoted = false, bracketed = false;
  for (const char* p = code; *p != '\0'; ++p) {
    char c = *p;
    // Tested before quotes and brackets, so an escaped quote does not open a quoted part.
    if (c == '\\') {
      if (p[1] == '\0') break;
      ++p;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '[') {
      bracketed = true;
      continue;
    }
    if (c == ']') {
      bracketed = false;
      continue;
    }
    if (bracketed) continue;
    if (n + 1 < sizeof reduced) reduced[n++] = ascii_lower(c);
  }
  reduced[n] = '\0';
  for (const char* word : {"yy", "mm", "dd", "hh", "ss"})
    if (strstr(reduced, word) != nullptr) return true;
  return false;
}

void excel_parse_date_styles(const char* xml, rt::vector<int32_t>* styles) {
  // Works in two steps: custom format codes are judged and noted by id, then each xf of cellXfs is
  // looked up by its format id. The xf's position is what gets stored, as that is what a cell
  // names.
  if (xml == nullptr) return;
  const char* text_end = xml + strlen(xml);
  struct Custom {
    int32_t id;
    bool is_date;
  };
  rt::vector<Custom> customs;
  char id_text[kFormatIdBytes];
  const char* formats = xml_find_element(xml, "numFmts");
  if (formats != nullptr) {
    const char* formats_end = xml_find_end_tag(formats, text_end, "numFmts");
    if (formats_end == nullptr) formats_end = text_end;
    const rt::owned_text code(static_cast<char*>(mem_alloc(kFormatCodeBytes)));
    for (const char* f = xml_find_element_in(formats, formats_end, "numFmt"); f != nullptr;
         f = xml_find_element_in(f + 1, formats_end, "numFmt")) {
      if (!xml_get_attribute(f, "numFmtId", id_text, sizeof id_text)) continue;
      if (!xml_get_attribute(f, "formatCode", code.get(), kFormatCodeBytes)) continue;
      customs.push_back(Custom{static_cast<int32_t>(excel_atol(id_text)), excel_format_code_is_date(code.get())});
    }
  }
  const char* xfs = xml_find_element(xml, "cellXfs");
  if (xfs == nullptr) return;
  const char* xfs_end = xml_find_end_tag(xfs, text_end, "cellXfs");
  if (xfs_end == nullptr) xfs_end = text_end;
  int32_t position = 0;
  // position advances for each xf, one without numFmtId included, so it stays equal to the xf's
  // index. Searching from xf + 1 keeps the same element from being found again.
  for (const char* xf = xml_find_element_in(xfs, xfs_end, "xf"); xf != nullptr;
       xf = xml_find_element_in(xf + 1, xfs_end, "xf"), ++position) {
    int32_t id = 0;
    if (xml_get_attribute(xf, "numFmtId", id_text, sizeof id_text)) id = static_cast<int32_t>(excel_atol(id_text));
    // A custom code can add a date but not take one away: a format with a built-in date id stays a
    // date whatever code is given for it.
    bool is_date = excel_builtin_date_format(id);
    for (const Custom& c : customs)
      if (c.id == id && c.is_date) is_date = true;
    if (is_date && !in_list(*styles, position)) styles->push_back(position);
  }
}

void excel_workbook_common_free() {
  // The reset at the end clears the pointers, so this can run before a reload and once more at
  // exit.
  rt::free_tracked(g_common.path);
  rt::free_tracked(g_common.strings);
  rt::free_tracked(g_common.styles);
  g_common = CommonCache{};
}

void excel_workbook_common_get(const char* path, const FileStamp& stamp, const rt::vector<rt::string>** strings,
                               const rt::vector<int32_t>** styles, ExcelDateSystem* date_system) {
  // The stamp is compared as well as the path, so a changed file is read again. The lists lent out
  // belong to g_common and end with the next call for another workbook or stamp.
  if (g_common.path == nullptr || *g_common.path != path || !file_stamp_equal(g_common.stamp, stamp)) {
    excel_workbook_common_free();
    g_common.path = rt::make_tracked<rt::string>(path);
    g_common.stamp = stamp;
    SheetParts parts;
    read_parts(path, &parts);
    g_common.strings = rt::make_tracked<rt::vector<rt::string>>(std::move(parts.strings));
    g_common.styles = rt::make_tracked<rt::vector<int32_t>>(std::move(parts.styles));
    g_common.date_system = parts.date_system;
    if (!g_common_handler_registered) {
      g_common_handler_registered = true;
      std::atexit(excel_workbook_common_free);
    }
  }
  *strings = g_common.strings;
  *styles = g_common.styles;
  *date_system = g_common.date_system;
}

// ------------------------------------------------------------------ formulas, strings, dates

rt::string excel_shift_formula(const char* formula, int32_t group_row, int32_t group_column, int32_t row,
                               int32_t column) {
  // Copies the formula and moves what reads as a cell reference, letters then digits with optional
  // dollar signs, by the distance from the group's origin. From C1 to D2, "$A1+B$2" becomes
  // "$A2+C$2": parts behind a dollar sign stay.
  rt::string out;
  if (formula == nullptr) return out;
  int64_t dr = static_cast<int64_t>(row) - group_row;
  int64_t dc = static_cast<int64_t>(column) - group_column;
  const char* p = formula;
  while (*p != '\0') {
    const char* at = p;
    const char* q = p;
    bool column_absolute = false, row_absolute = false;
    if (*q == '$') {
      column_absolute = true;
      ++q;
    }
    // No letter follows: one byte is copied and the scan restarts behind it, so a lone dollar sign
    // goes through unchanged.
    if (!ascii_is_letter(*q)) {
      out.push_back(*at);
      p = at + 1;
      continue;
    }
    int64_t c = 0;
    bool fits = true;
    for (; ascii_is_letter(*q); ++q) {
      // Columns are base 26 without a zero: AB is 1 * 26 + 2 = 28. Past INT32_MAX the value is
      // held there, so a long word cannot overflow.
      c = c * 26 + (ascii_upper(*q) - 'A' + 1);
      if (c > INT32_MAX) fits = false, c = INT32_MAX;
    }
    if (*q == '$') {
      row_absolute = true;
      ++q;
    }
    // Letters with no digit behind them, as in "SUM(", are no reference. One byte is copied and
    // the rest is scanned again.
    if (!ascii_is_digit(*q)) {
      out.push_back(*at);
      p = at + 1;
      continue;
    }
    int64_t r = 0;
    for (; ascii_is_digit(*q); ++q) {
      r = r * 10 + (*q - '0');
      if (r > INT32_MAX) fits = false, r = INT32_MAX;
    }
    if (!fits) {  // no reference: the run stays as written
      out.append(at, static_cast<size_t>(q - at));
      p = q;
      continue;
    }
    if (!column_absolute) c += dc;
    if (!row_absolute) r += dr;
    // A shift past the left or top edge stops at column A or row 1.
    if (c < 1) c = 1;
    if (r < 1) r = 1;
    char letters[kExcelMaxColumnLetters + 1];
    column_letters(c, letters, sizeof letters);
    char piece[kExcelMaxColumnLetters + 32];
    snprintf(piece, sizeof piece, "%s%s%s%" PRId64, column_absolute ? "$" : "", letters, row_absolute ? "$" : "", r);
    out += piece;
    p = q;
  }
  return out;
}

rt::string excel_inline_string_text(const char* tag, const char* cell_end) {
  const char* gt = strchr(tag, '>');
  if (gt == nullptr || gt >= cell_end) return rt::string();
  const char* close = xml_find_end_tag(gt + 1, cell_end, "is");
  if (close == nullptr) return rt::string();
  return joined_runs(gt + 1, close);
}

ExcelDateSystem excel_workbook_date_system(const char* workbook_xml) {
  const char* properties = xml_find_element(workbook_xml, "workbookPr");
  if (properties == nullptr) return ExcelDateSystem::k1900;
  char flag[kTypeBytes];
  xml_get_attribute(properties, "date1904", flag, sizeof flag);
  return strcmp(flag, "1") == 0 || strcmp(flag, "true") == 0 ? ExcelDateSystem::k1904 : ExcelDateSystem::k1900;
}

rt::string excel_serial_to_date_text(double serial, ExcelDateSystem date_system) {
  // 1904 serials are moved onto the 1900 count first, so the rest works in one system: 0 becomes
  // 1462, which is 1904-01-01.
  double serial_1900 = date_system == ExcelDateSystem::k1904 ? serial + kDate1904Offset : serial;
  // Serial 45292.5 is 19723.5 days after the start of 1970, or 1704110400 seconds, and comes out
  // as "2024/01/01 12:00:00".
  double t = (serial_1900 - kUnixEpochSerial) * kSecondsPerDay;
  // Has to precede the cast below, as converting NaN or an infinity to an integer is undefined.
  if (std::isnan(t) || std::isinf(t)) return rt::string("0");
  // Rounds to whole seconds, halves away from zero, because a binary fraction of a day can fall
  // just short of the second it stands for.
  double rounded = t >= 0 ? std::trunc(t + 0.5) : std::trunc(t - 0.5);
  if (rounded < static_cast<double>(kFirstDateSecond) || rounded > static_cast<double>(kLastDateSecond)) {
    char number[kNumberTextBytes];
    snprintf(number, sizeof number, "%.15g", serial);
    return rt::string(rt::owned_text(excel_normalize_number_text(number)).get());
  }
  int64_t seconds = static_cast<int64_t>(rounded);
  // Floors for times before 1970: second -1 gives day -1 and rest 86399, so rest stays within 0 to
  // 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  // The day is taken after rounding. In the 1900 system serial 1 becomes 1900/01/01 and serial 59
  // becomes 1900/02/28; serial 60 is not moved and shows 1900/02/28 as well, and 61 is 1900/03/01.
  int64_t serial_day = days + static_cast<int64_t>(kUnixEpochSerial);
  if (date_system == ExcelDateSystem::k1900 && serial_day >= kFirstLeapShiftedSerial &&
      serial_day <= kLastLeapShiftedSerial)
    ++days;
  int64_t year;
  int32_t month, day;
  civil_from_days(days, &year, &month, &day);
  int hour = static_cast<int>(rest / 3600), minute = static_cast<int>(rest / 60 % 60), second = static_cast<int>(rest % 60);
  char text[kNumberTextBytes];
  // Midnight is written as a bare date. A time alone still gets a day: 0.5 gives "1899/12/30
  // 12:00:00" in the 1900 system.
  if (hour == 0 && minute == 0 && second == 0)
    snprintf(text, sizeof text, "%04d/%02d/%02d", static_cast<int>(year), month, day);
  else
    snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", static_cast<int>(year), month, day, hour, minute,
             second);
  return rt::string(text);
}

bool excel_is_merged_away(const ExcelMergeRange* ranges, int64_t count, int32_t row, int32_t column) {
  // The first range holding the cell decides. Its top left cell keeps the value; the others in it
  // are covered.
  for (int64_t k = 0; k < count; ++k) {
    const ExcelMergeRange& m = ranges[k];
    if (row >= m.first_row && row <= m.last_row && column >= m.first_column && column <= m.last_column)
      return !(row == m.first_row && column == m.first_column);
  }
  return false;
}

bool excel_keeps_empty_cells(int32_t key_style, int32_t value_mode) {
  // Styles 0, 3 and 4 ignore the value mode; for the others, mode 0 keeps empty cells.
  // excel_sheet_from_xml does not ask this for style 5, which has a branch of its own there.
  if (key_style == 0) return true;
  if (key_style == 3 || key_style == 4) return false;
  return value_mode == 0;
}

void excel_cache_put_cell_keys(ExcelSheetCacheEntry* entry, int32_t key_style, int32_t row, int32_t column,
                               int64_t position, int32_t is_number, double number, const char* text) {
  // B3 in a 4-column sheet is position 10: k1 is "B3", k0 "10", k2 "2,3" and k3 "B3,10,2,3".
  // Styles 0 to 3 and 5 write one of them; any other style writes the four plus three ".complex"
  // keys.
  char letters[kExcelMaxColumnLetters + 1];
  column_letters(column, letters, sizeof letters);
  char k1[kKeyBytes], k0[kKeyBytes], k2[kKeyBytes], k3[kStyle3KeyBytes];
  // Only the keys the style writes are formed.
  bool all = key_style < 0 || key_style == 4 || key_style > 5;
  // These conditions have to match the switch below: a key that is put without being formed would
  // be read uninitialised.
  if (all || key_style == 1 || key_style == 5) snprintf(k1, sizeof k1, "%s%d", letters, row);
  if (all || key_style == 0) snprintf(k0, sizeof k0, "%" PRId64, position);
  if (all || key_style == 2) snprintf(k2, sizeof k2, "%d,%d", column, row);
  if (all || key_style == 3) snprintf(k3, sizeof k3, "%s%d,%" PRId64 ",%d,%d", letters, row, position, column, row);
  auto put = [&](const char* key, int32_t numeric, double value, const char* value_text) {
    entry->cells.push_back(ExcelCachedCell{rt::string(key), numeric, value, rt::string(numeric ? "" : value_text)});
  };
  if (entry->cells.capacity() == 0) entry->cells.reserve(256);
  switch (key_style) {
    case 0: put(k0, is_number, number, text); return;
    case 1:
    case 5: put(k1, is_number, number, text); return;
    case 2: put(k2, is_number, number, text); return;
    case 3: put(k3, is_number, number, text); return;
    default: break;
  }
  put(k1, is_number, number, text);
  put(k0, is_number, number, text);
  put(k2, is_number, number, text);
  put(k3, is_number, number, text);
  char complex[kComplexKeyBytes];
  // "B3.complex", "10.complex" and "2,3.complex" hold the k3 text, which leads from a short key to
  // the other forms.
  for (const char* key : {k1, k0, k2}) {
    snprintf(complex, sizeof complex, "%s.complex", key);
    put(complex, 0, 0, k3);
  }
}

// ------------------------------------------------------------------ loading and the cache

void excel_cache_drop_stale(const char* path, const FileStamp& stamp) {
  // link is the pointer that leads to the current entry, so the head and later entries are
  // unlinked the same way. After a removal it stays put, since it already leads to the next entry.
  ExcelSheetCacheEntry** link = &g_sheet_cache;
  while (*link != nullptr) {
    ExcelSheetCacheEntry* entry = *link;
    if (entry->path == path && !file_stamp_equal(entry->stamp, stamp)) {
      *link = entry->next;
      rt::free_tracked(entry);
    } else {
      link = &entry->next;
    }
  }
}

ExcelSheetCacheEntry* excel_cache_find(const char* path, const char* kind, const char* value, int32_t key_style,
                                       int32_t value_mode) {
  // The stamp is not compared, so stale entries must be dropped before the search, as
  // readexceldata_path does.
  for (ExcelSheetCacheEntry* e = g_sheet_cache; e != nullptr; e = e->next)
    if (e->path == path && e->kind == kind && e->value == value && e->key_style == key_style &&
        e->value_mode == value_mode)
      return e;
  return nullptr;
}

void excel_sheet_cache_free() {
  while (g_sheet_cache != nullptr) {
    ExcelSheetCacheEntry* next = g_sheet_cache->next;
    rt::free_tracked(g_sheet_cache);
    g_sheet_cache = next;
  }
}

ExcelSheetCacheEntry* excel_load_sheet(const char* path, const char* kind, const char* value, int32_t key_style,
                                       int32_t value_mode, const FileStamp& stamp) {
  // An empty path yields an empty cached entry, not an error.
  if (path == nullptr || *path == '\0') return new_entry("", kind, value, key_style, value_mode, stamp);
  char sheet_name[kExcelSheetNameBytes], part[kExcelPartPathBytes];
  int32_t sheet_index = 0;
  // A sheet that is not found is no error as long as the workbook can be read: the result is an
  // empty entry, cached like the others, so the same request is not resolved again while the file
  // stays the same.
  if (!excel_resolve_sheet_path(path, kind, value, sheet_name, &sheet_index, part)) {
    if (!xlsx_workbook_present(path)) rt_raise_error(kReadExcelMsgWorkbookUnreadable);
    return new_entry(path, kind, value, key_style, value_mode, stamp);
  }
  size_t sheet_length = 0;
  const rt::owned_text sheet = excel_read_part(path, part, &sheet_length);
  if (!sheet) rt_raise_error(kReadExcelMsgSheetXmlMissing);
  // The text ends at its first NUL whatever the entry's length.
  const char* xml = sheet.get();

  // own has to live until the sheet is parsed, as both pointers refer to it unless style 5 turns
  // them to the shared cache.
  SheetParts own;
  const rt::vector<rt::string>* strings = &own.strings;
  const rt::vector<int32_t>* styles = &own.styles;
  ExcelDateSystem date_system = own.date_system;
  if (key_style == 5) {
    excel_workbook_common_get(path, stamp, &strings, &styles, &date_system);
  } else {
    read_parts(path, &own);
    date_system = own.date_system;
  }
  return excel_sheet_from_xml(xml, *strings, *styles, path, kind, value, key_style, value_mode, stamp, date_system);
}

ExcelSheetCacheEntry* excel_sheet_from_xml(const char* xml, const rt::vector<rt::string>& strings,
                                           const rt::vector<int32_t>& styles, const char* path, const char* kind,
                                           const char* value, int32_t key_style, int32_t value_mode,
                                           const FileStamp& stamp, ExcelDateSystem date_system) {
  const char* xml_end = xml + strlen(xml);
  ParseState state{&strings, &styles, key_style, value_mode, {}, date_system};
  // Merged ranges are read first, though they stand after the cells in the sheet XML, because each
  // cell is tested against them on the way.
  rt::vector<ExcelMergeRange> merges;
  const char* merge_start = xml_find_element(xml, "mergeCells");
  if (merge_start != nullptr) {
    const char* merge_end = xml_find_end_tag(merge_start, xml_end, "mergeCells");
    if (merge_end == nullptr) merge_end = xml_end;
    char ref[kMergeRefBytes];
    for (const char* m = xml_find_element_in(merge_start, merge_end, "mergeCell"); m != nullptr;
         m = xml_find_element_in(m + 1, merge_end, "mergeCell")) {
      ExcelMergeRange range{};
      if (xml_get_attribute(m, "ref", ref, sizeof ref) &&
          excel_parse_cell_range(ref, &range.first_column, &range.first_row, &range.last_column, &range.last_row))
        merges.push_back(range);
    }
  }

  rt::vector<ExcelParsedCell> cells;
  cells.reserve(256);
  // The largest column and row among the recorded cells; the sheet's own dimension element is not
  // used.
  int32_t columns = 0, rows = 0;
  const char* data = xml_find_element(xml, "sheetData");
  if (data != nullptr) {
    const char* data_end = xml_find_end_tag(data, xml_end, "sheetData");
    if (data_end == nullptr) data_end = xml_end;
    const char* p = data + 1;
    char ref[kRefBytes], type[kTypeBytes], style_text[kTypeBytes];
    ExcelParsedCell cell{};
    while (true) {
      const char* c = xml_find_element_in(p, data_end, "c");
      if (c == nullptr) break;
      const char* gt = strchr(c, '>');
      if (gt == nullptr || gt >= data_end) break;
      const char* content = gt + 1;
      const char* content_end = content;
      // p moves beyond the cell here, ahead of the continues below, so a skipped cell is not found
      // again. A self-closing cell is left with empty content.
      if (gt[-1] == '/') {
        p = gt + 1;
      } else {
        const char* close = xml_find_end_tag(content, data_end, "c");
        if (close == nullptr) break;
        content_end = close;
        p = close + 4;
      }
      int32_t column = 0, row = 0;
      xml_get_attribute(c, "r", ref, sizeof ref);
      // A cell without a usable reference is skipped; its place is not derived from its
      // neighbours.
      if (!excel_parse_cell_ref(ref, &column, &row)) continue;
      xml_get_attribute(c, "t", type, sizeof type);
      // Style positions start at 0, so -1 matches no date style.
      int32_t style = -1;
      if (xml_get_attribute(c, "s", style_text, sizeof style_text) && style_text[0] != '\0') {
        int64_t s = excel_atol(style_text);
        // Clamped, because a plain cast could wrap a huge number into a valid position.
        style = s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s);
      }
      // Covered cells, and those without a value, leave before the maximum is updated, so neither
      // enlarges the sheet.
      if (excel_is_merged_away(merges.data(), static_cast<int64_t>(merges.size()), row, column)) continue;
      if (!cell_value(state, content, content_end, type, style, row, column, &cell)) continue;
      cell.row = row;
      cell.column = column;
      cells.push_back(cell);
      if (column > columns) columns = column;
      if (row > rows) rows = row;
    }
  }

  ExcelSheetCacheEntry* entry = nullptr;
  if (key_style == 5) {
    // Unlike walk_grid, style 5 sorts cells that are out of order instead of dropping them, and
    // the stable sort keeps repeated references in document order.
    std::stable_sort(cells.begin(), cells.end(), [](const ExcelParsedCell& a, const ExcelParsedCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    entry = new_entry(path, kind, value, key_style, value_mode, stamp);
    entry->columns = columns;
    entry->rows = rows;
    int64_t position = 0;
    for (const ExcelParsedCell& cell : cells)
      excel_cache_put_cell_keys(entry, 5, cell.row, cell.column, ++position, cell.is_number, cell.number,
                                cell.text.c_str());
  } else {
    // The grid check comes before the entry exists, so a stopped load leaves no entry.
    if (excel_keeps_empty_cells(key_style, value_mode) && columns > 0 && rows > 0 &&
        static_cast<int64_t>(columns) * rows > kExcelMaxGridPositions)
      rt_raise_error(kReadExcelMsgGridTooLarge);
    entry = new_entry(path, kind, value, key_style, value_mode, stamp);
    entry->columns = columns;
    entry->rows = rows;
    if (columns > 0 && rows > 0) walk_grid(entry, cells);
  }
  return entry;
}

// ------------------------------------------------------------------ delivery

void excel_set_counts(const char* columns_var, const char* rows_var, double* columns_slot, double* rows_slot,
                      int32_t columns, int32_t rows) {
  // A count can go to a named variable, to a slot or to both; a null or empty name and a null slot
  // are passed over.
  if (columns_var != nullptr && *columns_var != '\0') var_set_number(columns_var, columns);
  if (rows_var != nullptr && *rows_var != '\0') var_set_number(rows_var, rows);
  if (columns_slot != nullptr) *columns_slot = columns;
  if (rows_slot != nullptr) *rows_slot = rows;
}

void excel_clear_outputs(const char* hash, const char* columns_var, const char* rows_var, double* columns_slot,
                         double* rows_slot) {
  // The hash is created when missing, so it exists even after a read that delivers no cells.
  hash_clear(hash_find_or_create(hash));
  excel_set_counts(columns_var, rows_var, columns_slot, rows_slot, 0, 0);
}

void excel_copy_to_hash(const ExcelSheetCacheEntry* entry, const char* hash, const char* columns_var,
                        const char* rows_var, double* columns_slot, double* rows_slot) {
  excel_clear_outputs(hash, columns_var, rows_var, columns_slot, rows_slot);
  excel_set_counts(columns_var, rows_var, columns_slot, rows_slot, entry->columns, entry->rows);
  for (const ExcelCachedCell& cell : entry->cells) {
    if (cell.is_number)
      hash_set_number(hash, cell.key.c_str(), cell.number);
    else
      hash_set_string(hash, cell.key.c_str(), cell.text.c_str());
  }
}

// ------------------------------------------------------------------ READEXCELDATA

void readexceldata_path(const char* path, const char* hash, const char* kind, const char* value,
                        const char* columns_var, const char* rows_var, double* columns_slot, double* rows_slot,
                        int32_t key_style, int32_t value_mode) {
  // Clearing comes first, so a load that stops with an error leaves empty outputs, not those of
  // the previous read.
  excel_clear_outputs(hash, columns_var, rows_var, columns_slot, rows_slot);
  if (path == nullptr) path = "";
  if (value == nullptr) value = "";
  FileStamp stamp{};
  file_stamp(path, &stamp);
  // Has to come before the search, which ignores stamps. The same stamp then marks a newly loaded
  // entry, so a later change of the file can be noticed.
  excel_cache_drop_stale(path, stamp);
  ExcelSheetCacheEntry* entry = excel_cache_find(path, kind, value, key_style, value_mode);
  if (entry == nullptr) entry = excel_load_sheet(path, kind, value, key_style, value_mode, stamp);
  excel_copy_to_hash(entry, hash, columns_var, rows_var, columns_slot, rows_slot);
}

void readexceldata_src(int32_t n, const char* hash, const char* kind, const char* value, const char* columns_var,
                       const char* rows_var, double* columns_slot, double* rows_slot, int32_t key_style,
                       int32_t value_mode) {
  // Done ahead of input_source_path, so old results are gone before the source is resolved.
  excel_clear_outputs(hash, columns_var, rows_var, columns_slot, rows_slot);
  const char* path = input_source_path(n);
  readexceldata_path(path, hash, kind, value, columns_var, rows_var, columns_slot, rows_slot, key_style, value_mode);
}

namespace {
// The sheet number as text, so requests by name and by index use the same value argument and cache
// search. 16 bytes hold the longest int32, 11 characters and the terminator. Used as a temporary,
// it lives to the end of the whole call expression, so text stays readable during the call.
struct IndexText {
  char text[16];
  explicit IndexText(int32_t index) { snprintf(text, sizeof text, "%d", index); }
};
const char* name_or_empty(const char* name) { return name != nullptr ? name : ""; }
}  // namespace

void readexceldata_src_sheet_name(int32_t n, const char* hash, const char* sheet_name, const char* columns_var,
                                  const char* rows_var, int32_t key_style, int32_t value_mode) {
  // The src forms differ in how the sheet is named and where the counts go: to variables by name
  // here, to numeric slots in the _out forms, with the other pair passed as null.
  readexceldata_src(n, hash, "name", name_or_empty(sheet_name), columns_var, rows_var, nullptr, nullptr, key_style,
                    value_mode);
}
void readexceldata_src_sheet_index(int32_t n, const char* hash, int32_t sheet_index, const char* columns_var,
                                   const char* rows_var, int32_t key_style, int32_t value_mode) {
  readexceldata_src(n, hash, "index", IndexText(sheet_index).text, columns_var, rows_var, nullptr, nullptr,
                    key_style, value_mode);
}
void readexceldata_src_sheet_name_out(int32_t n, const char* hash, const char* sheet_name, double* columns_slot,
                                      double* rows_slot, int32_t key_style, int32_t value_mode) {
  readexceldata_src(n, hash, "name", name_or_empty(sheet_name), nullptr, nullptr, columns_slot, rows_slot, key_style,
                    value_mode);
}
void readexceldata_src_sheet_index_out(int32_t n, const char* hash, int32_t sheet_index, double* columns_slot,
                                       double* rows_slot, int32_t key_style, int32_t value_mode) {
  readexceldata_src(n, hash, "index", IndexText(sheet_index).text, nullptr, nullptr, columns_slot, rows_slot,
                    key_style, value_mode);
}
void readexceldata_path_sheet_name(const char* path, const char* hash, const char* sheet_name,
                                   const char* columns_var, const char* rows_var, int32_t key_style,
                                   int32_t value_mode) {
  // The path wrappers deliver the counts to variables; slots are reached through
  // readexceldata_path itself.
  readexceldata_path(path, hash, "name", name_or_empty(sheet_name), columns_var, rows_var, nullptr, nullptr,
                     key_style, value_mode);
}
void readexceldata_path_sheet_index(const char* path, const char* hash, int32_t sheet_index,
                                    const char* columns_var, const char* rows_var, int32_t key_style,
                                    int32_t value_mode) {
  readexceldata_path(path, hash, "index", IndexText(sheet_index).text, columns_var, rows_var, nullptr, nullptr,
                     key_style, value_mode);
}
