// pelvox's statement table: the 51 numbered statements with their BASIC lines, in order,
// and its site constants.
#include <gtest/gtest.h>

#include <cstring>

#include "program/pelvox.h"

// Walks the program definition from pelvox_program() entry by entry against a fixed list of line
// numbers, then checks the site's file name and path ending.
TEST(PelvoxTable, FiftyOneStatementsUnderTheirBasicLines) {
  const int32_t kLines[] = {100, 110, 120, 130, 140, 150, 160, 170, 180, 280, 290, 300, 310,
                            320, 321, 322, 323, 324, 325, 326, 327, 330, 331, 332, 333, 334,
                            335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346, 347,
                            348, 349, 350, 351, 355, 360, 370, 380, 800, 810, 811, 820};
  const ProgramDef& p = pelvox_program();
  // Fatal on mismatch, because the loop indexes kLines, which has exactly 51 entries, by p.count.
  ASSERT_EQ(p.count, 51);
  for (int32_t i = 0; i < p.count; ++i) {
    EXPECT_EQ(p.statements[i].basic_line, kLines[i]) << "statement " << i + 1;
    EXPECT_NE(p.statements[i].run, nullptr);
  }
  EXPECT_STREQ(p.site.program_file, "pelvox.bas");
  const char* path = p.site.full_source_path;
  // Strictly longer than the 14-character suffix, so the pointer arithmetic below stays inside the
  // path and something must precede "bas".
  ASSERT_GT(std::strlen(path), std::strlen("bas\\pelvox.bas"));
  EXPECT_STREQ(path + std::strlen(path) - std::strlen("bas\\pelvox.bas"), "bas\\pelvox.bas");
}
