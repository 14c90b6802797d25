// The assembler core and the encoder, driven directly through AsmContext: the loader that
// pelvox assembles, numbers, expressions, symbols, directives, the scanner's comment rules,
// the error cap, and edge cases of the instruction forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/z80/assembler.h"
#include "tests/z80/z80_test_util.h"

using z80test::assemble;
using z80test::AsmOutcome;
using z80test::hex;

// The origin 8192 is 2000H, so the label after the 22 bytes of code is 8192 + 22 = 8214 = 2016H,
// and it appears low byte first in the opening "21 16 20". The bytes, the symbol table and the two
// addresses are checked apart because a wrong size in the sizing pass would shift the label
// without changing any opcode.
TEST(Assembler, PelvoxLoader) {
  AsmOutcome r = assemble(z80test::kPelvoxLoader, 8192);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(hex(r.bytes), "21 16 20 11 00 D0 01 E8 03 ED B0 11 00 D8 01 E8 03 ED B0 C3 AD 00");
  ASSERT_EQ(r.symbols.size(), 1u);
  EXPECT_EQ(r.symbols[0].first, "CHAR_DATA");
  EXPECT_EQ(r.symbols[0].second, 8192 + 22);
  // segmentEnd is inclusive: it names the last byte written, one below the label that follows the
  // code.
  EXPECT_EQ(r.segmentEnd, 8192 + 21);
  EXPECT_EQ(r.executionAddress, 8192);
}

// One row of the encoding table; a source may hold several lines, and the bytes are then their
// encodings run together.
struct ByteCase {
  const char* source;
  const char* bytes;
};

// Each source assembles at origin 0 without errors to exactly these bytes.
const ByteCase kByteCases[] = {
    {"LD A,(IX+5)", "DD 7E 05"},
    {"LD (IY-2),7", "FD 36 FE 07"},
    {"SET 7,(IX)", "DD CB 00 FE"},
    {"LD A,(IX)", "DD 7E 00"},
    {"LD A,( ix + 1 )", "DD 7E 01"},
    {"JR $", "18 FE"},
    {"ADD IX,IX", "DD 29"},
    {"ADD IY,IY", "FD 29"},
    {"ADD IX,BC\nADD IY,SP", "DD 09 FD 39"},
    {"SUB B\nSUB A,B", "90 90"},
    {"ADC A,B", "88"},
    {"IN A,(C)\nOUT (C),A\nIN A,(0FEh)", "ED 78 ED 79 DB FE"},
    {"LD A,I\nLD A,R\nLD I,A\nLD R,A", "ED 57 ED 5F ED 47 ED 4F"},
    {"RST 38H", "FF"},
    {"ld a,b", "78"},
    {"LD B,(5)", "06 05"},
    {"LD A,(5)", "3A 05 00"},
    {"LD HL,(1234H)\nLD (1234H),HL", "2A 34 12 22 34 12"},
    {"LD DE,(2)\nLD (2),SP", "ED 5B 02 00 ED 73 02 00"},
    {"LD IX,(2)\nLD IY,3\nLD (4),IY", "DD 2A 02 00 FD 21 03 00 FD 22 04 00"},
    {"LD SP,HL\nLD SP,IX\nLD SP,IY", "F9 DD F9 FD F9"},
    {"LD (BC),A\nLD (DE),A\nLD A,(BC)\nLD A,(DE)", "02 12 0A 1A"},
    {"LD (HL),5\nLD (HL),A\nLD A,(HL)", "36 05 77 7E"},
    {"JP (HL)\nJP (IX)\nJP (IY)\nJP (5)", "E9 DD E9 FD E9 C3 05 00"},
    {"EX AF,AF'\nEX DE,HL\nEX (SP),HL\nEX (SP),IX", "08 EB E3 DD E3"},
    {"EX AF,AF' ; swap", "08"},
    {"IM 0\nIM 1\nIM 2", "ED 46 ED 56 ED 5E"},
    {"PUSH AF\nPOP IX\nPUSH IY", "F5 DD E1 FD E5"},
    {"INC (IX+1)\nDEC IY\nINC SP\nDEC (HL)", "DD 34 01 FD 2B 33 35"},
    {"RLC (IY+3)\nSRL A\nBIT 0,(HL)", "FD CB 03 06 CB 3F CB 46"},
    {"ADC HL,SP\nSBC HL,BC\nADD HL,HL", "ED 7A ED 42 29"},
    {"CP (IX-1)\nXOR 0FFH\nOR A", "DD BE FF EE FF B7"},
    {"RET NZ\nCALL M,0\nJP PE,1", "C0 FC 00 00 EA 01 00"},
    {"DJNZ $\nJR NC,$+2", "10 FE 30 00"},
    {"LD A,'''\nLD A,';'\nCP ','", "3E 27 3E 3B FE 2C"},
    {"DB 255,'A',\"AB\\n\"", "FF 41 41 42 0A"},
    {"DB \"a;b'c\" ; comment", "61 3B 62 27 63"},
    {"DB \"\xe6\x97\xa5\"", "E6 97 A5"},
    {"DW 1234H,$", "34 12 02 00"},
    {"DB $,$", "00 01"},
    {"DS 3\nDS 2,0AAH", "00 00 00 AA AA"},
    {"NOP\nALIGN 4\nDB 1", "00 00 00 00 01"},
    {"NOP\nALIGN 4,$", "00 01 02 03"},
    {"ORG 0\nNOP\nORG 3\nNOP", "00 00 00 00"},
    {"NOP\nEND\nNOP", "00"},
    {"X EQU 5\nY = X*2\nZ EQU 3 ; note\nDB X,Y,Z", "05 0A 03"},
    {"DB LATER\nLATER EQU 9", "09"},
    {"DB low(1234H),HIGH (1234H)", "34 12"},
    {"label: NOP\nJP LABEL", "00 C3 00 00"},
    {".b@_?: DB 1\nDW .B@_?", "01 00 00"},
    {"LD A,0BFH\nLD BC,0B800H\nDB 0BH", "3E BF 01 00 B8 0B"},
    {"EX\tDE,HL\r\nNOP\r", "EB 00"},
};

