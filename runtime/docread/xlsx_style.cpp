// READEXCELSTYLE: attribute words to canonical names, the cellXfs entry of a cell with its
// fill, font, alignment and protection, rows, columns and sheet protection from the worksheet,
// and the cache of all-attributes records. A query holds the inflated parts it needs in one
// StyleParts, so a range inflates each part once for the whole call.
#include "runtime/docread/xlsx_style.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/docread/readexcel_messages.h"
#include "runtime/io/input_sources.h"

namespace {

// Looks up style attributes of worksheet cells and hands them out as one text, as a hash of all
// attributes of a cell, or as a hash of one attribute over a range. A cell's s value picks an xf
// by position in cellXfs, and that entry's fillId and fontId pick a fill and a font by position in
// the same way. Row height, column width and sheet protection need the worksheet text alone.
// Records of all attributes stay in one global list until the stamp of their workbook changes or
// the cache is freed. In the query functions a null result means that nothing could be asked,
// while "" means that the attribute has nothing to show.
constexpr size_t kAttributeWordBytes = 63;
constexpr size_t kIdBytes = 64;
constexpr size_t kAlignBytes = 128;
constexpr size_t kFontValueBytes = 64;
constexpr size_t kFontNameBytes = 256;
constexpr size_t kCellRefBytes = 128;
constexpr size_t kRowColBytes = 64;
constexpr size_t kMeasureBytes = 128;
// A longer text stops at 15 characters, a length excel_color_text rejects, so cutting cannot turn
// an overlong value into a valid colour.
constexpr size_t kColorChars = 15;

// The aliases are compared byte for byte, the english word after its ASCII letters are put in
// capitals. The canonical name is what the other functions compare with strcmp, so its spelling
// must match theirs.
struct AttributeWord {
  const char* canonical;
  const char* english;
  const char* aliases[2];
};
const AttributeWord kAttributeWords[] = {
    {"fill", "FILL", {"背景色", "塗り"}},
    {"fontColor", "FONTCOLOR", {"文字色", nullptr}},
    {"bold", "BOLD", {"太字", nullptr}},
    {"italic", "ITALIC", {"斜体", nullptr}},
    {"underline", "UNDERLINE", {"下線", nullptr}},
    {"align", "ALIGN", {"横揃え", nullptr}},
    {"valign", "VALIGN", {"縦揃え", nullptr}},
    {"fontSize", "FONTSIZE", {"文字サイズ", nullptr}},
    {"fontName", "FONTNAME", {"フォント名", nullptr}},
    {"fontFamily", "FONTFAMILY", {"フォントファミリー", nullptr}},
    {"fontStyle", "FONTSTYLE", {"フォントスタイル", nullptr}},
    {"rowHeight", "ROWHEIGHT", {"行の高さ", nullptr}},
    {"columnWidth", "COLUMNWIDTH", {"列幅", nullptr}},
    {"protection", "PROTECTION", {"保護", nullptr}},
    {"sheetProtection", "SHEETPROTECTION", {"シート保護", nullptr}},
};

// The style attributes of the record, in its order.
const char* const kRecordStyleNames[] = {"fill",     "fontColor", "bold",     "italic",    "underline", "fontSize",
                                         "fontName", "fontFamily", "fontStyle", "align",   "valign",    "protection"};
// Kept apart from the style names because these come from the worksheet alone and are still filled
// in when the styles part cannot be read.
const char* const kRecordSheetNames[] = {"rowHeight", "columnWidth", "sheetProtection"};

// The default indexed colour palette (ARGB).
const char* const kIndexedColors[64] = {
    "00000000", "00FFFFFF", "00FF0000", "0000FF00", "000000FF", "00FFFF00", "00FF00FF", "0000FFFF",
    "00000000", "00FFFFFF", "00FF0000", "0000FF00", "000000FF", "00FFFF00", "00FF00FF", "0000FFFF",
    "00800000", "00008000", "00000080", "00808000", "00800080", "00008080", "00C0C0C0", "00808080",
    "009999FF", "00993366", "00FFFFCC", "00CCFFFF", "00660066", "00FF8080", "000066CC", "00CCCCFF",
    "00000080", "00FF00FF", "00FFFF00", "0000FFFF", "00800080", "00800000", "00008080", "000000FF",
    "0000CCFF", "00CCFFFF", "00CCFFCC", "00FFFF99", "0099CCFF", "00FF99CC", "00CC99FF", "00FFCC99",
    "003366FF", "0033CCCC", "0099CC00", "00FFCC00", "00FF9900", "00FF6600", "00666699", "00969696",
    "00003366", "00339966", "00003300", "00333300", "00993300", "00993366", "00333399", "00333333",
};

// The list owns its entries, newest first. Callers of excel_style_record_path get pointers into
// it, so a later lookup that finds a changed stamp for the same path ends the life of those
// records.
ExcelStyleCacheEntry* g_style_cache = nullptr;

// The first 63 bytes with ASCII letters in capitals.
rt::string upper_word(const char* text) {
  rt::string out;
  for (size_t i = 0; text[i] != '\0' && i < kAttributeWordBytes; ++i) out.push_back(ascii_upper(text[i]));
  return out;
}

// Query results are allocated texts that belong to the caller, even the empty one, so a caller can
// release them all alike through rt::owned_text.
char* dup(const rt::string& text) { return mem_strdup(text.c_str()); }
char* empty_text() { return mem_strdup(""); }

// Limits instead of narrowing: 4294967296 becomes INT32_MAX, whereas a plain cast would make it 0
// and so name a real style, fill or font position.
int32_t clamp_int32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// An int attribute; fallback when absent.
int32_t int_attribute(const char* tag, const char* name, int32_t fallback) {
  char text[kIdBytes];
  if (!xml_get_attribute(tag, name, text, sizeof text)) return fallback;
  return clamp_int32(excel_atol(text));
}

// Returns "" when the attribute is absent; size is the limit for the raw attribute text.
rt::string normalized_attribute(const char* tag, const char* name, size_t size) {
  const rt::owned_text value(static_cast<char*>(mem_alloc(size)));
  rt::string out;
  // The normalized text is held by a temporary that lasts to the end of the statement, so it is
  // copied into out before it is released.
  if (xml_get_attribute(tag, name, value.get(), size)) out = rt::owned_text(excel_normalize_number_text(value.get())).get();
  return out;
}

// "<name" followed by a name end at p.
bool tag_is(const char* p, const char* name) {
  // The name-end test keeps "b" from matching a longer tag such as <border. It must come last:
  // only after the name has matched is p[1 + n] known to lie within the text.
  size_t n = strlen(name);
  return p[0] == '<' && strncmp(p + 1, name, n) == 0 && xml_is_name_end(p[1 + n]);
}

// What the queries of one call share: the sheet resolution and the inflated parts, each
// read on first use.
struct StyleParts {
  // Borrowed pointers: the caller's texts have to outlive this object.
  const char* path;
  const char* kind;
  const char* value;
  // The tried flag is separate from the result so that a failure is remembered too; otherwise each
  // cell of a range would open the workbook again for a sheet that does not resolve.
  bool resolve_tried = false, resolved = false;
  char sheet_name[kExcelSheetNameBytes] = {};
  int32_t sheet_index = 0;
  char part[kExcelPartPathBytes] = {};
  bool sheet_tried = false, styles_tried = false, present_tried = false, present = false;
  // The pointers returned by worksheet() and styles_xml() point into these texts and end with the
  // object.
  rt::owned_text sheet, styles;
  // The style index of every cell of the worksheet, made once a call asks for a second
  // cell (a range), so each cell is not searched for through the whole sheet.
  int32_t lookups = 0;
  bool indexed = false;
  rt::map<rt::string, int32_t> cell_styles;

