// SAVEJSON, SAVEXML and SAVEHTML: the exact layout of small documents, the escapes and the
// repair of ill-formed text, the key grammar's errors and depth bound, the save sequence
// (folders, refusals, #n, the log, no temporary file left), and round trips checked by
// Python's json module, jq and xmllint. Every file SAVEXML or SAVEHTML writes here is read
// by xmllint; names the keys cannot hold come back through READJSON and READXML.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/startup.h"
#include "runtime/docread/readjson.h"
#include "runtime/docwrite/structout.h"
#include "runtime/io/safe_output.h"
#include "support/file_size_limit.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// xmllint's diagnostics without those of libxml2's HTML parser that only say an element is
// not one of HTML 4's ("Tag section invalid"): they say nothing about the markup. Each
// diagnostic is three lines (the message, the source line, the caret).
std::string without_unknown_tags(const std::string& said) {
  std::string kept;
  int skip = 0;
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    end = end == std::string::npos ? said.size() : end + 1;
    std::string line = said.substr(start, end - start);
    if (line.find(": HTML parser error : Tag ") != std::string::npos && line.find(" invalid") != std::string::npos) {
      skip = 3;
    }
    if (skip > 0) {
      --skip;
    } else {
      kept += line;
    }
    start = end;
  }
  return kept;
}

// xmllint reads a file SAVEXML (as XML) or SAVEHTML (with its HTML parser, since void
// elements have no end tag) wrote, and has nothing to say. --huge lifts the parser's own
// depth limit, which is below the writer's.
void expect_well_formed(const std::string& path, bool html) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  std::string said;
  int status = orvtest::run_command(std::string("xmllint --huge --noout ") + (html ? "--html " : "") + path + " 2>&1", &said);
  EXPECT_EQ(status, 0) << path << ":\n" << orvtest::read_file(path);
  EXPECT_EQ(html ? without_unknown_tags(said) : said, "") << path << ":\n" << orvtest::read_file(path);
}

// Saves hash to path; a file of SAVEXML or SAVEHTML is checked by xmllint.
void save_to(const char* format, const std::string& path, const char* hash, const char* option = nullptr) {
  cmd_save_structured(format, path.c_str(), hash, option, 0, 10);
  std::string_view word(format ? format : "JSON");
  if (word == "XML" || word == "HTML") expect_well_formed(path, word == "HTML");
}

std::string save(const char* format, const char* hash, const char* option = nullptr) {
  save_to(format, "out.txt", hash, option);
  return orvtest::read_file("out.txt");
}

// jq's sorted form of a JSON file, or a text naming jq's failure.
std::string jq_sorted(const std::string& path) {
  std::string out;
  if (orvtest::run_command("jq -S . " + path + " 2>&1", &out) != 0) return "jq failed: " + out;
  return out;
}

std::string json_of(const std::string& json, const char* option = nullptr) {
  cmd_read_structured("j", "JSON", json.c_str(), "");
  return save("JSON", "j", option);
}

// Names in the working directory holding ".ovlndtmp.".
int temporary_files() {
  int count = 0;
  DIR* dir = opendir(".");
  while (dirent* e = readdir(dir)) count += std::string(e->d_name).find(".ovlndtmp.") != std::string::npos;
  closedir(dir);
  return count;
}

// Python's json module as the independent reader: the names of the pairs of files whose
// documents differ, one per line (empty when all are equal; "error" when Python failed).
std::string python_json_differences(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string command = "/usr/bin/python3 -c 'import json,sys\n"
                        "a=sys.argv[1:]\n"
                        "for i in range(0,len(a),2):\n"
                        "  x=json.load(open(a[i],encoding=\"utf-8\")); y=json.load(open(a[i+1],encoding=\"utf-8\"))\n"
                        "  print(a[i]) if x!=y else None'";
  for (const auto& [a, b] : pairs) command += " " + a + " " + b;
  std::string out;
  if (orvtest::run_command(command, &out) != 0) return "error";
  return out;
}

