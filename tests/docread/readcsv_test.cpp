// READCSV and READTSV: the field grammar's edge cases, numbers and key styles, the three
// target shapes, the limits, the transaction around the read, the watchdog time-out, and
// the cells of generated files against Python's csv module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readcsv.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// Each call overwrites in.csv in the working directory and reads it back in the hash form into
// "t", leaving the shape in the variables cols and rows. Style 0 numbers the cells from 1 in
// reading order, and as_text 0 lets unquoted cells become numbers.
void read_hash(const std::string& bytes, int32_t style = 0, int32_t as_text = 0, const char* delimiter = ",",
               const char* encoding = "") {
  orvtest::write_file("in.csv", bytes);
  cmd_readcsv("in.csv", 0, "t", "hash", delimiter, style, as_text, encoding, "cols", "rows", "READCSV");
}

// Looks "t" up afresh on each call, so it can be used after any read. A missing key gives null,
// which is_text and is_number turn into false.
HashEntry* entry(const char* key) { return hash_find_entry(hash_find("t"), key); }

// The kind is checked before the bytes, so a numeric cell never passes by its printed form.
// Comparing with the stored length makes an empty text and bytes after a NUL count too.
bool is_text(const char* key, const std::string& text) {
  HashEntry* e = entry(key);
  return e != nullptr && hash_value_kind(&e->value) == 2 && std::string(e->value.bytes, e->value.length) == text;
}

// NaN is unequal to itself, so an expected NaN needs its own branch: is_number(key, null()) asks
// for a number entry holding NaN, not for an absent one.
bool is_number(const char* key, double number) {
  HashEntry* e = entry(key);
  if (e == nullptr || e->value.type != kHashNumber) return false;
  return std::isnan(number) ? std::isnan(e->value.number) : e->value.number == number;
}

// Must print what the Python script in CellsEqualPythonCsv prints: lower-case hex, and "-" for an
// empty cell so that it stays visible between the separators. The unsigned char keeps bytes above
// 0x7F from giving a negative index: 0xE6 becomes "e6".
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

const char* kUnmatched = "READCSV/READTSV unmatched quote / 引用符が閉じていません。";

}  // namespace

using ReadCsv = orvtest::RuntimeWorkDirTest;
using ReadCsvDeathTest = orvtest::RuntimeWorkDirTest;
using ReadCsvSlow = orvtest::RuntimeWorkDirTest;

TEST_F(ReadCsv, TableShapesAndCounts) {
  struct Case {
    std::string input;
    double columns;
    double rows;
  };
  // CR, LF and CRLF each end a row, except inside quotes. A blank line is a row with one empty
  // field, so "a\n\nb" has 3 rows and "\n" is 1 by 1, while an empty input has no rows or columns.
  // A trailing delimiter opens one more field: "a,\n" has 2 columns.
  const Case cases[] = {
      {"", 0, 0},          {"a,b\n", 2, 1},      {"a,b", 2, 1},       {"a\n\nb", 1, 3},
      {"a,b\r\nc,d\r\n", 2, 2}, {"a,b\rc,d", 2, 2}, {"a,\n", 2, 1},   {",", 2, 1},
      {"\"x\ny\",\"p,q\"\n1,2", 2, 2}, {"\n", 1, 1},
  };
  for (const Case& c : cases) {
    // Planted before each read, so that even the empty input has to replace the whole target and
    // not just add to it.
    hash_set_string("t", "stale", "gone after every read");
    read_hash(c.input);
    EXPECT_EQ(var_get_number("cols"), c.columns) << c.input;
    EXPECT_EQ(var_get_number("rows"), c.rows) << c.input;
    EXPECT_EQ(hash_count("t"), static_cast<int32_t>(c.columns * c.rows)) << c.input;
    EXPECT_EQ(entry("stale"), nullptr) << c.input;
  }
}

