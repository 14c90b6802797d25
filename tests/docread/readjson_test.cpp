// READJSON: the keys of the structured layout for each kind of value, input selection (text,
// file, path mode, input source), the error messages, the nesting bound, the strings'
// escapes and their repair to well-formed UTF-8, repeated members, numbers past the double
// range, and the target left as it was by a failed read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docread/structured_testing.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/docread/readjson.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::entries_in_order;
using orvtest::exact;
using Lines = std::vector<std::string>;

void read_json(const std::string& text) { cmd_read_structured("j", "JSON", text.c_str(), ""); }

struct StructBase {
  explicit StructBase(int32_t base) : saved(opt_code(kOptStructBase)) { opt_set_code(kOptStructBase, base); }
  ~StructBase() { opt_set_code(kOptStructBase, saved); }
  int32_t saved;
};

}  // namespace

using ReadJson = orvtest::RuntimeWorkDirTest;
using ReadJsonDeathTest = orvtest::RuntimeWorkDirTest;

TEST_F(ReadJson, KeysOfEveryKindOfValue) {
  struct Case {
    std::string json;
    Lines keys;
  };
  const Case cases[] = {
      {" [1, 2]\n", {"#type=s:array", "[1].#type=s:number", "[1]=n:1", "[2].#type=s:number", "[2]=n:2", "#count=n:2"}},
      {"42", {"#type=s:number", "#value=n:42"}},
      {"\"hi\"", {"#type=s:string", "#value=s:hi"}},
      {"null", {"#type=s:null", "#value=null"}},
      {"true", {"#type=s:boolean", "#value=n:-1"}},
      {"{\"a\":[10,\"x\"]}",
       {"#type=s:object", "a.#type=s:array", "a[1].#type=s:number", "a[1]=n:10", "a[2].#type=s:string", "a[2]=s:x",
        "a.#count=n:2"}},
      {"{\"a\":[]}", {"#type=s:object", "a.#type=s:array", "a.#count=n:0"}},
      {"{\"a\":{},\"b\":false,\"c\":-1.5e3}",
       {"#type=s:object", "a.#type=s:object", "b.#type=s:boolean", "b=n:0", "c.#type=s:number", "c=n:-1500"}},
      // A repeated member keeps its first place and takes the last value.
      {"{\"k\":1,\"m\":2,\"k\":\"z\"}",
       {"#type=s:object", "k.#type=s:string", "k=s:z", "m.#type=s:number", "m=n:2"}},
      // The empty name has its own segment, so it never rewrites the keys of its parent.
      {"{\"\":{\"\":1}}", {"#type=s:object", "\\e.#type=s:object", "\\e.\\e.#type=s:number", "\\e.\\e=n:1"}},
  };
  for (const Case& c : cases) {
    hash_set_string("j", "stale", "gone after the read");
    read_json(c.json);
    EXPECT_EQ(entries_in_order("j"), c.keys) << c.json;
  }
}

