// ASSEMBLE as the program calls it: the result hash with its bilingual keys, the output
// array in overwrite and append modes, the options hash, every argument check, and the
// failure report (recoverable error 4801 and "__ASSEMBLE_ERROR.log").
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/z80/assemble_command.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"
#include "tests/z80/z80_test_util.h"

namespace {

using Assemble = orvtest::RuntimeWorkDirTest;

// A missing hash and a missing key both give a null pointer, so callers need only one test.
HashEntry* entry(const char* hash, const char* key) {
  HashVar* h = hash_find(hash);
  return h ? hash_find_entry(h, key) : nullptr;
}

// A missing key becomes NaN, which equals nothing, so an EXPECT_EQ on it fails whatever number is
// expected.
double number(const char* key) {
  HashEntry* e = entry("result", key);
  return e ? hash_value_to_number(&e->value) : std::nan("");
}

// The marker keeps a missing key apart from a key that holds an empty text, which the null CPU
// case expects.
std::string text(const char* key) {
  HashEntry* e = entry("result", key);
  return e ? hash_value_to_text(&e->value) : std::string("<missing>");
}

// The array's bytes from OPTION BASE to its upper index.
std::string array_bytes(const char* name) {
  // An array that is absent or has no storage reads as no bytes, which is how the failure tests
  // see that it was emptied.
  ArrayDesc* a = array_find(name);
  std::string out;
  if (!a || !array_has_storage(a)) return out;
  // Bytes above 127 go through unsigned char: a double out of char's range is undefined.
  for (int32_t i = array_option_base(); i <= a->upper_index; i++)
    out += static_cast<char>(static_cast<unsigned char>(array_slot_number(a, i)));
  return out;
}

// Makes exactly n elements under either base: for n = 10 the upper index is 9 with base 0 and 10
// with base 1.
void fill_array(const char* name, int n, double value = 7) {
  cmd_dim(name, n - 1 + array_option_base());
  for (int i = 0; i < n; i++) array_set_number_at(name, i + array_option_base(), value);
}

}  // namespace

TEST_F(Assemble, PelvoxLoader) {
  // A null mode means overwrite, and a null options name means that there are no options.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 8192, z80test::kPelvoxLoader, nullptr, nullptr), 1);
  EXPECT_EQ(number("ok"), 1);
  EXPECT_EQ(text("status"), "OK");
  EXPECT_EQ(text("cpu"), "Z80");
  EXPECT_EQ(number("generatedBytes"), 22);
  EXPECT_EQ(number("totalBytes"), 22);
  EXPECT_EQ(number("startAddress"), 8192);
  // End addresses are inclusive, so 22 bytes from 8192 end at 8213.
  EXPECT_EQ(number("endAddress"), 8192 + 21);
  EXPECT_EQ(number("segmentStart"), 8192);
  EXPECT_EQ(number("segmentEnd"), 8192 + 21);
  // The source gives no entry point here, so execution defaults to the start of the code.
  EXPECT_EQ(number("executionAddress"), 8192);
  EXPECT_EQ(number("labelCount"), 1);
  EXPECT_EQ(number("errorCount"), 0);
  EXPECT_EQ(number("warningCount"), 0);
  EXPECT_EQ(text("message"), "assembled successfully / アセンブルしました");
  // The label lies just past the 22 bytes, at 8192 + 22 = 8214 or 0x2016. The same address appears
  // low byte first as 16 20 in the code below.
  EXPECT_EQ(number("label,CHAR_DATA"), 8214);
  EXPECT_EQ(number("ラベル,CHAR_DATA"), 8214);
  EXPECT_EQ(z80test::hex(array_bytes("data")), "21 16 20 11 00 D0 01 E8 03 ED B0 11 00 D8 01 E8 03 ED B0 C3 AD 00");
  EXPECT_EQ(array_find("data")->used_count, 22);
  EXPECT_EQ(rt_recoverable_error()->code, 0);
}