  StyleParts(const char* p, const char* k, const char* v) : path(p), kind(k != nullptr ? k : "name"), value(v) {}
  // Fills sheet_name, sheet_index and part on the first call; later calls repeat the first answer.
  bool resolve() {
    if (!resolve_tried) {
      resolve_tried = true;
      resolved = excel_resolve_sheet_path(path, kind, value != nullptr ? value : "", sheet_name, &sheet_index, part);
    }
    return resolved;
  }
  // Call it only after resolve() has returned true, because part is empty until then. Null means
  // the part could not be read, and that answer is kept as well.
  const char* worksheet() {
    if (!sheet_tried) {
      sheet_tried = true;
      sheet = excel_read_part(path, part, nullptr);
    }
    return sheet.get();
  }
  const char* styles_xml() {
    if (!styles_tried) {
      styles_tried = true;
      styles = excel_read_part(path, "xl/styles.xml", nullptr);
    }
    return styles.get();
  }
  // The first lookup scans the sheet and stops at its match, which is cheapest for a single cell.
  // The second builds the map and later ones use it: for A1:C3 that is one scan, one build and
  // nine lookups in all. Each call must pass the same worksheet, since the map is built from one
  // text only.
  int32_t cell_style(const char* worksheet, const char* reference) {
    if (++lookups < 2) return excel_find_cell_style(worksheet, reference);
    // A flag rather than a test for an empty map, so a sheet without c elements is not walked
    // again for each cell.
    if (!indexed) {
      indexed = true;
      char r[kCellRefBytes];
      for (const char* c = xml_find_element(worksheet, "c"); c != nullptr; c = xml_find_element(c + 1, "c")) {
        if (!xml_get_attribute(c, "r", r, sizeof r)) continue;
        cell_styles.emplace(rt::string(r), int_attribute(c, "s", 0));  // the first of a reference decides
      }
    }
    auto found = cell_styles.find(rt::string(reference));
    // A cell the sheet does not list has style 0, the same answer excel_find_cell_style gives, so
    // both ways agree.
    return found != cell_styles.end() ? found->second : 0;
  }
  // Asked once resolve() has failed, to tell a sheet that is not there from a workbook that cannot
  // be read.
  bool workbook_present() {
    if (!present_tried) {
      present_tried = true;
      present = xlsx_workbook_present(path);
    }
    return present;
  }
};

bool is_sheet_attribute(const char* name) {
  return strcmp(name, "rowHeight") == 0 || strcmp(name, "columnWidth") == 0 || strcmp(name, "sheetProtection") == 0;
}

// rowHeight, columnWidth or sheetProtection of the worksheet text.
rt::string sheet_property(const char* worksheet, int32_t row, int32_t column, const char* name) {
  if (strcmp(name, "sheetProtection") == 0) return strstr(worksheet, "<sheetProtection") != nullptr ? "ON" : "OFF";
  char text[kRowColBytes];
  if (strcmp(name, "rowHeight") == 0) {
    // The first row element with the wanted number decides, even if it has no ht, which gives "".
    // Rows without an r attribute are passed over.
    for (const char* r = xml_find_element(worksheet, "row"); r != nullptr; r = xml_find_element(r + 1, "row")) {
      if (!xml_get_attribute(r, "r", text, sizeof text) || excel_atol(text) != row) continue;
      return normalized_attribute(r, "ht", kMeasureBytes);
    }
    return rt::string();
  }
  // One col element covers a span of columns counted from 1: min="2" max="4" gives its width to B,
  // C and D. The first span that holds the column decides, and an element lacking either bound is
  // skipped.
  for (const char* c = xml_find_element(worksheet, "col"); c != nullptr; c = xml_find_element(c + 1, "col")) {
    char max_text[kRowColBytes];
    if (!xml_get_attribute(c, "min", text, sizeof text) || !xml_get_attribute(c, "max", max_text, sizeof max_text))
      continue;
    if (excel_atol(text) <= column && column <= excel_atol(max_text)) return normalized_attribute(c, "width", kMeasureBytes);
  }
  return rt::string();
}

// One attribute of one cell over the shared parts; none when the cell is no reference or
// the workbook cannot be read.
char* query_direct(StyleParts& parts, const char* cell, const char* attribute) {
  const char* name = excel_style_attribute_name(attribute);
  int32_t column = 0, row = 0;
  // Checked before any part is read. A null result here lets text_form go on to its fallback
  // instead of returning an empty text.
  if (parts.path == nullptr || *parts.path == '\0' || cell == nullptr || !is_cell_reference(cell) ||
      !excel_parse_cell_ref(cell, &column, &row))
    return nullptr;
  // An unknown sheet in a readable workbook counts as an empty answer, not as a failure.
  if (!parts.resolve()) return parts.workbook_present() ? empty_text() : nullptr;
  char reference[kCellRefBytes];
  snprintf(reference, sizeof reference, "%s", cell);
  // References are compared with strcmp against the r attributes, so "b2" has to become "B2" to be
  // found.
  for (char* p = reference; *p != '\0'; ++p) *p = ascii_upper(*p);
  // Answered before styles.xml is asked for, so these attributes neither need that part nor pay
  // for inflating it.
  if (is_sheet_attribute(name)) {
    const char* worksheet = parts.worksheet();
    return worksheet != nullptr ? dup(sheet_property(worksheet, row, column, name)) : empty_text();
  }
  const char* worksheet = parts.worksheet();
  const char* styles = parts.styles_xml();
  if (worksheet == nullptr || styles == nullptr) return empty_text();
  // Goes through parts.cell_style rather than excel_find_cell_style, so that a range profits from
  // the map.
  return excel_style_property(styles, parts.cell_style(worksheet, reference), name);
}

// From here on the list owns the entry.
void link_entry(ExcelStyleCacheEntry* entry) {
  entry->next = g_style_cache;
  g_style_cache = entry;
}

const char* name_or_empty(const char* name) { return name != nullptr ? name : ""; }

// 16 bytes hold the longest int32 text, "-2147483648", with its terminator. The text lives only as
// long as the object.
struct IndexText {
  char text[16];
  explicit IndexText(int32_t index) { snprintf(text, sizeof text, "%d", index); }
};

char* text_form(const char* path, const char* kind, const char* value, const char* cell, const char* attribute) {
  StyleParts parts(path, kind, value);
  char* v = query_direct(parts, cell, attribute);
  // An empty text is a final answer too; only null goes on to the cached record.
  if (v != nullptr) return v;
  if (is_cell_reference(cell) && !excel_is_all_attribute(attribute)) {
    const ExcelStyleCacheEntry* record = excel_style_record_path(path, kind, value, cell);
    const char* found = record != nullptr ? excel_style_record_get(record, excel_style_attribute_name(attribute)) : nullptr;
    // Copied because the record keeps its own text, while the result is released by the caller.
    if (found != nullptr) return mem_strdup(found);
  }
  if (xlsx_workbook_present(path)) return empty_text();
  // This call has to end the operation, since no value is returned after it.
  rt_raise_error(kReadExcelMsgStyleWorkbookUnreadable);
}

void hash_form(const char* hash, const char* path, const char* kind, const char* value, const char* cell,
               const char* attribute) {
  // All attributes are offered for a single cell only. The same word with a range goes on to
  // excel_style_range_to_hash, which refuses it, and ends in the range error.
  if (is_cell_reference(cell) && excel_is_all_attribute(attribute)) {
    const ExcelStyleCacheEntry* record = excel_style_record_path(path, kind, value, cell);
    // Raised before the hash is touched, so its old contents remain when the workbook cannot be
    // read.
    if (record == nullptr && !xlsx_workbook_present(path)) rt_raise_error(kReadExcelMsgStyleWorkbookUnreadable);
    excel_style_record_to_hash(hash, record);
    return;
  }
  if (!excel_style_range_to_hash(hash, path, kind, value, cell, attribute)) rt_raise_error(kReadExcelMsgStyleRangeFailed);
}

}  // namespace

