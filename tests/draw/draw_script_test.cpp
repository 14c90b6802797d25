// The DRAW string script: line reading, token splitting, the command table with its short
// forms, integer truncation, paint commands by output mode, the expression evaluator
// (checked against a Python oracle) and the script errors as death tests.
#include "runtime/draw/draw_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using DrawScriptTest = orvtest::RuntimeTest;
using DrawScriptDeathTest = orvtest::RuntimeWorkDirTest;

// Meant for expressions that evaluate. Tests of rejected input call dscript_try_eval instead,
// which returns false and hands back the message.
double eval(const char* e) { return dscript_eval(e, 1, 1, e); }

// The path must hold at least one segment, since a count of 0 would index before the list. The
// reference points into the array's own storage, so read it before running another script.
const PathSegment& last_segment(const char* name) {
  const ArrayDesc* a = array_find(name);
  return a->draw.pathSegments[a->draw.pathCount - 1];
}

TEST_F(DrawScriptTest, CommandNames) {
  const struct {
    const char* token;
    const char* name;
  } cases[] = {{"ps", "PENSET"},        {"PenSet", "PENSET"},   {"FLS", "FILLSET"},
               {"ss", "STROKESET"},      {"md", "MODE"},         {"org", "ORIGIN"},
               {"out", "OUTPUT"},        {"opacity", "OPACITY"}, {"drawmode", "DRAWMODE"},
               {"w", "WIDTH"},           {"ds", "DASH"},         {"dc", "DASHCAP"},
               {"fr", "FILLRULE"},       {"np", "NEWPATH"},      {"m", "MOVETO"},
               {"l", "LINETO"},          {"c", "CURVETO"},       {"cp", "CLOSEPATH"},
               {"cl", "CLIP"},           {"ecl", "EOCLIP"},      {"rcl", "RESETCLIP"},
               {"s", "STROKE"},          {"f", "FILL"},          {"sp", "STROKEPRESERVE"},
               {"fp", "FILLPRESERVE"},   {"fs", "FILLSTROKE"},   {"sf", "STROKEFILL"},
               {"bbox", "__IGNORE__"},   {"Advance", "__IGNORE__"}, {"BASELINE", "__IGNORE__"}};
  for (const auto& c : cases) {
    const char* got = draw_script_command_name(c.token);
    ASSERT_NE(got, nullptr) << c.token;
    EXPECT_STREQ(got, c.name) << c.token;
  }
  // The whole token has to match. There is no matching by prefix, so PENSETX fails, and OP and DM
  // are not short forms. "PENSET 255" is what a line mixing a blank and commas yields as its first
  // token, and its rejection here makes such a line an error.
  for (const char* none : {"OP", "DM", "PENSET 255", "", "PENSETX"}) {
    EXPECT_EQ(draw_script_command_name(none), nullptr) << none;
  }
}

// A comma outside parentheses selects the comma form for the whole line: blanks inside a token are
// kept, blanks around it are trimmed, and empty tokens count. Without such a comma the line is
// split at runs of blanks, so "10 + 5" falls into three tokens. A closing parenthesis with no
// partner stays in its token and is left for the evaluator to reject.
TEST_F(DrawScriptTest, SplitTokens) {
  const struct {
    const char* line;
    std::vector<std::string> tokens;
    bool blank;
  } cases[] = {
      {"PENSET,255,0,0,255", {"PENSET", "255", "0", "0", "255"}, false},
      {"MOVETO, 10 + 5, MAX(3, 4)", {"MOVETO", "10 + 5", "MAX(3, 4)"}, false},
      {"PENSET 255,0,0,255", {"PENSET 255", "0", "0", "255"}, false},
      {"a,,b,", {"a", "", "b", ""}, false},
      {"MOVETO 10+5 20", {"MOVETO", "10+5", "20"}, true},
      {"MOVETO 10 + 5 20", {"MOVETO", "10", "+", "5", "20"}, true},
      {"L\t1 \r 2", {"L", "1", "2"}, true},
      {"x, (1,(2)),3)", {"x", "(1,(2))", "3)"}, false},
  };
  for (const auto& c : cases) {
    DrawScriptToken t[kDrawScriptMaxTokens];
    // Starting from the opposite value proves that the call sets the flag and does not merely
    // leave it alone.
    bool blank = !c.blank;
    const int32_t n = dscript_split_tokens(c.line, t, kDrawScriptMaxTokens, &blank);
    ASSERT_EQ(n, static_cast<int32_t>(c.tokens.size())) << c.line;
    // A token is a pointer and a length, so the text has to be built from both.
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(std::string(t[i].text, t[i].length), c.tokens[i]);
    EXPECT_EQ(blank, c.blank) << c.line;
  }
  DrawScriptToken t[kDrawScriptMaxTokens];
  bool blank = false;
  // A command and seven arguments fit. One more gives -1 in either form, not a shortened list, so
  // surplus arguments cannot be dropped unnoticed.
  EXPECT_EQ(dscript_split_tokens("DASH 1 2 3 4 5 6 7", t, kDrawScriptMaxTokens, &blank), 8);
  EXPECT_EQ(dscript_split_tokens("DASH 1 2 3 4 5 6 7 8", t, kDrawScriptMaxTokens, &blank), -1);
  EXPECT_EQ(dscript_split_tokens("DASH,1,2,3,4,5,6,7,8", t, kDrawScriptMaxTokens, &blank), -1);
}

