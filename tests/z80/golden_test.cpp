// Golden sources beside their expected bytes in tests/fixtures/z80, and a live comparison
// with Debian's pasmo and z80asm over the all-forms source when they are installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/z80/z80_test_util.h"

namespace {

struct Golden {
  const char* name;  // NAME.asm beside NAME.bin
  int32_t origin;
};

const Golden kGoldens[] = {
    {"all_forms", 0},
    {"labels_and_data", 0},
    {"pelvox_loader", 8192},
};

std::string golden_path(const char* name, const char* extension) {
  return orvtest::fixture(std::string("z80/") + name + extension);
}

}  // namespace

TEST(Z80Golden, SourcesAssembleToTheirBytes) {
  for (const Golden& g : kGoldens) {
    std::string source = orvtest::read_file(golden_path(g.name, ".asm"));
    std::string expected = orvtest::read_file(golden_path(g.name, ".bin"));
    ASSERT_FALSE(source.empty()) << g.name;
    z80test::AsmOutcome r = z80test::assemble(source, g.origin);
    ASSERT_TRUE(r.ok) << g.name << ": " << r.message;
    ASSERT_EQ(r.bytes.size(), expected.size()) << g.name;
    for (size_t i = 0; i < expected.size(); i++) {
      ASSERT_EQ(static_cast<uint8_t>(r.bytes[i]), static_cast<uint8_t>(expected[i])) << g.name << " at offset " << i;
    }
  }
}

// The golden bytes are what the Debian assemblers produce for the same source.
TEST(Z80Golden, AgreesWithDebianAssemblers) {
  const std::string source = golden_path("all_forms", ".asm");
  const std::string expected = orvtest::read_file(golden_path("all_forms", ".bin"));
  orvtest::ScopedWorkDir dir;
  if (orvtest::have_program("pasmo")) {
    ASSERT_EQ(orvtest::run_command("pasmo '" + source + "' pasmo.bin"), 0);
    EXPECT_EQ(orvtest::read_file("pasmo.bin"), expected);
  }
  if (orvtest::have_program("z80asm")) {
    ASSERT_EQ(orvtest::run_command("z80asm -o z80asm.bin '" + source + "'"), 0);
    EXPECT_EQ(orvtest::read_file("z80asm.bin"), expected);
  }
  if (orvtest::have_program("pasmo")) {
    const std::string labels = golden_path("labels_and_data", ".asm");
    ASSERT_EQ(orvtest::run_command("pasmo '" + labels + "' labels.bin"), 0);
    EXPECT_EQ(orvtest::read_file("labels.bin"), orvtest::read_file(golden_path("labels_and_data", ".bin")));
  }
  // Whichever assembler is here has been compared; a missing one still ends the test.
  ORVTEST_NEED_PEER(orvtest::have_program("pasmo"), "pasmo");
  ORVTEST_NEED_PEER(orvtest::have_program("z80asm"), "z80asm");
}

// Programs shuffled from the all-forms lines with labels, forward and backward references
// and data directives: the bytes must equal pasmo's for the same text.
TEST(Z80Golden, ShuffledProgramsAgreeWithPasmo) {
  ORVTEST_NEED_PEER(orvtest::have_program("pasmo"), "pasmo");
  std::string all = orvtest::read_file(golden_path("all_forms", ".asm"));
  std::vector<std::string> forms;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\n', pos);
    forms.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  uint32_t seed = 2024;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  orvtest::ScopedWorkDir dir;
  for (int round = 0; round < 4; round++) {
    const int labels = 300;
    // pasmo wraps addresses at 16 bits, so "JR $-66" at address 10 is out of range for it:
    // start far enough from 0 for the relative forms.
    std::string source = "\tDS 200\n";
    for (int i = 0; i < labels; i++) {
      source += "L" + std::to_string(i) + ":\n";
      source += forms[next() % forms.size()] + "\n";
      int target = static_cast<int>(next() % labels);
      switch (next() % 6) {
        case 0: source += "\tJP L" + std::to_string(target) + "\n"; break;
        case 1: source += "\tCALL NZ,L" + std::to_string(target) + "\n"; break;
        case 2: source += "\tLD HL,L" + std::to_string(target) + "+3\n"; break;
        // $ as the first item only: in a list it is the current item's address here and
        // the statement's address for pasmo.
        case 3: source += "\tDW $,L" + std::to_string(target) + "\n"; break;
        case 4: source += "\tJR NC,L" + std::to_string(i) + "\n"; break;  // back over one form
        default: source += "\tDB " + std::to_string(next() % 256) + ",\"x\"\n"; break;
      }
    }
    orvtest::write_file("shuffled.asm", source);
    std::string pasmo_output;
    ASSERT_EQ(orvtest::run_command("pasmo shuffled.asm shuffled.bin 2>&1", &pasmo_output), 0) << pasmo_output;
    z80test::AsmOutcome r = z80test::assemble(source, 0);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.bytes, orvtest::read_file("shuffled.bin")) << "round " << round;
  }
}