// ------------------------------------------------------------------ words and texts

const char* excel_style_attribute_name(const char* attribute) {
  if (attribute == nullptr) return "fill";
  // Aliases are tried first and exactly as written, because folding to capitals is meant for ASCII
  // letters only.
  for (const AttributeWord& word : kAttributeWords)
    for (const char* alias : word.aliases)
      if (alias != nullptr && strcmp(attribute, alias) == 0) return word.canonical;
  rt::string upper_text = upper_word(attribute);
  for (const AttributeWord& word : kAttributeWords)
    if (upper_text == word.english) return word.canonical;
  // A word the table lacks, "ALL" among them, reads as fill. That is why hash_form and
  // excel_style_range_to_hash test excel_is_all_attribute before the word gets here.
  return "fill";
}

bool excel_is_all_attribute(const char* attribute) {
  if (attribute == nullptr) return false;
  return strcmp(attribute, "すべて") == 0 || upper_word(attribute) == "ALL";
}

// Only the listed spellings and null count as off; another text, such as "1", "true" or "off",
// counts as on.
bool excel_attr_truthy(const char* value) {
  if (value == nullptr) return false;
  for (const char* no : {"", "0", "false", "False", "FALSE"})
    if (strcmp(value, no) == 0) return false;
  return true;
}