// Relative jumps count from the end of the two-byte instruction, so "JR $" stores -2 as FE and "JR
// NC,$+2" stores 0. In a data list $ moves with the items, which is why "DB $,$" gives 00 01. "LD
// B,(5)" has no memory form and encodes as an immediate, while "LD A,(5)" reads memory. The checks
// are EXPECTs, so a failing row does not hide the later ones.
TEST(Assembler, EncodesForms) {
  for (const ByteCase& c : kByteCases) {
    AsmOutcome r = assemble(c.source, 0);
    EXPECT_TRUE(r.ok) << c.source << ": " << r.message;
    EXPECT_EQ(hex(r.bytes), c.bytes) << c.source;
  }
}

// The expected value is signed 32-bit, so rows can hold negative results and wraparound that a DB
// or DW operand would reject as out of range.
struct ValueCase {
  const char* expression;
  int32_t value;
};

// Each expression is the value of an equate, which keeps the full 32-bit result.
const ValueCase kValueCases[] = {
    {"10B", 2},           {"1AH", 26},        {"0x1A", 26},         {"$1A", 26},
    {"&H1A", 26},         {"&h1a", 26},       {"%1_0", 2},          {"12AB", 1},
    {"0BH", 11},          {"0BFH", 191},      {"0B800H", 0xB800},   {"0b101", 5},
    {"0B101", 5},         {"$1B", 27},        {"0x1B", 27},         {"1_000", 1000},
    {"99999999999", 2147483647},              {"12Z", 12},          {"7/2", 3},
    {"-7/2", -3},         {"-7%2", -1},       {"7%-2", 1},          {"1<<33", 2},
    {"-8>>1", -4},        {"1+2*3", 7},       {"(1+2)*3", 9},       {"2*-3", -6},
    {"~0", -1},           {"--5", 5},         {"+-+5", -5},         {"6&3|8^1", 11},
    {"1|2^3&4", 3},       {"1+1<<2", 8},      {"'A'+1", 66},        {"2147483647+1", INT32_MIN},
    {"65536*65536", 0},   {"(0-2147483647-1)/-1", INT32_MIN},       {"(0-2147483647-1)%-1", 0},
    {"1 << 2 >> 1", 2},   {"( 3 )", 3},       {"HIGH(0ABCDH)", 0xAB}, {"LOW(-1)", 255},
};