TEST_F(ReadCsv, CellValues) {
  read_hash("a\n\nb\n");
  EXPECT_TRUE(is_text("1", "a"));
  // The blank line still takes key 2, as a number entry holding null. A quoted empty field, as in
  // the next read, is an empty text instead.
  EXPECT_TRUE(is_number("2", null()));
  EXPECT_TRUE(is_text("3", "b"));
  read_hash("x,\"\"\n");
  EXPECT_TRUE(is_text("1", "x"));
  EXPECT_TRUE(is_text("2", ""));
  // Inside quotes a doubled quote stands for one, and the comma, the CRLF and the lone CR all stay
  // in the cell byte for byte.
  read_hash("\"a\"\"b\",\"c,d\r\ne\rf\"\n");
  EXPECT_TRUE(is_text("1", "a\"b"));
  EXPECT_TRUE(is_text("2", "c,d\r\ne\rf"));
  read_hash("\xE6\x97\xA5\xE6\x9C\xAC, \xE8\xAA\x9E \n");
  EXPECT_TRUE(is_text("1", "\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_TRUE(is_text("2", " \xE8\xAA\x9E "));  // spaces are kept
  read_hash("a\tb\t\"c\td\"\n", 0, 0, "\t");
  EXPECT_EQ(var_get_number("cols"), 3);
  EXPECT_TRUE(is_text("3", "c\td"));
}

TEST_F(ReadCsv, NumbersAndTexts) {
  struct Case {
    const char* cell;
    bool number;
    double value;
  };
  // Values are bounded at 64 bits. Sixteen F digits give 2^64-1, which rounds to 2^64 as a double
  // and so equals the literal here; &H1 followed by sixteen zeros needs a 65th bit and is refused.
  // Leading zeros do not count towards the bound. A bare "0x" is 0, but a bare "0b" is no number.
  // Leading spaces are allowed, trailing ones are not.
  const Case cases[] = {
      {"&HFF", true, 255},        {"&hff", true, 255},          {"0x10", true, 16},
      {"0X1f", true, 31},         {"0x", true, 0},              {"0b101", true, 5},
      {"0B11", true, 3},          {"1e3", true, 1000},          {" 12", true, 12},
      {"-1.5", true, -1.5},       {"inf", true, INFINITY},      {"-Infinity", true, -INFINITY},
      {"0x1p4", false, 0},        {"0xFFFFFFFFFFFFFFFF", true, 18446744073709551615.0},
      {"0b", false, 0},           {"0b102", false, 0},          {"nan", false, 0},
      {"1e999", false, 0},        {"12 ", false, 0},            {"abc", false, 0},
      {"0x1G", false, 0},         {"&H10000000000000000", false, 0},
      {"0b1111111111111111111111111111111111111111111111111111111111111111", true, 18446744073709551615.0},
      {"0b00001111111111111111111111111111111111111111111111111111111111111111", true, 18446744073709551615.0},
      {"0b11111111111111111111111111111111111111111111111111111111111111111", false, 0},
      {"", false, 0},             {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(parse_number_text(c.cell, &value), c.number) << c.cell;
    // The output is compared only when the text was accepted; what a refused text leaves in it is
    // not part of this check.
    if (c.number) {
      EXPECT_EQ(value, c.value) << c.cell;
    }
  }
  // The same rules seen through the reader. Fields 1 to 5 become numbers, while fields 6 to 10 are
  // refused by the number parser and stay as texts, unchanged down to the trailing space of "12 ".
  read_hash("&HFF,0x10,0b101,1e3, 12,0b,0b102,nan,1e999,12 ,inf,\"7\"\n");
  const double numbers[] = {255, 16, 5, 1000, 12};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(is_number(std::to_string(i + 1).c_str(), numbers[i])) << i;
  const char* texts[] = {"0b", "0b102", "nan", "1e999", "12 "};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(is_text(std::to_string(i + 6).c_str(), texts[i])) << texts[i];
  EXPECT_TRUE(is_number("11", INFINITY));
  EXPECT_TRUE(is_text("12", "7"));  // quoted: text
  // With as_text set, no cell is converted: 12 stays a text, and the empty field is an empty text
  // where it would otherwise be the null number.
  read_hash("12,,x\n", 0, 1);
  EXPECT_TRUE(is_text("1", "12"));
  EXPECT_TRUE(is_text("2", ""));
}

TEST_F(ReadCsv, KeyStyles) {
  // Five columns by two rows, with "cell" in column 3 of row 2. Its keys are therefore C2, the
  // running number (2 - 1) * 5 + 3 = 8, and "3,2" with the column first.
  std::string table = "1,2,3,4,5\n6,7,cell,9,10\n";
  // Style 4 stores each cell under all four key forms at once, the fourth being the other three
  // joined by commas.
  read_hash(table, 4);
  const char* keys[] = {"C2", "8", "3,2", "C2,8,3,2"};
  for (const char* key : keys) EXPECT_TRUE(is_text(key, "cell")) << key;
  // Each of the three simple keys has a companion that leads to the joined form, so a cell found
  // by one key can be traced to its other names.
  for (const char* key : {"C2.complex", "8.complex", "3,2.complex"}) EXPECT_TRUE(is_text(key, "C2,8,3,2")) << key;
  EXPECT_EQ(hash_count("t"), 10 * 4);  // the ".complex" keys are hidden from the count
  EXPECT_TRUE(is_number("E1", 5));
  struct Case {
    int32_t style;
    const char* key;
  };
  // Styles 0 to 3 each select one key form, giving 10 entries for 10 cells. The values outside
  // that range, 7 and -1, act like style 4 and give 40.
  const Case cases[] = {{0, "8"}, {1, "C2"}, {2, "3,2"}, {3, "C2,8,3,2"}, {7, "C2,8,3,2"}, {-1, "3,2.complex"}};
  for (const Case& c : cases) {
    read_hash(table, c.style);
    EXPECT_NE(entry(c.key), nullptr) << c.style;
    EXPECT_EQ(hash_count("t"), c.style >= 0 && c.style <= 3 ? 10 : 40) << c.style;
  }
  // Columns past Z take two letters.
  std::string wide;
  // Each cell holds its own column number, so the value proves which column a key names: 26 is Z,
  // 27 is AA and 28 is AB.
  for (int i = 1; i <= 28; ++i) wide += std::to_string(i) + (i < 28 ? "," : "\n");
  read_hash(wide, 1);
  EXPECT_TRUE(is_number("AB1", 28));
  EXPECT_TRUE(is_number("Z1", 26));
}

TEST_F(ReadCsv, ScalarAndArrayForms) {
  orvtest::write_file("in.csv", "\xEF\xBB\xBFline1\r\nline2\n");
  cmd_readcsv("in.csv", 0, "s", "scalar", ",", 0, 0, "", nullptr, nullptr, "READCSV");
  EXPECT_STREQ(var_get_string("s"), "line1\r\nline2\n");  // the mark is gone, the rest unchanged
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  // CRLF is one break, and a break at the end does not start another line: "\n\n" is two empty
  // lines, not three. An empty file has no lines at all.
  const Case cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}},
      {"", {}},
      {"one", {"one"}},
      {"\n\n", {"", ""}},
      {"x\r\n\r\ny", {"x", "", "y"}},
  };
  for (int32_t base = 0; base <= 1; ++base) {
    opt_set_base(base);
    for (const Case& c : cases) {
      orvtest::write_file("in.csv", c.input);
      cmd_readcsv("in.csv", 0, "arr", "ARRAY", ",", 0, 0, "", nullptr, nullptr, "READCSV");
      ArrayDesc* arr = array_find("arr");
      ASSERT_NE(arr, nullptr);
      // The upper index is the base plus the line count less one, so an empty file gives -1 with
      // base 0 and 0 with base 1.
      EXPECT_EQ(arr->upper_index, base + static_cast<int32_t>(c.lines.size()) - 1) << c.input;
      EXPECT_EQ(array_element_count(arr), static_cast<int64_t>(c.lines.size()));
      for (size_t k = 0; k < c.lines.size(); ++k) {
        const char* text = array_slot_text(arr, base + static_cast<int64_t>(k));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text, c.lines[k]) << c.input << " line " << k;
      }
    }
  }
  // The loop ends with base 1, so the option is put back.
  opt_set_base(0);
}