TEST_F(DrawScriptTest, ShortFormsMatchFullForms) {
  screen_filled("a", 40, 40, 0, 0, 0, 255);
  screen_filled("b", 40, 40, 0, 0, 0, 255);
  cmd_draw_script("a", "ps 255 0 0 255\nw 2.6\nds 4 2\nm 5 5\nl 30 30\ns", 10);
  cmd_draw_script("b", "PENSET,255,0,0,255\nWIDTH,2.6\nDASH,4,2\nMOVETO,5,5\nLINETO,30,30\nSTROKE", 10);
  const ArrayDesc* a = array_find("a");
  const ArrayDesc* b = array_find("b");
  EXPECT_EQ(a->draw.pen.r, 255);
  // The width 2.6 becomes 3, so it is not cut down to a whole number the way the colour channels
  // are.
  EXPECT_EQ(a->draw.penWidth, 3);
  ASSERT_EQ(a->draw.dashCount, 2);
  EXPECT_EQ(a->draw.dashPattern[0], 4);
  EXPECT_EQ(drawtest::picture(a), drawtest::picture(b));
  // Two blank pictures would also be equal, so this checks that the line was really drawn.
  EXPECT_GT(pixel(a, 5, 5).r, 0);
  // DASH without arguments switches back to a solid line.
  cmd_draw_script("a", "DASH\n", 10);
  EXPECT_FALSE(draw_is_dash_active(&a->draw));
}

TEST_F(DrawScriptTest, ArgumentsAndLines) {
  screen_filled("a", 100, 100, 0, 0, 0, 255);
  // The comma form allows blanks inside an argument, so "10 + 5" is a single expression giving 15.
  cmd_draw_script("a", "MOVETO,10 + 5,20\n", 1);
  EXPECT_EQ(last_segment("a").x, 15);
  EXPECT_EQ(last_segment("a").y, 20);
  cmd_draw_script("a", "LINETO, (10+5)*2, MAX(3, 4)", 1);
  EXPECT_EQ(last_segment("a").x, 30);
  EXPECT_EQ(last_segment("a").y, 4);
  // One script covers the line reader: a comment after leading blanks, CRLF endings, an empty
  // line, and a comment that directly follows an argument. The BBOX line has an unclosed
  // parenthesis and must pass, so ignored commands do not have their arguments evaluated.
  cmd_draw_script("a", "  ' comment\r\n\r\nM 10 20'start\r\nBBOX what ever ( it is", 1);
  EXPECT_EQ(last_segment("a").x, 10);
  EXPECT_EQ(last_segment("a").y, 20);
  // Channels are truncated, so 10.9 gives 10. The negative, NULL and huge values have no plain
  // integer form and check that the conversion gets through them without ending the program.
  cmd_draw_script("a", "PENSET 10.9 -2.9 NULL 1e300", 1);
  const ArrayDesc* a = array_find("a");
  EXPECT_EQ(a->draw.pen.r, 10);
  cmd_draw_script("a", "NEWPATH\nMOVETO NULL 3", 1);
  // A NULL coordinate still adds a segment. NEWPATH emptied the path just before, so the count is
  // exactly 1.
  EXPECT_EQ(a->draw.pathCount, 1);
  cmd_draw_script("a", "ORIGIN\nOPACITY 0.5\nDRAWMODE ADD\nFILLRULE NONZERO\nOUTPUT RASTER", 1);
  // ORIGIN without arguments moves the origin to the middle of the screen, 100 / 2 = 50.
  EXPECT_EQ(a->draw.originX, 50);
  EXPECT_EQ(a->draw.opacity, 0.5);
  EXPECT_EQ(a->draw.blendMode, kBlendAdd);
  EXPECT_EQ(a->draw.fillRule, kFillNonZero);
  EXPECT_EQ(a->draw.outputMode, kOutputRaster);
  cmd_draw_script("a", "ORIGIN,3, 4", 1);
  EXPECT_EQ(a->draw.originX, 3);
  cmd_draw_script("a", nullptr, 1);  // no script: nothing
}