// Arithmetic wraps at 32 bits, so 2147483647+1 is INT32_MIN, but a literal that is too large
// clamps to 2147483647. Shift counts are taken modulo 32: 1<<33 equals 1<<1 = 2. Precedence
// follows C: in 1|2^3&4 the & gives 0, then 2^0 is 2, then 1|2 is 3. Division truncates toward
// zero, so -7/2 is -3.
TEST(Assembler, EvaluatesExpressions) {
  for (const ValueCase& c : kValueCases) {
    // The equate is the sole symbol in the source, so symbols[0] below must be V.
    std::string source = std::string("V EQU ") + c.expression + "\nNOP";
    AsmOutcome r = assemble(source, 0);
    ASSERT_TRUE(r.ok) << c.expression << ": " << r.message;
    ASSERT_EQ(r.symbols.size(), 1u) << c.expression;
    EXPECT_EQ(r.symbols[0].second, c.value) << c.expression;
  }
}

// One row of the failure table; the text is compared whole, including the line number the
// assembler puts in front.
struct ErrorCase {
  const char* source;
  const char* message;  // the first error message
};

// Several rows sit just past a limit. "JR $+130" needs a displacement of 130 - 2 = 128, one above
// the maximum 127. After "DS 65535" one more byte fits, so the second item of "DB 1,2" is the one
// that overflows. "DB Q/Z" fails even though Z is later 2, so a forward reference cannot serve as
// a divisor. An equate may look one step ahead, as LATER does in the byte table, but the chain A
// to B to C leaves A undefined.
const ErrorCase kErrorCases[] = {
    {"RST 9", "line 1: RST vector must be 0,8,...,56"},
    {"NOP\nJR $+130", "line 2: signed displacement out of range"},
    {"JR PO,0", "line 1: unsupported or invalid Z80 instruction: JR"},
    {"DJNZ 0,1", "line 1: unsupported or invalid Z80 instruction: DJNZ"},
    {"ADD IX,HL", "line 1: unsupported or invalid Z80 instruction: ADD"},
    {"EX HL,DE", "line 1: unsupported or invalid Z80 instruction: EX"},
    {"ADC B", "line 1: unsupported or invalid Z80 instruction: ADC"},
    {"nop 1", "line 1: unsupported or invalid Z80 instruction: NOP"},
    {"IM 3", "line 1: unsupported or invalid Z80 instruction: IM"},
    {"BIT 8,A", "line 1: bit number must be 0..7"},
    {"LD A,-1", "line 1: 8-bit value out of range"},
    {"LD HL,65536", "line 1: 16-bit value out of range"},
    {"LD A,(IX+128)", "line 1: signed displacement out of range"},
    {"DB -1", "line 1: 8-bit value out of range"},
    {"DB 1/0", "line 1: division by zero"},
    {"DB 1%0", "line 1: division by zero"},
    {"DB Q/Z\nQ EQU 1\nZ EQU 2", "line 1: division by zero"},
    {"DB (1", "line 1: missing ')'"},
    {"DB 1 2", "line 1: invalid expression tail"},
    {"DB &1", "line 1: invalid expression"},
    {"DB 'a'b", "line 1: invalid expression tail"},
    {"DB %", "line 1: invalid expression"},
    {"DB UNKNOWN", "line 1: undefined symbol UNKNOWN"},
    {"A EQU B\nB EQU C\nC EQU 5\nDB a", "line 4: undefined symbol A"},
    {"X EQU 5\nX EQU 6", "line 2: duplicate label X"},
    {"lab: NOP\nLAB: NOP", "line 2: duplicate label LAB"},
    {"DS LATER\nLATER: NOP", "line 1: invalid reserve size"},
    {"DS 65537", "line 1: invalid reserve size"},
    {"ALIGN 0", "line 1: invalid alignment"},
    {"ORG LATER\nLATER:", "line 1: ORG must be resolvable"},
    {"ORG 70000", "line 1: ORG out of range"},
    {"ORG 5", "line 1: first ORG must match the computed segment start"},
    {"ORG 0\nNOP\nNOP\nORG 1", "line 4: backward ORG is not allowed"},
    {"END 70000", "line 1: END address out of range"},
    {"DS 65535\nDB 1,2", "line 2: output exceeds 64KiB"},
    {"DS 65535\nDW 1", "line 2: output exceeds 64KiB"},
    {"DS 65536\nALIGN 3", "line 2: output exceeds 64KiB"},  // stops instead of looping
    {"DS 65536\nDS 5,1", "line 2: output exceeds 64KiB"},
};

