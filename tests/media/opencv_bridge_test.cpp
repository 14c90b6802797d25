// OPENCV: the mode table and defaults, the answer lines, the failure mapping and the hash
// keys against a stub Python; the private run folder and texts that must stay texts; and
// the real bridge script under Debian's python3-opencv against the same cv2 calls made directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/tool_settings.h"
#include "runtime/media/opencv_bridge.h"
#include "support/test_support.h"

namespace {

using mediatest::StubTool;
using orvtest::exact;

// Keeps a test away from the real Python. python() puts a canned answer, error text and exit
// status where the stub reads them and points the kPython setting at it; the test then calls
// cmd_opencv or cmd_opencv_to_hash and checks the number, the hash or the recoverable error that
// comes back.
class Opencv : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // The version note is written once per process, so a test that ran earlier would use it up;
    // the reset lets VersionNoteOnce see it whatever the test order.
    opencv_note_version_reset();
    rt_basic_line = 30;
  }
  void TearDown() override {
    // The override names a path inside this test's own folder, so it is dropped before the base
    // class finishes.
    rt_tool_settings_override_clear();
    opencv_note_version_reset();
    MediaTest::TearDown();
  }
  // A stub Python printing answer on standard output and err on standard error.
  StubTool& python(const std::string& answer, int status = 0, const std::string& err = "") {
    // A second call in one test uses the same folder and rewrites the three files, so the answer,
    // the error text and the exit status always change together.
    stub_ = std::make_unique<StubTool>(dir_.path() + "/py");
    stub_->set("stdout.txt", answer);
    stub_->set("stderr.txt", err);
    stub_->set("exit_code", std::to_string(status));
    // The last argument 0 leaves the tool enabled; FailureMapping passes 1 with the same path to
    // switch it off.
    rt_tool_settings_override(ToolId::kPython, stub_->path().c_str(), 0);
    return *stub_;
  }
  std::unique_ptr<StubTool> stub_;
};

// Returns the keys in the order they were made. The list is walked from its head and each key goes
// in at the front, which turns it round: a list holding score, mode, kind comes out as kind, mode,
// score. An unknown hash gives an empty vector.
std::vector<std::string> keys_in_order(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  for (HashEntry* e = h ? h->entries : nullptr; e; e = e->next) keys.insert(keys.begin(), e->key);
  return keys;
}

// Mode words match in any letter case for ASCII, while the Japanese words must match exactly: a
// trailing space is enough to refuse one. Empty and null texts are no mode.
TEST_F(Opencv, ModeWordsAndDefaults) {
  struct Case {
    const char* text;
    const char* word;
  } modes[] = {
      {"hasface", "HASFACE"},        {"HasFace", "HASFACE"},          {"CONTOURS", "CONTOURS"},
      {"人物あり", "HASPERSON"},     {"人物検出有無", "HASPERSON"},   {"人物検出", "PERSONDETECT"},
      {"顔あり", "HASFACE"},         {"顔検出", "FACEDETECT"},        {"カスケード検出", "CASCADE"},
      {"動体検出", "MOTIONDETECT"},  {"動体あり", "HASMOTION"},       {"輪郭抽出", "CONTOURS"},
      {"テンプレート一致", "TEMPLATE"}, {"テンプレートあり", "HASTEMPLATE"}, {"顔検出 ", nullptr},
      {"face", nullptr},             {"", nullptr},                   {nullptr, nullptr},
  };
  for (const Case& c : modes) {
    const char* got = opencv_parse_mode(c.text);
    // A std::string cannot be built from a null pointer, so both sides turn null into "none"
    // before they are compared, and the failure text does the same for the input.
    EXPECT_EQ(std::string(got ? got : "none"), std::string(c.word ? c.word : "none")) << (c.text ? c.text : "null");
  }
  const double null = RuntimeTest::null();
  struct Default {
    const char* mode;
    // in1 goes through opencv_default_threshold to out1, in2 through opencv_default_min_area to
    // out2. Null and negative numbers take the default of the mode, and zero or more is kept. So
    // CONTOURS turns null into 128 and -1 into 64, but keeps a given 0 and 5.
    double in1, out1, in2, out2;
  } defaults[] = {
      {"CONTOURS", null, 128, -1, 64},  {"CONTOURS", 0, 0, 5, 5},        {"MOTIONDETECT", -3, 25, null, 64},
      {"HASMOTION", 40, 40, -1, 64},    {"TEMPLATE", null, 0.8, -1, 0},  {"HASTEMPLATE", -1, 0.8, 3, 3},
      {"HASPERSON", null, 0, null, 0},  {"CASCADE", 7, 7, -2, 0},
  };
  for (const Default& d : defaults) {
    EXPECT_EQ(opencv_default_threshold(d.mode, d.in1), d.out1) << d.mode;
    EXPECT_EQ(opencv_default_min_area(d.mode, d.in2), d.out2) << d.mode;
  }
}