bool python_json_loads(const std::string& path) {
  return orvtest::run_command("/usr/bin/python3 -c 'import json; json.load(open(\"" + path + "\",encoding=\"utf-8\"))'") == 0;
}

}  // namespace

using StructOut = orvtest::RuntimeWorkDirTest;
using StructOutDeathTest = orvtest::RuntimeWorkDirTest;

TEST_F(StructOut, JsonLayout) {
  struct Case {
    std::string json;
    const char* option;
    std::string saved;
  };
  const Case cases[] = {
      {"{\"b\":1,\"a\":2}", nullptr, "{\n  \"b\": 1,\n  \"a\": 2\n}"},
      {"{\"b\":1,\"a\":[true,null,\"s\"]}", "minify", "{\"b\":1,\"a\":[true,null,\"s\"]}"},
      {"{\"b\":1,\"a\":{\"c\":2}}", "MiNiFy", "{\"b\":1,\"a\":{\"c\":2}}"},
      {"{\"o\":{},\"a\":[]}", nullptr, "{\n  \"o\": {},\n  \"a\": []\n}"},
      {"[[1,2],{\"k\":false}]", nullptr, "[\n  [\n    1,\n    2\n  ],\n  {\n    \"k\": false\n  }\n]"},
      {"42", nullptr, "42"},
      {"\"tab\\tone\\u0001\\\"q\\\\/\"", nullptr, "\"tab\\tone\\u0001\\\"q\\\\/\""},
      {"0.1", nullptr, "0.1"},
      {"[]", nullptr, "[]"},
      {"{}", nullptr, "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_of(c.json, c.option), c.saved) << c.json;
}

TEST_F(StructOut, HashesWrittenByHand) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;  // text values
    const char* format;
    std::string saved;
  };
  const Case cases[] = {
      {{}, "JSON", "\"\""},
      {{{"a", "1"}, {"b.c", "2"}}, "JSON", "\"\""},
      {{{"#type", "array"}, {"[2]", "b"}, {"[1]", "a"}, {"x", "no index"}}, "JSON", "[\"no index\",\"a\",\"b\"]"},
      {{{"#type", "object"}, {"n.#type", "number"}, {"n", "text"}, {"t.#type", "boolean"}, {"t", "yes"}}, "JSON",
       "{\"n\":0,\"t\":false}"},
      {{{"br.#type", "element"}, {"div.#type", "element"}}, "HTML", "<br><div/>"},
      {{{"br.#type", "element"}}, "XML", "<br/>"},
      {{{"e.@a", "1"}, {"e.@b", "2"}, {"e.@a", "3"}}, "XML", "<e b=\"2\" a=\"3\"/>"},
      {{{"r.#type", "element"}, {"r.c.#count", "2"}, {"r.c[2].#text", "hi"}, {"r.c[2].#count", "9"}}, "XML",
       "<r><c>hi</c></r>"},
      {{{"r.#text", "a<&>\"b"}, {"r.@q", "<\"&'>"}}, "XML", "<r q=\"&lt;&quot;&amp;'&gt;\">a&lt;&amp;&gt;\"b</r>"},
      // A value given without "#text" is the element's text.
      {{{"r.a", "1"}, {"r.b.#text", "t"}, {"r.b", "u"}, {"r.c", ""}}, "XML", "<r><a>1</a><b>u</b><c/></r>"},
      {{{"p.#type", "element"}, {"p.br.#count", "1"}, {"p.br[1].#type", "element"}, {"h1", "t"}}, "HTML",
       "<p><br></p><h1>t</h1>"},
  };
  for (const Case& c : cases) {
    hash_clear(hash_find_or_create("h"));
    for (const auto& [key, value] : c.keys) hash_set_string("h", key.c_str(), value.c_str());
    EXPECT_EQ(save(c.format, "h", "MINIFY"), c.saved) << c.saved;
  }
}