TEST(Assembler, RecordsErrors) {
  for (const ErrorCase& c : kErrorCases) {
    AsmOutcome r = assemble(c.source, 0);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.message, c.message) << c.source;
  }
}

// An operand out of range is an error, yet its instruction keeps its size, so later addresses do
// not shift and one mistake does not cause a run of others. Here -1 is cut to FF, RST 9 becomes
// C7H + 9 = D0H, and the jump stores 200 - 2 = 198 = C6H.
TEST(Assembler, RangeErrorsStillEmitLowBits) {
  AsmContext ctx;
  asm_context_init(&ctx, 0, 0, 0);
  const char* source = "LD A,-1\nRST 9\nJR $+200";
  int64_t length = static_cast<int64_t>(std::strlen(source));
  // The sizing pass must succeed on this source: operand ranges are reported in the emit pass,
  // when the symbols have their values. That is also why the count below is three and not six.
  ASSERT_TRUE(asm_pass(&ctx, source, length, kAsmPassSizing));
  EXPECT_FALSE(asm_pass(&ctx, source, length, kAsmPassEmit));
  EXPECT_EQ(ctx.errorCount, 3);
  ASSERT_EQ(ctx.outputLength, 5);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(ctx.output), 5)), "3E FF D0 18 C6");
  asm_context_free(&ctx);
}

// The label lands at 65000 + 1000 = 66000. Defining it is allowed, and the error comes when DW
// tries to store it in 16 bits.
TEST(Assembler, LabelsBeyond64KiBAreOutOfRangeAsWords) {
  std::string source = "DS 1000\nEND_LABEL:\n";
  EXPECT_TRUE(assemble(source, 65000).ok);
  AsmOutcome r = assemble(source + "DW END_LABEL", 65000);
  EXPECT_EQ(r.message, "line 3: 16-bit value out of range");
}

// The source has 150 bad lines, more than the cap, so both the count and the early stop can be
// seen.
TEST(Assembler, ErrorCountStopsAtOneHundred) {
  std::string source;
  for (int i = 0; i < 150; i++) source += "BAD\n";
  AsmContext ctx;
  asm_context_init(&ctx, 0, 0, 0);
  EXPECT_FALSE(asm_pass(&ctx, source.c_str(), static_cast<int64_t>(source.size()), kAsmPassSizing));
  EXPECT_EQ(ctx.errorCount, 100);
  EXPECT_EQ(ctx.lineNumber, 100);  // the pass stops after the line that reached 100
  // Later errors do not overwrite the first message, which is the one the caller reports.
  EXPECT_STREQ(ctx.firstMessage, "line 1: unsupported or invalid Z80 instruction: BAD");
  // A direct call after the cap shows that asm_error itself holds the limit, not just the loop
  // over the lines.
  asm_error(&ctx, "line %d: extra", 101);
  EXPECT_EQ(ctx.errorCount, 100);
  asm_context_free(&ctx);
}

TEST(Assembler, ScannerStaysInsideTheLine) {
  // Each of these ends where a look-ahead or look-behind would step past the text.
  const char* const sources[] = {"DB \"\\", "DB \"abc\\", "'", "A'", "F'", "AF'", "DB '", "DB 'x", "LD A,'"};
  // The result is ignored because some of these texts may assemble and others not; what matters is
  // which bytes are read.
  for (const char* s : sources) {
    AsmOutcome r = assemble(s, 0);
    (void)r;  // no crash and no read beyond the line (checked under ASan)
  }
  // An apostrophe at the start of a line opens a comment rather than an unterminated character
  // literal, and the comment ends with that line.
  EXPECT_TRUE(assemble("' only a comment\nNOP", 0).ok);
}