TEST_F(Opencv, AnswerLines) {
  // The parser is given no length, so the buffer must have room for kOpencvMaxRects rectangles.
  std::vector<OpencvRect> rects(kOpencvMaxRects);
  int32_t count = -1;
  char* version = nullptr;
  // The first VERSION wins and loses its carriage return; the later 9 is ignored. COUNT reads 2
  // from " 2x". Rectangles 0 and 257 lie outside the numbered range and are dropped. Rectangle 1
  // has no area field and gets 30 * 40 = 1200, rectangle 2 brings its own area 7, and both get
  // score 1 because none is given.
  opencv_parse_answer(
      "VERSION\t4.6.0\r\nVERSION\t9\nMODE\tX\n\nCOUNT\t 2x\nRECT\t1\t10\t20\t30\t40\n"
      "RECT\t0\t1\t1\t1\t1\nRECT\t257\t1\t1\t1\t1\nRECT\t2\t1\t2\t100000\t100000\t7\nRECT\t3\t1\t2\nJUNK\n",
      &version, rects.data(), &count);
  EXPECT_STREQ(version, "4.6.0");
  // The version text belongs to the caller, who frees it with mem_free.
  mem_free(version);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rects[0].x, 10);
  EXPECT_EQ(rects[0].area, 1200);
  EXPECT_EQ(rects[0].score, 1);
  EXPECT_EQ(rects[1].area, 7);
  EXPECT_EQ(rects[1].score, 1);
  EXPECT_EQ(rects[2].width, 0);  // too few fields
  // A null version pointer is allowed. There is no COUNT line here, so count goes from 2 back to
  // 0: it comes from that line and not from the number of RECT lines.
  opencv_parse_answer("RECT\t1\t0\t0\t100000\t100000\n", nullptr, rects.data(), &count);
  EXPECT_EQ(rects[0].area, 1e10);  // no 32-bit overflow
  EXPECT_EQ(count, 0);
}

