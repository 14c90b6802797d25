// Fuzz target for the Excel readers' outside input: the first byte picks the ZIP entry
// reader (the rest is an archive), the worksheet parser under a key style that writes no
// empty positions (the grid bound is a deliberate stop, not a find), the shared-string and
// date-style parsers, the style queries over a styles part, or the shared-formula shift.
// Linked with replay_main.cpp it replays the seeds of tests/fuzz/seeds/xlsx as a ctest test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_runtime.h"
#include "runtime/core/memory.h"
#include "runtime/docread/xlsx_sheet.h"
#include "runtime/docread/xlsx_style.h"
#include "runtime/docread/xlsx_workbook.h"
#include "runtime/zip/zip_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_prepare_runtime_once(false);
  const uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 5) {
    case 0: {
      for (const char* name : {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "a"}) {
        size_t count = 0;
        unsigned char* entry =
            zip_entry_read(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), name, ZipOversized::kEndsLookup, &count, nullptr);
        if (entry != nullptr && (count > kZipEntryMaxBytes || entry[count] != 0)) __builtin_trap();
        mem_free(entry);
      }
      break;
    }
    case 1: {
      struct Choice {
        int32_t style, mode;
      } const choices[] = {{1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 0}};
      const Choice& c = choices[(selector / 5) % 5];
      rt::vector<rt::string> strings;
      strings.push_back("s0");
      rt::vector<int32_t> styles;
      styles.push_back(1);
      FileStamp stamp{};
      ExcelSheetCacheEntry* entry = excel_sheet_from_xml(rest.c_str(), strings, styles, "f.xlsx", "index", "1",
                                                         c.style, c.mode, stamp);
      if (entry->columns < 0 || entry->rows < 0) __builtin_trap();
      excel_sheet_cache_free();
      break;
    }
    case 2: {
      rt::vector<rt::string> strings;
      excel_parse_shared_strings(rest.c_str(), &strings);
      rt::vector<int32_t> styles;
      excel_parse_date_styles(rest.c_str(), &styles);
      excel_format_code_is_date(rest.c_str());
      break;
    }
    case 3: {
      int32_t index = static_cast<int32_t>(selector / 5) % 8;
      for (const char* name : {"fill", "fontColor", "bold", "fontSize", "fontName", "fontStyle", "align", "valign",
                               "protection"})
        mem_free(excel_style_property(rest.c_str(), index, name));
      (void)excel_find_cell_style(rest.c_str(), "A1");
      char part[kExcelPartPathBytes];
      excel_rel_target(rest.c_str(), "rId1", part);
      break;
    }
    default: {
      rt::string shifted = excel_shift_formula(rest.c_str(), 3, 3, selector, selector / 3 + 1);
      char* normal = excel_normalize_number_text(rest.c_str());
      mem_free(normal);
      (void)shifted;
      break;
    }
  }
  return 0;
}