// The depth limit lies between 200 and 300 levels and counts unary operators as well as
// parentheses. The 300 open parentheses are never closed, yet the message is not "missing ')'" as
// for "DB (1", which shows that the limit stops the parser before it looks for the closing ones.
TEST(Assembler, DeepNestingIsAnInvalidExpression) {
  std::string deep(300, '(');
  EXPECT_EQ(assemble("DB " + deep + "1", 0).message, "line 1: invalid expression");
  EXPECT_EQ(assemble("DB " + std::string(300, '-') + "1", 0).message, "line 1: invalid expression");
  std::string ok = "DB " + std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_TRUE(assemble(ok, 0).ok);
}

// Names are stored in upper case and listed in the order they were first met, not sorted. MID is
// the address of its own DW statement, 100 + 1 = 101 = 65H, whichever item of the list refers to
// it.
TEST(Assembler, SymbolsAreCaseInsensitiveInInsertionOrder) {
  AsmOutcome r = assemble("zeta: NOP\nAlpha EQU 3\nmid: DW ZETA,alpha,MID", 100);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.symbols.size(), 3u);
  EXPECT_EQ(r.symbols[0], (std::pair<std::string, int32_t>("ZETA", 100)));
  EXPECT_EQ(r.symbols[1], (std::pair<std::string, int32_t>("ALPHA", 3)));
  EXPECT_EQ(r.symbols[2], (std::pair<std::string, int32_t>("MID", 101)));
  EXPECT_EQ(hex(r.bytes), "00 64 00 03 00 65 00");
}

// A name may have up to 127 characters. The two forms of definition reject a longer one with
// different messages, since "name:" and "name EQU" are checked in different places.
TEST(Assembler, SymbolNameLimits) {
  std::string name127(127, 'Q'), name128(128, 'Q');
  EXPECT_TRUE(assemble(name127 + ": DW " + name127, 0).ok);
  EXPECT_EQ(assemble(name128 + ": NOP", 0).message, "line 1: label too long");
  EXPECT_EQ(assemble(name128 + " EQU 1\nNOP", 0).message, "line 1: invalid label or too many labels");
  AsmContext ctx;
  asm_context_init(&ctx, 0, 0, 0);
  // The last argument asks for a missing symbol to be added. An empty or overlong name gives null
  // even then, so callers that ask for creation must still test the result.
  EXPECT_EQ(asm_symbol_lookup(&ctx, "", true), nullptr);
  EXPECT_EQ(asm_symbol_lookup(&ctx, name128.c_str(), true), nullptr);
  EXPECT_EQ(asm_symbol_lookup(&ctx, "missing", false), nullptr);
  AsmSymbol* s = asm_symbol_lookup(&ctx, "x", true);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "X");
  // A symbol added by lookup exists but has no value yet; defined stays 0 until a label or equate
  // sets it.
  EXPECT_EQ(s->defined, 0);
  asm_context_free(&ctx);
}

TEST(Assembler, SymbolTableHoldsAtMost65536) {
  AsmContext ctx;
  asm_context_init(&ctx, 0, 0, 0);
  char name[16];
  // Each value equals the insertion index, so the checks below can tell whether growing the table
  // mixed up its entries.
  for (int i = 0; i < kAsmMaxSymbols; i++) {
    std::snprintf(name, sizeof name, "S%d", i);
    ASSERT_TRUE(asm_define_label(&ctx, name, i, 0));
  }
  EXPECT_EQ(asm_symbol_lookup(&ctx, "ANOTHER", true), nullptr);
  EXPECT_FALSE(asm_define_label(&ctx, "ANOTHER", 1, 0));
  EXPECT_STREQ(ctx.firstMessage, "line 0: invalid label or too many labels");
  // A full table must still find existing names, and without regard to case.
  AsmSymbol* s = asm_symbol_lookup(&ctx, "s40000", false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, 40000);
  EXPECT_EQ(ctx.symbols[12345].value, 12345);
  asm_context_free(&ctx);
}

