// Small workbooks for the Excel reader tests: package parts packed by Python's zipfile, a
// minimal workbook around given sheet XML, and byte patches of the archive's records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace xlsxtest {

struct Part {
  std::string name;
  std::string body;
};

// Packs the parts, in order, into a ZIP at path (deflated unless stored is set).
inline void zip_parts(const std::string& path, const std::vector<Part>& parts, bool stored = false) {
  std::string command = "/usr/bin/python3 -c \"import zipfile,sys\n"
                        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED if sys.argv[2]=='1' else zipfile.ZIP_DEFLATED)\n"
                        "for i in range(3,len(sys.argv),2): z.write(sys.argv[i+1],sys.argv[i])\n"
                        "z.close()\" '" + path + "' " + (stored ? "1" : "0");
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string file = "part" + std::to_string(i) + ".bin";
    orvtest::write_file(file, parts[i].body);
    command += " '" + parts[i].name + "' " + file;
  }
  ASSERT_EQ(orvtest::run_command(command), 0);
}

inline std::string sheet_xml(const std::string& data, const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData>" + data + "</sheetData>" + extra +
         "</worksheet>";
}

// A workbook listing the sheets by name (sheet i is xl/worksheets/sheet<i>.xml through rId<i>).
inline std::vector<Part> book_parts(const std::vector<std::string>& names, const std::vector<std::string>& sheets,
                                    const std::string& shared = "", const std::string& styles = "") {
  std::string workbook = "<workbook><sheets>";
  std::string rels = "<Relationships>";
  std::vector<Part> parts;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"" + names[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  parts.push_back({"xl/workbook.xml", workbook});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels});
  for (size_t i = 0; i < sheets.size(); ++i)
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i]});
  if (!shared.empty()) parts.push_back({"xl/sharedStrings.xml", shared});
  if (!styles.empty()) parts.push_back({"xl/styles.xml", styles});
  return parts;
}

// One sheet "S" holding the cells given as sheetData content.
inline void make_book(const std::string& path, const std::string& data, const std::string& shared = "",
                      const std::string& styles = "", const std::string& extra = "") {
  zip_parts(path, book_parts({"S"}, {sheet_xml(data, extra)}, shared, styles));
}

inline uint32_t u32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
inline void put_u32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void put_u16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
// Offset of the central-directory header of entry name.
inline size_t central_header(const std::string& b, const std::string& name) {
  size_t end = b.rfind(std::string("PK\x05\x06", 4));
  size_t pos = u32(b, end + 16);
  while (u32(b, pos) == 0x02014B50) {
    size_t n = static_cast<uint8_t>(b[pos + 28]) | static_cast<uint8_t>(b[pos + 29]) << 8;
    size_t e = static_cast<uint8_t>(b[pos + 30]) | static_cast<uint8_t>(b[pos + 31]) << 8;
    size_t k = static_cast<uint8_t>(b[pos + 32]) | static_cast<uint8_t>(b[pos + 33]) << 8;
    if (b.compare(pos + 46, n, name) == 0) return pos;
    pos += 46 + n + e + k;
  }
  ADD_FAILURE() << "no central header for " << name;
  return 0;
}

}  // namespace xlsxtest