TEST_F(Assemble, EveryKeyPairHasTheJapaneseKeyFirst) {
  // EQU adds a label but no byte, and NOP supplies the one byte without which the assembly would
  // fail.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "X EQU 1\nNOP", nullptr, nullptr), 1);
  const char* const pairs[][2] = {
      {"成功", "ok"}, {"状態", "status"}, {"CPU", "cpu"}, {"生成バイト数", "generatedBytes"},
      {"合計バイト数", "totalBytes"}, {"開始アドレス", "startAddress"}, {"終了アドレス", "endAddress"},
      {"セグメント開始アドレス", "segmentStart"}, {"セグメント終了アドレス", "segmentEnd"},
      {"実行アドレス", "executionAddress"}, {"ラベル数", "labelCount"}, {"エラー数", "errorCount"},
      {"警告数", "warningCount"}, {"メッセージ", "message"}, {"ラベル,X", "label,X"},
  };
  HashVar* h = hash_find("result");
  ASSERT_NE(h, nullptr);
  // Fifteen pairs, fourteen fixed ones and one for the label X, make 30 entries; any further key
  // breaks the count.
  EXPECT_EQ(h->entry_count, 30);
  // The entry list runs from the newest entry to the oldest: each English key is directly
  // followed by its Japanese partner, and the pairs come in table order.
  HashEntry* e = h->entries;
  // The walk goes down the table because the newest entry comes first, and each step consumes two
  // entries.
  for (int i = 14; i >= 0; i--) {
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->key, pairs[i][1]);
    ASSERT_NE(e->next, nullptr);
    EXPECT_STREQ(e->next->key, pairs[i][0]);
    EXPECT_EQ(std::string(hash_value_to_text(&e->value)), hash_value_to_text(&e->next->value));
    e = e->next->next;
  }
}

TEST_F(Assemble, AppendsAfterTheKeptBytes) {
  // Ten kept bytes from origin 8192 put the next free address at 8202. The ORG names that same
  // address, so no fill bytes appear, and JP start encodes 0x200A as 0A 20.
  fill_array("data", 10, 0xAB);
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 8192, "ORG 8202\nstart: JP start", "APPEND", nullptr), 1)
      << text("message");
  EXPECT_EQ(z80test::hex(array_bytes("data")), "AB AB AB AB AB AB AB AB AB AB C3 0A 20");
  // Only the 3 new bytes count as generated and belong to the segment; the total of 13 and the end
  // address include the kept ones.
  EXPECT_EQ(number("generatedBytes"), 3);
  EXPECT_EQ(number("totalBytes"), 13);
  EXPECT_EQ(number("segmentStart"), 8202);
  EXPECT_EQ(number("segmentEnd"), 8204);
  EXPECT_EQ(number("endAddress"), 8192 + 12);
  // The source spells the label in lower case, but its key is in upper case.
  EXPECT_EQ(number("label,START"), 8202);
}

TEST_F(Assemble, AppendWordsAndMissingArray) {
  const char* const words[] = {"append", "追加", "追記"};
  for (const char* w : words) {
    fill_array("data", 2, 1);
    ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", w, nullptr), 1) << w;
    // Two kept bytes plus one NOP make 3; an overwrite would leave 1.
    EXPECT_EQ(array_bytes("data").size(), 3u) << w;
  }
  // Appending to an array that does not exist starts from nothing and is not an error.
  ASSERT_EQ(cmd_assemble("result", "Z80", "fresh", 0, "NOP", "Append", nullptr), 1);
  EXPECT_EQ(array_bytes("fresh").size(), 1u);
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", "上書き", nullptr), 1);
  EXPECT_EQ(array_bytes("data").size(), 1u);
}

TEST_F(Assemble, OptionBaseOneStoresFromIndexOne) {
  opt_set_base(1);
  // The CPU name is accepted in lower case, and an empty mode is valid.
  ASSERT_EQ(cmd_assemble("result", "z80", "data", 0, "DB 1,2,3", "", nullptr), 1);
  ArrayDesc* a = array_find("data");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->upper_index, 3);
  EXPECT_EQ(array_slot_number(a, 1), 1);
  EXPECT_EQ(array_slot_number(a, 3), 3);
}