TEST_F(ReadJson, NamesTheKeysCannotHoldAreEscapedAndOrdinaryNamesAreNot) {
  struct Case {
    std::string json;
    Lines keys;
  };
  const Case cases[] = {
      {R"({"a":1,"":2})", {"#type=s:object", "a.#type=s:number", "a=n:1", "\\e.#type=s:number", "\\e=n:2"}},
      {R"({"a.b":1,"a":{"b":2}})",
       {"#type=s:object", "a\\.b.#type=s:number", "a\\.b=n:1", "a.#type=s:object", "a.b.#type=s:number", "a.b=n:2"}},
      {R"({"k":"v","[1]":"w"})",
       {"#type=s:object", "k.#type=s:string", "k=s:v", "\\[1\\].#type=s:string", "\\[1\\]=s:w"}},
      {R"({"#value":1,"@id":2,"\\":3,"a\u0000b":4})",
       {"#type=s:object", "\\#value.#type=s:number", "\\#value=n:1", "\\@id.#type=s:number", "\\@id=n:2",
        "\\\\.#type=s:number", "\\\\=n:3", "a\\0b.#type=s:number", "a\\0b=n:4"}},
      {R"({"x":[{"":true}]})",
       {"#type=s:object", "x.#type=s:array", "x[1].#type=s:object", "x[1].\\e.#type=s:boolean", "x[1].\\e=n:-1",
        "x.#count=n:1"}},
      // Ordinary names, "#" and "@" inside them and every other byte, keep the keys they had.
      {R"({"name":"n","C#":1,"a@b":2,"a b":3,"e":4,"\u65e5":{"k-1":[5]}})",
       {"#type=s:object", "name.#type=s:string", "name=s:n", "C#.#type=s:number", "C#=n:1", "a@b.#type=s:number",
        "a@b=n:2", "a b.#type=s:number", "a b=n:3", "e.#type=s:number", "e=n:4", "\xE6\x97\xA5.#type=s:object",
        "\xE6\x97\xA5.k-1.#type=s:array", "\xE6\x97\xA5.k-1[1].#type=s:number", "\xE6\x97\xA5.k-1[1]=n:5",
        "\xE6\x97\xA5.k-1.#count=n:1"}},
  };
  for (const Case& c : cases) {
    read_json(c.json);
    EXPECT_EQ(entries_in_order("j"), c.keys) << c.json;
  }
}

TEST_F(ReadJson, StructBaseZeroNumbersFromZero) {
  StructBase base(0);
  read_json("{\"a\":[[5]]}");
  EXPECT_EQ(entries_in_order("j"), (Lines{"#type=s:object", "a.#type=s:array", "a[0].#type=s:array",
                                          "a[0][0].#type=s:number", "a[0][0]=n:5", "a[0].#count=n:1", "a.#count=n:1"}));
}

TEST_F(ReadJson, StringEscapes) {
  struct Case {
    std::string json;
    std::string value;
  };
  const Case cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00!")", "\xF0\x9F\x98\x80!"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {R"("\u00e9\u3042")", "\xC3\xA9\xE3\x81\x82"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"raw\ttab\x01\"", "raw\ttab\x01"},
      // A surrogate without its partner is no character: U+FFFD, as a numeric reference
      // gives in XML.
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\uDE00")", "\xEF\xBF\xBD"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud83d\n\ude00")", "\xEF\xBF\xBD\n\xEF\xBF\xBD"},
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      // Ill-formed UTF-8 in the document: U+FFFD for each maximal ill-formed subsequence,
      // the rule of every conversion in the runtime; a well-formed U+FFFD stays as it is.
      {"\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},
      {"\"\xC3(\"", "\xEF\xBF\xBD("},
      {"\"\xF0\x9F\x98\"", "\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC0\x80\xF5\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xEF\xBF\xBD\xE6\x97\xA5\xF0\x9F\x98\x80\"", "\xEF\xBF\xBD\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"\"\x80\\n\xBF\"", "\xEF\xBF\xBD\n\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    read_json(c.json);
    EXPECT_EQ(entries_in_order("j"), (Lines{"#type=s:string", "#value=s:" + c.value})) << c.json;
  }
}

TEST_F(ReadJson, MemberNamesAreWellFormedUtf8Too) {
  read_json("{\"k\xFF\":1,\"\\udc00\":2}");
  EXPECT_EQ(entries_in_order("j"), (Lines{"#type=s:object", "k\xEF\xBF\xBD.#type=s:number", "k\xEF\xBF\xBD=n:1",
                                          "\xEF\xBF\xBD.#type=s:number", "\xEF\xBF\xBD=n:2"}));
}

