// DATA, READ and RESTORE over a test program's own DATA table and block routines: the walk
// from block to block, saved positions, READ into arrays and hashes, the runtime list, and
// the DATATEXT check against Python's strict UTF-8 decoder.
#include "runtime/io/data_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using Data = orvtest::RuntimeWorkDirTest;
using DataDeath = orvtest::RuntimeWorkDirTest;
using DataSlow = orvtest::RuntimeWorkDirTest;

// Block 0: 1, "a", 2.5. Block 1: "k1", 1, "k2". Block 2: the runtime list. Block 1 is last.
const DataItem kItems[] = {{1, 1, nullptr}, {2, 0, "a"}, {1, 2.5, nullptr},
                           {2, 0, "k1"},    {1, 1, nullptr}, {2, 0, "k2"}};
// Where data_position_save leaves its results, one block and one offset per slot. Block -1 stands
// for a position after the last item of the last block.
int32_t g_slot_blocks[2] = {-1, -1};
int32_t g_slot_offsets[2] = {0, 0};

// Points the cursor at a block. Program blocks are given as a start and an exclusive end in
// kItems, so block 1 is items 3, 4 and 5. An unknown block must raise, because returning would
// leave the cursor where it was.
void load_block(int32_t block) {
  if (block == 0) return data_cursor_set_program(0, 3, 0);
  if (block == 1) return data_cursor_set_program(3, 6, 1);
  if (block == 2) return data_cursor_set_list(2);
  rt_raise_error("RESTORE target has no DATA block");
}
// Gives a start and a count, unlike the start and end in load_block. The list numbers its items
// from 0 and can grow, so its count is asked for on each call.
void block_range(int32_t block, int32_t* start, int32_t* count) {
  *start = block == 1 ? 3 : 0;
  *count = block == 2 ? data_list_count() : 3;
}
// Only block 0 has a successor. The list is therefore never reached by reading on, only by
// restoring to block 2.
int32_t next_block(int32_t block) { return block == 0 ? 1 : -1; }

const ProgramData kData = {kItems, 0, 2, g_slot_blocks, g_slot_offsets, load_block, block_range, next_block, nullptr};

// The statement routine takes no arguments, so the body of the current test reaches it through
// this global.
std::function<void()> g_body;
void run_body() {
  rt_statement_enter(10);
  g_body();
}
const StatementDef kStatements[] = {{10, run_body}};

// Runs body as the one statement of a program that carries data.
void run_with(const ProgramData& data, std::function<void()> body) {
  g_body = std::move(body);
  ProgramDef program = {{"/t/data.bas", "data.bas", "/t"}, kStatements, 1, data};
  rt_program_execute(program);
  program.data = {};
  // The body is replaced before the second run, which would otherwise execute the test's checks
  // again, this time without data.
  g_body = [] {};
  rt_program_execute(program);  // the running program is one without DATA again
}

// A slot without text yields a null pointer, which must not reach the std::string constructor.
std::string text_at(const char* name, int64_t slot) {
  const char* t = array_slot_text(array_find(name), slot);
  return t ? t : "<number>";
}

TEST_F(Data, WithoutData) {
  run_with(ProgramData{}, [] {
    EXPECT_EQ(data_next_item(), nullptr);
    opt_set_base(1);
    data_read_array("a");
    // With nothing to read the array still comes into being, empty and with upper index 0 even
    // under base 1, whereas the hash below is not created.
    EXPECT_EQ(array_find("a")->upper_index, 0);
    EXPECT_EQ(array_find("a")->used_count, 0);
    data_read_hash("h");
    EXPECT_EQ(hash_find("h"), nullptr);
  });
}