TEST_F(DrawScriptTest, PaintByOutputMode) {
  ArrayDesc* a = screen_filled("a", 30, 30, 0, 0, 0, 255);
  // The square makes five segments: one MOVETO, three LINETO and the CLOSEPATH. That is the count
  // expected while the path is still kept.
  const char* square = "FILLSET 255 0 0 255\nM 5 5\nL 20 5\nL 20 20\nL 5 20\nCP\n";
  // VECTOR without a hash: nothing drawn, the path stays.
  cmd_draw_script("a", (std::string("OUTPUT VECTOR\n") + square + "FILL\nSTROKE").c_str(), 1);
  EXPECT_EQ(pixel(a, 10, 10).r, 0);
  EXPECT_EQ(a->draw.pathCount, 5);
  // With a hash and BOTH, a half-transparent fill is composited once and recorded once.
  cmd_draw_script_svg("h", "a",
                      "NP\nOUTPUT BOTH\nDRAWMODE ADD\nFILLSET 100 0 0 128\nM 5 5\nL 20 5\n"
                      "L 20 20\nL 5 20\nCP\nFILL",
                      1);
  // ADD over black gives 100 * 128/255, about 50. Painting once for the raster and again for the
  // record would give about 100, far outside the tolerance.
  EXPECT_NEAR(pixel(a, 10, 10).r, 100 * 128 / 255.0, 1.0);
  // Records are stored under a twelve-digit running number, and reading a missing key gives an
  // empty text. An empty second entry therefore shows that exactly one record was made.
  EXPECT_NE(std::string(hash_get_text("h", "000000000001")), "");
  EXPECT_EQ(std::string(hash_get_text("h", "000000000002")), "");
  // FILL uses up the path once it has painted, unlike in the VECTOR case above where nothing was
  // drawn.
  EXPECT_EQ(a->draw.pathCount, 0);
  // RASTER with a hash: raster form, nothing recorded.
  cmd_draw_script_svg("h", "a", "OUTPUT RASTER\nM 0 0\nL 3 0\nL 3 3\nCP\nFILLPRESERVE", 1);
  // This first entry is left over from the BOTH run. The RASTER run neither removed it nor added a
  // second one.
  EXPECT_NE(std::string(hash_get_text("h", "000000000001")), "");
  EXPECT_EQ(std::string(hash_get_text("h", "000000000002")), "");
  EXPECT_GT(a->draw.pathCount, 0);
}

TEST_F(DrawScriptTest, ArrayShadowsFunction) {
  EXPECT_NEAR(eval("SIN(2)"), std::sin(2.0), 1e-15);
  // The name is looked up when the expression is evaluated, and an array wins over a function of
  // the same name. SIN(2) changes from the sine to element 2, with or without a blank before the
  // parenthesis.
  cmd_dim("SIN", 4);
  array_slot_set_number(array_find("SIN"), 2, 42);
  EXPECT_EQ(eval("SIN (2)"), 42);
  EXPECT_EQ(eval("SIN(2)"), 42);
  var_set_number("v", 7);
  EXPECT_EQ(eval("v * 2"), 14);
  // A variable that was not set reads as NULL, not 0, and is not an error.
  EXPECT_TRUE(std::isnan(eval("unset_name")));
}