TEST_F(ReadJson, ARepeatedMemberKeepsOnlyItsLastValueInItsFirstPlace) {
  struct Case {
    std::string json;
    Lines keys;
  };
  const Case cases[] = {
      {R"({"a":[1,2,3],"a":[9]})", {"#type=s:object", "a.#type=s:array", "a[1].#type=s:number", "a[1]=n:9", "a.#count=n:1"}},
      {R"({"a":{"x":1},"a":5})", {"#type=s:object", "a.#type=s:number", "a=n:5"}},
      {R"({"a":5,"a":{"x":1}})", {"#type=s:object", "a.#type=s:object", "a.x.#type=s:number", "a.x=n:1"}},
      {R"({"a":"s","a":null})", {"#type=s:object", "a.#type=s:null", "a=null"}},
      {R"({"a":{"x":1},"b":2,"a":{"y":3}})",
       {"#type=s:object", "a.#type=s:object", "b.#type=s:number", "b=n:2", "a.y.#type=s:number", "a.y=n:3"}},
      {R"({"a":1,"a":[2],"a":"z","a":{}})", {"#type=s:object", "a.#type=s:object"}},
      {R"({"a":[],"a":1,"a":true})", {"#type=s:object", "a.#type=s:boolean", "a=n:-1"}},
      // A repeat inside a value that is itself replaced later: nothing of either is left.
      {R"({"m":{"c":{"x":1},"c":2},"m":3})", {"#type=s:object", "m.#type=s:number", "m=n:3"}},
      {R"({"m":{"c":[1],"c":{}},"m":{"d":[{"e":1,"e":[]}]},"m":[true]})",
       {"#type=s:object", "m.#type=s:array", "m[1].#type=s:boolean", "m[1]=n:-1", "m.#count=n:1"}},
      {R"({"m":{"c":1,"c":{"x":{"y":2}},"k":0},"n":4,"m":{"c":"v"}})",
       {"#type=s:object", "m.#type=s:object", "n.#type=s:number", "n=n:4", "m.c.#type=s:string", "m.c=s:v"}},
      // Objects in an array are apart: the same name in two of them is no repeat.
      {R"([{"a":1,"a":2},{"a":3}])",
       {"#type=s:array", "[1].#type=s:object", "[1].a.#type=s:number", "[1].a=n:2", "[2].#type=s:object",
        "[2].a.#type=s:number", "[2].a=n:3", "#count=n:2"}},
      // Names escaped alike are one name; names that only look alike are two.
      {R"({"a.b":1,"a\u002eb":2,"a":{"b":3}})",
       {"#type=s:object", "a\\.b.#type=s:number", "a\\.b=n:2", "a.#type=s:object", "a.b.#type=s:number", "a.b=n:3"}},
  };
  for (const Case& c : cases) {
    read_json(c.json);
    EXPECT_EQ(entries_in_order("j"), c.keys) << c.json;
    HashVar* hash = hash_find("j");
    for (const std::string& key : c.keys) {
      EXPECT_NE(hash_find_entry(hash, key.substr(0, key.find('=')).c_str()), nullptr) << key << " in " << c.json;
    }
  }
}

// Many repeats of a member beside a large sibling: each repeat removes only the keys of the
// value it replaces, so the read stays linear in the document. A quadratic read (10^10 key
// visits here) runs far past the test's time-out; the time itself is measured nowhere, as a
// loaded machine would make such a figure fail.
TEST_F(ReadJson, ManyRepeatsBesideALargeMemberStayLinear) {
  constexpr int kItems = 100000;
  constexpr int kRepeats = 100000;
  std::string json = "{\"big\":[";
  for (int i = 0; i < kItems; ++i) json += i ? ",1" : "1";
  json += "]";
  for (int i = 0; i < kRepeats; ++i) json += i % 2 ? R"(,"r":{"x":[1,2]})" : R"(,"r":[3])";
  // Each level repeats its member around the next one, the first value holding every
  // level below.
  std::string nested = "0";
  for (int i = 0; i < 400; ++i) nested = R"({"a":)" + nested + R"(,"a":[)" + std::to_string(i) + R"(],"a":{"b":1}})";
  json += R"(,"n":)" + nested + "}";
  read_json(json);
  EXPECT_EQ(hash_get_number("j", "big.#count"), kItems);
  EXPECT_EQ(hash_get_number("j", "r.x.#count"), 2);
  EXPECT_EQ(hash_get_number("j", "n.a.b"), 1);
  // Keys: the root's type, the big array's (two an item, its type and count), the last r's
  // seven and n's four.
  EXPECT_EQ(hash_count("j"), 1 + 2 * kItems + 2 + 7 + 4);
}

