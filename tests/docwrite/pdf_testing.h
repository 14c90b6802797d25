// Helpers of the PDF and SVG writer tests: the peers' verdicts (qpdf --check, pdfinfo,
// pdftotext, pdftoppm), the cross-reference table read back from the bytes, and small pixel
// arrays made and filled through the runtime.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "docwrite/office_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "support/test_support.h"

namespace pdftest {

using officetest::quote;

inline bool have_pdf_tools() {
  return orvtest::have_program("qpdf") && orvtest::have_program("pdfinfo") && orvtest::have_program("pdftotext") &&
         orvtest::have_program("pdftoppm");
}

// qpdf --check's verdict: true when it finds no error or warning.
inline bool qpdf_check(const std::string& path, std::string* report = nullptr) {
  std::string out;
  const int status = orvtest::run_command("qpdf --check " + quote(path) + " 2>&1", &out);
  if (report) *report = out;
  return status == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos &&
         out.find("WARNING") == std::string::npos;
}

// A field of pdfinfo ("Pages", "Page size"), trimmed.
inline std::string pdfinfo_field(const std::string& path, const std::string& field) {
  std::string out;
  orvtest::run_command("pdfinfo " + quote(path) + " 2>/dev/null", &out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::string value = line.substr(field.size() + 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return "<none>";
}

// pdftotext's text of the file (raw order, form feeds between pages).
inline std::string pdftotext(const std::string& path) {
  std::string out;
  orvtest::run_command("pdftotext -raw -enc UTF-8 " + quote(path) + " - 2>/dev/null", &out);
  return out;
}

// pdftoppm's picture of page 1, one pixel per PDF unit, as RGB bytes; empty when it could
// not be read. Poppler smooths an image it draws at less than four times its size, so the
// page is rendered at 288 dpi (four device pixels per unit, drawn without smoothing) and one
// device pixel is taken from each 4 x 4 block.
inline std::vector<unsigned char> pdftoppm_rgb(const std::string& path, int* width, int* height) {
  static int serial = 0;
  const std::string stem = "ppm" + std::to_string(++serial);
  std::vector<unsigned char> rgb;
  if (orvtest::run_command("pdftoppm -r 288 -singlefile " + quote(path) + " " + stem + " 2>/dev/null") != 0) return rgb;
  const std::string bytes = orvtest::read_file(stem + ".ppm");
  std::remove((stem + ".ppm").c_str());
  int w = 0, h = 0, max = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed) != 3) return rgb;
  const size_t start = static_cast<size_t>(consumed) + 1;
  *width = w / 4;
  *height = h / 4;
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x)
      for (int c = 0; c < 3; ++c)
        rgb.push_back(static_cast<unsigned char>(bytes[start + (static_cast<size_t>(4 * y + 1) * w + 4 * x + 1) * 3 + c]));
  return rgb;
}

// Checks the cross-reference table: every entry 20 bytes, every in-use entry pointing at
// "N 0 obj", startxref pointing at "xref". The entry count.
inline int check_xref(const std::string& pdf) {
  const size_t startxref = pdf.rfind("startxref\n");
  EXPECT_NE(startxref, std::string::npos);
  if (startxref == std::string::npos) return -1;
  const long xref = std::stol(pdf.substr(startxref + 10));
  EXPECT_EQ(pdf.compare(static_cast<size_t>(xref), 5, "xref\n"), 0);
  int first = 0, count = 0;
  std::sscanf(pdf.c_str() + xref, "xref\n%d %d\n", &first, &count);
  const size_t entries = pdf.find('\n', static_cast<size_t>(xref) + 5) + 1;
  EXPECT_EQ(pdf.compare(entries, 20, "0000000000 65535 f \n"), 0);
  for (int k = 1; k < count; ++k) {
    const std::string entry = pdf.substr(entries + 20 * static_cast<size_t>(k), 20);
    EXPECT_EQ(entry.size(), 20u);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << "entry " << k;
    const size_t offset = std::stoul(entry.substr(0, 10));
    const std::string head = std::to_string(k) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "entry " << k << " at " << offset;
  }
  EXPECT_EQ(pdf.compare(entries + 20 * static_cast<size_t>(count), 8, "trailer\n"), 0);
  return count;
}

// True when no temporary sibling is left in the folder.
inline bool leftover_free(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".ovlndtmp.") != std::string::npos) return false;
  return true;
}

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A width x height pixel array with value maximum 255, every RGBA sample from bytes.
inline void make_pixel_array(const char* name, int width, int height, const std::vector<double>& samples) {
  cmd_screen(name, width, height, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  for (size_t k = 0; k < samples.size(); ++k) array_set_number_at(name, static_cast<double>(k), samples[k]);
}

// The RGBA bytes composited over white as the page writer stores them.
inline std::vector<unsigned char> over_white(const std::vector<unsigned char>& rgba) {
  std::vector<unsigned char> rgb;
  for (size_t p = 0; p + 3 < rgba.size(); p += 4)
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<unsigned char>((rgba[p + c] * rgba[p + 3] + 255 * (255 - rgba[p + 3]) + 127) / 255));
  return rgb;
}

}  // namespace pdftest