TEST_F(Opencv, HashFormKeysAndCounts) {
  std::string answer = "VERSION\t4.6.0\nMODE\tCONTOURS\nCOUNT\t3\nRECT\t1\t10\t20\t30\t40\n";
  python(answer);
  // The answer claims three rectangles but describes one. The hash still gets entries for three,
  // the undescribed ones with zeros, and the keys without a number hold the first rectangle. The
  // null threshold becomes 128, while the minimum area 10 is kept.
  cmd_opencv_to_hash("h", "contours", "in.png", nullptr, RuntimeTest::null(), 10);
  EXPECT_EQ(hash_get_number("h", "count"), 3);
  // True is -1 in this BASIC and false is 0.
  EXPECT_EQ(hash_get_number("h", "flag"), -1);
  EXPECT_EQ(hash_get_number("h", "area"), 1200);
  EXPECT_EQ(hash_get_number("h", "3.width"), 0);
  EXPECT_EQ(hash_get_number("h", "threshold"), 128);
  // Fourteen keys come first: eight about the call and six for the first rectangle. Each rectangle
  // then adds six keys like x1 and six like 1.x, so three of them make 14 + 3 * 12 = 50 keys. The
  // comparison covers the order as well as the names.
  std::vector<std::string> expected = {"kind", "mode", "flag", "count", "opencvVersion", "image", "threshold",
                                       "minArea", "x", "y", "width", "height", "area", "score"};
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    for (const char* f : {"x", "y", "width", "height", "area", "score"}) expected.push_back(f + n);
    for (const char* f : {"x", "y", "width", "height", "area", "score"}) expected.push_back(n + "." + f);
  }
  EXPECT_EQ(keys_in_order("h"), expected);
  // Arguments as the bridge reads them: script, mode word, texts, numbers as %.17g.
  const std::vector<std::string> args = stub_->args(1);
  ASSERT_EQ(args.size(), 6u);
  // The script path differs from run to run and is left out. The null second text arrives as an
  // empty argument, which keeps the two numbers in their places.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
            (std::vector<std::string>{"CONTOURS", "in.png", "", "128", "10"}));

  // Above 256 rectangles the count stays as reported, but the entries stop: 256.area is 3 * 4 =
  // 12, and x257 has the same type as a key that was never set. The empty version field turns into
  // "unknown".
  std::string many = "VERSION\t\nCOUNT\t300\n";
  for (int i = 1; i <= 300; ++i) many += "RECT\t" + std::to_string(i) + "\t1\t2\t3\t4\n";
  python(many);
  cmd_opencv_to_hash("t", "TEMPLATE", "a.png", "b.png", -1, -1);
  EXPECT_EQ(hash_get_number("t", "count"), 300);
  EXPECT_EQ(hash_get_number("t", "256.area"), 12);
  EXPECT_EQ(hash_element_type("t", "x257"), hash_element_type("t", "missing"));
  EXPECT_STREQ(hash_get_text("t", "opencvVersion"), "unknown");
  EXPECT_EQ(hash_get_number("t", "minScore"), 0.8);
  std::vector<std::string> keys = keys_in_order("t");
  // TEMPLATE names its second picture "template" and its number "minScore", where CONTOURS has
  // threshold and minArea.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8),
            (std::vector<std::string>{"kind", "mode", "flag", "count", "opencvVersion", "image", "template", "minScore"}));
  python("COUNT\t1\n");
  EXPECT_EQ(cmd_opencv("HASMOTION", "a.png", "b.png", -1, -1), -1);
  python("COUNT\t0\n");
  EXPECT_EQ(cmd_opencv("HASMOTION", "a.png", "b.png", -1, -1), 0);
}