TEST_F(ReadJson, NumbersAsStrtodReadsThemInsideContainers) {
  // A number past the largest double is the infinity of its sign, never the NULL number;
  // one below the smallest is 0.
  read_json("[+1, 0x10, 1e400, -0, 1e999, -1e999, 1e-999, inf, -Infinity]");
  EXPECT_EQ(entries_in_order("j"),
            (Lines{"#type=s:array", "[1].#type=s:number", "[1]=n:1", "[2].#type=s:number", "[2]=n:16",
                   "[3].#type=s:number", "[3]=n:inf", "[4].#type=s:number", "[4]=n:-0", "[5].#type=s:number",
                   "[5]=n:inf", "[6].#type=s:number", "[6]=n:-inf", "[7].#type=s:number", "[7]=n:0",
                   "[8].#type=s:number", "[8]=n:inf", "[9].#type=s:number", "[9]=n:-inf", "#count=n:9"}));
  read_json("-1e999");
  EXPECT_EQ(entries_in_order("j"), (Lines{"#type=s:number", "#value=n:-inf"}));
}

TEST_F(ReadJson, InputIsTheTextTheFileItNamesOrThePathModeFile) {
  orvtest::write_file("doc.json", "{\"from\":\"file\"}");
  cmd_read_structured("j", "JSON", "doc.json", "");
  EXPECT_EQ(hash_get_text("j", "from"), std::string("file"));
  cmd_read_structured("j", "JSON", "doc.json", "path");
  EXPECT_EQ(hash_get_text("j", "from"), std::string("file"));
  // A text that looks like a value is never taken as a file name.
  orvtest::write_file("42", "[7]");
  cmd_read_structured("j", "JSON", "42", "");
  EXPECT_EQ(hash_get_number("j", "#value"), 42);
  // No format word reads JSON as well.
  cmd_read_structured("j", nullptr, "  {\"x\":1}", "");
  EXPECT_EQ(hash_get_number("j", "x"), 1);
}

TEST_F(ReadJson, InputSourceToItsEnd) {
  orvtest::write_file("one.json", "{\"n\":1}");
  char program[] = "prog";
  char one[] = "one.json";
  char* argv[] = {program, one};
  input_prepare_sources(2, argv);
  cmd_read_structured_by_index("j", "JSON", 1);
  EXPECT_EQ(hash_get_number("j", "n"), 1);
}

TEST_F(ReadJson, FiveHundredTwelveLevelsAreRead) {
  std::string deep = std::string(kJsonMaxNesting, '[') + std::string(kJsonMaxNesting, ']');
  read_json(deep);
  EXPECT_EQ(hash_count("j"), 2 * kJsonMaxNesting);
  std::string objects;
  for (int i = 0; i < kJsonMaxNesting - 1; ++i) objects += "{\"a\":";
  objects += "{}" + std::string(kJsonMaxNesting - 1, '}');
  read_json(objects);
  EXPECT_EQ(hash_count("j"), kJsonMaxNesting);
}

