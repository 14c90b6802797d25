// SAVEEXCEL: the grid from the tagged arguments, the worksheet built in one pass into a
// doubling buffer, and the five-part workbook written through a temporary sibling.
#include "runtime/docwrite/saveexcel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/values.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/office_messages.h"
#include "runtime/docwrite/saveexcel_messages.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/platform/files.h"

namespace {

constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";
constexpr const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";
constexpr const char* kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";
constexpr const char* kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "</Relationships>";
constexpr const char* kSheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetPr><outlinePr summaryBelow=\"1\" summaryRight=\"1\"/><pageSetUpPr/></sheetPr>"
    "<dimension ref=\"";
constexpr const char* kSheetViews =
    "\"/><sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"
    "</sheetViews><sheetFormatPr baseColWidth=\"8\" defaultRowHeight=\"15\"/><sheetData>";
constexpr const char* kSheetTail =
    "</sheetData><pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" "
    "footer=\"0.5\"/></worksheet>";
constexpr int32_t kWorkbookParts = 5;
// "A1" references: 7 letters cover every int32 column, 10 digits every row.
constexpr size_t kCellRefBytes = 32;
constexpr size_t kRowElementBytes = 32;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// Cell text escaping: the five XML names and TAB as references, each line break (LF, CR or
// CR LF) as one LF reference; ill-formed UTF-8 becomes U+FFFD so the part stays well-formed
// XML. The command refuses a text the control rule refuses before it gets here; such a
// character is dropped (a control byte) or becomes U+FFFD (U+FFFE, U+FFFF) for other callers.
void append_cell_text(OoxmlBuffer* out, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
  const unsigned char* run = p;  // start of bytes copied as they are
  auto flush = [&](const unsigned char* upto) {
    ooxml_buffer_append_bytes(out, reinterpret_cast<const char*>(run), static_cast<size_t>(upto - run));
  };
  while (p < end) {
    const unsigned char b = *p;
    const char* replacement = nullptr;
    bool well_formed = false;
    size_t length = utf8_scan(p, end, &well_formed);
    switch (b) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\'': replacement = "&apos;"; break;
      case '\n': replacement = "&#10;"; break;
      case '\r':
        replacement = "&#10;";
        if (p + 1 < end && p[1] == '\n') length = 2;
        break;
      case '\t': replacement = "&#9;"; break;
      default:
        if (!well_formed) {
          replacement = kReplacementCharacter;
        } else if (office_refused_character(p, length)) {
          replacement = length == 1 ? "" : kReplacementCharacter;
        }
        break;
    }
    if (replacement) {
      flush(p);
      ooxml_buffer_append(out, replacement);
      run = p + length;
    }
    p += length;
  }
  flush(p);
}

// The text of a number cell: "%.15g" when that reads back as the same double, else the
// fewest further digits that do, so no value changes on its way into the workbook.
void append_number(OoxmlBuffer* out, double number) {
  char text[kNumberTextBytes];
  format_number_shortest(text, sizeof text, number);
  ooxml_buffer_append(out, text);
}

void set_text_cell(ExcelCell* cell, const char* text) {
  cell->type = kExcelText;
  cell->text = mem_strdup(text ? text : "");
}

void set_number_cell(ExcelCell* cell, double number) {
  if (std::isnan(number)) return;  // NULL leaves the cell empty
  cell->type = kExcelNumber;
  cell->number = number;
}

bool has_tag(const char* argument, const char* tag) { return std::strncmp(argument, tag, 3) == 0; }

// One save as the driver's steps see it.
struct WorkbookSave {
  int32_t columns;
  int32_t rows;
  int32_t argument_count;
  const char* const* arguments;
  int32_t report;
  int32_t line;
  rt::owned_text sheet;  // the worksheet part the parts point into
  ZipPackageEntry parts[kWorkbookParts];
};

bool check_grid(SafeWrite*, void* context) {
  const auto* save = static_cast<const WorkbookSave*>(context);
  if (save->columns <= 0 || save->rows <= 0) rt_raise_error(kSaveExcelMsgInvalidGrid);
  return true;
}

// True when a text cell holds a character the office writers' control rule refuses.
bool has_refused_text(const ExcelCell* cells, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (cells[i].type == kExcelText && office_has_refused_character(cells[i].text)) return true;
  return false;
}