struct FailureCase {
  const char* cpu;
  double origin;
  const char* source;
  const char* mode;
  const char* message;
};

const FailureCase kFailures[] = {
    {"Z-80", 0, "NOP", nullptr, "unsupported CPU; initial version supports Z80 only"},
    {nullptr, 0, "NOP", nullptr, "unsupported CPU; initial version supports Z80 only"},
    {"Z80", 0, "", nullptr, "source is empty or exceeds 16 MiB"},
    {"Z80", 0, nullptr, nullptr, "source is empty or exceeds 16 MiB"},
    {"Z80", 8192.5, "NOP", nullptr, "origin must be an integer from 0 to 65535"},
    {"Z80", -1, "NOP", nullptr, "origin must be an integer from 0 to 65535"},
    {"Z80", 65536, "NOP", nullptr, "origin must be an integer from 0 to 65535"},
    {"Z80", NAN, "NOP", nullptr, "origin must be an integer from 0 to 65535"},
    {"Z80", 0, "NOP", "sideways", "output mode must be overwrite/append"},
    {"Z80", 0, "; only a comment\n' and another", nullptr, "no machine-code bytes were generated"},
    {"Z80", 0, "DS 65536\nNOP", nullptr, "line 2: output exceeds 64KiB"},
    {"Z80", 0, "LD A,300", nullptr, "line 1: 8-bit value out of range"},
};

TEST_F(Assemble, FailuresEmptyTheArrayAndReport) {
  for (const FailureCase& c : kFailures) {
    // Filled again each round, because a failure in overwrite mode empties the array and an empty
    // one would prove nothing in the next round.
    fill_array("data", 4);
    EXPECT_EQ(cmd_assemble("result", c.cpu, "data", c.origin, c.source, c.mode, nullptr), 0) << c.message;
    EXPECT_EQ(number("ok"), 0) << c.message;
    EXPECT_EQ(text("status"), "FAILED");
    EXPECT_EQ(text("cpu"), c.cpu ? c.cpu : "");
    EXPECT_EQ(text("message"), c.message);
    EXPECT_EQ(number("errorCount"), 1) << c.message;
    EXPECT_EQ(number("warningCount"), 0);
    // A failed result has no size keys at all, so a program has to look at "ok" before it reads
    // them.
    EXPECT_EQ(entry("result", "generatedBytes"), nullptr);
    EXPECT_EQ(array_bytes("data"), "") << c.message;
    const RecoverableError* r = rt_recoverable_error();
    EXPECT_EQ(r->code, kAssembleErrorCode);
    // The same English detail stands in both halves of the message, after the Japanese heading
    // too.
    EXPECT_EQ(std::string(r->message), std::string("ASSEMBLE failed: ") + c.message + " / 【ASSEMBLEエラー】" + c.message);
    EXPECT_STREQ(r->command, "ASSEMBLE");
    EXPECT_STREQ(r->category, "ASSEMBLE");
  }
  // The message searched for belongs to the first rows of the table, so finding it after the later
  // failures shows that the log keeps earlier entries.
  std::string log = orvtest::read_file("__ASSEMBLE_ERROR.log");
  EXPECT_NE(log.find("ASSEMBLE failed: unsupported CPU; initial version supports Z80 only / 【ASSEMBLEエラー】unsupported CPU"),
            std::string::npos);
}

// In append mode the bytes belong to the caller's earlier work, so an error leaves them as they
// were, unlike in overwrite mode.
TEST_F(Assemble, AppendModeFailureKeepsTheArray) {
  fill_array("data", 3, 9);
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "BAD", "APPEND", nullptr), 0);
  EXPECT_EQ(text("message"), "line 1: unsupported or invalid Z80 instruction: BAD");
  EXPECT_EQ(array_bytes("data"), std::string(3, '\x09'));
}