// Some results differ from what a reader may expect. % takes the sign of the left operand, so -7 %
// 3 is -1. Dividing 1 by 0 gives infinity, but 1 % 0 gives NULL. INT rounds down, so INT(-1.5) is
// -2, and ROUND takes halves away from zero. MAX(NULL, 1) is NULL, where C's fmax would return 1.
// In 0x1.8p1 the value is 1.5 * 2 = 3.
TEST_F(DrawScriptTest, EvalCases) {
  const double nan = null();
  const struct {
    const char* e;
    double want;
  } cases[] = {
      {"1 + 2 * 3", 7},        {"(1 + 2) * 3", 9},    {"-2 - -3", 1},     {"+-+4", -4},
      {"7 % 3", 1},            {"-7 % 3", -1},        {"1 % 0", nan},     {"1 / 0", inf()},
      {"NULL + 1", nan},       {"-null", nan},        {"0x10", 16},       {"0x1.8p1", 3},
      {".5", 0.5},             {"1e3", 1000},         {"ROUND(2.5)", 3},  {"round(-2.5)", -3},
      {"INT(-1.5)", -2},       {"FLOOR(1.5)", 1},     {"CEIL(1.2)", 2},   {"SQR(-1)", nan},
      {"SQRT(9)", 3},          {"LOG(0)", nan},       {"LOG10(100)", 2},  {"EXP(0)", 1},
      {"SGN(-3)", -1},         {"SGN(0)", 0},         {"MIN(3, 4)", 3},   {"MAX(3,4)", 4},
      {"ABS(NULL)", nan},      {"ATN(0)", 0},         {"ATAN(0)", 0},     {"COS(0)", 1},
      {"TAN(0)", 0},           {"MAX(NULL, 1)", nan}, {" 2 ", 2},         {"0 / 0", nan},
  };
  for (const auto& c : cases) {
    const double got = eval(c.e);
    // NaN is unequal to itself, so the NULL rows need their own check.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.e;
    } else {
      EXPECT_EQ(got, c.want) << c.e;
    }
  }
  const struct {
    const char* e;
    const char* error;
  } errors[] = {
      {"", "expression expected"},
      {"1 +", "expression expected"},
      {"(1", "missing closing parenthesis"},
      {".", "invalid number"},
      {"#", "unexpected token in expression"},
      {"2^3", "unexpected trailing text in expression"},
      {"MAX(1,2,3,4,5,6,7,8,9)", "too many arguments"},
      {"MAX(1,2", "missing closing parenthesis after arguments"},
      {"FOO(1)", "unsupported function or wrong argument count"},
      {"MAX(1)", "unsupported function or wrong argument count"},
  };
  for (const auto& c : errors) {
    const char* error = nullptr;
    // The result pointer may be null when just the verdict and the message matter. The message
    // tells where parsing stopped: in "2^3" the 2 is a complete expression and the rest is
    // trailing text, while "1 +" still lacks an operand.
    EXPECT_FALSE(dscript_try_eval(c.e, nullptr, &error)) << c.e;
    EXPECT_STREQ(error, c.error) << c.e;
  }
  const std::string long_name(128, 'a');
  const char* error = nullptr;
  EXPECT_FALSE(dscript_try_eval(long_name.c_str(), nullptr, &error));
  EXPECT_STREQ(error, "identifier too long");
  // 127 characters is the longest name accepted. It names no variable, yet the call succeeds,
  // because an unknown name evaluates to NULL.
  EXPECT_TRUE(dscript_try_eval(std::string(127, 'a').c_str(), nullptr, &error));
}

TEST_F(DrawScriptTest, NestingLimit) {
  // For a parenthesis the result is balanced, as in ((1)). For a sign it is just a run of
  // prefixes, as in --1, since signs nest without anything to close.
  const auto nested = [](int n, char open) {
    return std::string(n, open) + "1" + (open == '(' ? std::string(n, ')') : "");
  };
  const char* error = nullptr;
  double v = 0;
  EXPECT_TRUE(dscript_try_eval(nested(200, '(').c_str(), &v, &error));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(dscript_try_eval(nested(200, '-').c_str(), &v, &error));
  for (char open : {'(', '-', '+'}) {
    EXPECT_FALSE(dscript_try_eval(nested(300, open).c_str(), &v, &error));
    EXPECT_STREQ(error, "expression nested too deeply");
    // At this length the evaluator must give up at its depth limit. Descending through 100000
    // levels first could exhaust the stack and crash the process before any message appears.
    EXPECT_FALSE(dscript_try_eval(nested(100000, open).c_str(), &v, &error));
    EXPECT_STREQ(error, "expression nested too deeply");
  }
}