// The workbook is built once its folders exist, before the temporary file does. A cell
// text that the control rule refuses stops it, as it stops every office writer.
bool build_workbook(SafeWrite* write, void* context) {
  auto* save = static_cast<WorkbookSave*>(context);
  const int64_t cell_count = static_cast<int64_t>(save->columns) * save->rows;
  if (cell_count > kExcelMaxCells) rt_raise_error(kSaveExcelMsgTooManyCells);
  auto* cells = static_cast<ExcelCell*>(mem_calloc(static_cast<size_t>(cell_count), sizeof(ExcelCell)));
  ooxml_collect_cells(cells, cell_count, save->argument_count, save->arguments);
  if (has_refused_text(cells, cell_count)) {
    free_excel_cells(cells, cell_count);
    write->failure = kOfficeMsgInvalidControl;
    return false;
  }
  save->sheet.reset(ooxml_worksheet_xml(cells, save->columns, save->rows));
  free_excel_cells(cells, cell_count);
  ZipPackageEntry* parts = save->parts;
  parts[0] = office_package_text("[Content_Types].xml", kContentTypes);
  parts[1] = office_package_text("_rels/.rels", kRootRels);
  parts[2] = office_package_text("xl/workbook.xml", kWorkbook);
  parts[3] = office_package_text("xl/_rels/workbook.xml.rels", kWorkbookRels);
  parts[4] = office_package_text("xl/worksheets/sheet1.xml", save->sheet.get());
  return true;
}

bool write_workbook(SafeWrite* write, void* context) {
  auto* save = static_cast<WorkbookSave*>(context);
  return zip_write_package(write->stream, save->parts, kWorkbookParts);
}

// Every failure is fatal; the folders, a refused cell text and the temporary file log
// their line first.
void report_failure(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const WorkbookSave*>(context);
  auto log = [&](const char* reason) { office_log_failure(kSaveExcelLog, save->report, save->line, failure.path, reason); };
  switch (failure.stage) {
    case SafeStage::kLib:
      rt_raise_error(kSaveExcelMsgLibDenied);
    case SafeStage::kReadLocked:
      rt_raise_error(kSaveExcelMsgReadLocked);
    case SafeStage::kFolders:
      log(failure.reason);
      rt_raise_errorf(kSaveExcelMsgFolders, failure.reason);
    case SafeStage::kPrepare:  // the preparation's one refusal: a cell text of a refused character
      log(failure.reason);
      rt_raise_error(kSaveExcelMsgInvalidControl);
    case SafeStage::kCreate:
    case SafeStage::kOpen:
      log(failure.reason);
      rt_raise_error(kSaveExcelMsgOpenError);
    case SafeStage::kWrite:
      log(failure.reason);
      rt_raise_error(kSaveExcelMsgWriteError);
    case SafeStage::kFlush:
    case SafeStage::kClose:
      log(kSaveExcelMsgFlushClose);
      rt_raise_error(kSaveExcelMsgCloseError);
    case SafeStage::kReplace:
      rt_raise_errorf(kSaveExcelMsgReplaceError, plat_error_text(failure.error));
    default:
      break;
  }
}

// The path is taken as given. The folders and the creation are reported under the sibling's
// name, the writing under the temporary file's.
const SafePolicy kWorkbookPolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .folders = SafeFolders::kMake,
    .stream = true,
    .check = check_grid,
    .prepare = build_workbook,
    .report = report_failure,
};

}  // namespace

bool ooxml_cell_ref(char* buffer, size_t size, int64_t column, int64_t row) {
  if (column <= 0 || row <= 0 || !buffer) return false;
  char letters[16];
  size_t n = 0;
  for (int64_t c = column; c > 0 && n < sizeof letters; c = (c - 1) / 26)
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  char digits[24];
  const int d = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(row));
  if (n + static_cast<size_t>(d) + 1 > size) return false;
  for (size_t i = 0; i < n; ++i) buffer[i] = letters[n - 1 - i];
  std::memcpy(buffer + n, digits, static_cast<size_t>(d) + 1);
  return true;
}

void free_excel_cells(ExcelCell* cells, int64_t count) {
  if (!cells) return;
  for (int64_t i = 0; i < count; ++i)
    if (cells[i].type == kExcelText) mem_free(cells[i].text);
  mem_free(cells);
}