TEST_F(Assemble, AppendChecks) {
  cmd_dim("data", 2);
  array_set_string_at("data", 1, "x");
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", "APPEND", nullptr), 0);
  EXPECT_EQ(text("message"), "existing output array must contain only byte values");
  // Each value breaks the byte rule in a different way: too large, negative, not whole, and null.
  const double bad[] = {256, -1, 1.5, std::nan("")};
  for (double b : bad) {
    fill_array("data", 3);
    array_set_number_at("data", 2, b);
    EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", "APPEND", nullptr), 0) << b;
    EXPECT_EQ(text("message"), "existing output array must contain only byte values");
  }
  fill_array("data", 10);
  // The new code would start at 65530 + 10 = 65540, past the last address, so the call fails
  // before the size of the NOP matters.
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 65530, "NOP", "APPEND", nullptr), 0);
  EXPECT_EQ(text("message"), "append start exceeds 65535");
  fill_array("data", 65000);
  // Here the start is valid, but 65000 + 600 = 65600 bytes exceed the limit of 65536.
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "DS 600", "APPEND", nullptr), 0);
  EXPECT_EQ(text("message"), "combined output exceeds 64KiB");
}

TEST_F(Assemble, OriginLimits) {
  // A single byte at the highest address is still allowed; start and end are then both 65535.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 65535, "NOP", nullptr, nullptr), 1);
  EXPECT_EQ(number("endAddress"), 65535);
}

TEST_F(Assemble, ErrorCountIsCappedAtOneHundred) {
  std::string source;
  // All 150 lines are wrong, but counting stops at 100, and the message is that of the first
  // error.
  for (int i = 0; i < 150; i++) source += "LD Q,1\n";
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, source.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(number("errorCount"), 100);
  EXPECT_EQ(text("message"), "line 1: unsupported or invalid Z80 instruction: LD");
}

TEST_F(Assemble, OptionsPredefineSymbols) {
  // The part of the key after the comma is the symbol name. The value 40 is 0x28 in the code, and
  // the symbol is counted and reported like a label.
  hash_set_number("opt", "DEFINE,WIDTH", 40);
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "LD A,WIDTH", nullptr, "opt"), 1) << text("message");
  EXPECT_EQ(z80test::hex(array_bytes("data")), "3E 28");
  EXPECT_EQ(number("labelCount"), 1);
  EXPECT_EQ(number("label,WIDTH"), 40);
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "WIDTH: NOP", nullptr, "opt"), 0);
  EXPECT_EQ(text("message"), "line 1: duplicate label WIDTH");

  // Two spellings of the prefix define X twice; that is no error, and the value 1 set first is
  // used. Y + 2147483647 gives 0, the word 00 00. "DEFINEX" has no comma after the prefix and is
  // not taken as a definition.
  hash_set_number("two", "DEFINE,X", 1);
  hash_set_number("two", "define,X", 2);
  hash_set_number("two", "定義,Y", -2147483647);
  hash_set_string("two", "DEFINEX", "not a definition");
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "DB X\nDW Y+2147483647", nullptr, "two"), 1) << text("message");
  EXPECT_EQ(z80test::hex(array_bytes("data")), "01 00 00");
}

