// Formatting into statement temporaries and the format check.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/temps.h"
#include "runtime/text/temp_format.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using TempFormat = orvtest::RuntimeTest;
using TempFormatDeath = orvtest::RuntimeTest;

TEST_F(TempFormat, FormatsIntoATemporary) {
  uint64_t blocks = temp_block_count();
  // %05.1f rounds to one decimal and pads with zeros to five characters, "003.1".
  EXPECT_STREQ(temp_format("%05.1f|%-3s|%%|%d", 3.14159, "a", 42), "003.1|a  |%|42");
  EXPECT_EQ(temp_block_count(), blocks + 1);
  EXPECT_STREQ(temp_format("plain"), "plain");
  temp_free_all();
  EXPECT_EQ(temp_block_count(), 0u);
  // 67108864 is 64 * 1048576, the last value accepted; one more is refused in the test below.
  format_check_spec("%67108864d");  // the width may reach 64 MiB
  format_check_spec("%.67108864f");
  format_check_spec(nullptr);
}

TEST_F(TempFormatDeath, RefusedFormats) {
  orvtest::ScopedWorkDir work;
  struct Case {
    const char* format;
    const char* message;
  };
  // A star has to be replaced by its number before the check, so one still present is an error,
  // also after a minus sign.
  const Case cases[] = {
      {"%67108865d", "FORMAT width exceeds 64 MiB limit"},
      {"%.67108865f", "FORMAT precision exceeds 64 MiB limit"},
      {"%*d", "Unresolved FORMAT width"},
      {"%-.*f", "Unresolved FORMAT precision"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(format_check_spec(c.format), testing::ExitedWithCode(1), c.message) << c.format;
  }
  int count = 0;
  EXPECT_EXIT(temp_format("abc%n", &count), testing::ExitedWithCode(1), "FORMAT length calculation failed");
  // Each field is allowed on its own, but 67108864 characters plus one digit pass the limit for
  // the whole result.
  EXPECT_EXIT(temp_format("%67108864d%d", 1, 2), testing::ExitedWithCode(1), "FORMAT result exceeds 64 MiB limit");
}
