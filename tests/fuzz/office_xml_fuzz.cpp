// Fuzz target for the office markup scanners: the first byte picks the Word, PowerPoint,
// ODT or ODP extractor or the spreadsheet row parser with its cell texts; the rest is the
// XML text. Repeat counts of four or more digits are left out, so that the stored-cell
// bound (a deliberate stop of the program) is not what the fuzzer finds. Linked with
// replay_main.cpp it replays the seeds of tests/fuzz/seeds/office_xml as a ctest test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/docread/office_text.h"
#include "runtime/docread/readods.h"

namespace {

bool has_large_repeat(const std::string& text) {
  for (size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 2)) {
    size_t digits = 0;
    while (at + 2 + digits < text.size() && text[at + 2 + digits] >= '0' && text[at + 2 + digits] <= '9') ++digits;
    if (digits >= 4) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string xml(reinterpret_cast<const char*>(data + 1), size - 1);
  if (has_large_repeat(xml)) return 0;
  char* text = nullptr;
  switch (data[0] % 5) {
    case 0: text = docx_extract_text(xml.c_str()); break;
    case 1: text = pptx_extract_text(xml.c_str()); break;
    case 2: text = odt_extract_text(xml.c_str()); break;
    case 3: text = odp_extract_text(xml.c_str()); break;
    default: {
      OdsCellList cells;
      ods_parse_row_cells(xml.data(), xml.data() + xml.size(), &cells);
      for (const OdsCell& cell : cells.cells)
        if (cell.column < 1 || cell.column > cells.width) __builtin_trap();
      rt::string cell_text = ods_cell_text(xml.data(), xml.data() + xml.size());
      (void)cell_text;
      return 0;
    }
  }
  size_t n = strlen(text);
  if (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '\t')) __builtin_trap();
  mem_free(text);
  return 0;
}