TEST_F(Assemble, OptionsChecks) {
  struct Case {
    const char* key;
    double number;
    const char* text;  // stored as a text when given
    // A null pointer here means that the assembly is expected to succeed.
    const char* message;
  };
  const Case cases[] = {
      {"fillValue", 256, nullptr, "fill value must be 0..255"},
      {"充填値", 1.5, nullptr, "fill value must be 0..255"},
      {"fillValue", 0, "x", nullptr},  // a text that is no number counts as 0
      {"fillValue", 0, "12", nullptr},
      {"outputMode", 0, "sideways", "invalid outputMode option"},
      {"出力方法", 1, nullptr, "invalid outputMode option"},
      {"DEFINE,Z", 1.5, nullptr, "invalid predefined symbol"},
      {"DEFINE,Z", 2147483648.0, nullptr, "invalid predefined symbol"},
      {"定義,Z", 0, "5x", nullptr},  // a text that is no number counts as 0
  };
  for (const Case& c : cases) {
    // Cleared each round, or a bad option from an earlier case would still be there and fail the
    // next one.
    hash_clear(hash_find_or_create("o"));
    if (c.text) hash_set_string("o", c.key, c.text);
    else hash_set_number("o", c.key, c.number);
    int32_t ok = cmd_assemble("result", "Z80", "data", 0, "NOP", nullptr, "o");
    if (c.message) {
      EXPECT_EQ(ok, 0) << c.key;
      EXPECT_EQ(text("message"), c.message) << c.key;
    } else {
      EXPECT_EQ(ok, 1) << c.key << ": " << text("message");
    }
  }
  hash_clear(hash_find_or_create("o"));
  // 128 characters are too many for a symbol name and are refused, not shortened.
  hash_set_number("o", ("DEFINE," + std::string(128, 'N')).c_str(), 1);  // too long a name
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", nullptr, "o"), 0);
  EXPECT_EQ(text("message"), "invalid predefined symbol");
  // Naming a hash that does not exist is an error, while a null name simply means no options.
  EXPECT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", nullptr, "nosuchhash"), 0);
  EXPECT_EQ(text("message"), "options associative array does not exist");
}

TEST_F(Assemble, FillValueAndOutputModeOptions) {
  hash_set_number("o", "fillValue", 255);
  // Address 1 is the gap before ORG 2, address 2 comes from DS 1 and address 3 from ALIGN 4. All
  // three take the fill value 255, between the two NOP bytes at 0 and 4.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "ORG 0\nNOP\nORG 2\nDS 1\nALIGN 4\nNOP", nullptr, "o"), 1);
  EXPECT_EQ(z80test::hex(array_bytes("data")), "00 FF FF FF 00");
  fill_array("data", 1, 5);
  hash_set_string("o", "outputMode", "append");
  // The option beats the mode argument: although "overwrite" is passed, the 05 is kept and the NOP
  // follows it.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", "overwrite", "o"), 1);
  EXPECT_EQ(z80test::hex(array_bytes("data")), "05 00");
  hash_set_string("o", "出力方法", "上書き");  // the Japanese key wins over the English one
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 0, "NOP", "append", "o"), 1);
  EXPECT_EQ(z80test::hex(array_bytes("data")), "00");
}

TEST_F(Assemble, EndSetsTheExecutionAddress) {
  // The NOP takes address 100, so entry is 101. Nothing after END is assembled, so HALT adds no
  // byte and 2 remain.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 100, "NOP\nentry: RET\nEND entry\nHALT", nullptr, nullptr), 1);
  EXPECT_EQ(number("executionAddress"), 101);
  EXPECT_EQ(number("generatedBytes"), 2);
}

// Running into the memory limit is a recoverable failure, not the fatal memory error.
TEST_F(Assemble, MemoryLimitIsAnAssemblyFailure) {
  cmd_option_memorylimit(static_cast<double>(mem_used_bytes() + 20000) / 1048576.0);
  int32_t grown = cmd_assemble("result", "Z80", "data", 0, "DS 60000", nullptr, nullptr);
  std::string grown_message = text("message");
  // The limit is lifted before the checks, which then run without it; the result and message were
  // saved first.
  mem_limit_disable();
  EXPECT_EQ(grown, 0);
  EXPECT_EQ(grown_message, "line 1: out of memory");

  // With about 100000 bytes free the 30000 output bytes can be assembled, but storing them as
  // array elements needs more, so the failure comes at the later commit step and names no line.
  cmd_option_memorylimit(static_cast<double>(mem_used_bytes() + 100000) / 1048576.0);
  int32_t committed = cmd_assemble("result", "Z80", "data", 0, "DS 30000", nullptr, nullptr);
  std::string committed_message = text("message");
  mem_limit_disable();
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(committed_message, "out of memory while committing output array");
}
