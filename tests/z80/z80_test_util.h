// Helpers shared by the Z80 tests: assemble a source through the three passes into a
// plain outcome record, and print bytes as spaced hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace z80test {

// The loader that pelvox assembles at 8192, exactly as the program holds it.
extern const char* const kPelvoxLoader;

struct AsmOutcome {
  bool ok = false;
  std::string bytes;
  std::string message;  // the first error message
  int32_t errorCount = 0;
  int32_t segmentEnd = 0;
  int32_t executionAddress = 0;
  std::vector<std::pair<std::string, int32_t>> symbols;  // defined symbols, in table order
};

AsmOutcome assemble(const std::string& source, int32_t origin, int32_t fill = 0);
std::string hex(const std::string& bytes);

}  // namespace z80test