TEST_F(Opencv, FailureMapping) {
  // Python puts the error text on the last line of a traceback, so the mapping has to find it in
  // the middle of the error output and not at its start.
  const std::string kTrace = "Traceback (most recent call last):\n  File \"bridge.py\", line 9\nRuntimeError: ";
  struct Case {
    int status;
    std::string err;
    const char* message;
  } cases[] = {
      {10, "OpenCV(cv2) import failed: No module named 'cv2'\n",
       "OPENCV failed: OpenCV(cv2) is not available / 【OPENCVエラー】OpenCV(cv2) が利用できません。"
       "__ORVALINDE解説/46_必要な外部コマンド を確認してください。"},
      {2, "usage: bridge.py MODE ARG1 ARG2 NUM1 NUM2\n",
       "OPENCV failed / 【OPENCVエラー】処理に失敗しました。__BASIC_ERROR.log を確認してください。"},
      {4, "cascade XML path is required for CASCADE mode\n",
       "OPENCV failed: cascade XML could not be loaded / 【OPENCVエラー】カスケードXMLを読み込めません。"},
      {5, "unsupported mode: X\n", "OPENCV failed / 【OPENCVエラー】処理に失敗しました。__BASIC_ERROR.log を確認してください。"},
      {1, kTrace + "cascade XML could not be loaded: c.xml\n",
       "OPENCV failed: cascade XML could not be loaded / 【OPENCVエラー】カスケードXMLを読み込めません。"},
      {1, kTrace + "template could not be loaded: t.png\n",
       "OPENCV failed: template could not be loaded / 【OPENCVエラー】テンプレート画像を読み込めません。"},
      {1, kTrace + "base image could not be loaded: a.png\n",
       "OPENCV failed: base image could not be loaded / 【OPENCVエラー】基準画像を読み込めません。"},
      {1, kTrace + "target image could not be loaded: b.png\n",
       "OPENCV failed: target image could not be loaded / 【OPENCVエラー】比較対象画像を読み込めません。"},
      {1, kTrace + "image could not be loaded: a.png\n",
       "OPENCV failed: image could not be loaded / 【OPENCVエラー】画像を読み込めません。"},
      {1, "", "OPENCV failed / 【OPENCVエラー】処理に失敗しました。__BASIC_ERROR.log を確認してください。"},
  };
  for (const Case& c : cases) {
    // The stub prints a count of 5 even when it fails. The zero count below shows that the answer
    // of a failed run is not used.
    python("COUNT\t5\n", c.status, c.err);
    rt_clear_recoverable_error();
    // In the table "image could not be loaded" is also the tail of the base and target image
    // texts, so the longer texts have to be recognised first or those cases would get the general
    // image message.
    cmd_opencv_to_hash("h", "MOTIONDETECT", "a.png", "b.png", 0, 0);
    ASSERT_EQ(rt_recoverable_error()->code, 5001) << c.err;
    EXPECT_STREQ(rt_recoverable_error()->message, c.message) << c.err;
    EXPECT_STREQ(rt_recoverable_error()->command, "OPENCV");
    EXPECT_STREQ(rt_recoverable_error()->category, "OPENCV");
    // A failed call still fills the hash, so a program can read count, flag and the file names
    // without checking first. With no rectangle, x is null, which is stored as NaN.
    EXPECT_EQ(hash_get_number("h", "count"), 0);
    EXPECT_EQ(hash_get_number("h", "flag"), 0);
    EXPECT_STREQ(hash_get_text("h", "opencvVersion"), "unknown");
    EXPECT_STREQ(hash_get_text("h", "baseImage"), "a.png");
    EXPECT_TRUE(std::isnan(hash_get_number("h", "x")));
  }
  // With the tool switched off, the numeric form returns 0 and reports the general message under
  // the same code 5001.
  rt_tool_settings_override(ToolId::kPython, stub_->path().c_str(), 1);
  rt_clear_recoverable_error();
  EXPECT_EQ(cmd_opencv("hasface", "a.png", nullptr, 0, 0), 0);
  EXPECT_EQ(rt_recoverable_error()->code, 5001);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "OPENCV failed / 【OPENCVエラー】処理に失敗しました。__BASIC_ERROR.log を確認してください。");
}

TEST_F(Opencv, VersionNoteOnce) {
  python("VERSION\t4.6.0\nCOUNT\t0\n");
  cmd_opencv("HASFACE", "a.png", nullptr, 0, 0);
  cmd_opencv("HASFACE", "a.png", nullptr, 0, 0);
  const std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  const std::string line = "[NOTE] OPENCV python=" + stub_->path() + " version=4.6.0";
  // The second search starts one character after the first hit, so it finds a note only if the
  // second call wrote another.
  const size_t at = notes.find(line);
  ASSERT_NE(at, std::string::npos) << notes;
  EXPECT_EQ(notes.find("[NOTE] OPENCV", at + 1), std::string::npos) << notes;
}