TEST_F(Data, BlockIntoArrayThenTheNextBlock) {
  run_with(kData, [] {
    data_read_array("a");
    ArrayDesc* a = array_find("a");
    EXPECT_EQ(a->upper_index, 2);
    EXPECT_EQ(a->used_count, 3);
    EXPECT_EQ(array_slot_number(a, 0), 1);
    EXPECT_EQ(text_at("a", 1), "a");
    EXPECT_EQ(array_slot_number(a, 2), 2.5);
    // The array took just the three items of block 0, so reading goes on with the first item of
    // block 1.
    const DataItem* next = data_next_item();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(data_item_text(next), "k1");
    EXPECT_STREQ(data_item_text(data_next_item()), "1");
    EXPECT_STREQ(data_item_text(nullptr), "");
  });
}

TEST_F(Data, SaveAndRestorePositions) {
  run_with(kData, [] {
    data_next_item();
    data_position_save(0);
    EXPECT_EQ(g_slot_blocks[0], 0);
    // The offset is that of the next item to read: after one read it is 1, which is "a".
    EXPECT_EQ(g_slot_offsets[0], 1);
    while (data_next_item()) {
    }
    data_position_save(1);
    EXPECT_EQ(g_slot_blocks[1], -1);
    data_position_restore(g_slot_blocks[0], g_slot_offsets[0]);
    EXPECT_STREQ(data_item_text(data_next_item()), "a");
    data_position_restore(0, 99);  // past the block: its end, so the next block follows
    EXPECT_STREQ(data_item_text(data_next_item()), "k1");
  });
}

// A hash read, unlike an array read, runs on through the following blocks. The six items pair up
// as 1/"a", 2.5/"k1" and 1/"k2": the second pair spans the block border, and the repeated key 1
// keeps its last value, leaving two entries.
TEST_F(Data, PairsAcrossBlocks) {
  run_with(kData, [] {
    data_read_hash("h");
    EXPECT_STREQ(hash_get_text("h", "1"), "k2");
    EXPECT_STREQ(hash_get_text("h", "2.5"), "k1");
    EXPECT_EQ(hash_count("h"), 2);
  });
}

// The list pairs up as "k"/1.5 and 1.5/"v", so the same number serves once as a value and once as
// a key, where it becomes the text "1.5".
TEST_F(Data, NumberKeys) {
  data_add_string("k");
  data_add_number(1.5);
  data_add_number(1.5);
  data_add_string("v");
  run_with(kData, [] {
    data_position_restore(2, 0);
    data_read_hash("h");
    EXPECT_EQ(hash_get_number("h", "k"), 1.5);
    EXPECT_STREQ(hash_get_text("h", "1.5"), "v");
  });
}

TEST_F(Data, ListCapacityAndFreeingUnderTheCursor) {
  for (int i = 0; i < 17; ++i) data_add_number(i);
  EXPECT_EQ(data_list_capacity(), 32);
  EXPECT_EQ(data_list_count(), 17);
  run_with(kData, [] {
    data_position_restore(2, 0);
    EXPECT_EQ(data_next_item()->number, 0);
    // Freeing the list while the cursor stands in it must detach the cursor, or the next read
    // would use released memory.
    data_list_free();
    EXPECT_EQ(data_cursor()->block, -1);
    EXPECT_EQ(data_next_item(), nullptr);
  });
}

TEST_F(DataDeath, Failures) {
  EXPECT_EXIT(run_with(kData,
                       [] {
                         // Running out of items only returns null. The error comes from restoring
                         // the position saved there, whose block is -1.
                         while (data_next_item()) {
                         }
                         data_position_save(0);
                         data_position_restore(g_slot_blocks[0], g_slot_offsets[0]);
                       }),
              ExitedWithCode(1), exact("READ past end of DATA"));
  EXPECT_EXIT(run_with(kData,
                       [] {
                         // Starting at block 1 leaves three items, so "k2" has no value. From
                         // block 0 the count would be six and the read would succeed.
                         data_position_restore(1, 0);
                         data_read_hash("h");
                       }),
              ExitedWithCode(1), exact("READ hash requires key/value pairs"));
  EXPECT_EXIT(run_with(kData, [] { data_position_restore(7, 0); }), ExitedWithCode(1),
              exact("RESTORE target has no DATA block"));
  // Without a program's load_block to raise it, the runtime has to report the same error itself.
  EXPECT_EXIT(run_with(ProgramData{}, [] { data_position_restore(0, 0); }), ExitedWithCode(1),
              exact("RESTORE target has no DATA block"));
  // The item is added inside the death statement, so it exists only in the child process and the
  // parent's list stays as it was.
  EXPECT_EXIT(
      {
        data_add_datatext("t");
        run_with(kData, [] {
          data_position_restore(2, 0);
          data_read_array("a");
        });
      },
      ExitedWithCode(1), exact("DATATEXT blocks can only be READ into a string scalar variable"));
  EXPECT_EXIT(datatext_validate("a\x01"), ExitedWithCode(1), exact("DATATEXT invalid control character"));
  EXPECT_EXIT(datatext_validate("\xC0\x80"), ExitedWithCode(1), exact("DATATEXT invalid UTF-8"));
}