void ooxml_collect_cells(ExcelCell* cells, int64_t cell_count, int32_t argument_count,
                         const char* const* arguments) {
  int64_t j = 0;
  for (int32_t a = 0; a < argument_count && j < cell_count; ++a) {
    const char* argument = arguments ? arguments[a] : nullptr;
    if (!argument || std::strlen(argument) < 3) continue;
    const char* name = argument + 3;
    if (has_tag(argument, "NV|")) {
      set_number_cell(&cells[j++], var_get_number(name));
    } else if (has_tag(argument, "SV|")) {
      set_text_cell(&cells[j++], var_get_string(name));
    } else if (has_tag(argument, "NA|") || has_tag(argument, "SA|")) {
      const ArrayDesc* array = array_find_or_error(name);
      const int64_t slots = array_slot_count(array);
      for (int64_t s = array_option_base(); s < slots && j < cell_count; ++s, ++j) {
        const Value element = array_slot_peek(array, s);
        if (element.type == kValueText) {
          set_text_cell(&cells[j], element.text);
        } else {
          set_number_cell(&cells[j], element.number);
        }
      }
    }
  }
}

char* ooxml_worksheet_xml(const ExcelCell* cells, int32_t columns, int32_t rows) {
  OoxmlBuffer out;
  char ref[kCellRefBytes];
  ooxml_buffer_append(&out, kSheetHead);
  ooxml_buffer_append(&out, "A1:");
  ooxml_cell_ref(ref, sizeof ref, columns, rows);
  ooxml_buffer_append(&out, ref);
  ooxml_buffer_append(&out, kSheetViews);
  for (int64_t r = 1; r <= rows; ++r) {
    const ExcelCell* row = cells + (r - 1) * columns;
    bool any = false;
    for (int32_t c = 0; c < columns && !any; ++c) any = row[c].type != kExcelEmpty;
    if (!any) continue;
    char row_element[kRowElementBytes];
    std::snprintf(row_element, sizeof row_element, "<row r=\"%lld\">", static_cast<long long>(r));
    ooxml_buffer_append(&out, row_element);
    for (int32_t c = 0; c < columns; ++c) {
      const ExcelCell& cell = row[c];
      if (cell.type == kExcelEmpty) continue;
      ooxml_cell_ref(ref, sizeof ref, c + 1, r);
      ooxml_buffer_append(&out, "<c r=\"");
      ooxml_buffer_append(&out, ref);
      if (cell.type == kExcelText) {
        ooxml_buffer_append(&out, "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        append_cell_text(&out, cell.text);
        ooxml_buffer_append(&out, "</t></is></c>");
      } else if (std::isinf(cell.number)) {
        // No number cell holds an infinity: readers refuse "inf" as a value.
        ooxml_buffer_append(&out, "\" t=\"e\"><v>#NUM!</v></c>");
      } else {
        ooxml_buffer_append(&out, "\"><v>");
        append_number(&out, cell.number);
        ooxml_buffer_append(&out, "</v></c>");
      }
    }
    ooxml_buffer_append(&out, "</row>");
  }
  ooxml_buffer_append(&out, kSheetTail);
  return ooxml_buffer_take(&out);
}

void ooxml_write_xlsx(const char* target, int32_t columns, int32_t rows, int32_t argument_count,
                      const char* const* arguments, int32_t report, int32_t line) {
  WorkbookSave save{columns, rows, argument_count, arguments, report, line, nullptr, {}};
  const rt::owned_text written(safe_write_file(target, kWorkbookPolicy, write_workbook, &save));
}

const char* cmd_saveexcel(const char* path, int32_t columns, int32_t rows, int32_t argument_count,
                          const char* const* arguments, int32_t report, int32_t line) {
  if (!path || !*path) rt_raise_error(kSaveExcelMsgEmptyPath);
  ooxml_write_xlsx(path, columns, rows, argument_count, arguments, report, line);
  return path;
}

const char* cmd_saveexcel_by_index(int32_t n, int32_t columns, int32_t rows, int32_t argument_count,
                                   const char* const* arguments, int32_t report, int32_t line) {
  const int32_t index = rt_resolve_argv_index(n);
  if (index < 1) rt_raise_error(kSaveExcelMsgBadIndex);
  return cmd_saveexcel(rt_argument_path(index), columns, rows, argument_count, arguments, report, line);
}