TEST_F(StructOut, PrettyXmlKeepsTheTextBeforeTheChildren) {
  cmd_read_structured("x", "XML", "<r>\n  <c a='1'>x</c>\n  <d><e/></d>\n</r>", "");
  EXPECT_EQ(save("XML", "x"), "<r>\n  \n  \n  <c a=\"1\">x</c>\n  <d>\n    <e/>\n  </d>\n</r>\n");
  cmd_read_structured("x", "HTML", "<DIV>\n  <P>x<BR></P>\n</DIV>", "");
  EXPECT_EQ(save("HTML", "x"), "<div>\n  <p>x    <br>\n</p>\n</div>\n");
}

TEST_F(StructOut, NumbersNullAndInfinity) {
  hash_set_string("h", "#type", "array");
  hash_set_number("h", "[1]", inf());
  hash_set_number("h", "[2]", -inf());
  hash_set_number("h", "[3]", null());
  hash_set_number("h", "[4]", 1e300);
  hash_set_string("h", "[5].#type", "number");
  hash_set_number("h", "[5]", inf());
  hash_set_string("h", "[6].#type", "boolean");
  hash_set_number("h", "[6]", null());
  EXPECT_EQ(save("JSON", "h", "minify"), "[null,null,null,1e+300,null,true]");
  EXPECT_TRUE(python_json_loads("out.txt"));
}

TEST_F(StructOut, IllFormedTextIsRepaired) {
  hash_set_string("h", "#type", "object");
  hash_set_string("h", "k\xFF", "a\xC3(b\xED\xA0\x80z\xF0\x9F\x98");
  EXPECT_EQ(save("JSON", "h", "minify"), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\"}");
  EXPECT_TRUE(python_json_loads("out.txt"));
  hash_clear(hash_find("h"));
  hash_set_string("h", "r.#text", "a\x01\x1F\t\r\nb\xFF\xEF\xBF\xBE");
  EXPECT_EQ(save("XML", "h", "minify"), "<r>a\t\r\nb\xEF\xBF\xBD\xEF\xBF\xBD</r>");
}

TEST_F(StructOut, JsonRoundTripAgainstPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("jq"), "jq");
  const std::vector<std::string> corpus = {
      "{\"name\":\"ORV\",\"tags\":[\"a\",\"b\"],\"n\":null,\"t\":true,\"f\":false}",
      "[1,-2.5,3e10,0.000123,1.7976931348623157e308,5e-324,-0.0]",
      "{\"nested\":{\"deeper\":{\"deepest\":[[[[{\"x\":[]}]]]]}},\"empty\":{}}",
      "\"just a string with \\\"quotes\\\", \\\\ and \\n\"",
      "{\"unicode\":\"\\u00e9\\u3042\\ud83d\\ude00 \xE6\x97\xA5\",\"slash\":\"a/b\\/c\",\"ctl\":\"\\u0001\\u001f\"}",
      "[[],{},[[]],[{}],\"\",0]",
      "{\"dots\":{\"k\":1},\"a b\":2,\"\\t\":3}",
      "123456789012345",
      "null",
      "[{\"id\":1,\"v\":[1,2,3]},{\"id\":2,\"v\":[]},{\"id\":3,\"v\":[{\"w\":\"x\"}]}]",
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < corpus.size(); ++i) {
    std::string in = "in" + std::to_string(i) + ".json";
    orvtest::write_file(in, corpus[i]);
    for (const char* option : {"", "MINIFY"}) {
      std::string out = "saved" + std::to_string(i) + option + ".json";
      cmd_read_structured("j", "JSON", in.c_str(), "path");
      cmd_save_structured("JSON", out.c_str(), "j", option, 0, 1);
      pairs.emplace_back(in, out);
      EXPECT_EQ(orvtest::run_command("jq . " + out + " > /dev/null 2>&1"), 0) << corpus[i];
      std::string saved = orvtest::read_file(out);
      if (option[0] != 0) {
        // No string of the corpus holds a line feed, ": " or two spaces.
        EXPECT_EQ(saved.find('\n'), std::string::npos) << saved;
        EXPECT_EQ(saved.find(": "), std::string::npos) << saved;
        EXPECT_EQ(saved.find("  "), std::string::npos) << saved;
      }
      file_reset_output_state();
    }
  }
  EXPECT_EQ(python_json_differences(pairs), "");
}