TEST_F(ReadCsv, EncodingsAndInputSources) {
  orvtest::write_file("sjis.csv", "\x93\xFA\x96\x7B,\x8C\xEA\n");  // 日本,語 in CP932
  orvtest::write_file("utf8.csv", "x,y\n1,2\n");
  char program[] = "prog";
  char sjis[] = "sjis.csv";
  char utf8[] = "utf8.csv";
  char* argv[] = {program, sjis, utf8};
  // The index passed to cmd_readcsv follows argv: 1 is sjis.csv and 2 is utf8.csv. With a null
  // path, the index alone selects the input.
  input_prepare_sources(3, argv);
  cmd_readcsv(nullptr, 1, "t", "hash", ",", 1, 0, "cp932", "cols", "rows", "READCSV");
  EXPECT_TRUE(is_text("A1", "\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_TRUE(is_text("B1", "\xE8\xAA\x9E"));
  cmd_readcsv(nullptr, 2, "t", "hash", ",", 1, 0, "auto", "cols", "rows", "READCSV");
  EXPECT_TRUE(is_number("B2", 2));
  EXPECT_EQ(var_get_number("rows"), 2);
  // The source stays open at its end: a second read finds nothing.
  cmd_readcsv(nullptr, 2, "t", "hash", ",", 1, 0, "", "cols", "rows", "READCSV");
  // Reading at the end of a source is no error: it still replaces the target, here with an empty
  // table of 0 columns.
  EXPECT_EQ(hash_count("t"), 0);
  EXPECT_EQ(var_get_number("cols"), 0);
}

TEST_F(ReadCsv, FailedReadLeavesTheTargetAndASuccessfulOneReplacesIt) {
  hash_set_string("t", "old1", "a");
  hash_set_string("t", "old2", "b");
  // The failing read driven by hand up to what the fatal path runs: the pop of every
  // open transaction.
  read_tx_begin();
  // Goes into the open transaction, not into "t" itself, which is why dropping the transaction
  // below is enough to undo it.
  read_tx_set_string("t", "partial", "staged");
  uint64_t length = 0;
  orvtest::write_file("bad.csv", "x,\"open\n");
  char* text = readcsv_load_text("bad.csv", 0, "", "READCSV", &length);
  CsvCellList list{};
  // This form of the parser returns its message instead of ending the process, so the test can go
  // on to look at the target.
  EXPECT_STREQ(csv_parse_cells_status(text, length, ',', &list), kUnmatched);
  read_tx_pop_all_at_exit();
  EXPECT_EQ(hash_count("t"), 2);
  EXPECT_EQ(entry("partial"), nullptr);
  read_hash("new\n");
  EXPECT_EQ(hash_count("t"), 1);
  EXPECT_TRUE(is_text("1", "new"));
}

TEST_F(ReadCsvDeathTest, GrammarFailuresStopWithTheirMessages) {
  struct Case {
    const char* input;
    const char* message;
  };
  // The first case fails because the blank line counts as a row of one field after a row of two.
  // The second shows that even a space is refused between a closing quote and the delimiter.
  const Case cases[] = {
      {"a,b\n\n", "READCSV/READTSV rows have different column counts / 行ごとの列数が一致しません。"},
      {"\"a\" ,b\n", "READCSV/READTSV invalid character after closing quote / 閉じ引用符の後に不正な文字があります。"},
      {"a\"b\n", "READCSV/READTSV quote must begin a field / 引用符はセル先頭に必要です。"},
      {"\"abc", kUnmatched},
      {"a\0b", "Invalid XML/HTML encoding or NUL character"},
  };
  for (const Case& c : cases) {
    // A const char* ends at its first NUL, so the last case arrives as just "a". It is recognised
    // by that and rebuilt with its explicit length of 3.
    std::string input = c.input == std::string("a\0b") ? std::string("a\0b", 3) : std::string(c.input);
    EXPECT_EXIT(read_hash(input), ::testing::ExitedWithCode(1), exact(c.message)) << c.input;
  }
  EXPECT_EXIT(cmd_readcsv("missing.csv", 0, "t", "hash", ",", 0, 0, "", "c", "r", "READCSV"),
              ::testing::ExitedWithCode(1), exact("READCSV/READTSV could not open input / 入力ファイルを開けません。"));
}

TEST_F(ReadCsvDeathTest, UnmatchedQuoteStopsTheProgramAndIsLogged) {
  hash_set_string("t", "old", "kept");
  // Nested transactions are open when the read stops: the fatal path releases them all
  // (the sanitizer build checks that nothing leaks).
  EXPECT_EXIT(
      {
        read_tx_begin();
        read_tx_set_string("outer", "k", "v");
        read_tx_alloc(100);
        read_hash("a,\"b\nc,d\n");
      },
      ::testing::ExitedWithCode(1), exact(kUnmatched));
  // The exit test runs in a child process, but the log is a file in the shared working directory,
  // so the parent can read it afterwards.
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find(kUnmatched), std::string::npos) << log;
  EXPECT_TRUE(is_text("old", "kept"));
}

TEST_F(ReadCsvDeathTest, SilentPipeTimesOut) {
  // The write end fds[1] stays open in this same process. Were it closed, the read would see end
  // of file and return an empty table instead of waiting for the one-second limit.
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::exit(3);
        dup2(fds[0], 0);  // standard input: a pipe nobody writes to, kept open
        std::clearerr(stdin);
        char program[] = "prog";
        char* argv[] = {program};
        input_prepare_sources(1, argv);
        cmd_option_iotimeout(1);
        std::atexit([] {
          // Runs as an exit handler, after the read has failed, and prints the recorded error to
          // stderr, where the expected pattern looks for it behind the message.
          const RecoverableError* e = rt_recoverable_error();
          std::fprintf(stderr, "\nrecorded %d %s %s\n", e->code, e->outcome, e->command);
        });
        cmd_readcsv(nullptr, 0, "t", "hash", ",", 0, 0, "", "c", "r", "READCSV");
      },
      ::testing::ExitedWithCode(1),
      exact("READCSV/READTSV I/O timeout / 入力がタイムアウトしました。") + "(.|\n)*recorded 5001 NOT_APPLIED READCSV");
}

