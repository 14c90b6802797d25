// Helpers of the QR tests: module matrices read back from pixels, pictures for the outside
// decoders (zbarimg, ZXingReader) and module matrices made by segno (qr_peer.py).
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "support/test_support.h"

namespace qrtest {

using Matrix = std::vector<std::string>;  // rows of '0' (light) and '1' (dark)

// The size x size modules of the symbol drawn with quiet zone margin at scale into the
// named array (dark = red channel below 128), centred as the command centres it.
inline Matrix read_modules(const char* name, int32_t size, int32_t margin, int32_t scale) {
  ArrayDesc* a = array_find_or_error(name);
  int32_t u = size + 2 * margin;
  int32_t off_x = (a->width - u * scale) / 2 + margin * scale;
  int32_t off_y = (a->height - u * scale) / 2 + margin * scale;
  Matrix m(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '0'));
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      if (gentest::px(name, off_x + x * scale, off_y + y * scale, 0) < 128) m[y][x] = '1';
    }
  }
  return m;
}

// The red channel of the named array as a binary PGM file.
inline void write_pgm(const char* name, const std::string& path) {
  ArrayDesc* a = array_find_or_error(name);
  std::string bytes = "P5\n" + std::to_string(a->width) + " " + std::to_string(a->height) + "\n255\n";
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      double v = gentest::px(name, x, y, 0);
      bytes.push_back(static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v)));
    }
  }
  orvtest::write_file(path, bytes);
}

// zbarimg's raw bytes of the one symbol in the picture ("" when it finds none).
inline std::string zbar_decode(const std::string& path) {
  std::string out;
  orvtest::run_command("zbarimg --raw -q -Sbinary --nodbus '" + path + "' 2>/dev/null", &out);
  return out;
}

// ZXingReader's report of the picture, one "Key: value" line each.
inline std::string zxing_report(const std::string& path) {
  std::string out;
  orvtest::run_command("ZXingReader '" + path + "' 2>&1", &out);
  return out;
}

// The value of "Key:" in a ZXingReader report, spaces trimmed.
inline std::string report_value(const std::string& report, const std::string& key) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      size_t start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

inline std::string hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The same bytes as ZXingReader's "Bytes:" line prints them (upper-case pairs, spaces).
inline std::string spaced_hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Runs qr_peer.py over the request lines (written to path) and returns one matrix per line;
// a matrix whose first row begins "ERROR" carries segno's complaint.
inline std::vector<Matrix> segno_matrices(const std::vector<std::string>& lines,
                                          const std::string& path) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  orvtest::write_file(path, text);
  std::string out;
  orvtest::run_command("/usr/bin/python3 " ORV_SOURCE_DIR "/tests/generate/qr_peer.py < '" + path + "'",
                       &out);
  std::vector<Matrix> result;
  std::istringstream in(out);
  std::string line;
  Matrix current;
  while (std::getline(in, line)) {
    if (line.empty()) {
      result.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return result;
}

}  // namespace qrtest