// dscript_eval against Python: IEEE division, math.fmod, halves away from zero,
// float.fromhex for the 0x form.
TEST_F(DrawScriptTest, AgreesWithPythonOracle) {
  orvtest::ScopedWorkDir dir;
  std::mt19937 rng(2205);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    // Beyond depth 3 just the three number forms remain, which ends the recursion. Higher up, any
    // of the nine forms may be chosen.
    const int k = depth > 3 ? pick(3) : pick(9);
    switch (k) {
      case 0: return std::to_string(pick(100));
      case 1: return std::to_string(pick(1000)) + "." + std::to_string(pick(100));
      // Appending A makes the digits hexadecimal for certain: 0x3A is 58, while a parser that
      // stopped at the letter would give 3.
      case 2: return "0x" + std::to_string(pick(10)) + "A";
      case 3: return "(" + gen(depth + 1) + ")";
      case 4: return "-" + gen(depth + 1);
      case 5: {
        const char* ops[] = {" + ", " - ", " * ", " / ", " % "};
        // The operands are joined without parentheses, so the result depends on precedence and on
        // grouping from the left, and both sides must agree on them.
        return gen(depth + 1) + ops[pick(5)] + gen(depth + 1);
      }
      case 6: {
        const char* fns[] = {"ABS", "INT", "CEIL", "ROUND", "SGN", "FLOOR"};
        return std::string(fns[pick(6)]) + "(" + gen(depth + 1) + ")";
      }
      case 7: return std::string(pick(2) ? "MIN" : "MAX") + "(" + gen(depth + 1) + ", " + gen(depth + 1) + ")";
      default: return std::to_string(pick(10)) + ".5";
    }
  };
  std::vector<std::string> exprs;
  for (int i = 0; i < 3000; ++i) exprs.push_back(gen(0));
  {
    // The stream lives in its own block so that it is flushed and closed before Python opens the
    // file.
    std::ofstream out("exprs.txt");
    for (const auto& e : exprs) out << e << "\n";
  }
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/draw/dscript_oracle.py";
  ASSERT_EQ(std::system(("python3 " + script + " exprs.txt > want.txt").c_str()), 0);
  std::ifstream in("want.txt");
  std::string line;
  for (size_t i = 0; i < exprs.size(); ++i) {
    // The oracle writes one line per expression in the same order. A missing line stops the test,
    // as later comparisons would have nothing to compare with.
    ASSERT_TRUE(std::getline(in, line)) << i;
    const double got = eval(exprs[i].c_str());
    if (line == "NULL") {
      EXPECT_TRUE(std::isnan(got)) << exprs[i];
    } else {
      const double want = std::strtod(line.c_str(), nullptr);
      // The comparison is exact, so a difference in the last bit of a result already fails.
      EXPECT_EQ(got, want) << exprs[i] << " python " << line;
    }
  }
}

TEST_F(DrawScriptDeathTest, Errors) {
  screen_filled("a", 10, 10, 0, 0, 0, 255);
  // The hint belongs to the blank-separated form, where a blank inside an expression splits it
  // into extra arguments. The FILL, case is in comma form, and its pattern has the separator right
  // after the message to show that no hint follows.
  const std::string hint =
      " / 空白区切り構文では式の途中に空白を入れられません。複雑な式はカンマ区切り構文を使ってください。";
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"MOVETO 10 + 5 20",
       "DRAW script error at BASIC line 7, script line 1: MOVETO requires 2 arguments" + hint +
           " \\| source: MOVETO 10 \\+ 5 20 / 【DRAW】文字列スクリプトのエラー 行:7 スクリプト行:1 "
           "内容:MOVETO requires 2 arguments" + hint + " 原文:MOVETO 10 \\+ 5 20"},
      {"PENSET 255,0,0,255", "script line 1: unsupported command \\| source: PENSET 255,0,0,255"},
      {"\n' c\n\r\n  \nXX", "script line 5: unsupported command"},
      {"M,1,2\r\nL 1", "script line 2: LINETO requires 2 arguments" + hint},
      {"DASH 1 2 3 4 5 6 7 8", "too many arguments" + hint},
      {"M,(1 2),3", "missing closing parenthesis"},
      {"NP 1", "NEWPATH requires no arguments"},
      {"CURVETO 1 2 3", "CURVETO requires 6 arguments"},
      {"ORIGIN 1", "ORIGIN requires 0 or 2 arguments"},
      {"FILL,", "FILL requires no arguments \\|"},
      {"M,1,2^3", "unexpected trailing text in expression"},
      {std::string("M,") + std::string(300, '(') + "1" + std::string(300, ')') + ",1",
       "expression nested too deeply"},
  };
  for (const auto& c : cases) {
    // The script runs in a child process, so its exit leaves the test running and the array
    // unchanged for the next row.
    EXPECT_EXIT(cmd_draw_script("a", c.script.c_str(), 7), ::testing::ExitedWithCode(1), c.message)
        << c.script;
  }
  EXPECT_EXIT(cmd_draw_script("", "M 1 1", 1), ::testing::ExitedWithCode(1),
              "DRAW script requires a target pixel array / 【DRAW】文字列スクリプトには描画先配列が必要です。");
}

}  // namespace