TEST_F(ReadCsv, CellsEqualPythonCsv) {
  // The fixed seed makes every run generate the same 40 files, so a failure can be repeated.
  std::mt19937 rng(20261214);
  const std::vector<std::string> pieces = {"a", "B", "1", "2.5", " ", ",", "\t", "\"", "\n", "\r\n", "\xE6\x97\xA5", "x y", ";"};
  for (int file = 0; file < 40; ++file) {
    char delimiter = file % 2 ? '\t' : ',';
    int columns = 1 + static_cast<int>(rng() % 5);
    int rows = 1 + static_cast<int>(rng() % 6);
    std::string csv;
    std::vector<std::string> cells;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        std::string cell;
        int parts = static_cast<int>(rng() % 4);
        for (int p = 0; p < parts; ++p) cell += pieces[rng() % pieces.size()];
        // Only the delimiter in use forces quotes; a comma in a tab-separated file may stay bare.
        // Other cells are quoted about one time in three, to cover quotes that are not needed.
        bool must_quote = cell.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos;
        // A lone empty field on a line of one column would be a blank line, which the
        // csv module skips: quote it.
        bool quote = must_quote || rng() % 3 == 0 || (columns == 1 && cell.empty());
        if (quote) {
          std::string escaped;
          for (char ch : cell) escaped += ch == '"' ? std::string("\"\"") : std::string(1, ch);
          csv += "\"" + escaped + "\"";
        } else {
          csv += cell;
        }
        cells.push_back(cell);
        if (c + 1 < columns) csv += delimiter;
      }
      // The last row goes without a line break about half the time, so both ways of ending a file
      // are compared.
      if (r + 1 < rows || rng() % 2) csv += rng() % 2 ? "\r\n" : "\n";
    }
    orvtest::write_file("gen.csv", csv);
    std::string script = std::string("import csv,sys\nwith open('gen.csv', newline='', encoding='utf-8') as f:\n") +
                         "  for row in csv.reader(f, delimiter=" + (delimiter == '\t' ? "'\\t'" : "','") +
                         ", strict=True):\n    print(' '.join(c.encode().hex() or '-' for c in row))\n";
    orvtest::write_file("peer.py", script);
    std::string expected;
    ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &expected), 0) << csv;
    const char d[2] = {delimiter, 0};
    // Reading as text keeps the cell's bytes; a cell such as "2.5" would otherwise be stored as a
    // number with no text to compare.
    cmd_readcsv("gen.csv", 0, "t", "hash", d, 0, 1, "", "cols", "rows", "READTSV");
    ASSERT_EQ(var_get_number("cols"), columns) << csv;
    ASSERT_EQ(var_get_number("rows"), rows) << csv;
    std::ostringstream ours;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // Style 0 keys run row by row from 1: with 3 columns, r = 1 and c = 2 give key 6.
        HashEntry* e = entry(std::to_string(r * columns + c + 1).c_str());
        ASSERT_NE(e, nullptr);
        ours << hex(std::string(e->value.bytes, e->value.length)) << (c + 1 < columns ? " " : "\n");
      }
    }
    EXPECT_EQ(ours.str(), expected) << csv;
    (void)cells;
  }
}