// Accepts six hex digits, or eight with the alpha pair in front, after any leading # signs and in
// either letter case. Anything else gives "", which callers take as the sign to try the next
// source of a colour.
rt::string excel_color_text(const char* rgb) {
  if (rgb == nullptr) return rt::string();
  while (*rgb == '#') ++rgb;
  char digits[kColorChars + 1];
  size_t n = 0;
  for (; rgb[n] != '\0' && n < kColorChars; ++n) {
    char c = rgb[n];
    digits[n] = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  digits[n] = '\0';
  const char* six = digits;
  // Drops the alpha pair: "ff1f4e79" becomes "FF1F4E79", then "1F4E79", and the result is
  // "#1F4E79". The dropped pair is not checked for hex digits.
  if (n == 8) six += 2, n = 6;
  if (n != 6) return rt::string();
  for (size_t i = 0; i < 6; ++i) {
    char c = six[i];
    if (!(ascii_is_digit(c) || (c >= 'A' && c <= 'F'))) return rt::string();
  }
  rt::string out("#");
  out.append(six, 6);
  return out;
}

rt::string excel_indexed_color(const char* indexed) {
  if (indexed == nullptr) return rt::string();
  int64_t index = excel_atol(indexed);
  // The palette has 64 entries; 10 gives "00FF0000" and so "#FF0000", while 64 and above give "".
  if (index < 0 || index > 63) return rt::string();
  return excel_color_text(kIndexedColors[index]);
}

rt::string excel_align_text(const char* value) {
  rt::string out;
  if (value == nullptr) return out;
  for (size_t i = 0; value[i] != '\0' && i + 1 < kAlignBytes; ++i) out.push_back(ascii_upper(value[i]));
  // Compared after the change to capitals, so "none" in any letter case means no alignment.
  if (out == "NONE") out.clear();
  return out;
}

rt::string excel_valign_text(const char* value) {
  rt::string out = excel_align_text(value);
  // Vertical centring has its own word here; horizontal "center" stays "CENTER".
  if (out == "CENTER") out = "MIDDLE";
  return out;
}

// A cell counts as locked unless locked is present and off, so locked is looked at only when
// locked_present is set. With neither attribute the text is "LOCKED", with hidden="1" alone
// "LOCKED,HIDDEN", and with locked="0" alone "UNLOCKED".
rt::string excel_protection_text(bool locked_present, bool locked, bool hidden_present, bool hidden) {
  rt::string out = (!locked_present || locked) ? "LOCKED" : "UNLOCKED";
  if (hidden_present && hidden) out += ",HIDDEN";
  return out;
}

// The words keep a fixed order, so bold with underline is always "BOLD,UNDERLINE"; a font with
// none of the three gives "REGULAR", not "".
rt::string excel_font_style_text(bool bold, bool italic, bool underline) {
  rt::string out;
  auto add = [&](const char* word) {
    if (!out.empty()) out.push_back(',');
    out += word;
  };
  if (bold) add("BOLD");
  if (italic) add("ITALIC");
  if (underline) add("UNDERLINE");
  if (out.empty()) out = "REGULAR";
  return out;
}

// ------------------------------------------------------------------ styles.xml

int32_t excel_find_cell_style(const char* worksheet, const char* reference) {
  if (worksheet == nullptr || reference == nullptr) return 0;
  char r[kCellRefBytes];
  for (const char* c = xml_find_element(worksheet, "c"); c != nullptr; c = xml_find_element(c + 1, "c")) {
    if (!xml_get_attribute(c, "r", r, sizeof r) || strcmp(r, reference) != 0) continue;
    return int_attribute(c, "s", 0);
  }
  return 0;
}

char* excel_fill_color(const char* styles, int32_t fill_id) {
  // A cellXfs entry without fillId arrives here as -1.
  if (styles == nullptr || fill_id < 0) return empty_text();
  const char* fills = xml_find_element(styles, "fills");
  if (fills == nullptr) return empty_text();
  // The end of the list bounds the searches below, so fill elements elsewhere in styles.xml are
  // not counted.
  const char* fills_end = strstr(fills, "</fills>");
  if (fills_end == nullptr) return empty_text();
  int32_t number = 0;
  // Fills have no id of their own, only their position: fillId 2 is the third fill element. The
  // count moves on after each continue as well, since it is stepped in the loop header.
  for (const char* f = xml_find_element_in(fills + 1, fills_end, "fill"); f != nullptr;
       f = xml_find_element_in(f + 1, fills_end, "fill"), ++number) {
    const char* f_end = xml_find_end_tag(f, fills_end, "fill");
    // Without an end tag the positions that follow could not be relied on, so the search gives up
    // even if the wanted fill comes later.
    if (f_end == nullptr) return empty_text();
    if (number != fill_id) continue;
    // Only a solid pattern has one colour to report; gradients and other patterns give "".
    const char* pattern = xml_find_element_in(f, f_end, "patternFill");
    char type[kIdBytes];
    if (pattern == nullptr || !xml_get_attribute(pattern, "patternType", type, sizeof type) ||
        strcmp(type, "solid") != 0)
      return empty_text();
    // In a solid fill fgColor is the colour shown, so it goes first and bgColor is the fallback.
    // With <fgColor theme="4"/><bgColor indexed="64"/> the result is "": the first has neither rgb
    // nor indexed, and 64 lies outside the palette.
    for (const char* which : {"fgColor", "bgColor"}) {
      const char* color = xml_find_element_in(pattern + 1, f_end, which);
      if (color == nullptr) continue;
      char value[kIdBytes];
      if (xml_get_attribute(color, "rgb", value, sizeof value)) {
        rt::string text = excel_color_text(value);
        // An rgb value that is no colour does not end the search; indexed of the same element is
        // tried next.
        if (!text.empty()) return dup(text);
      }
      if (xml_get_attribute(color, "indexed", value, sizeof value)) {
        rt::string text = excel_indexed_color(value);
        if (!text.empty()) return dup(text);
      }
    }
    return empty_text();
  }
  return empty_text();
}

char* excel_font_property(const char* styles, int32_t font_id, const char* name) {
  if (styles == nullptr || font_id < 0) return empty_text();
  const char* fonts = xml_find_element(styles, "fonts");
  if (fonts == nullptr) return empty_text();
  const char* fonts_end = strstr(fonts, "</fonts>");
  if (fonts_end == nullptr) return empty_text();
  int32_t number = 0;
  // Fonts are found by position, as fills are.
  for (const char* f = xml_find_element_in(fonts + 1, fonts_end, "font"); f != nullptr;
       f = xml_find_element_in(f + 1, fonts_end, "font"), ++number) {
    const char* f_end = xml_find_end_tag(f, fonts_end, "font");
    if (f_end == nullptr) return empty_text();
    if (number != font_id) continue;
    rt::string color, size, font_name, family;
    bool bold = false, italic = false, underline = false;
    char value[kFontNameBytes];
    // Walks every tag start inside the font, so the order of the child elements does not matter.
    for (const char* p = f + 1; p < f_end; ++p) {
      if (*p != '<') continue;
      if (tag_is(p, "color")) {
        // Cleared first so that a repeated color element replaces the earlier one as a whole.
        color.clear();
        if (xml_get_attribute(p, "rgb", value, kFontValueBytes)) color = excel_color_text(value);
        if (color.empty() && xml_get_attribute(p, "indexed", value, kFontValueBytes)) color = excel_indexed_color(value);
      } else if (tag_is(p, "b")) {
        bold = true;
      } else if (tag_is(p, "i")) {
        italic = true;
      } else if (tag_is(p, "u")) {
        underline = true;
      } else if (tag_is(p, "sz")) {
        size = normalized_attribute(p, "val", kFontValueBytes);
      } else if (tag_is(p, "name")) {
        font_name.clear();
        if (xml_get_attribute(p, "val", value, kFontNameBytes)) font_name = value;
      } else if (tag_is(p, "family")) {
        family = normalized_attribute(p, "val", kFontValueBytes);
      }
    }
    if (strcmp(name, "fontColor") == 0) return dup(color);
    // On is "-1" and off is "", so a range query, which skips empty texts, stores keys only for
    // the cells where the flag is on.
    if (strcmp(name, "bold") == 0) return mem_strdup(bold ? "-1" : "");
    if (strcmp(name, "italic") == 0) return mem_strdup(italic ? "-1" : "");
    if (strcmp(name, "underline") == 0) return mem_strdup(underline ? "-1" : "");
    if (strcmp(name, "fontSize") == 0) return dup(size);
    if (strcmp(name, "fontName") == 0) return dup(font_name);
    if (strcmp(name, "fontFamily") == 0) return dup(family);
    if (strcmp(name, "fontStyle") == 0) return dup(excel_font_style_text(bold, italic, underline));
    return empty_text();
  }
  return empty_text();
}

char* excel_style_property(const char* styles, int32_t index, const char* name) {
  if (styles == nullptr || index < 0) return empty_text();
  // The s value of a cell counts within cellXfs; the xf elements of other lists in styles.xml must
  // stay out of the count.
  const char* xfs = xml_find_element(styles, "cellXfs");
  if (xfs == nullptr) return empty_text();
  const char* xfs_end = strstr(xfs, "</cellXfs>");
  if (xfs_end == nullptr) return empty_text();
  int32_t number = 0;
  for (const char* xf = xml_find_element_in(xfs + 1, xfs_end, "xf"); xf != nullptr;
       xf = xml_find_element_in(xf + 1, xfs_end, "xf"), ++number) {
    const char* gt = strchr(xf, '>');
    if (gt == nullptr || gt >= xfs_end) return empty_text();
    const char* entry_end = gt;
    // A self-closed xf has no children and no end tag. Searching for one would run into a later
    // entry, so its extent ends at its own ">" and the child loop below does not run.
    if (gt[-1] != '/') {
      entry_end = xml_find_end_tag(gt, xfs_end, "xf");
      if (entry_end == nullptr) return empty_text();
    }
    if (number != index) continue;
    // -1 for a missing id makes the fill and font functions answer "".
    int32_t fill_id = int_attribute(xf, "fillId", -1);
    int32_t font_id = int_attribute(xf, "fontId", -1);
    char horizontal[kAlignBytes], vertical[kAlignBytes], flag[kIdBytes];
    // The result is not tested here: the code below relies on an absent attribute leaving an empty
    // text in the buffer.
    xml_get_attribute(xf, "horizontal", horizontal, sizeof horizontal);
    xml_get_attribute(xf, "vertical", vertical, sizeof vertical);
    bool locked_present = false, locked = false, hidden_present = false, hidden = false;
    // Each call overwrites what an earlier one found, and only for the attributes its tag has. A
    // protection child therefore wins over the xf attributes, but keeps their hidden value if it
    // names only locked.
    auto read_protection = [&](const char* tag) {
      if (xml_get_attribute(tag, "locked", flag, sizeof flag)) locked_present = true, locked = excel_attr_truthy(flag);
      if (xml_get_attribute(tag, "hidden", flag, sizeof flag)) hidden_present = true, hidden = excel_attr_truthy(flag);
    };
    // Protection attributes on the xf itself count only with applyProtection on; the child element
    // is read regardless.
    if (xml_get_attribute(xf, "applyProtection", flag, sizeof flag) && excel_attr_truthy(flag)) read_protection(xf);
    for (const char* p = gt; p < entry_end; ++p) {
      if (*p != '<') continue;
      if (tag_is(p, "alignment")) {
        // Alignment given on the xf itself wins; the child only fills what is still empty.
        if (horizontal[0] == '\0') xml_get_attribute(p, "horizontal", horizontal, sizeof horizontal);
        if (vertical[0] == '\0') xml_get_attribute(p, "vertical", vertical, sizeof vertical);
      } else if (tag_is(p, "protection")) {
        read_protection(p);
      }
    }
    if (strcmp(name, "fill") == 0) return excel_fill_color(styles, fill_id);
    if (strcmp(name, "align") == 0) return dup(excel_align_text(horizontal));
    if (strcmp(name, "valign") == 0) return dup(excel_valign_text(vertical));
    if (strcmp(name, "protection") == 0)
      return dup(excel_protection_text(locked_present, locked, hidden_present, hidden));
    for (const char* font_word : {"fontColor", "bold", "italic", "underline", "fontSize", "fontName", "fontFamily",
                                  "fontStyle"})
      if (strcmp(name, font_word) == 0) return excel_font_property(styles, font_id, name);
    return empty_text();
  }
  return empty_text();
}

// Null means the name is not a sheet property, "" that the part could not be read or has no value.
// The part is inflated anew on each call, so use StyleParts for repeated queries.
char* excel_row_col_property(const char* path, const char* part, int32_t row, int32_t column, const char* name) {
  if (name == nullptr || !is_sheet_attribute(name)) return nullptr;
  const rt::owned_text sheet = excel_read_part(path, part, nullptr);
  if (!sheet) return empty_text();
  return dup(sheet_property(sheet.get(), row, column, name));
}

// ------------------------------------------------------------------ queries and the cache

char* excel_style_query_direct(const char* path, const char* kind, const char* value, const char* cell,
                               const char* attribute) {
  StyleParts parts(path, kind, value);
  return query_direct(parts, cell, attribute);
}

// False means the cell or the workbook cannot be used. A sheet that does not resolve in a readable
// workbook gives true with no pairs, so callers must accept an empty list.
bool excel_query_style(const char* path, const char* kind, const char* value, const char* cell,
                       rt::vector<ExcelStylePair>* pairs) {
  pairs->clear();
  int32_t column = 0, row = 0;
  if (path == nullptr || *path == '\0' || cell == nullptr || !is_cell_reference(cell) ||
      !excel_parse_cell_ref(cell, &column, &row))
    return false;
  StyleParts parts(path, kind, value);
  if (!parts.resolve()) return parts.workbook_present();
  char reference_text[kCellRefBytes];
  snprintf(reference_text, sizeof reference_text, "%s", cell);
  for (char* p = reference_text; *p != '\0'; ++p) *p = ascii_upper(*p);
  auto add = [&](const char* name, const rt::string& text) { pairs->push_back(ExcelStylePair{name, text}); };
  add("cell", rt::string(reference_text));
  add("sheetName", rt::string(parts.sheet_name));
  add("sheetIndex", rt::string(IndexText(parts.sheet_index).text));
  add("mode", "ALL");
  const char* worksheet = parts.worksheet();
  const char* styles = parts.styles_xml();
  for (const char* name : kRecordStyleNames) {
    // The names are still added, so a resolved sheet always yields the same 19 pairs. "REGULAR" is
    // what a font without flags would give.
    if (worksheet == nullptr || styles == nullptr) {
      add(name, strcmp(name, "fontStyle") == 0 ? "REGULAR" : "");
      continue;
    }
    const rt::owned_text text(excel_style_property(styles, excel_find_cell_style(worksheet, reference_text), name));
    add(name, rt::string(text.get()));
  }
  for (const char* name : kRecordSheetNames)
    add(name, worksheet != nullptr ? sheet_property(worksheet, row, column, name) : rt::string());
  return true;
}

void excel_style_cache_free() {
  while (g_style_cache != nullptr) {
    // Read before the entry is released, as next is part of it.
    ExcelStyleCacheEntry* next = g_style_cache->next;
    rt::free_tracked(g_style_cache);
    g_style_cache = next;
  }
}

const ExcelStyleCacheEntry* excel_style_record_path(const char* path, const char* kind, const char* value,
                                                    const char* cell) {
  if (!is_cell_reference(cell)) return nullptr;
  path = name_or_empty(path);
  kind = kind != nullptr ? kind : "name";
  value = name_or_empty(value);
  FileStamp stamp{};
  // Taken before the parts are read: if the file is replaced during the read, the entry carries
  // the older stamp and is dropped at the next lookup.
  file_stamp(path, &stamp);
  ExcelStyleCacheEntry** link = &g_style_cache;
  while (*link != nullptr) {
    ExcelStyleCacheEntry* entry = *link;
    // One changed stamp makes every record of that workbook stale, whatever its sheet or cell.
    if (entry->path == path && !file_stamp_equal(entry->stamp, stamp)) {
      *link = entry->next;
      // The list has already been relinked past the entry, and link stays in place so that the
      // following one is checked too.
      rt::free_tracked(entry);
    } else {
      link = &entry->next;
    }
  }
  // The cell is compared as it was passed, so "a1" and "A1" get separate records with the same
  // contents.
  for (ExcelStyleCacheEntry* e = g_style_cache; e != nullptr; e = e->next)
    if (e->path == path && e->kind == kind && e->value == value && e->cell == cell) return e;
  rt::vector<ExcelStylePair> pairs;
  // A failure is not kept and is tried again next time, but an empty record for an unknown sheet
  // is cached until the stamp changes.
  if (!excel_query_style(path, kind, value, cell, &pairs)) return nullptr;
  auto* entry = rt::make_tracked<ExcelStyleCacheEntry>();
  entry->path = path;
  entry->kind = kind;
  entry->value = value;
  entry->cell = cell;
  entry->stamp = stamp;
  // Moves the pairs over without copying their texts.
  entry->pairs.swap(pairs);
  link_entry(entry);
  return entry;
}

const ExcelStyleCacheEntry* excel_style_record_src(int32_t n, const char* kind, const char* value, const char* cell) {
  if (!is_cell_reference(cell)) return nullptr;
  return excel_style_record_path(input_source_path(n), kind, value, cell);
}

// The text belongs to the record and is valid only while that stays in the cache; copy it to keep
// it.
const char* excel_style_record_get(const ExcelStyleCacheEntry* entry, const char* name) {
  if (entry == nullptr || name == nullptr) return nullptr;
  for (const ExcelStylePair& pair : entry->pairs)
    if (pair.name == name) return pair.value.c_str();
  return nullptr;
}

void excel_style_record_to_hash(const char* hash, const ExcelStyleCacheEntry* entry) {
  // Done before the null test, so a missing record leaves an empty hash and not the keys of an
  // earlier query.
  hash_clear(hash_find_or_create(hash));
  if (entry == nullptr) return;
  for (const ExcelStylePair& pair : entry->pairs) hash_set_string(hash, pair.name.c_str(), pair.value.c_str());
}

bool excel_style_range_to_hash(const char* hash, const char* path, const char* kind, const char* value,
                               const char* range, const char* attribute) {
  // This and the range check come before the hash is cleared, so a refused call leaves it
  // unchanged.
  if (excel_is_all_attribute(attribute)) return false;
  int32_t first_column, first_row, last_column, last_row;
  if (!excel_parse_cell_range(range, &first_column, &first_row, &last_column, &last_row)) return false;
  hash_clear(hash_find_or_create(hash));
  // Shared by the whole loop; one object per cell would inflate the parts again for each.
  StyleParts parts(path, kind, value);
  char letters[kExcelMaxColumnLetters + 1];
  // The extra 16 bytes hold any int32 row number and the terminator.
  char key[kExcelMaxColumnLetters + 16];
  // The counters are 64-bit so that stepping past a last row of INT32_MAX cannot overflow.
  for (int64_t r = first_row; r <= last_row; ++r) {
    for (int64_t c = first_column; c <= last_column; ++c) {
      column_letters(c, letters, sizeof letters);
      snprintf(key, sizeof key, "%s%d", letters, static_cast<int32_t>(r));
      const rt::owned_text v(query_direct(parts, key, attribute));
      // Empty answers leave no key: if only C2 of B2:C3 is bold, the hash holds just C2 with "-1".
      if (v && *v != '\0') hash_set_string(hash, key, v.get());
    }
  }
  return true;
}

// ------------------------------------------------------------------ READEXCELSTYLE

char* readexcelstyle_path_sheet_name(const char* path, const char* sheet_name, const char* cell,
                                     const char* attribute) {
  // A null path or sheet name becomes "", which the lower functions can compare and store.
  return text_form(name_or_empty(path), "name", name_or_empty(sheet_name), cell, attribute);
}
char* readexcelstyle_path_sheet_index(const char* path, int32_t sheet_index, const char* cell,
                                      const char* attribute) {
  // The temporary number text lasts until text_form returns, long enough for the StyleParts that
  // borrows it.
  return text_form(name_or_empty(path), "index", IndexText(sheet_index).text, cell, attribute);
}
char* readexcelstyle_src_sheet_name(int32_t n, const char* sheet_name, const char* cell, const char* attribute) {
  // The source number only supplies a path; the path form then replaces a null one, so that rule
  // sits in one place.
  return readexcelstyle_path_sheet_name(input_source_path(n), sheet_name, cell, attribute);
}
char* readexcelstyle_src_sheet_index(int32_t n, int32_t sheet_index, const char* cell, const char* attribute) {
  return readexcelstyle_path_sheet_index(input_source_path(n), sheet_index, cell, attribute);
}
void readexcelstyle_hash_path_sheet_name(const char* hash, const char* path, const char* sheet_name,
                                         const char* cell, const char* attribute) {
  // Unlike the text forms, these return nothing: the answer is the hash, and a failure is raised
  // as an error.
  hash_form(hash, name_or_empty(path), "name", name_or_empty(sheet_name), cell, attribute);
}
void readexcelstyle_hash_path_sheet_index(const char* hash, const char* path, int32_t sheet_index,
                                          const char* cell, const char* attribute) {
  hash_form(hash, name_or_empty(path), "index", IndexText(sheet_index).text, cell, attribute);
}
void readexcelstyle_hash_src_sheet_name(const char* hash, int32_t n, const char* sheet_name, const char* cell,
                                        const char* attribute) {
  // The hash name comes first here and the source number second, the reverse of the order in
  // readexceldata_src.
  readexcelstyle_hash_path_sheet_name(hash, input_source_path(n), sheet_name, cell, attribute);
}
void readexcelstyle_hash_src_sheet_index(const char* hash, int32_t n, int32_t sheet_index, const char* cell,
                                         const char* attribute) {
  readexcelstyle_hash_path_sheet_index(hash, input_source_path(n), sheet_index, cell, attribute);
}
