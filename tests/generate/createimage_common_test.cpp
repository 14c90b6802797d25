// The shared CREATEIMAGE conventions: integer conversions and their fatal texts, the
// parameter message pattern, target preparation, mode words, notes cut between characters,
// and the pen patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "generate/generate_testing.h"
#include "runtime/core/errors.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/colorwheel.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/gradients.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

// Checks the helpers that the CREATEIMAGE commands share: number conversion, refusal messages,
// target lookup, option words with their notes, and pen selection, ending with a two-statement
// program that fails in its second line. Calls that should end the process run inside EXPECT_EXIT,
// which uses a child process, so what such a block changes in memory is gone afterwards while the
// files it writes remain. Notes and errors are read back from files in the working directory, so a
// test that compares a whole file depends on starting without it.
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

using CreateImageCommon = orvtest::RuntimeWorkDirTest;
using CreateImageCommonDeath = orvtest::RuntimeWorkDirTest;

TEST_F(CreateImageCommon, ConversionsRoundFloorAndCeil) {
  struct Case {
    double x;
    int32_t round, floor, ceil;
  } cases[] = {
      {2.5, 3, 2, 3},       {-2.5, -3, -3, -2},   {0.49, 0, 0, 1},       {-0.5, -1, -1, 0},
      {7, 7, 7, 7},         {2147483646.6, 2147483647, 2147483646, 2147483647},
      {-2147483647.6, -2147483648, -2147483648, -2147483647},
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while floor and ceil follow the
  // sign: -0.5 gives -1 and 0. The two large rows land on the int32 ends, 2147483647 and
  // -2147483648, which must still be accepted.
  for (const Case& c : cases) {
    EXPECT_EQ(gen_round_to_int(c.x), c.round) << c.x;
    EXPECT_EQ(gen_floor_to_int(c.x), c.floor) << c.x;
    EXPECT_EQ(gen_ceil_to_int(c.x), c.ceil) << c.x;
  }
  EXPECT_EQ(gen_round_count(2.5), 3);
  EXPECT_EQ(gen_round_count(-2.5), -3);
  // Counts use the int64 range, whose ends differ as doubles: -2^63 is accepted here, while +2^63,
  // one past the largest int64, is refused in the failure test below.
  EXPECT_EQ(gen_round_count(9.2e18), static_cast<int64_t>(9.2e18));
  EXPECT_EQ(gen_round_count(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(gen_check_point_count(0), 0);
  // A fractional point count is rounded up, 10.2 to 11, and the largest accepted count is 2^30 -
  // 1. That is why 1073741823.5 fails below: it rounds up to 2^30.
  EXPECT_EQ(gen_check_point_count(10.2), 11);
  EXPECT_EQ(gen_check_point_count(1073741823), 1073741823);
}

TEST_F(CreateImageCommonDeath, ConversionFailuresReachOnlyMessages) {
  struct Case {
    int kind;  // 0 round to int, 1 floor, 2 ceil, 3 count, 4 point count
    double x;
    const char* message;
  } cases[] = {
      {0, 3e9, kGenMsgIntRange},        {0, -3e9, kGenMsgIntRange},
      {0, kNan, kGenMsgIntRange},       {0, kInf, kGenMsgIntRange},
      {1, -kInf, kGenMsgIntRange},      {2, 2147483647.5, kGenMsgIntRange},
      {3, 9.3e18, kGenMsgCountRange},   {3, 9223372036854775808.0, kGenMsgCountRange},
      {3, kNan, kGenMsgCountRange},     {3, -kInf, kGenMsgCountRange},
      {4, -0.5 - 1, kGenMsgPointBuffer}, {4, 1073741823.5, kGenMsgPointBuffer},
      {4, kNan, kGenMsgPointBuffer},
  };
  for (const Case& c : cases) {
    // A conversion that returns instead of failing reaches std::exit(0), which does not match the
    // expected code 1. The message is compared too, so the right exit code with the wrong text
    // also fails.
    EXPECT_EXIT(
        {
          switch (c.kind) {
            case 0: gen_round_to_int(c.x); break;
            case 1: gen_floor_to_int(c.x); break;
            case 2: gen_ceil_to_int(c.x); break;
            case 3: gen_round_count(c.x); break;
            default: gen_check_point_count(c.x); break;
          }
          std::exit(0);
        },
        testing::ExitedWithCode(1), fatal(c.message))
        << c.kind << " " << c.x;
  }
}

TEST_F(CreateImageCommonDeath, ParameterMessagePattern) {
  struct Case {
    GenParamRule rule;
    const char* text;
  } cases[] = {
      {GenParamRule::kFinite,
       "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。"},
      {GenParamRule::kAboveZero,
       "CREATEIMAGE failed: level must be greater than zero / 【CREATEIMAGE】level は 0 より大きい有限値を指定してください。"},
      {GenParamRule::kZeroOrMore,
       "CREATEIMAGE failed: level must be 0 or greater / 【CREATEIMAGE】level は 0 以上を指定してください。"},
      {GenParamRule::kOneOrMore,
       "CREATEIMAGE failed: level must be 1 or greater / 【CREATEIMAGE】level は 1 以上を指定してください。"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(gen_fail_parameter("level", c.rule), testing::ExitedWithCode(1), fatal(c.text));
  }
}

TEST_F(CreateImageCommonDeath, TargetChecks) {
  screen("P", 4, 3);
  // D is a plain array without picture data, so it is found but refused, whereas the unknown name
  // NOPE stops with the general array message.
  cmd_dim("D", 99);
  EXPECT_EXIT(gen_find_target("D"), testing::ExitedWithCode(1), fatal(kGenMsgMissingMeta));
  EXPECT_EXIT(gen_find_target("NOPE"), testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(
      {
        array_find_or_error("P")->width = -1;
        gen_find_target("P");
      },
      testing::ExitedWithCode(1), fatal(kGenMsgInvalidMeta));
  // With height 3 the changed width asks for 100 * 3 * 4 = 1200 elements, where the picture was
  // made with 4 * 3 * 4 = 48.
  EXPECT_EXIT(
      {
        ArrayDesc* p = array_find_or_error("P");
        p->width = 100;  // more pixels than the storage holds
        gen_check_pixel_buffer(gen_find_target("P"));
      },
      testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
}

TEST_F(CreateImageCommon, TargetIsUnsharedAndUsedCountIsTheFullPicture) {
  screen("P", 3, 2);
  // Q now shares P's storage. Drawing into P has to split the two first, which the holder count of
  // 1 at the end confirms.
  array_assign("Q", "P");
  ArrayDesc* p = array_find_or_error("P");
  p->used_count = 0;  // "not kept": the usable count falls back to the whole storage
  cmd_createimage_four_corner_gradient("P", 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
  EXPECT_EQ(p->used_count, 3 * 2 * 4);
  EXPECT_EQ(px("P", 2, 1, 0), 9);
  EXPECT_EQ(px("Q", 2, 1, 0), 0);  // the sharer keeps its pixels
  EXPECT_EQ(array_storage_holders(p), 1);
}

TEST_F(CreateImageCommonDeath, RefusedCallsStopWithTheirMessage) {
  screen("P", 2, 2);
  EXPECT_EXIT(cmd_createimage_linear_gradient("P", kNan, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, nullptr),
              testing::ExitedWithCode(1), fatal(kGenMsgLinearPoints));
  EXPECT_EXIT(cmd_createimage_radial_gradient("P", 0, 0, kInf, 1, 0, 0, 0, 0, 1, 1, 1, 1, nullptr),
              testing::ExitedWithCode(1), fatal(kGenMsgRadialCircles));
}

TEST_F(CreateImageCommon, ModeWordsAndNotes) {
  static constexpr GenWord kWords[] = {{"BLACK", 0, false}, {"WHITE", 1, false}, {"白", 1, true}};
  const char* kNote = "[NOTE] CREATEIMAGE(\"テスト\") の mode$ \"%s\" には未対応です。このため BLACK 扱いで処理しました。";
  EXPECT_EQ(gen_parse_word(nullptr, kWords, 0, kNote), 0);
  EXPECT_EQ(gen_parse_word("", kWords, 0, kNote), 0);
  EXPECT_EQ(gen_parse_word("wHiTe", kWords, 0, kNote), 1);
  EXPECT_EQ(gen_parse_word("白", kWords, 0, kNote), 1);
  // This check has to come before the GREY call, which creates the file. It shows that null, empty
  // and known words, even one spelled wHiTe, write nothing.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  EXPECT_EQ(gen_parse_word("GREY", kWords, 0, kNote), 0);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"テスト\") の mode$ \"GREY\" には未対応です。このため BLACK 扱いで処理しました。\n");
}

TEST_F(CreateImageCommon, LongNoteIsCutBetweenCharacters) {
  // 250 ASCII bytes, then three-byte characters: the 256-byte buffer ends inside one.
  std::string word(250, 'a');
  for (int i = 0; i < 10; ++i) word += "あ";
  // Leads of 0, 1 and 2 bytes shift the three-byte characters against the buffer end. With 255
  // usable bytes the notes keep 250 + 3, 251 + 3 and 252 + 3 bytes, as one more character would
  // not fit.
  for (size_t lead : {0u, 1u, 2u}) {
    std::string w = std::string(lead, 'b') + word;
    gen_note(kGenNoteBytes, "%s", w.c_str());
  }
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  size_t start = 0;
  int lines = 0;
  for (size_t end; (end = notes.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    std::string line = notes.substr(start, end - start);
    EXPECT_LE(line.size(), kGenNoteBytes - 1);
    EXPECT_GE(line.size(), kGenNoteBytes - 3);
    // Ends on a whole "あ" (E3 81 82).
    EXPECT_EQ(line.substr(line.size() - 3), "あ") << lines;
  }
  EXPECT_EQ(lines, 3);
  // Python's strict decoder is the peer for well-formed UTF-8.
  if (orvtest::peer_present(orvtest::have_program("/usr/bin/python3"), "python3")) {
    EXPECT_EQ(orvtest::run_command("/usr/bin/python3 -c \"open('__BASIC_NOTE.txt', encoding='utf-8', "
                                   "errors='strict').read()\""),
              0);
  }
}

TEST_F(CreateImageCommon, PenPatterns) {
  screen("A", 4, 4);
  screen("B", 4, 4);
  cmd_draw_penset("A", 10, 20, 30, 255);
  PaintRegisters saved{};
  // Selecting makes A the current target and keeps its paint registers in saved, so that the
  // restore can undo the 99 written below and bring back the red of 10 set by penset.
  ArrayDesc* a = gen_pen_select_and_save("A", &saved);
  ASSERT_NE(a, nullptr);
  paint_registers()->pen.r = 99;  // what a mode would set while drawing
  gen_pen_restore(a, saved);
  EXPECT_EQ(paint_registers()->pen.r, 10);
  EXPECT_EQ(draw_current_target(), a);
  ArrayDesc* b = gen_pen_select_only("B");
  EXPECT_EQ(draw_current_target(), b);
  EXPECT_EXIT(gen_pen_select_only("NOPE"), testing::ExitedWithCode(1), "Array not found");
}

namespace {

const ProgramSite kSite = {"/src/bas/gen.bas", "gen.bas", "/src/bas"};
char* kArgv[] = {const_cast<char*>("gen"), nullptr};

}  // namespace

TEST_F(CreateImageCommonDeath, FailingProgramReportsLineAndLogs) {
  static const StatementDef st[] = {
      {100, +[] {
         rt_statement_enter(100);
         screen("P", 2, 2);
       }},
      {110, +[] {
         rt_statement_enter(110);
         // 1e12 does not fit an int32, so the integer conversion stops the program here.
         cmd_createimage_colorwheel("P", nullptr, 1e12, 1, 1, 1, nullptr, 0, nullptr, 0, nullptr);
       }},
  };
  ProgramDef p{kSite, st, 2};
  EXPECT_EXIT(std::exit(rt_program_run(p, 1, kArgv)), testing::ExitedWithCode(1),
              "BASIC line 110: " + fatal(kGenMsgIntRange));
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find(std::string("at BASIC line 110: ") + kGenMsgIntRange), std::string::npos) << log;
}