TEST_F(ReadJsonDeathTest, FailuresStopWithTheirMessages) {
  struct Case {
    std::string json;
    const char* message;
  };
  const Case cases[] = {
      {"{} x", "READJSON failed: trailing characters / 【JSON読込】余分な文字があります。"},
      {"[1,]", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
      {"{\"a\":1,}", "READJSON failed: object key must be string / 【JSON読込】オブジェクトのキーは文字列である必要があります。"},
      {"\xEF\xBB\xBF{}", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
      {"{\"a\" 1}", "READJSON failed: expected ':' / 【JSON読込】':' が必要です。"},
      {"{\"a\":1 \"b\"}", "READJSON failed: expected ',' or '}' / 【JSON読込】',' または '}' が必要です。"},
      {"{\"a\":1,", "READJSON failed: unterminated object / 【JSON読込】オブジェクトが閉じていません。"},
      {"[1,", "READJSON failed: unterminated array / 【JSON読込】配列が閉じていません。"},
      {"[1 2]", "READJSON failed: expected ',' or ']' / 【JSON読込】',' または ']' が必要です。"},
      {"\"abc", "READJSON failed: unterminated string / 【JSON読込】文字列が閉じていません。"},
      {"\"abc\\", "READJSON failed: invalid escape / 【JSON読込】不正なエスケープです。"},
      {"\"\\x\"", "READJSON failed: unsupported escape / 【JSON読込】未対応のエスケープです。"},
      {"\"\\u12G4\"", "READJSON failed: invalid \\u escape / 【JSON読込】\\u エスケープが不正です。"},
      {"", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
      {std::string(kJsonMaxNesting + 1, '['), "READJSON failed: nesting too deep / 【JSON読込】ネストが深すぎます。"},
      {std::string(100000, '['), "READJSON failed: nesting too deep / 【JSON読込】ネストが深すぎます。"},
      {"{\"" + std::string(5000, 'k') + "\":1}", "Structured path too long"},
      // A NaN form would be the NULL number, which no document means by a number.
      {"[nan]", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
      {"{\"a\":1,\"b\":-NaN}", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
      {"[1, nan(7)]", "READJSON failed: invalid value / 【JSON読込】値が不正です。"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(read_json(c.json), ::testing::ExitedWithCode(1), exact(c.message)) << c.json.substr(0, 40);
  }
  // Path mode with a missing file reads an empty text.
  EXPECT_EXIT(cmd_read_structured("j", "JSON", "missing.json", "path"), ::testing::ExitedWithCode(1),
              exact("READJSON failed: invalid value / 【JSON読込】値が不正です。"));
  EXPECT_EXIT(cmd_read_structured("j", "YAML", "{}", ""), ::testing::ExitedWithCode(1),
              exact("Unsupported structured format"));
}

TEST_F(ReadJsonDeathTest, AFailedReadLeavesTheTargetAsItWas) {
  // The exit handler that looks at the targets runs after the release of the transaction.
  EXPECT_EXIT(
      {
        hash_set_string("j", "old", "kept");
        std::atexit([] {
          bool kept = hash_count("j") == 1 && std::string(hash_get_text("j", "old")) == "kept";
          if (kept && hash_find("fresh") == nullptr) std::fputs("targets kept\n", stderr);
        });
        read_json(R"({"a":{"b":[1,2,"x"]},"a":5,"c":[1,2,)");
      },
      ::testing::ExitedWithCode(1), "配列が閉じていません。(.|\n)*targets kept");
  EXPECT_EXIT(
      {
        std::atexit([] {
          if (hash_find("fresh") == nullptr) std::fputs("no target made\n", stderr);
        });
        cmd_read_structured("fresh", "JSON", R"({"a":"\ud800","b":tru})", "");
      },
      ::testing::ExitedWithCode(1), "値が不正です。(.|\n)*no target made");
}

TEST_F(ReadJson, ASuccessfulReadReplacesTheTargetInPlace) {
  hash_set_string("j", "old", "gone");
  HashVar* target = hash_find("j");
  read_json(R"({"new":1})");
  EXPECT_EQ(hash_find("j"), target);
  EXPECT_EQ(entries_in_order("j"), (Lines{"#type=s:object", "new.#type=s:number", "new=n:1"}));
  EXPECT_EQ(hash_find("fresh"), nullptr);
  cmd_read_structured("fresh", "JSON", "[]", "");
  EXPECT_EQ(entries_in_order("fresh"), (Lines{"#type=s:array", "#count=n:0"}));
}