TEST_F(ReadCsvSlow, CellAndSizeLimits) {
  std::string million;
  million.reserve(2000000);
  // One cell per row, so the table lands exactly on the limit and still reads; the single extra
  // row below is refused.
  for (int i = 0; i < 1000000; ++i) million += "1\n";
  read_hash(million);
  EXPECT_EQ(var_get_number("rows"), 1000000);
  EXPECT_EQ(hash_count("t"), 1000000);
  EXPECT_EXIT(read_hash(million + "1\n"), ::testing::ExitedWithCode(1),
              exact("READCSV/READTSV cell limit exceeded / セル数が1000000を超えています。"));
  // A file of exactly the maximum size must load whole. One more byte, appended below, makes the
  // read stop.
  std::string big(kCsvMaxInputBytes, 'a');
  orvtest::write_file("big.csv", big);
  cmd_readcsv("big.csv", 0, "s", "scalar", ",", 0, 0, "", nullptr, nullptr, "READCSV");
  EXPECT_EQ(std::string(var_get_string("s")).size(), kCsvMaxInputBytes);
  var_set_string("s", "");
  big.push_back('a');
  orvtest::write_file("big.csv", big);
  // The file on disk is all that the last case needs, so the string gives its memory back before
  // the exit test starts.
  big.clear();
  big.shrink_to_fit();
  EXPECT_EXIT(cmd_readcsv("big.csv", 0, "s", "scalar", ",", 0, 0, "", nullptr, nullptr, "READCSV"),
              ::testing::ExitedWithCode(1), exact("READCSV/READTSV input exceeds 64MiB / 入力が64MiBを超えています。"));
}