TEST_F(Opencv, FormMismatchesAreFatal) {
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { cmd_opencv("FACEDETECT", "a", "", 0, 0); },
       "OPENCV() numeric form supports HASPERSON / HASFACE / HASMOTION / HASTEMPLATE / 【OPENCVエラー】数値形式は "
       "HASPERSON / HASFACE / HASMOTION / HASTEMPLATE に対応しています。"},
      {[] { cmd_opencv_to_hash("h", "hasface", "a", "", 0, 0); },
       "OPENCV() hash form supports PERSONDETECT / FACEDETECT / CASCADE / MOTIONDETECT / CONTOURS / TEMPLATE / "
       "【OPENCVエラー】連想配列形式は PERSONDETECT / FACEDETECT / CASCADE / MOTIONDETECT / CONTOURS / TEMPLATE "
       "に対応しています。"},
      {[] { cmd_opencv("顔あり ", "a", "", 0, 0); }, "OPENCV failed: unsupported mode / 【OPENCVエラー】未対応のモードです。"},
      {[] { cmd_opencv_to_hash("h", "nothing", "a", "", 0, 0); },
       "OPENCV failed: unsupported mode / 【OPENCVエラー】未対応のモードです。"},
      {[] { cmd_opencv_to_hash("h", "cascade", nullptr, "a.png", 0, 0); },
       "OPENCV failed: CASCADE requires XML path / 【OPENCVエラー】CASCADE では XML パスが必要です。"},
  };
  // EXPECT_EXIT runs the call in a child process, so the fatal stop ends that child and the loop
  // goes on. In the CASCADE row the null stands where the XML path belongs; the picture is the
  // second text in that mode.
  for (const Case& c : cases) EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), exact(c.message));
}