TEST_F(StructOut, XmlAndHtmlPassXmllint) {
  cmd_read_structured("x", "XML",
                      "<doc lang=\"ja\"><item id=\"1\">A &amp; B</item><item id=\"2\"><![CDATA[<raw>]]></item>"
                      "<note>\xE6\x97\xA5\xE6\x9C\xAC</note></doc>",
                      "");
  save_to("XML", "out.xml", "x", "");
  cmd_read_structured("x", "HTML",
                      "<html><head><title>t</title><meta charset=\"utf-8\"></head><body><p>a<br>b</p>"
                      "<img src=\"x.png\" alt=\"&lt;x&gt;\"><div></div></body></html>",
                      "");
  save_to("HTML", "out.html", "x", "");
}

TEST_F(StructOut, NamesTheKeysCannotHoldComeBackThroughReadJson) {
  ORVTEST_NEED_PEER(orvtest::have_program("jq"), "jq");
  // Each document holds member names the key grammar would read as something else: empty,
  // with ".", "[" or "]", starting with "#" or "@", U+0000 or the escape byte itself, beside
  // ordinary names that could be mistaken for their escaped forms.
  const std::vector<std::string> corpus = {
      R"({"a":1,"":2})",
      R"({"a.b":1,"a":{"b":2}})",
      R"({"k":"v","[1]":"w"})",
      R"({"nul":"a\u0000b","a\u0000b":"\u0000","\u0000":0})",
      R"({"#type":"x","#value":1,"#count":2,"#text":"t","#":3,"@id":4,"@":5,"C#":6,"a@b":7})",
      R"({"x[1]":1,"x":[2],"]":3,"[":4,"a]b[c":5,"[1][2]":6})",
      R"({"\\":1,"\\.":2,"\\e":3,"e":4,"\\0":5,"C:\\temp":6})",
      R"({"":{"":{"":[1,{"":null}]}},".":{"..":{"...":true}}})",
      R"([{"":1},{"a.b":[{"c.d":false}]},[{"#value":"v"}]])",
      R"({"":"only the empty name"})",
  };
  for (size_t i = 0; i < corpus.size(); ++i) {
    std::string in = "in" + std::to_string(i) + ".json";
    std::string out = "out" + std::to_string(i) + ".json";
    orvtest::write_file(in, corpus[i]);
    cmd_read_structured("j", "JSON", in.c_str(), "path");
    cmd_save_structured("JSON", out.c_str(), "j", "MINIFY", 0, 1);
    EXPECT_EQ(jq_sorted(out), jq_sorted(in)) << corpus[i] << "\nsaved: " << orvtest::read_file(out);
    file_reset_output_state();
  }
}