TEST_F(Data, DatatextAgreesWithPythonStrictUtf8) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  // Many of these sit on either side of a limit: E0 9F BF is overlong and E0 A0 80 is not, ED A0
  // 80 is the first surrogate, and F4 90 80 80 lies just above U+10FFFF.
  std::vector<std::string> cases = {"plain", "tab\there", "crlf\r\n", "del\x7f", "\x01", "\x1f",
                                    "\xC0\x80", "\xC1\xBF", "\xC2\x80", "\xDF\xBF", "\xE0\x9F\xBF", "\xE0\xA0\x80",
                                    "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF",
                                    "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                                    "\xFF", "\x80", "\xE3\x81", "\xE3", "\xF0\x9F\x98", "ok\xE3\x81\x82"};
  // Crosses 22 lead bytes with 10 second bytes. The two fixed continuation bytes complete only
  // four-byte forms: F0 90 80 80 is valid, while C3 80 80 80 ends in stray bytes.
  for (int lead = 0xC0; lead <= 0xFF; lead += 3) {
    for (int next : {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0}) {
      std::string s(1, static_cast<char>(lead));
      s += static_cast<char>(next);
      s += "\x80\x80";
      cases.push_back(s);
    }
  }
  std::string listing;
  // Each case goes through its own file, so that NUL and malformed bytes reach Python unchanged.
  // The names hold no spaces because the script splits the listing on whitespace.
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "case" + std::to_string(i);
    orvtest::write_file(name, cases[i]);
    listing += name + "\n";
  }
  orvtest::write_file("cases", listing);
  orvtest::write_file("check.py",
                      "import sys\n"
                      "for name in open('cases').read().split():\n"
                      "    b = open(name, 'rb').read()\n"
                      "    try:\n"
                      "        b.decode('utf-8', 'strict')\n"
                      "        ok = all(c >= 0x20 or c in (9, 10, 13) for c in b)\n"
                      "    except UnicodeDecodeError:\n"
                      "        ok = False\n"
                      "    print(1 if ok else 0)\n");
  std::string out;
  ASSERT_EQ(orvtest::run_command("python3 check.py", &out), 0);
  // Each answer is a digit and a newline, so case i is at out[2 * i]. The size must match before
  // the loop indexes into it.
  ASSERT_EQ(out.size(), cases.size() * 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    const bool python_ok = out[i * 2] == '1';
    EXPECT_EQ(datatext_problem(cases[i].data(), cases[i].size()) == nullptr, python_ok) << "case " << i;
  }
}

// The limit is inclusive: exactly kMaxDatatextBytes bytes pass and one more is refused.
TEST_F(Data, DatatextSizeLimit) {
  std::string text(kMaxDatatextBytes, 'a');
  EXPECT_EQ(datatext_problem(text.data(), text.size()), nullptr);
  text += 'a';
  EXPECT_STREQ(datatext_problem(text.data(), text.size()), "DATATEXT expanded size exceeds limit");
  EXPECT_EXIT(datatext_validate(text.c_str()), ExitedWithCode(1), exact("DATATEXT expanded size exceeds limit"));
}

}  // namespace