TEST_F(Opencv, TextsStayTextsAndTheRunFolderIsPrivate) {
  // A Python that reports how its script and folder were made, then answers.
  const std::string dir = dir_.path() + "/py2";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/python";
  // The stub leaves at once when asked for --version, so the two record files describe the real
  // call. It writes the mode of the script's folder, then that of the script, then one line per
  // argument. Had a shell split or run the text, the argument list would differ.
  orvtest::write_file(path, "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n"
                            "stat -c '%a' \"$(dirname \"$1\")\" \"$1\" > '" + dir + "/modes'\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dir + "/args'\n"
                            "echo 'COUNT\t1'\n");
  chmod(path.c_str(), 0755);
  rt_tool_settings_override(ToolId::kPython, path.c_str(), 0);
  // A file planted at a fixed name in the temporary folder is neither run nor touched.
  const std::string planted = tmp_dir_ + "/orvalinde_opencv_bridge.py";
  orvtest::write_file(planted, "import os; open('PWNED', 'w')\n");
  const std::string hostile = "a b \"q\" 'q' $(touch PWNED) `touch PWNED` 100% ; touch PWNED";
  EXPECT_EQ(cmd_opencv("HASTEMPLATE", hostile.c_str(), "-x.png", 0.25, 0), -1);
  EXPECT_EQ(orvtest::read_file(dir + "/modes"), "700\n600\n");
  std::istringstream args(orvtest::read_file(dir + "/args"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(args, l);) lines.push_back(l);
  // Script, mode, two texts and two numbers. The hostile text has no line break, so each argument
  // takes exactly one line.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find(tmp_dir_ + "/ovl.opencv."), std::string::npos);
  // The recorded script path lies in a run folder that must be gone once the call returns.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(lines[0]).parent_path()));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"HASTEMPLATE", hostile, "-x.png", "0.25", "0"}));
  EXPECT_EQ(orvtest::read_file(planted), "import os; open('PWNED', 'w')\n");
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
  std::filesystem::remove(planted);
}

TEST_F(Opencv, NothingLeftAfterAFatalStop) {
  python("COUNT\t1\n");
  EXPECT_EXIT(cmd_opencv_to_hash("1bad", "CONTOURS", "a.png", nullptr, 0, 0), ::testing::ExitedWithCode(1), "");
  // "1bad" is refused as a hash name only after Python has answered: the stub counted one call,
  // made in the child process. A run folder therefore existed at the fatal stop, and the empty
  // listing shows it was removed on the way out.
  EXPECT_EQ(stub_->calls(), 1);
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
}

// ---- The real bridge under Debian's python3-opencv ----

constexpr char kPython[] = "/usr/bin/python3";

// Each call starts Python and imports cv2 again: a few seconds per test.
class OpencvSlow : public Opencv {
 protected:
  void SetUp() override {
    Opencv::SetUp();
    // Without cv2 the macro returns from SetUp here, before the real Python is selected and the
    // pictures are drawn.
    ORVTEST_NEED_PEER(orvtest::have_python_modules("cv2"), "python3-opencv");
    rt_tool_settings_override(ToolId::kPython, kPython, 0);
    // Synthetic pictures drawn with cv2.
    ASSERT_EQ(orvtest::run_command(std::string(kPython) + " -c \"import cv2, numpy as np\n"
                                   "a = np.zeros((120, 160, 3), np.uint8)\n"
                                   "cv2.rectangle(a, (10, 10), (40, 30), (255, 255, 255), -1)\n"
                                   "cv2.circle(a, (100, 70), 20, (200, 200, 200), -1)\n"
                                   "cv2.rectangle(a, (120, 100), (124, 104), (255, 255, 255), -1)\n"
                                   "cv2.imwrite('shapes.png', a)\n"
                                   "b = a.copy(); cv2.rectangle(b, (60, 80), (90, 110), (180, 180, 180), -1)\n"
                                   "cv2.imwrite('moved.png', b)\n"
                                   "cv2.imwrite('patch.png', a[55:90, 80:120])\n"
                                   "cv2.imwrite('small.png', a[0:32, 0:32])\""),
              0);
  }
  // The rectangles the same cv2 calls give directly, one "x y w h area score" line each.
  std::vector<std::vector<double>> direct(const std::string& code) {
    std::string out;
    // findContours returns two or three values depending on the OpenCV version, and the contours
    // are second from the end in both. The sort by falling area, then y, then x gives the order in
    // which the bridge numbers its rectangles. The code passed in has to leave its rows in r.
    const std::string script = "import cv2, numpy as np\n"
                               "def rects(b, m):\n"
                               "  cs = cv2.findContours(b, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_SIMPLE)[-2]\n"
                               "  r = [(*cv2.boundingRect(c), cv2.contourArea(c), 1.0) for c in cs if cv2.contourArea(c) >= m]\n"
                               "  return sorted(r, key=lambda t: (-t[4], t[1], t[0]))\n" +
                               code + "for t in r: print(' '.join(repr(float(v)) for v in t))\n";
    orvtest::write_file("direct.py", script);
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(orvtest::run_command(std::string(kPython) + " direct.py", &out), 0);
    std::vector<std::vector<double>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      rows.push_back(row);
    }
    return rows;
  }
  void expect_hash(const char* hash, const std::vector<std::vector<double>>& rows) {
    // A different count ends this helper before the loop, so a row is not compared with keys of a
    // rectangle that does not exist.
    ASSERT_EQ(hash_get_number(hash, "count"), static_cast<double>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      int f = 0;
      for (const char* key : {"x", "y", "width", "height"})
        EXPECT_EQ(hash_get_number(hash, (key + n).c_str()), rows[i][f++]) << key << n;
      // The answer line carries the area and the score to six places.
      EXPECT_NEAR(hash_get_number(hash, ("area" + n).c_str()), rows[i][4], 1e-6) << n;
      EXPECT_NEAR(hash_get_number(hash, ("score" + n).c_str()), rows[i][5], 1e-6) << n;
    }
  }
};