// Documents with repeated members, surrogates without their partner and ill-formed UTF-8:
// READJSON then SAVEJSON gives what jq reads from the document (the last value of a
// repeated member), with U+FFFD for what is no character (jq refuses those inputs, so the
// expected document spells the U+FFFD out).
TEST_F(StructOut, WhatReadJsonMendsComesBackThroughSaveJson) {
  ORVTEST_NEED_PEER(orvtest::have_program("jq"), "jq");
  struct Case {
    std::string json;
    std::string expected;  // empty: the document itself
  };
  const Case cases[] = {
      {R"({"a":[1,2,3],"a":[9]})", ""},
      {R"({"a":{"x":1},"a":5})", ""},
      {R"({"a":5,"a":{"x":1}})", ""},
      {R"({"a":{"x":1},"b":2,"a":{"y":3}})", ""},
      {R"({"a":1,"a":[2],"a":"z","a":{}})", ""},
      {R"({"m":{"c":{"x":1},"c":2},"m":3})", ""},
      {R"({"m":{"c":[1],"c":{}},"m":{"d":[{"e":1,"e":[]}]},"m":[true]})", ""},
      {R"({"m":{"c":1,"c":{"x":{"y":2}},"k":0},"n":4,"m":{"c":"v"}})", ""},
      {R"([{"a":1,"a":2},{"a":3}])", ""},
      {R"({"a.b":1,"a\u002eb":2,"a":{"b":3},"":4,"":[5]})", ""},
      {R"([1e308,-0.5,1e-300,"1e999"])", ""},
      {R"({"a":"\ud83dx","b":"\uDE00","c":"\ud83d\ud83d\ude00","\udc00":"\ude00\ud83d"})",
       R"({"a":"\ufffdx","b":"\ufffd","c":"\ufffd\ud83d\ude00","\ufffd":"\ufffd\ufffd"})"},
      {"{\"k\xFF\":\"a\xC3(\xED\xA0\x80\xF0\x9F\x98\"}", R"({"k\ufffd":"a\ufffd(\ufffd\ufffd\ufffd\ufffd"})"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string in = "in" + std::to_string(i) + ".json";
    std::string expected = "expected" + std::to_string(i) + ".json";
    std::string out = "out" + std::to_string(i) + ".json";
    ++i;
    orvtest::write_file(in, c.json);
    orvtest::write_file(expected, c.expected.empty() ? c.json : c.expected);
    cmd_read_structured("j", "JSON", in.c_str(), "path");
    cmd_save_structured("JSON", out.c_str(), "j", "MINIFY", 0, 1);
    EXPECT_EQ(jq_sorted(out), jq_sorted(expected)) << c.json << "\nsaved: " << orvtest::read_file(out);
    file_reset_output_state();
  }
}

TEST_F(StructOut, ElementAndAttributeNamesWithDotsComeBackThroughReadXml) {
  const char* doc = "<r.x a.b=\"1\" c=\"2\"><c.d>t</c.d><e/></r.x>";
  cmd_read_structured("x", "XML", doc, "");
  EXPECT_EQ(save("XML", "x", "MINIFY"), "<r.x c=\"2\" a.b=\"1\"><c.d>t</c.d><e/></r.x>");
  cmd_read_structured("x", "HTML", "<DIV DATA-X.Y=\"1\"><P.Q>t</P.Q></DIV>", "");
  EXPECT_EQ(save("HTML", "x", "MINIFY"), "<div data-x.y=\"1\"><p.q>t</p.q></div>");
}

TEST_F(StructOut, AJsonDocumentWithOneMemberSavesAsXml) {
  cmd_read_structured("j", "JSON", R"({"person":{"name":"Ada","born":1815,"langs":["en","fr"]}})", "");
  EXPECT_EQ(save("XML", "j", "MINIFY"), "<person><name>Ada</name><born>1815</born><langs/><langs>en</langs><langs>fr</langs></person>");
}

TEST_F(StructOut, SaveMakesFoldersAndLeavesNoTemporaryFile) {
  hash_set_string("h", "#type", "object");
  hash_set_number("h", "a", 1);
  cmd_save_structured("JSON", "sub/dir/out.json", "h", "MINIFY", 0, 1);
  EXPECT_EQ(orvtest::read_file("sub/dir/out.json"), "{\"a\":1}");
  orvtest::set_arguments({"prog", "arg.json"});
  cmd_save_structured_by_index("JSON", 1, "h", "MINIFY", 0, 1);
  cmd_save_structured_by_index("JSON", -1, "h", "", 0, 1);
  EXPECT_EQ(orvtest::read_file("arg.json"), "{\n  \"a\": 1\n}");
  EXPECT_EQ(temporary_files(), 0);
}

TEST_F(StructOut, TreesDownToTheDepthBound) {
  std::string key;
  for (int i = 0; i < kStructMaxDepth; ++i) key += i ? ".a" : "a";
  hash_set_string("h", (key + ".#text").c_str(), "deep");
  std::string xml = save("XML", "h", "MINIFY");
  EXPECT_EQ(xml.size(), static_cast<size_t>(kStructMaxDepth) * 7 + 4);
}

TEST_F(StructOutDeathTest, RefusalsAndKeyErrors) {
  hash_set_string("h", "#type", "object");
  hash_set_string("bad", "a.b[1][x]", "v");
  std::string deep;
  for (int i = 0; i <= kStructMaxDepth; ++i) deep += i ? ".a" : "a";
  hash_set_string("deep", (deep + ".#type").c_str(), "object");
  hash_set_string("long", std::string(kStructSegmentMax + 1, 's').c_str(), "v");
  orvtest::write_file("locked.json", "keep");
  file_register_read_path("locked.json");
  struct Case {
    const char* format;
    const char* path;
    const char* hash;
    const char* message;
  };
  const Case cases[] = {
      {"JSON", "out.json", "bad", "SAVEJSON failed: invalid structure key / 【JSON保存】構造キーが不正です。"},
      {"XML", "out.xml", "bad", "SAVEXML/SAVEHTML failed: invalid structure key / 【XML/HTML保存】構造キーが不正です。"},
      {"HTML", "out.html", "bad", "SAVEXML/SAVEHTML failed: invalid structure key / 【XML/HTML保存】構造キーが不正です。"},
      {"JSON", "out.json", "deep", "SAVEJSON failed: nesting too deep / 【JSON保存】ネストが深すぎます。"},
      {"XML", "out.xml", "deep", "SAVEXML/SAVEHTML failed: nesting too deep / 【XML/HTML保存】ネストが深すぎます。"},
      {"JSON", "out.json", "long", "SAVEJSON failed: path too long / 【JSON保存】キーが長すぎます。"},
      {"XML", "out.xml", "long", "SAVEXML/SAVEHTML failed: path too long"},
      {"JSON", "out.json", "missing", "SAVEJSON failed: hash not found / 【構造保存】連想配列が見つかりません。"},
      {"YAML", "out.yaml", "h", "SAVEYAML failed: serialize error / 【構造保存】データを保存形式へ変換できません。"},
      {"JSON", "../out.json", "h", "SAVEJSON failed: parent path not allowed / 【構造保存】親ディレクトリ指定はできません。"},
      {"JSON", "lib/out.json", "h",
       "SAVE structured failed: write to lib directory denied / 【構造保存】lib ディレクトリへは保存できません。"},
      {"JSON", "locked.json", "h",
       "SAVE structured failed: read-locked source file / 【構造保存】読み込み元として使用中のファイルには保存できません。"},
      {"JSON", nullptr, "h", "SAVE structured failed: path resolve error / 【構造保存】ファイルパスを解決できません。"},
      {"JSON", "", "h", "SAVE structured failed: temporary path allocation error"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_save_structured(c.format, c.path, c.hash, "", 0, 1), ::testing::ExitedWithCode(1),
                exact(c.message))
        << c.format << " " << (c.path ? c.path : "(none)") << " " << c.hash;
  }
  EXPECT_EQ(orvtest::read_file("locked.json"), "keep");
  EXPECT_FALSE(orvtest::file_exists("out.json"));
  EXPECT_EQ(temporary_files(), 0);
}

TEST_F(StructOutDeathTest, HashesThatDescribeNoWellFormedDocumentAreRefused) {
  struct Case {
    const char* format;
    std::vector<std::pair<std::string, std::string>> keys;  // text values
    const char* message;
  };
  const char* roots = "SAVEXML failed: not one root element / 【構造保存】ルート要素が一つではありません。";
  const char* xml_name =
      "SAVEXML failed: invalid element or attribute name / 【構造保存】要素名または属性名が不正です。";
  const char* html_name =
      "SAVEHTML failed: invalid element or attribute name / 【構造保存】要素名または属性名が不正です。";
  const char* outside =
      "SAVEXML failed: text or attribute outside every element / 【構造保存】要素の外にテキストまたは属性があります。";
  const Case cases[] = {
      {"XML", {}, roots},
      {"XML", {{"#type", "object"}}, roots},
      {"XML", {{"a.#type", "element"}, {"b.#type", "element"}}, roots},
      {"XML", {{"a", "1"}, {"b", "2"}}, roots},
      {"HTML", {}, "SAVEHTML failed: no element / 【構造保存】要素がありません。"},
      {"XML", {{"#text", "loose"}, {"r.#type", "element"}}, outside},
      {"XML", {{"@a", "1"}, {"r.#type", "element"}}, outside},
      // A node reached by an index alone, or by an empty segment, has no name.
      {"XML", {{"[1].#text", "unnamed"}}, xml_name},
      {"XML", {{"r.#type", "element"}, {"r.[1].#text", "unnamed"}}, xml_name},
      {"XML", {{"r..#text", "x"}}, xml_name},
      {"XML", {{"r.\\e.#text", "empty name"}}, xml_name},
      {"XML", {{"1r.#type", "element"}}, xml_name},
      {"XML", {{"r.a b", "x"}}, xml_name},
      {"XML", {{"r.a<b", "x"}}, xml_name},
      {"XML", {{"r.\\@id", "x"}}, xml_name},
      {"XML", {{"r.@a b", "x"}}, xml_name},
      {"XML", {{"r.@", "x"}}, xml_name},
      {"HTML", {{"\xE6\x97\xA5.#type", "element"}}, html_name},
      {"HTML", {{"p.@\"", "x"}}, html_name},
  };
  for (const Case& c : cases) {
    hash_clear(hash_find_or_create("h"));
    for (const auto& [key, value] : c.keys) hash_set_string("h", key.c_str(), value.c_str());
    EXPECT_EXIT(cmd_save_structured(c.format, "out.xml", "h", "", 1, 1), ::testing::ExitedWithCode(1),
                exact(c.message))
        << c.format << " " << (c.keys.empty() ? "(empty)" : c.keys.front().first);
  }
  EXPECT_FALSE(orvtest::file_exists("out.xml"));
  EXPECT_EQ(temporary_files(), 0);
  // A JSON document whose root has several members has no one root element.
  cmd_read_structured("j", "JSON", R"({"a":1,"b":2})", "");
  EXPECT_EXIT(cmd_save_structured("XML", "out.xml", "j", "", 0, 1), ::testing::ExitedWithCode(1), exact(roots));
}

TEST_F(StructOutDeathTest, ArgumentTargets) {
  hash_set_string("h", "#type", "object");
  orvtest::set_arguments({"prog", "one.json", "two.json"});
  EXPECT_EXIT(cmd_save_structured_by_index("JSON", 0, "h", "", 0, 1), ::testing::ExitedWithCode(1),
              exact("SAVE structured failed: stdout not supported / 【構造保存】#0 は使えません。"));
  EXPECT_EXIT(cmd_save_structured_by_index("JSON", 5, "h", "", 0, 1), ::testing::ExitedWithCode(1),
              exact("SAVE structured failed: 引数 #5 が指定されていません / 【構造保存】保存先の指定が不正です。"));
}

TEST_F(StructOutDeathTest, AFailedWriteIsLoggedAndLeavesNoTemporaryFile) {
  hash_set_string("h", "#type", "object");
  hash_set_string("h", "big", std::string(100000, 'x').c_str());
  orvtest::write_file("target.json", "old");
  EXPECT_EXIT(
      {
        orvtest::ScopedFileSizeLimit limit(4096);
        cmd_save_structured("JSON", "target.json", "h", "", 1, 77);
      },
      ::testing::ExitedWithCode(1), exact("SAVEJSON failed: write error / 【構造保存】ファイルへ書き込めません。"));
  EXPECT_EQ(orvtest::read_file("target.json"), "old");
  EXPECT_EQ(temporary_files(), 0);
  std::string log = orvtest::read_file("__SAVESTRUCTURED_ERROR.log");
  EXPECT_NE(log.find("[Line 77] SAVEJSON | target.json |"), std::string::npos) << log;
  EXPECT_NE(log.find("| reason: write error"), std::string::npos) << log;
  EXPECT_NE(log.find("[行 77] SAVEJSON | target.json |"), std::string::npos) << log;
}
