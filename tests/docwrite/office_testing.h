// Helpers of the office saver tests: a package as Python's zipfile unpacks it, the peers'
// verdicts (unzip -t, xmllint on every XML part), the arguments table, and LibreOffice
// conversions with a private profile.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/logs.h"
#include "runtime/core/startup.h"
#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace officetest {

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Part {
  std::string name;
  std::string data;
  int method = -1;
};

// The entries of a package in archive order, read by Python's zipfile (which also checks
// every CRC); empty when it cannot be read.
inline std::vector<Part> parts_of(const std::string& archive) {
  static int serial = 0;
  const std::string dir = "parts" + std::to_string(++serial);
  std::string listing;
  std::vector<Part> out;
  if (orvtest::run_command("/usr/bin/python3 " + quote(orvtest::fixture("docwrite/office_parts.py")) + " " +
                               quote(archive) + " " + dir,
                           &listing) != 0)
    return out;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, name, size, method;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, method, '\t');
    out.push_back({name, orvtest::read_file(dir + "/" + index), std::stoi(method)});
  }
  std::filesystem::remove_all(dir);
  return out;
}

inline const Part* find_part(const std::vector<Part>& parts, const std::string& name) {
  for (const Part& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

inline std::vector<std::string> names_of(const std::vector<Part>& parts) {
  std::vector<std::string> out;
  for (const Part& p : parts) out.push_back(p.name);
  return out;
}

// unzip -t accepts the archive and xmllint every part whose name ends in .xml or .rels.
inline void expect_valid_package(const std::string& archive) {
  EXPECT_EQ(orvtest::run_command("unzip -tq " + quote(archive) + " >/dev/null 2>&1"), 0) << archive;
  const std::vector<Part> parts = parts_of(archive);
  ASSERT_FALSE(parts.empty()) << archive;
  for (const Part& p : parts) {
    const std::string& n = p.name;
    const bool xml = n.size() > 4 && (n.substr(n.size() - 4) == ".xml" || n.substr(n.size() - 5) == ".rels");
    if (!xml) continue;
    // unzip reads '[' in a name as a wildcard: "[[]" matches it alone.
    std::string pattern;
    for (char c : n) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    EXPECT_EQ(orvtest::run_command("unzip -p " + quote(archive) + " " + quote(pattern) + " | xmllint --noout - 2>&1"), 0)
        << archive << ": " << n;
  }
}

// Empties a log and forgets its repeats, so the next line is written again.
inline void fresh_log(const char* log) {
  log_reset_all();
  std::remove(log);
}

// The result text of a status saver (a statement temporary) as a string.
inline std::string result(const char* text) { return text ? text : "<null>"; }

// Tests of the savers run in a private directory with their own argument table.
class OfficeTest : public orvtest::RuntimeWorkDirTest {
 protected:
  static void set_args(std::initializer_list<std::string> args) { orvtest::set_arguments(args); }
  static bool have_xml_tools() { return orvtest::have_program("xmllint") && orvtest::have_program("unzip"); }
};

// Converts file with LibreOffice into format (pdf, csv, ...) in the folder out, under a
// private profile; the converted path, or "" when the conversion made nothing.
inline std::string soffice_convert(const std::string& file, const std::string& format, const std::string& out) {
  const std::string profile = std::filesystem::absolute("lo-profile").string();
  const std::string command = "HOME=" + quote(std::filesystem::absolute(".").string()) +
                              " soffice -env:UserInstallation=file://" + profile +
                              " --headless --convert-to " + quote(format) + " --outdir " + quote(out) + " " + quote(file) +
                              " >/dev/null 2>&1";
  orvtest::run_command(command);
  std::filesystem::path stem = std::filesystem::path(file).stem();
  std::string ext = format.substr(0, format.find(':'));
  std::string converted = out + "/" + stem.string() + "." + ext;
  return std::filesystem::exists(converted) ? converted : "";
}

inline std::string pdf_text(const std::string& pdf) {
  std::string text;
  orvtest::run_command("pdftotext -layout " + quote(pdf) + " - 2>/dev/null", &text);
  return text;
}

}  // namespace officetest