TEST_F(OpencvSlow, DetectionsEqualDirectCalls) {
  cmd_opencv_to_hash("c", "CONTOURS", "shapes.png", nullptr, 100, 10);
  expect_hash("c", direct("g = cv2.cvtColor(cv2.imread('shapes.png'), cv2.COLOR_BGR2GRAY)\n"
                          "r = rects(cv2.threshold(g, 100, 255, cv2.THRESH_BINARY)[1], 10)\n"));
  // Two empty results would also be equal, so this makes sure that something was found.
  EXPECT_GT(hash_get_number("c", "count"), 1);
  // The -1 arguments take the defaults of the mode, which the direct code spells out as threshold
  // 25 and minimum area 64.
  cmd_opencv_to_hash("m", "MOTIONDETECT", "shapes.png", "moved.png", -1, -1);
  expect_hash("m", direct("a = cv2.cvtColor(cv2.imread('shapes.png'), cv2.COLOR_BGR2GRAY)\n"
                          "b = cv2.cvtColor(cv2.imread('moved.png'), cv2.COLOR_BGR2GRAY)\n"
                          "d = cv2.threshold(cv2.absdiff(a, b), 25, 255, cv2.THRESH_BINARY)[1]\n"
                          "r = rects(cv2.dilate(d, None, iterations=2), 64)\n"));
  EXPECT_EQ(cmd_opencv("HASMOTION", "shapes.png", "moved.png", -1, -1), -1);
  EXPECT_EQ(cmd_opencv("HASMOTION", "shapes.png", "shapes.png", -1, -1), 0);
  // The patch was cut from this same picture, so it matches where it was taken and passes the
  // default score of 0.8. Its area is that of the patch, 40 * 35 = 1400.
  cmd_opencv_to_hash("t", "TEMPLATE", "shapes.png", "patch.png", -1, 0);
  expect_hash("t", direct("i = cv2.cvtColor(cv2.imread('shapes.png'), cv2.COLOR_BGR2GRAY)\n"
                          "p = cv2.cvtColor(cv2.imread('patch.png'), cv2.COLOR_BGR2GRAY)\n"
                          "_, s, _, at = cv2.minMaxLoc(cv2.matchTemplate(i, p, cv2.TM_CCOEFF_NORMED))\n"
                          "r = [(at[0], at[1], p.shape[1], p.shape[0], p.shape[0] * p.shape[1], s)] if s >= 0.8 else []\n"));
  EXPECT_EQ(cmd_opencv("HASTEMPLATE", "shapes.png", "patch.png", -1, 0), -1);
  EXPECT_EQ(cmd_opencv("HASTEMPLATE", "small.png", "shapes.png", -1, 0), 0);  // template larger than the image
}

TEST_F(OpencvSlow, CascadesAndPeopleRun) {
  rt_clear_recoverable_error();
  cmd_opencv_to_hash("f", "FACEDETECT", "shapes.png", nullptr, 0, 0);
  // A failed call gives a count of 0 too, so the error code is what tells "ran and found nothing"
  // from "did not run".
  EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
  EXPECT_STREQ(hash_get_text("f", "mode"), "FACEDETECT");
  EXPECT_EQ(hash_get_number("f", "count"), 0);
  const char* xml = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
  // The cascade file is looked for at a fixed system path, and the explicit CASCADE call is tried
  // where it is installed.
  if (orvtest::file_exists(xml)) {
    cmd_opencv_to_hash("k", "CASCADE", xml, "shapes.png", 0, 0);
    EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
    EXPECT_STREQ(hash_get_text("k", "cascade"), xml);
  }
  cmd_opencv_to_hash("p", "PERSONDETECT", "small.png", nullptr, 0, 0);
  EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
  EXPECT_EQ(hash_get_number("p", "count"), 0);
  cmd_opencv_to_hash("x", "CONTOURS", "missing.png", nullptr, 0, 0);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "OPENCV failed: image could not be loaded / 【OPENCVエラー】画像を読み込めません。");
  cmd_opencv_to_hash("x", "CASCADE", "missing.xml", "shapes.png", 0, 0);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "OPENCV failed: cascade XML could not be loaded / 【OPENCVエラー】カスケードXMLを読み込めません。");
}

}  // namespace
