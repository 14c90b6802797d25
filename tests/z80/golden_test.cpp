// Golden sources beside their expected bytes in tests/fixtures/z80, and a live comparison
// with Debian's pasmo and z80asm over the all-forms source when they are installed.
#include <gtest/gtest.h>

#include <string>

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
  bool ran = false;
  if (orvtest::have_program("pasmo")) {
    ASSERT_EQ(orvtest::run_command("pasmo '" + source + "' pasmo.bin"), 0);
    EXPECT_EQ(orvtest::read_file("pasmo.bin"), expected);
    ran = true;
  }
  if (orvtest::have_program("z80asm")) {
    ASSERT_EQ(orvtest::run_command("z80asm -o z80asm.bin '" + source + "'"), 0);
    EXPECT_EQ(orvtest::read_file("z80asm.bin"), expected);
    ran = true;
  }
  if (orvtest::have_program("pasmo")) {
    const std::string labels = golden_path("labels_and_data", ".asm");
    ASSERT_EQ(orvtest::run_command("pasmo '" + labels + "' labels.bin"), 0);
    EXPECT_EQ(orvtest::read_file("labels.bin"), orvtest::read_file(golden_path("labels_and_data", ".bin")));
  }
  if (!ran) GTEST_SKIP() << "neither pasmo nor z80asm is installed";
}