// The segment starts at 8202, so the first ORG must name that address. ORG 8205 fills 8203 and
// 8204, DS fills 8205, and ALIGN 8 fills 8206 and 8207 to reach 8208 = 8 * 1026. That makes one
// NOP and five FF bytes. END $ then takes 8208, one past the last byte.
TEST(Assembler, FillValueAndSegmentStart) {
  AsmContext ctx;
  asm_context_init(&ctx, 8192, 8202, 0xFF);
  const char* source = "ORG 8202\nNOP\nORG 8205\nDS 1\nALIGN 8\nEND $";
  ASSERT_TRUE(asm_run_passes(&ctx, source, static_cast<int64_t>(std::strlen(source)))) << ctx.firstMessage;
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(ctx.output), static_cast<size_t>(ctx.outputLength))),
            "00 FF FF FF FF FF");
  EXPECT_EQ(ctx.segmentEnd, 8207);
  EXPECT_EQ(ctx.executionAddress, 8208);
  asm_context_free(&ctx);
}

// Commas inside quotes, character literals or parentheses do not split, and blanks around an
// operand are dropped. The texts are writable arrays because the function takes a non-const buffer
// and hands back pointers to the operands.
TEST(Assembler, SplitOperands) {
  char text[] = "  a , \"x,y\" ,(1,2), ',' , b  ";
  char* items[8];
  ASSERT_EQ(asm_split_operands(text, items, 8), 5);
  EXPECT_STREQ(items[0], "a");
  EXPECT_STREQ(items[1], "\"x,y\"");
  EXPECT_STREQ(items[2], "(1,2)");
  EXPECT_STREQ(items[3], "','");
  EXPECT_STREQ(items[4], "b");
  char three[] = "1,2,3,4";
  // The count never passes the capacity given, here 3 for four operands, so the array of pointers
  // is not overrun.
  EXPECT_EQ(asm_split_operands(three, items, 3), 3);
  char empty[] = "   ";
  // A blank text has no operands, rather than one empty operand.
  EXPECT_EQ(asm_split_operands(empty, items, 3), 0);
}

// Random lines built from the scanner's special characters, registers and numbers: every
// pass must end without reading outside a line (checked under ASan) and the sizes of the
// passes must agree whenever the source assembles.
TEST(Assembler, RandomLinesStayInBounds) {
  const char* const fragments[] = {"'", "\"", "\\", ";", "(", ")", ",", "$", "AF'", "A", "F", "IX", "(IX+", "LD ",
                                "DB ", "DW ", "DS ", "ORG ", "EQU ", "JR ", "0BH", "0x", "%", "&H", "-", "~",
                                "1", "7F", "H", ":", " ", "L1", "<<", ">>", "/", "*", "ALIGN ", "END"};
  // A fixed seed makes each run build the same sources, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of a generator with a power-of-two modulus repeat after short periods, so the
    // upper half is used for the modulo choices below.
    return seed >> 16;
  };
  for (int round = 0; round < 2000; round++) {
    std::string source;
    int lines = 1 + static_cast<int>(next() % 6);
    for (int l = 0; l < lines; l++) {
      int n = static_cast<int>(next() % 9);
      for (int k = 0; k < n; k++) source += fragments[next() % (sizeof fragments / sizeof fragments[0])];
      // The last line gets no newline, so the scanner must also stop at the given length and not
      // just at a line end.
      if (l + 1 < lines) source += '\n';
    }
    AsmContext ctx;
    asm_context_init(&ctx, 0, 0, 0);
    int64_t length = static_cast<int64_t>(source.size());
    bool ok = asm_pass(&ctx, source.data(), length, kAsmPassSizing);
    int64_t sized = ctx.outputLength;
    // The passes share one context and must run in this order; a failed pass ends the chain. The
    // final length can equal the sizing length only if the passes start their output afresh
    // instead of adding to it.
    if (ok && asm_pass(&ctx, source.data(), length, kAsmPassEquates) && asm_pass(&ctx, source.data(), length, kAsmPassEmit)) {
      EXPECT_EQ(ctx.outputLength, sized) << source;
    }
    EXPECT_LE(ctx.errorCount, kAsmMaxErrors);
    asm_context_free(&ctx);
  }
}
