// The grapheme splitter against Unicode's own break test data. The runtime implements a
// deliberate subset of the default cluster rules: a flag pair, or one code point followed
// by marks of its eight ranges and by zero width joiners that each take the next code point
// along. Lines are checked only when every rule they exercise is one the runtime shares:
//  - skipped: any code point of class CR, LF, Control, L, V, T, LV, LVT, SpacingMark or
//    Prepend (the runtime has no line-end, Hangul, spacing-mark or prepend rules), and any
//    Extend code point outside the runtime's mark ranges;
//  - skipped: a mark or joiner right after a second regional indicator (nothing attaches
//    to a flag pair here, unlike the default rules);
//  - skipped: a joiner followed by a code point when the joiner does not sit between two
//    pictographs (the runtime joins whatever follows a joiner; the default rules do so only
//    for pictograph + marks + joiner + pictograph).
// Everything else (ordinary characters, pictographs, the runtime's marks, regional
// indicator pairing, joiners at the end or between pictographs) must split identically.
#include "runtime/core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr const char* kBreakTest = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";
constexpr const char* kBreakProperty = "/usr/share/unicode/auxiliary/GraphemeBreakProperty.txt";
constexpr const char* kEmojiData = "/usr/share/unicode/emoji/emoji-data.txt";

// Property ranges of a UCD file: first code point -> (last code point, value).
using RangeMap = std::map<uint32_t, std::pair<uint32_t, std::string>>;

bool load_ranges(const char* path, RangeMap* out, const std::string& only = "") {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    unsigned first = 0, last = 0;
    std::string range = line.substr(0, semi);
    if (std::sscanf(range.c_str(), "%x..%x", &first, &last) == 2) {
    } else if (std::sscanf(range.c_str(), "%x", &first) == 1) {
      last = first;
    } else {
      continue;
    }
    std::istringstream value_stream(line.substr(semi + 1));
    std::string value;
    value_stream >> value;
    if (!only.empty() && value != only) continue;
    (*out)[first] = {last, value};
  }
  return true;
}

std::string lookup(const RangeMap& map, uint32_t c) {
  auto it = map.upper_bound(c);
  if (it == map.begin()) return "";
  --it;
  return c <= it->second.first ? it->second.second : "";
}

struct BreakLine {
  std::vector<uint32_t> code_points;
  std::vector<bool> break_before;  // break_before[i]: a boundary before code point i
};

bool parse_line(const std::string& raw, BreakLine* out) {
  std::string line = raw.substr(0, raw.find('#'));
  std::istringstream in(line);
  std::string token;
  bool pending_break = false;
  bool any = false;
  while (in >> token) {
    if (token == "\xC3\xB7") {  // ÷
      pending_break = true;
    } else if (token == "\xC3\x97") {  // ×
      pending_break = false;
    } else {
      out->code_points.push_back(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
      out->break_before.push_back(pending_break);
      any = true;
    }
  }
  return any;
}

// Why the line lies outside the runtime's rules, or "" when it is checked.
std::string skip_reason(const BreakLine& line, const RangeMap& property, const RangeMap& pictographic) {
  const auto& cps = line.code_points;
  for (size_t i = 0; i < cps.size(); ++i) {
    std::string p = lookup(property, cps[i]);
    if (p == "Extend" && !is_combining_mark(cps[i])) return "extend outside the mark ranges";
    if (p.empty() && is_combining_mark(cps[i])) return "unassigned mark";
    if (!p.empty() && p != "Extend" && p != "ZWJ" && p != "Regional_Indicator") return "class " + p;
  }
  for (size_t i = 1; i < cps.size(); ++i) {
    std::string p = lookup(property, cps[i]);
    bool attaches = p == "Extend" || p == "ZWJ";
    if (attaches && i >= 2 && is_regional_indicator(cps[i - 1]) && is_regional_indicator(cps[i - 2]))
      return "mark after a flag pair";
  }
  for (size_t i = 0; i + 1 < cps.size(); ++i) {
    if (cps[i] != 0x200D) continue;
    size_t j = i;
    while (j > 0 && lookup(property, cps[j - 1]) == "Extend") --j;
    bool pictograph_before = j > 0 && lookup(pictographic, cps[j - 1]) == "Extended_Pictographic";
    bool pictograph_after = lookup(pictographic, cps[i + 1]) == "Extended_Pictographic";
    if (!pictograph_before || !pictograph_after) return "joiner outside pictographs";
  }
  return "";
}

TEST(GraphemeBreakTest, SplitsLikeUnicodeWhereTheRulesAgree) {
  RangeMap property, pictographic;
  ORVTEST_NEED_PEER(load_ranges(kBreakProperty, &property), "unicode-data");
  ORVTEST_NEED_PEER(load_ranges(kEmojiData, &pictographic, "Extended_Pictographic"), "unicode-data");
  std::ifstream in(kBreakTest);
  ORVTEST_NEED_PEER(static_cast<bool>(in), "unicode-data");

  int checked = 0;
  std::map<std::string, int> skipped;
  std::string raw;
  int line_number = 0;
  while (std::getline(in, raw)) {
    ++line_number;
    BreakLine line;
    if (!parse_line(raw, &line)) continue;
    std::string reason = skip_reason(line, property, pictographic);
    if (!reason.empty()) {
      ++skipped[reason];
      continue;
    }
    std::string text;
    std::vector<size_t> starts;  // byte offset of every code point
    for (uint32_t c : line.code_points) {
      char buf[4];
      starts.push_back(text.size());
      text.append(buf, static_cast<size_t>(utf8_encode(c, buf)));
    }
    std::vector<size_t> expected, actual;
    for (size_t i = 0; i < starts.size(); ++i) {
      if (i == 0 || line.break_before[i]) expected.push_back(starts[i]);
    }
    for (size_t at = 0; at < text.size(); at += text_grapheme_length(text.c_str() + at)) actual.push_back(at);
    EXPECT_EQ(actual, expected) << "GraphemeBreakTest.txt line " << line_number << ": " << raw;
    EXPECT_EQ(text_grapheme_count(text.c_str()), static_cast<int32_t>(expected.size())) << line_number;
    ++checked;
  }
  std::string summary;
  for (const auto& [reason, count] : skipped) summary += reason + "=" + std::to_string(count) + " ";
  RecordProperty("skipped", summary);
  // The subset must stay meaningful: Unicode 15 data leaves 96 lines inside these rules.
  EXPECT_GE(checked, 90) << "skipped: " << summary;
  std::printf("checked %d lines; skipped %s\n", checked, summary.c_str());
}

}  // namespace
