// RENDER3D, RENDER3DINFO and RENDER3DSEQUENCE: option checks, staging, argument vectors,
// error reports and results against stub renderers that record how they were called; the
// run folders, their sweep and their safety; and real POV-Ray and Blender renders compared
// with the same renders made by hand (suites ending in Slow).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/position.h"
#include "runtime/core/text.h"
#include "runtime/core/tool_settings.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/render3d.h"
#include "runtime/platform/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvtest::exact;
using orvtest::file_exists;
using orvtest::read_file;
using orvtest::write_file;

// A complete scene of three lines. The stub copies it without reading it, so tests compare the
// staged text with it byte for byte; real POV-Ray draws a sphere in the middle of the picture, in
// front of an empty background.
constexpr char kScene[] =
    "camera { location <0, 0, -3> look_at <0, 0, 0> }\n"
    "light_source { <2, 4, -3> color rgb 1 }\n"
    "sphere { <0, 0, 0>, 1 pigment { color rgb <1, 0.2, 0.1> } }\n";

// POV-Ray stand-in: records its arguments, working folder, the scene link's target and the
// staged scene, prints a log line and copies render.png from its folder when one is there.
constexpr char kPovrayStub[] = R"STUB(#!/bin/sh
d="$(dirname "$0")"
case "$1" in --help) exit "$(cat "$d/version_exit" 2>/dev/null || echo 0)";; esac
n=$(cat "$d/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$d/count"
for a in "$@"; do printf '%s\n' "$a"; done > "$d/args.$n"
pwd > "$d/cwd.$n"
[ -L scene.pov ] && readlink scene.pov > "$d/scene_link.$n"
[ -L include_source ] && readlink include_source > "$d/include_source.$n"
[ -L include_path ] && readlink include_path > "$d/include_path.$n"
[ -f render.pov ] && cp render.pov "$d/staged.$n"
echo "stub povray log line"
[ -f "$d/render.png" ] && cp "$d/render.png" render.png
exit "$(cat "$d/exit_code" 2>/dev/null || echo 0)"
)STUB";

// Blender stand-in: records its arguments and script, runs the script's prelude to learn
// the paths, prints log.txt and copies render.png / info.txt to where the script would
// write them; with "frames" present writes the sequence frames start..end.
constexpr char kBlenderStub[] = R"STUB(#!/usr/bin/python3
import os, shutil, sys
d = os.path.dirname(os.path.abspath(__file__))
if "--version" in sys.argv:
    sys.exit(int(open(os.path.join(d, "version_exit")).read()) if os.path.exists(os.path.join(d, "version_exit")) else 0)
count = os.path.join(d, "count")
n = int(open(count).read()) + 1 if os.path.exists(count) else 1
open(count, "w").write(str(n))
open(os.path.join(d, "args.%d" % n), "w").write("\n".join(sys.argv[1:]) + "\n")
script = sys.argv[sys.argv.index("--python") + 1]
shutil.copy(script, os.path.join(d, "script.%d" % n))
ns = {}
exec(open(script, encoding="utf-8").read().split("\n\n", 1)[0], ns)
if os.path.exists(os.path.join(d, "log.txt")):
    sys.stdout.write(open(os.path.join(d, "log.txt")).read())
if ns.get("output_path") and os.path.exists(os.path.join(d, "render.png")):
    shutil.copy(os.path.join(d, "render.png"), ns["output_path"])
if ns.get("info_path") and os.path.exists(os.path.join(d, "info.txt")):
    shutil.copy(os.path.join(d, "info.txt"), ns["info_path"])
if os.path.exists(os.path.join(d, "frames")) and ns.get("sequence_mode"):
    first = int(ns["sequence_start"] if ns["sequence_start"] is not None else 1)
    last = int(ns["sequence_end"] if ns["sequence_end"] is not None else 3)
    skip = open(os.path.join(d, "frames")).read().strip()
    for f in range(first, last + 1):
        if str(f) != skip:
            shutil.copy(os.path.join(d, "render.png"), ns["sequence_prefix"] + str(f).zfill(ns["sequence_padding"]) + ".png")
sys.exit(int(open(os.path.join(d, "exit_code")).read()) if os.path.exists(os.path.join(d, "exit_code")) else 0)
)STUB";

// A stub renderer in its own folder.
class Stub {
 public:
  // The script finds its own folder from the path it was started by, so everything that steers or
  // records a run sits beside the renderer file. Each renderer needs its own folder, or their
  // counts and records would mix. Without the execute bit the runtime could not start it.
  Stub(const std::string& dir, const char* script) : dir_(dir), path_(dir + "/renderer") {
    fs::create_directories(dir_);
    write_file(path_, script);
    chmod(path_.c_str(), 0755);
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }
  // These files steer the next run: exit_code and version_exit set the status, render.png is the
  // picture to deliver, and Blender also reads log.txt, info.txt and frames. A file that is not
  // there means status 0, no picture and no extra output.
  void set(const std::string& file, const std::string& text) const { write_file(dir_ + "/" + file, text); }
  // The scripts answer --version before they count, so a check for the tool's presence does not
  // show up here. The count is kept on disk, so runs started from a child process of EXPECT_EXIT
  // are included.
  int calls() const { return file_exists(dir_ + "/count") ? std::stoi(read_file(dir_ + "/count")) : 0; }
  std::string get(const std::string& file) const {
    // A record that was not written reads as empty text, the same as an empty one.
    return file_exists(dir_ + "/" + file) ? read_file(dir_ + "/" + file) : std::string();
  }
  // Calls are numbered from 1. The stub ends each argument with a newline, so an empty argument
  // survives as an empty string, but an argument with a line break in it would come back as two.
  std::vector<std::string> args(int call) const {
    std::vector<std::string> out;
    std::string text = get("args." + std::to_string(call)), line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return out;
  }

 private:
  std::string dir_;
  std::string path_;
};

// A small RGBA PNG made by Python (2 x 1: opaque red, half-transparent blue).
std::string make_png(const std::string& path) {
  // The path stands between single quotes inside a double-quoted shell argument, so it must hold
  // no quotes of its own.
  const std::string cmd =
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGBA', (2, 1)); im.putpixel((0, 0), (255, 0, 0, 255)); "
      "im.putpixel((1, 0), (0, 0, 255, 128)); im.save('" + path + "')\"";
  EXPECT_EQ(orvtest::run_command(cmd), 0);
  return path;
}

// The samples of a pixel array from OPTION BASE.
std::vector<int> samples_of(const char* name) {
  std::vector<int> out;
  ArrayDesc* a = array_find(name);
  // An array that does not exist gives an empty list, which the comparison then reports, and not a
  // crash.
  if (!a) return out;
  // Elements are numbered from OPTION BASE, while used_count is just their number, so the base has
  // to be added to each index.
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < a->used_count; ++i) out.push_back(static_cast<int>(array_slot_number(a, base + i)));
  return out;
}

// The RGBA bytes of a PNG as Python's PIL decodes it.
std::vector<int> png_samples(const std::string& path) {
  std::string out;
  // Converting to RGBA gives four bytes per pixel whatever kind of PNG the renderer wrote, which
  // matches the layout of the pixel array.
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "sys.stdout.write(' '.join(str(b) for b in Image.open('" +
                                     path + "').convert('RGBA').tobytes()))\"",
                                 &out),
            0);
  std::vector<int> v;
  size_t pos = 0;
  // The last number has no space after it, so the end of the text stands in for one. For "255 0"
  // the first cut is at 3 and gives 255, the search goes on at 4, finds no space, takes 0 up to
  // the end at 5, and position 6 ends the loop.
  while (pos < out.size()) {
    size_t next = out.find(' ', pos);
    if (next == std::string::npos) next = out.size();
    v.push_back(std::stoi(out.substr(pos, next - pos)));
    pos = next + 1;
  }
  return v;
}

// True when Python compiles the script text.
bool python_compiles(const std::string& script) {
  orvtest::write_file("compiled.py", script);
  // compile() parses the text without running it, so a script that imports Blender's bpy can be
  // checked by an ordinary Python.
  return orvtest::run_command("/usr/bin/python3 -c \"compile(open('compiled.py').read(), 'compiled.py', 'exec')\"") == 0;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The length is compared first because the subtraction is unsigned and would wrap round for a
  // tail longer than the text.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Render3d : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    rt_basic_line = 40;
    // last_code() and last_message() report whatever error was noted last, so one left by an
    // earlier test has to go.
    rt_clear_recoverable_error();
  }
  void TearDown() override {
    rt_tool_settings_override_clear();
    MediaTest::TearDown();
  }
  Stub& povray() {
    // Writes a new stub and makes the runtime use it. The POV-Ray and Blender stubs live in
    // different folders and override different settings, so a test may hold both.
    pov_ = std::make_unique<Stub>(dir_.path() + "/pov", kPovrayStub);
    rt_tool_settings_override(ToolId::kPovray, pov_->path().c_str(), 0);
    return *pov_;
  }
  Stub& blender() {
    blender_ = std::make_unique<Stub>(dir_.path() + "/blender", kBlenderStub);
    rt_tool_settings_override(ToolId::kBlender, blender_->path().c_str(), 0);
    return *blender_;
  }
  static std::string last_message() {
    const RecoverableError* e = rt_recoverable_error();
    // Empty after a success: the message text counts only while the code is not 0.
    return e && e->code ? e->message : "";
  }
  static int last_code() {
    const RecoverableError* e = rt_recoverable_error();
    return e ? e->code : 0;
  }
  // The folder POV-Ray runs live in.
  std::string pov_base() const { return tmp_dir_ + "/" + render3d_temp_base_name(); }
  std::unique_ptr<Stub> pov_;
  std::unique_ptr<Stub> blender_;
};

using Render3dSlow = Render3d;

// ---- POV-Ray against the stub ---------------------------------------------------------------

TEST_F(Render3d, PovrayArgumentsForEachSourceKind) {
  // The third argument of cmd_render3d says what the source is: 0 a file path, 1 the scene text
  // itself, 2 the name of a string array. The renderer word is taken in any letter case, with or
  // without the hyphen. The stub delivers a picture, so the three calls succeed and their records
  // can be compared.
  Stub& stub = povray();
  make_png(stub.dir() + "/render.png");
  write_file("scene.pov", kScene);
  // The bound 1 gives elements 0 and 1, one for each line of the staged scene.
  cmd_dim("lines", 1);
  array_set_string_at("lines", 0, "// first");
  array_set_number_at("lines", 1, 0.1);

  cmd_render3d("POVRAY", "scene.pov", 0, "", "img", 40);
  cmd_render3d("pov-ray", kScene, 1, "", "img", 40);
  cmd_render3d("PoV-rAy", "lines", 2, "", "img", 40);
  ASSERT_EQ(stub.calls(), 3) << last_message();
  EXPECT_EQ(last_code(), 0);
  const std::vector<std::string> tail = {"+Orender.png", "+FN", "-D"};
  // Without options the arguments end with -D; kind 0 reaches POV-Ray as a link to the file.
  EXPECT_EQ(stub.args(1), (std::vector<std::string>{"scene.pov", "+Orender.png", "+FN", "-D"}));
  EXPECT_EQ(stub.get("scene_link.1"), dir_.path() + "/scene.pov\n");
  EXPECT_EQ(stub.args(2), (std::vector<std::string>{"render.pov", "+Orender.png", "+FN", "-D"}));
  EXPECT_EQ(stub.get("staged.2"), kScene);
  // A number element becomes its shortest text line.
  EXPECT_EQ(stub.get("staged.3"), "// first\n0.1\n");
  // POV-Ray ran in its run folder, which is gone again.
  EXPECT_NE(stub.get("cwd.1").find(pov_base() + "/run_"), std::string::npos);
  EXPECT_FALSE(fs::exists(pov_base()));
  // The half-transparent blue keeps its alpha of 128 and its full colour value: the samples are
  // not multiplied by the alpha.
  EXPECT_EQ(samples_of("img"), (std::vector<int>{255, 0, 0, 255, 0, 0, 255, 128}));
  ArrayDesc* img = array_find("img");
  EXPECT_EQ(img->width, 2);
  EXPECT_EQ(img->image.valueMax, 255);
  EXPECT_EQ(img->image.hasAlpha, 1);
}

TEST_F(Render3d, PovrayOptionsAndTransparentBackground) {
  // A transparent background needs one more statement in the scene, so the file is staged as a
  // copy named render.pov and not linked. The copy lies in the run folder, away from its include
  // files, so the source's own folder is added to the search path. Both folders reach POV-Ray
  // under the fixed link names, and the space in "src dir" does not appear in an argument.
  Stub& stub = povray();
  make_png(stub.dir() + "/render.png");
  fs::create_directories("src dir");
  write_file("src dir/scene.pov", kScene);
  fs::create_directories("inc");
  // 16384 and 1 are the ends of the allowed size range and 11 is the highest quality;
  // PovrayFatalInput tries the values just outside.
  hash_set_number("o", "width", 16384);
  hash_set_number("o", "height", 1);
  hash_set_number("o", "quality", 11);
  hash_set_number("o", "backgroundA", 0);
  hash_set_string("o", "includePath", "inc");
  cmd_render3d("POVRAY", "src dir/scene.pov", 0, "o", "img", 40);
  ASSERT_EQ(stub.calls(), 1) << last_message();
  EXPECT_EQ(stub.args(1), (std::vector<std::string>{"render.pov", "+Orender.png", "+FN", "-D", "+W16384", "+H1", "+Q11",
                                                    "+UA", "+Linclude_source", "+Linclude_path"}));
  EXPECT_TRUE(ends_with(stub.get("staged.1"), "\nbackground { color rgbt <0, 0, 0, 1> }\n"));
  // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
  // with". The same idiom is used for log texts below.
  EXPECT_EQ(stub.get("staged.1").rfind(kScene, 0), 0u);
  EXPECT_EQ(stub.get("include_source.1"), dir_.path() + "/src dir\n");
  EXPECT_EQ(stub.get("include_path.1"), dir_.path() + "/inc\n");

  // 128 renders the given file itself, without +UA.
  hash_clear_by_name("o");
  hash_set_number("o", "backgroundA", 128);
  cmd_render3d("POVRAY", "src dir/scene.pov", 0, "o", "img", 40);
  EXPECT_EQ(stub.args(2), (std::vector<std::string>{"scene.pov", "+Orender.png", "+FN", "-D"}));
  EXPECT_EQ(stub.get("scene_link.2"), dir_.path() + "/src dir/scene.pov\n");

  // Kind 1 with a transparent background: the statement is appended to the text.
  hash_clear_by_name("o");
  hash_set_number("o", "backgroundA", 0);
  cmd_render3d("POVRAY", "sphere{0,1}", 1, "o", "img", 40);
  EXPECT_EQ(stub.get("staged.3"), "sphere{0,1}\nbackground { color rgbt <0, 0, 0, 1> }\n");
  // In rgbt the last number is the transmittance, so 1 is fully transparent, and +UA makes POV-Ray
  // write the alpha channel that carries it into the PNG.
  EXPECT_EQ(stub.args(3).back(), "+UA");
}

// Wrong options for POV-Ray stop the program. Width and height come as a pair of whole numbers
// from 1 to 16384, quality is a whole number from 0 to 11 and backgroundA one from 0 to 255.
// Fractions and NaN are refused, not rounded.
TEST_F(Render3d, PovrayFatalInput) {
  povray();
  struct Case {
    const char* key1;
    double v1;
    const char* key2;
    double v2;
    const char* message;
  } cases[] = {
      {"width", 640, nullptr, 0,
       "RENDER3D failed: width and height must be specified together / 【RENDER3Dエラー】width と height は両方指定してください。"},
      {"height", 480, nullptr, 0,
       "RENDER3D failed: width and height must be specified together / 【RENDER3Dエラー】width と height は両方指定してください。"},
      {"width", 640.5, "height", 480,
       "RENDER3D failed: invalid output size / 【RENDER3Dエラー】width と height は 1〜16384 の整数で指定してください。"},
      {"width", 16385, "height", 1,
       "RENDER3D failed: invalid output size / 【RENDER3Dエラー】width と height は 1〜16384 の整数で指定してください。"},
      {"width", 0, "height", 1,
       "RENDER3D failed: invalid output size / 【RENDER3Dエラー】width と height は 1〜16384 の整数で指定してください。"},
      {"quality", 12, nullptr, 0,
       "RENDER3D failed: invalid quality / 【RENDER3Dエラー】quality は 0〜11 の整数で指定してください。"},
      {"quality", NAN, nullptr, 0,
       "RENDER3D failed: invalid quality / 【RENDER3Dエラー】quality は 0〜11 の整数で指定してください。"},
      {"backgroundA", 255.5, nullptr, 0,
       "RENDER3D failed: invalid backgroundA / 【RENDER3Dエラー】backgroundA は 0〜255 の整数で指定してください。"},
      {"backgroundA", -1, nullptr, 0,
       "RENDER3D failed: invalid backgroundA / 【RENDER3Dエラー】backgroundA は 0〜255 の整数で指定してください。"},
  };
  for (const Case& c : cases) {
    // Without this the width of the first row would still be there in the second, would form a
    // pair with its height, and the expected message would not come.
    hash_clear_by_name("o");
    hash_set_number("o", c.key1, c.v1);
    if (c.key2) hash_set_number("o", c.key2, c.v2);
    // The child process inherits the hash as it was filled here, stops in its own copy and leaves
    // this process running for the next row.
    EXPECT_EXIT(cmd_render3d("POVRAY", kScene, 1, "o", "img", 40), ::testing::ExitedWithCode(1), exact(c.message))
        << c.key1 << " " << c.v1;
  }
  EXPECT_EXIT(cmd_render3d("POVRAY", "", 1, "", "img", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3D failed: POV-Ray source is empty / 【RENDER3Dエラー】POV-Ray の入力が空です。"));
  // Kinds are 0, 1 and 2; any other number is a mistake in the call.
  EXPECT_EXIT(cmd_render3d("POVRAY", kScene, 3, "", "img", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3D failed: invalid POV-Ray source / 【RENDER3Dエラー】POV-Ray の入力形式が不正です。"));
}

TEST_F(Render3d, PovrayWithoutPictureWritesTheErrorReport) {
  // The stub has no picture to deliver but ends with status 0, so this shows that a status of 0
  // alone does not count as a success.
  Stub& stub = povray();
  // Four elements without a picture size. The width of 0 checked below shows that the failed
  // render did not touch them.
  cmd_dim("img", 3);
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_code(), kRender3dErrorCode);
  EXPECT_EQ(last_message(), "POV-Ray did not produce a valid PNG image");
  EXPECT_EQ(rt_recoverable_error()->line, 40);
  EXPECT_STREQ(rt_recoverable_error()->command, "RENDER3D");
  const std::string log = read_file(kRender3dErrorLog);
  // The report starts with the message in both languages, then gives the command line, and ends
  // with what the renderer itself printed. The scene as it was staged is kept in a second file,
  // because the run folder is removed.
  EXPECT_EQ(log.rfind("RENDER3D failed: POV-Ray did not produce a valid PNG image\n【RENDER3Dエラー】", 0), 0u) << log;
  EXPECT_NE(log.find("command=\"" + stub.path() + "\" \"render.pov\" \"+Orender.png\" \"+FN\" \"-D\""),
            std::string::npos)
      << log;
  EXPECT_TRUE(ends_with(log, "stub povray log line\n")) << log;
  EXPECT_EQ(read_file(kRender3dErrorScript), kScene);
  EXPECT_EQ(array_find("img")->width, 0);  // the target is left as it was
  EXPECT_FALSE(fs::exists(pov_base()));

  // A non-zero exit and an undecodable picture.
  stub.set("exit_code", "3");
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_message(), "POV-Ray exited with status 3");
  stub.set("exit_code", "0");
  // The status is 0 and a file is there, but it does not decode as PNG; it gets the same message
  // as a missing picture.
  stub.set("render.png", "not a png");
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_message(), "POV-Ray did not produce a valid PNG image");
}

// These mistakes are found while the run folder is being prepared. They are recoverable and leave
// a report headed by the detail, but POV-Ray is not started and the folder is gone afterwards.
TEST_F(Render3d, PovrayStagingDetails) {
  Stub& stub = povray();
  struct Case {
    const char* source;
    int32_t kind;
    const char* include;
    const char* detail;
  } cases[] = {
      {"missing.pov", 0, nullptr, "source file could not be opened"},
      {"no_array", 2, nullptr, "string array source is not available"},
      {kScene, 1, "", "includePath is empty"},
  };
  for (const Case& c : cases) {
    hash_clear_by_name("o");
    // A null leaves the option out, while an empty string sets it to nothing; only the second is
    // an error.
    if (c.include) hash_set_string("o", "includePath", c.include);
    cmd_render3d("POVRAY", c.source, c.kind, "o", "img", 40);
    EXPECT_EQ(last_message(), c.detail);
    EXPECT_EQ(read_file(kRender3dErrorLog).rfind(std::string("RENDER3D failed: ") + c.detail + "\n", 0), 0u);
  }
  EXPECT_EQ(stub.calls(), 0);
  EXPECT_FALSE(fs::exists(pov_base()));
}

TEST_F(Render3d, PovrayDisabledOrMissingStartsNothing) {
  Stub& stub = povray();
  // The path still leads to a working stub, so the last argument 1 alone is what stops the call.
  rt_tool_settings_override(ToolId::kPovray, stub.path().c_str(), 1);
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_code(), kRender3dErrorCode);
  EXPECT_EQ(last_message(), "RENDER3D failed: POV-Ray is disabled by envset.txt / 【RENDER3Dエラー】envset.txt により "
                            "POV-Ray は無効化されています。");
  rt_tool_settings_override(ToolId::kPovray, (dir_.path() + "/no-such-povray").c_str(), 0);
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_message(), "RENDER3D failed: POV-Ray is not available / 【RENDER3Dエラー】POV-Ray が利用できません。"
                            "envset.txt を確認してください。");
  EXPECT_EQ(stub.calls(), 0);
  // No renderer ran, so there is no output to report and no log file is written.
  EXPECT_FALSE(file_exists(kRender3dErrorLog));
}

// ---- Run folders, the sweep and their safety -------------------------------------------------

// A run folder with a marker of the given text, its time set, and the leftovers of every kind.
std::string plant_run(const std::string& base, const std::string& name, const char* marker, int64_t mtime,
                      bool leftovers = true) {
  const std::string run = base + "/" + name;
  fs::create_directories(run);
  // A null marker makes a folder without one. Together with the seven leftover files a marked
  // folder holds 8 entries and an unmarked one 7, which are the counts the sweep test looks for.
  if (marker) write_file(run + "/" + kRender3dMarkerName, marker);
  if (leftovers)
    for (const char* f : {"render.py", "render.png", "blender.log", "render.pov", "povray.log", "info.py", "info.txt"})
      write_file(run + "/" + f, "x");
  // The time is set after the file is written, because writing would set it to now. The marker is
  // the file whose time is changed, so the age of a run is taken from it and not from the folder.
  if (marker) {
    const std::string cmd = "touch -d @" + std::to_string(mtime) + " '" + run + "/" + kRender3dMarkerName + "'";
    EXPECT_EQ(orvtest::run_command(cmd), 0);
  }
  return run;
}

// Each folder differs from the first in one point: a second younger, no marker, another program's
// marker text, a name that does not start with run_, or a file that is not a leftover of ours. The
// first must go whole, the next four must stay whole, and the last loses only the known files.
TEST_F(Render3d, StaleRunBoundaryWithInjectedClock) {
  const std::string base = dir_.path() + "/base";
  const int64_t t = 1700000000;
  const std::string marker = std::string(kRender3dMarkerText) + "\n";
  const std::string old_run = plant_run(base, "run_1_1_aaaaaa", marker.c_str(), t);
  const std::string young = plant_run(base, "run_1_2_bbbbbb", marker.c_str(), t + 1);
  const std::string no_marker = plant_run(base, "run_1_3_cccccc", nullptr, t);
  const std::string other = plant_run(base, "run_1_4_dddddd", "ORVALINDE RENDER2D temporary directory\n", t);
  const std::string not_run = plant_run(base, "keep_1_5", marker.c_str(), t);
  const std::string extra = plant_run(base, "run_1_6_eeeeee", marker.c_str(), t);
  write_file(extra + "/user.txt", "mine");

  // The clock is passed in, so the ages are exact: the old run is 86400 seconds old and the young
  // one 86399.
  render3d_cleanup_stale_runs_at(base.c_str(), t + kRender3dStaleSeconds);
  EXPECT_FALSE(fs::exists(old_run));  // exactly a day old: swept with every leftover file
  EXPECT_EQ(mediatest::list_dir(young).size(), 8u);  // 86399 seconds: kept whole
  EXPECT_EQ(mediatest::list_dir(no_marker).size(), 7u);
  EXPECT_EQ(mediatest::list_dir(other).size(), 8u);
  EXPECT_EQ(mediatest::list_dir(not_run).size(), 8u);
  // Something else inside: our files go, the marker stays so a later sweep still knows it.
  EXPECT_EQ(mediatest::list_dir(extra), (std::vector<std::string>{kRender3dMarkerName, "user.txt"}));

  // A marker counts only with the whole text and as a file of its own. A text cut after 34
  // characters is refused, and so is a link, even one that leads to a genuine marker.
  EXPECT_TRUE(render3d_is_run_marker((young + "/" + kRender3dMarkerName).c_str()));
  EXPECT_FALSE(render3d_is_run_marker((other + "/" + kRender3dMarkerName).c_str()));
  write_file(young + "/short", std::string(kRender3dMarkerText).substr(0, 34));
  EXPECT_FALSE(render3d_is_run_marker((young + "/short").c_str()));
  fs::create_symlink(young + "/" + kRender3dMarkerName, young + "/link");
  EXPECT_FALSE(render3d_is_run_marker((young + "/link").c_str()));
}

TEST_F(Render3d, RenderSweepsDayOldRunsOfTheBase) {
  Stub& stub = povray();
  make_png(stub.dir() + "/render.png");
  const std::string base = pov_base();
  // Made by hand with mode 0700, because a render refuses a base folder that others can write to.
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string marker = std::string(kRender3dMarkerText) + "\n";
  const std::string stale = plant_run(base, "run_9_1_aaaaaa", marker.c_str(), now - 86400);
  // Ten seconds short of a day. This test runs on the real clock, so the margin keeps the folder
  // from reaching the limit while the test is still at work.
  const std::string kept = plant_run(base, "run_9_2_bbbbbb", marker.c_str(), now - 86390);
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(stub.calls(), 1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(kept + "/info.txt"));
  // The younger run is still inside, so the render could not remove the base and the test does it.
  fs::remove_all(base);
}

// The base has a predictable name in a folder other users may share, so it is used only when it is
// a real folder, belongs to this user and cannot be written by others. Each refusal gives the same
// message and starts nothing.
TEST_F(Render3d, BaseFolderMustBeOursAndPrivate) {
  Stub& stub = povray();
  const std::string base = pov_base();
  const std::string refused =
      "RENDER3D failed: temporary directory could not be created / 【RENDER3Dエラー】一時ディレクトリを作成できません。";
  // Writable by others.
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  // A separate chmod, because the mode given to mkdir is cut down by the umask and might not leave
  // the folder open to others.
  chmod(base.c_str(), 0777);
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_message(), refused);
  fs::remove(base);
  // A planted link to a folder elsewhere is not followed, whatever it points to.
  const std::string elsewhere = dir_.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  fs::create_directory_symlink(elsewhere, base);
  rt_clear_recoverable_error();
  cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
  EXPECT_EQ(last_message(), refused);
  // A base reached through the link would have received a run folder here.
  EXPECT_TRUE(mediatest::list_dir(elsewhere).empty());
  fs::remove(base);
  // Owned by another user (only root can hand a folder over).
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    // The folder is given to another user id while its mode stays 0700, so ownership is the only
    // reason left to refuse it.
    ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
    rt_clear_recoverable_error();
    cmd_render3d("POVRAY", kScene, 1, "", "img", 40);
    EXPECT_EQ(last_message(), refused);
    fs::remove(base);
  }
  EXPECT_EQ(stub.calls(), 0);
  // A fresh base is made private.
  make_png(stub.dir() + "/render.png");
  write_file(stub.dir() + "/exit_code", "0");
  Render3dRun run;
  // The run is opened directly and not through cmd_render3d, which removes its folder before it
  // returns and would leave nothing to look at.
  ASSERT_EQ(render3d_run_begin(&run, tmp_dir_.c_str(), render3d_temp_base_name(), "render.pov", "render.png",
                               "povray.log"),
            Render3dRunStatus::kOk);
  struct stat st;
  ASSERT_EQ(stat(base.c_str(), &st), 0);
  // The mask drops the bits for the file type and leaves the permissions: 0700 for the base and
  // the run folder, 0600 for the marker.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(run.dir, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(run.marker, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(run.marker), std::string(kRender3dMarkerText) + "\n");
  const std::string name = fs::path(run.dir).filename();
  // The process id is part of the folder name, so runs of different processes are told apart; the
  // second run below shows that one process also gets different names.
  const std::string prefix = "run_" + std::to_string(getpid()) + "_";
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  // Two runs of the same second get folders of their own.
  Render3dRun second;
  ASSERT_EQ(render3d_run_begin(&second, tmp_dir_.c_str(), render3d_temp_base_name(), "render.pov", "render.png",
                               "povray.log"),
            Render3dRunStatus::kOk);
  EXPECT_STRNE(run.dir, second.dir);
  // A name planted where we create a file is never written through.
  const std::string victim = dir_.path() + "/victim";
  write_file(victim, "keep");
  // The link takes the place of the script before it is created. Both ways of creating a file must
  // fail on a name that already exists and not open what it points to, which the unchanged victim
  // proves.
  fs::create_symlink(victim, run.script);
  EXPECT_FALSE(render3d_run_create_file(run.script));
  EXPECT_EQ(render3d_create_private_stream(run.script), nullptr);
  EXPECT_EQ(read_file(victim), "keep");
  // A fatal stop leaves the runs listed: the exit handler removes them.
  media_temps_remove_all();
  EXPECT_FALSE(fs::exists(run.dir));
  EXPECT_FALSE(fs::exists(second.dir));
  EXPECT_EQ(read_file(victim), "keep");
  fs::remove(base);
}

// ---- Shared helpers ------------------------------------------------------------------------

TEST_F(Render3d, PythonLiteralsReadBackByPython) {
  // Holds a backslash, both quote characters, both line-end characters, a letter outside ASCII,
  // shell syntax and a backslash followed by n. The last must come back as two characters and not
  // as a line break.
  const std::string text = "a\\b'c\"d\re\nf ü $(x) \\n";
  {
    FILE* f = std::fopen("prelude.py", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(render3d_write_py_string(f, "s", text.c_str()));
    // A null text is written as an empty string, while a number that is not given becomes None.
    EXPECT_TRUE(render3d_write_py_string(f, "empty", nullptr));
    EXPECT_TRUE(render3d_write_py_number(f, "n", true, 0.1));
    // The negative double furthest from zero, to show that the written digits read back as exactly
    // the same value.
    EXPECT_TRUE(render3d_write_py_number(f, "big", true, -1.7976931348623157e308));
    EXPECT_TRUE(render3d_write_py_number(f, "none", false, 0));
    // Python source has no literal for infinity or NaN. The function returns false and writes no
    // line, so neither name exists after the script has run.
    EXPECT_FALSE(render3d_write_py_number(f, "inf", true, INFINITY));
    EXPECT_FALSE(render3d_write_py_number(f, "nan", true, NAN));
    std::fclose(f);
  }
  std::string out;
  // Python runs the file and sends the text back as raw bytes, which keeps the terminal encoding
  // out of the comparison.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import sys; ns = {}; exec(open('prelude.py').read(), ns); "
                                 "sys.stdout.buffer.write(ns['s'].encode()); print(); print(repr(ns['empty'])); "
                                 "print(repr(ns['n'])); print(repr(ns['big'])); print(ns['none']); "
                                 "print('inf' in ns, 'nan' in ns)\"",
                                 &out),
            0);
  EXPECT_EQ(out, text + "\n''\n0.1\n-1.7976931348623157e+308\nNone\nFalse False\n");
}

TEST_F(Render3d, SourceDirectoryLogSearchAndOptions) {
  // The folder ends at the last slash. A backslash is an ordinary character in a name here, a path
  // without a slash lies in ".", and the slash of the root is kept.
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"a/b/c.pov", "a/b"}, {"/c.pov", "/"}, {"c.pov", "."}, {"a\\b/c\\d.pov", "a\\b/c"}, {"", "."}};
  char out[16];
  for (const Case& c : cases) {
    ASSERT_TRUE(render3d_source_directory(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.folder) << c.path;
  }
  // The 26 letters do not fit into 16 bytes. The function reports that and does not hand back a
  // shortened folder.
  EXPECT_FALSE(render3d_source_directory("abcdefghijklmnopqrstuvwxyz/x", out, sizeof out));

  write_file("tool.log", "first line\n" + std::string(5000, 'x') + "needle\nlast\n");
  EXPECT_TRUE(render3d_log_contains("tool.log", "first"));
  EXPECT_TRUE(render3d_log_contains("tool.log", "needle"));  // in the cut-off tail of a long line
  EXPECT_FALSE(render3d_log_contains("tool.log", "absent"));
  // An empty text counts as not found, although it would be part of any line; a missing log file
  // also counts as not found.
  EXPECT_FALSE(render3d_log_contains("tool.log", ""));
  EXPECT_FALSE(render3d_log_contains("missing.log", "first"));

  // The return value says whether the key exists, not whether its text is a number: "12.5" gives
  // 12.5, and "12 px" gives 0 but still true. A missing key or a missing hash gives false.
  hash_set_string("o", "t", "12.5");
  hash_set_string("o", "w", "12 px");
  double x = -1;
  EXPECT_TRUE(render3d_option_number("o", "t", &x));
  EXPECT_EQ(x, 12.5);
  EXPECT_TRUE(render3d_option_number("o", "w", &x));
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(render3d_option_number("o", "missing", &x));
  EXPECT_FALSE(render3d_option_number("nohash", "t", &x));
  EXPECT_EQ(hash_find("nohash"), nullptr);  // looked up, never created
  EXPECT_TRUE(text_ascii_equal_nocase("pov-ray", "POV-RAY"));
  EXPECT_FALSE(text_ascii_equal_nocase("POVRAY", nullptr));
  EXPECT_FALSE(text_ascii_equal_nocase("POVRAYS", "POVRAY"));
}

// ---- Blender against the stub ------------------------------------------------------------------

TEST_F(Render3d, DispatchAndBlenderArguments) {
  // Blender works through its arguments from left to right, so the scene has to come before
  // --python or the script would run without it. --disable-autoexec keeps Python stored inside a
  // scene file from running by itself. A VRM avatar is no scene file, so the script imports it and
  // the command line has one argument less.
  Stub& stub = blender();
  make_png(stub.dir() + "/render.png");
  write_file("scene.blend", "blend");
  write_file("avatar.vrm", "vrm");
  for (const char* word : {"BLENDER", "blender", "ブレンダー"}) cmd_render3d(word, "scene.blend", 0, "", "img", 40);
  cmd_render3d("vRm", "avatar.vrm", 0, "", "img", 40);
  ASSERT_EQ(stub.calls(), 4) << last_message();
  EXPECT_EQ(last_code(), 0);
  // The three spellings of the Blender word must lead to the same command line.
  for (int call = 1; call <= 3; ++call) {
    const std::vector<std::string> a = stub.args(call);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], "--background");
    EXPECT_EQ(a[1], "-noaudio");
    EXPECT_EQ(a[2], "--disable-autoexec");
    EXPECT_EQ(a[3], dir_.path() + "/scene.blend");  // the scene before --python
    EXPECT_EQ(a[4], "--python");
    EXPECT_TRUE(ends_with(a[5], "/render.py"));
    EXPECT_NE(stub.get("script." + std::to_string(call)).find("ORVALINDE RENDER3D: 7 after render"), std::string::npos);
  }
  const std::vector<std::string> vrm = stub.args(4);
  ASSERT_EQ(vrm.size(), 5u);  // the avatar is not on the command line
  EXPECT_EQ(vrm[3], "--python");
  const std::string script = stub.get("script.4");
  EXPECT_NE(script.find("ORVALINDE RENDER3D VRM: 7 after render"), std::string::npos);
  // The prelude leaves the unset size as None, and the VRM script then falls back to 640. Other
  // than for a scene file, there is no saved render size to use.
  EXPECT_NE(script.find("\nwidth = None\nheight = None\n"), std::string::npos);
  EXPECT_NE(script.find("if width is not None else 640"), std::string::npos);
  EXPECT_EQ(samples_of("img").size(), 8u);
  EXPECT_FALSE(fs::exists(kRender3dBaseName));

  EXPECT_EXIT(cmd_render3d("VRM", "x", 1, "", "img", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3D failed: Blender and VRM require #source path / 【RENDER3Dエラー】BLENDER と VRM の入力は "
                    "#ファイルパス で指定してください。"));
  EXPECT_EXIT(cmd_render3d("MAYA", "scene.blend", 0, "", "img", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3D failed: unsupported renderer / 【RENDER3Dエラー】対応していないレンダラーです。"));
  EXPECT_EXIT(cmd_render3d("BLENDER", "", 0, "", "img", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3D failed: source path is empty / 【RENDER3Dエラー】入力ファイルのパスが空です。"));
}

TEST_F(Render3d, BlenderPreludeHoldsTheOptions) {
  // A script starts with one assignment per line and a blank line ends that part. The fixed code
  // below it reads these names, and the stub runs the same part to learn where to put its files,
  // so the blank line must not move or appear earlier.
  Stub& stub = blender();
  make_png(stub.dir() + "/render.png");
  write_file("avatar.vrm", "vrm");
  hash_set_string("o", "vrma", "dance.vrma");
  hash_set_string("o", "expression", "happy");
  hash_set_number("o", "expressionValue", 0.25);
  hash_set_string("o", "camera", "Cam'1");
  hash_set_number("o", "lookAtX", 1.5);
  hash_set_number("o", "backgroundR", 1);
  hash_set_number("o", "backgroundG", 2);
  hash_set_number("o", "backgroundB", 3);
  cmd_render3d("VRM", "avatar.vrm", 0, "o", "img", 40);
  ASSERT_EQ(stub.calls(), 1) << last_message();
  const std::string script = stub.get("script.1");
  // The + 1 keeps the newline that ends the last assignment but not the blank line after it.
  const std::string prelude = script.substr(0, script.find("\n\n") + 1);
  // The lines before source_path name files in the run folder and change with each run, so the
  // comparison starts there. From then on names, order and number format are fixed: unset numbers
  // are None, unset texts are empty and the quote in the camera name is escaped.
  EXPECT_EQ(prelude.substr(prelude.find("\nsource_path")),
            "\nsource_path = 'avatar.vrm'\nvrma_path = 'dance.vrma'\ncamera_name = 'Cam\\'1'\n"
            "expression_name = 'happy'\nexpression_value = 0.25\nsequence_prefix = ''\nsequence_start = None\n"
            "sequence_end = None\nsequence_mode = False\nsequence_padding = 0\nx = None\ny = None\nz = None\n"
            "rx = None\nry = None\nrz = None\nlookAtX = 1.5\nlookAtY = None\nlookAtZ = None\nlens = None\n"
            "frame = None\nwidth = None\nheight = None\nbackgroundR = 1\nbackgroundG = 2\nbackgroundB = 3\n"
            "backgroundA = None\n");
  EXPECT_NE(script.find("def ovlnd_apply_expression"), std::string::npos);
  // A single VRM render must not contain the part that renders an animation.
  EXPECT_EQ(script.find("ORVALINDE RENDER3D VRM: 8 sequence setup"), std::string::npos);
  EXPECT_TRUE(python_compiles(script));
  // The scene renderer takes no VRMA or expression.
  write_file("scene.blend", "blend");
  hash_clear_by_name("o");
  // Unlike an expressionValue, which is refused for a scene file without an expression, a VRMA
  // path is accepted here and left out of the script.
  hash_set_string("o", "vrma", "dance.vrma");
  hash_set_number("o", "backgroundR", 10);  // accepted, without effect
  cmd_render3d("BLENDER", "scene.blend", 0, "o", "img", 40);
  ASSERT_EQ(stub.calls(), 2) << last_message();
  EXPECT_NE(stub.get("script.2").find("vrma_path = ''\n"), std::string::npos);
  EXPECT_TRUE(python_compiles(stub.get("script.2")));
}

// Wrong options stop the program with one general message, and the exact reason goes into the
// error log. The background colours are required as a set of three for VRM, while a scene file
// accepts a single one, as the test before this shows.
TEST_F(Render3d, BlenderInvalidOptions) {
  blender();
  write_file("scene.blend", "blend");
  write_file("avatar.vrm", "vrm");
  struct Case {
    const char* renderer;
    const char* source;
    const char* key;
    double value;
    const char* detail;
  } cases[] = {
      {"VRM", "avatar.vrm", "expressionValue", 0.5, "expressionValue requires expression"},
      {"BLENDER", "scene.blend", "expressionValue", 0.5, "expressionValue requires expression"},
      {"VRM", "avatar.vrm", "x", NAN, "invalid numeric option: x"},
      {"BLENDER", "scene.blend", "lookAtZ", INFINITY, "invalid numeric option: lookAtZ"},
      {"VRM", "avatar.vrm", "backgroundR", 10, "backgroundR, backgroundG and backgroundB must be specified together"},
      {"VRM", "avatar.vrm", "backgroundA", 255.5, "backgroundA must be an integer from 0 to 255"},
      {"BLENDER", "scene.blend", "backgroundA", 255.5, "backgroundA must be an integer from 0 to 255"},
      {"BLENDER", "scene.blend", "width", 32, "width and height must be specified together"},
      {"BLENDER", "scene.blend", "frame", -1, "frame must be an integer of 0 or greater"},
      {"BLENDER", "scene.blend", "lens", 0, "lens must be greater than zero"},
  };
  for (const Case& c : cases) {
    hash_clear_by_name("o");
    hash_set_number("o", c.key, c.value);
    // A call that wrongly returns would let the child run on. The exit with 0 ends it at once with
    // a status that cannot be taken for the expected 1.
    EXPECT_EXIT(
        {
          cmd_render3d(c.renderer, c.source, 0, "o", "img", 40);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        exact("RENDER3D failed: invalid options / 【RENDER3Dエラー】オプション指定を確認してください。"))
        << c.key;
    // The child's report stays behind in the shared working folder.
    EXPECT_EQ(read_file(kRender3dErrorLog).rfind(std::string("RENDER3D failed: ") + c.detail + "\n", 0), 0u)
        << read_file(kRender3dErrorLog);
  }
  hash_clear_by_name("o");
  // Both sizes are given, so the check for a pair passes and the 0 reaches the range check.
  hash_set_number("o", "width", 0);
  hash_set_number("o", "height", 2);
  EXPECT_EXIT(cmd_render3d("BLENDER", "scene.blend", 0, "o", "img", 40), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(kRender3dErrorLog).rfind("RENDER3D failed: width and height must be positive integers\n", 0), 0u);
  hash_clear_by_name("o");
  hash_set_string("o", "expression", "happy");
  // The expression is named this time, so the value itself is judged: 1.5 lies above the allowed 0
  // to 1.
  hash_set_number("o", "expressionValue", 1.5);
  EXPECT_EXIT(cmd_render3d("VRM", "avatar.vrm", 0, "o", "img", 40), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(kRender3dErrorLog).rfind("RENDER3D failed: expressionValue must be a number from 0 to 1\n", 0),
            0u);
  EXPECT_TRUE(file_exists(kRender3dErrorScript));  // the script as far as it was written: nothing yet
  fs::remove_all(kRender3dBaseName);
}

TEST_F(Render3d, BlenderFailuresAndTheirDetails) {
  // The stub ends with status 0 but delivers no picture, and only then is Blender's output
  // searched for a better explanation. The name import_scene.vrm is also the beginning of
  // import_scene.vrma, so the longer one has to be looked for first. A scene file does not use the
  // add-on, so the same words in its log change nothing.
  Stub& stub = blender();
  write_file("scene.blend", "blend");
  write_file("avatar.vrm", "vrm");
  struct Case {
    const char* renderer;
    const char* source;
    const char* log;
    const char* detail;
  } cases[] = {
      {"VRM", "avatar.vrm",
       "Error: Python: AttributeError: Calling operator \"bpy.ops.import_scene.vrma\" error, could not be found\n",
       "VRM Animation import is unavailable in the selected Blender"},
      {"VRM", "avatar.vrm", "import_scene.vrm\nCalling operator error, could not be found\n",
       "VRM Add-on for Blender is not installed or enabled in the selected Blender"},
      {"VRM", "avatar.vrm", "nothing useful\n", "Blender did not produce a valid PNG image"},
      {"BLENDER", "scene.blend", "import_scene.vrm could not be found\n", "Blender did not produce a valid PNG image"},
  };
  for (const Case& c : cases) {
    stub.set("log.txt", c.log);
    cmd_render3d(c.renderer, c.source, 0, "", "img", 40);
    EXPECT_EQ(last_code(), kRender3dErrorCode);
    EXPECT_EQ(last_message(), c.detail);
    const std::string report = read_file(kRender3dErrorLog);
    EXPECT_NE(report.find("command=\"" + stub.path() + "\" \"--background\""), std::string::npos);
    EXPECT_TRUE(ends_with(report, c.log));
    EXPECT_NE(read_file(kRender3dErrorScript).find("output_path = '"), std::string::npos);
  }
  // The log text of the last row is still in place; the exit status is reported and not the text.
  stub.set("exit_code", "2");
  cmd_render3d("BLENDER", "scene.blend", 0, "", "img", 40);
  EXPECT_EQ(last_message(), "Blender exited with status 2");
  cmd_render3d("BLENDER", "missing.blend", 0, "", "img", 40);
  EXPECT_EQ(last_message(), "RENDER3D failed: source file could not be opened / 【RENDER3Dエラー】入力ファイルを開けません。");
  rt_tool_settings_override(ToolId::kBlender, stub.path().c_str(), 1);
  cmd_render3d("BLENDER", "scene.blend", 0, "", "img", 40);
  EXPECT_EQ(last_message(), "RENDER3D failed: Blender is disabled by envset.txt / 【RENDER3Dエラー】envset.txt により "
                            "Blender は無効化されています。");
  rt_tool_settings_override(ToolId::kBlender, "/nonexistent/blender", 0);
  // The information command has an error code and a message prefix of its own for the same missing
  // program.
  cmd_render3dinfo("BLENDER", "scene.blend", "", "info", 40);
  EXPECT_EQ(last_code(), kRender3dInfoErrorCode);
  EXPECT_EQ(last_message(), "RENDER3DINFO failed: Blender is not available / 【RENDER3DINFOエラー】Blender が利用できません。"
                            "envset.txt を確認してください。");
  // Four rows and the run with status 2. The missing scene, the disabled tool and the missing tool
  // did not start the stub.
  EXPECT_EQ(stub.calls(), 5);
  EXPECT_FALSE(fs::exists(kRender3dBaseName));
}

// Ten entries, one short of what the reader accepts: alone they are "incomplete", and with
// frames=1 added they pass.
constexpr char kInfoLines[] =
    "type=VRM\npath=avatar.vrm\nvrma=\nwidth=640\nheight=640\nfps=24\nstart=1\nend=1\nframestart=1\nframeend=1\n";

TEST_F(Render3d, InfoFileReading) {
  // Lines are key=value. A line without "=" or without a key is passed over, and a carriage return
  // at the end is dropped. A number has to fill its whole value and be finite, so "24x" and "inf"
  // are refused by name.
  struct Case {
    std::string text;
    bool ok;
    const char* detail;
  } cases[] = {
      {kInfoLines, false, "Blender information file is incomplete"},
      {std::string(kInfoLines) + "frames=1\n", true, ""},
      {"type=BLENDER\nfps=abc\n", false, "invalid Blender information value: fps"},
      {"type=BLENDER\nfps=24x\n", false, "invalid Blender information value: fps"},
      {"type=BLENDER\nfps=inf\n", false, "invalid Blender information value: fps"},
      {std::string(kInfoLines) + "=skipped\nnoequals\nseconds=0.04166\r\nexpressionCount=2\nexpression0=happy\n"
                                 "expression3=12\nexpressions=3\n",
       true, ""},
  };
  char detail[kRender3dDetailBytes];
  for (const Case& c : cases) {
    write_file("info.txt", c.text);
    // Cleared so that the detail of the row before cannot be mistaken for one written now.
    detail[0] = 0;
    EXPECT_EQ(render3d_read_info_file("info.txt", "r", detail, sizeof detail), c.ok) << c.text;
    EXPECT_STREQ(detail, c.detail);
  }
  // The names that are "expression" plus a number hold expression names, so the value stays text
  // even when it looks like 12. expressionCount and expressions only share the beginning and are
  // numbers.
  EXPECT_EQ(hash_element_type("r", "expression3"), kHashText);
  EXPECT_STREQ(hash_get_text("r", "expression3"), "12");
  EXPECT_EQ(hash_element_type("r", "expressionCount"), kHashNumber);
  EXPECT_EQ(hash_get_number("r", "expressions"), 3);
  EXPECT_EQ(hash_get_number("r", "seconds"), 0.04166);
  EXPECT_STREQ(hash_get_text("r", "type"), "VRM");
  // The ten lines above plus seconds, expressionCount, expression0, expression3 and expressions.
  // The frames entry of the second row is not among them, so a reading starts from an emptied
  // hash.
  EXPECT_EQ(hash_count("r"), 15);
  EXPECT_FALSE(render3d_read_info_file("missing.txt", "r", detail, sizeof detail));
  EXPECT_STREQ(detail, "Blender did not produce an information file");
}

TEST_F(Render3d, Render3dinfoThroughTheStub) {
  Stub& stub = blender();
  write_file("avatar.vrm", "vrm");
  stub.set("info.txt", std::string(kInfoLines) + "frames=1\nexpressionCount=1\nexpression0=happy\n");
  hash_set_string("o", "vrma", "a'b.vrma");
  // An entry from earlier use of the result hash. It must be gone afterwards, so a caller cannot
  // take an old value for a new one.
  hash_set_number("result", "old", 1);
  cmd_render3dinfo("vrm", "avatar.vrm", "o", "result", 40);
  ASSERT_EQ(last_code(), 0) << last_message();
  EXPECT_EQ(hash_get_number("result", "width"), 640);
  EXPECT_STREQ(hash_get_text("result", "expression0"), "happy");
  EXPECT_EQ(hash_find_entry(hash_find("result"), "old"), nullptr);
  // The stub finds info_path by running the top of the script and copies the prepared information
  // file there, so the values take the same way as from a real Blender.
  const std::string script = stub.get("script.1");
  EXPECT_EQ(script.rfind("info_path = '", 0), 0u);
  EXPECT_NE(script.find("\nsource_path = 'avatar.vrm'\nvrma_path = 'a\\'b.vrma'\nis_vrm = 1\n"), std::string::npos);
  EXPECT_NE(script.find("ORVALINDE RENDER3DINFO: 1 completed"), std::string::npos);
  EXPECT_NE(script.find("expressionCount="), std::string::npos);
  EXPECT_TRUE(python_compiles(script));
  EXPECT_EQ(stub.args(1).size(), 5u);

  write_file("scene.blend", "blend");
  // Ten entries are too few, and the reader's detail becomes the message of the command. The VRMA
  // option is still set but is left out for a scene file, and so are the lines that list
  // expressions.
  stub.set("info.txt", kInfoLines);
  cmd_render3dinfo("ブレンダー", "scene.blend", "o", "result", 40);
  EXPECT_EQ(last_code(), kRender3dInfoErrorCode);
  EXPECT_EQ(last_message(), "Blender information file is incomplete");
  const std::string info_script = stub.get("script.2");
  EXPECT_NE(info_script.find("vrma_path = ''\nis_vrm = 0\n"), std::string::npos);
  EXPECT_EQ(info_script.find("expressionCount="), std::string::npos);
  EXPECT_TRUE(python_compiles(info_script));
  EXPECT_EQ(stub.args(2)[3], dir_.path() + "/scene.blend");
  EXPECT_EXIT(cmd_render3dinfo("POVRAY", "scene.blend", "", "r", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3DINFO failed: unsupported renderer / 【RENDER3DINFOエラー】対応していないレンダラーです。"));
  EXPECT_EXIT(cmd_render3dinfo("VRM", "", "", "r", 40), ::testing::ExitedWithCode(1),
              exact("RENDER3DINFO failed: source path is empty / 【RENDER3DINFOエラー】入力ファイルのパスが空です。"));
  EXPECT_FALSE(fs::exists(kRender3dBaseName));
}

TEST_F(Render3d, SequencePatterns) {
  // A pattern is a prefix that is not empty, one number field and .png in any letter case directly
  // after it. The field is %d, which gives padding 0, or %0 with a width of up to 16, so
  // f%016d.png passes and f%017d.png does not. A width without the zero, a zero without a width
  // and a second field are refused.
  struct Case {
    const char* pattern;
    bool ok;
    const char* prefix;
    int32_t padding;
  } cases[] = {
      {"frames/f_%04d.png", true, "frames/f_", 4}, {"f%d.PNG", true, "f", 0},   {"f%016d.png", true, "f", 16},
      {"%d.png", false, "", 0},                    {"f%017d.png", false, "", 0}, {"f%04d.jpg", false, "", 0},
      {"f%04dx.png", false, "", 0},                {"f%04x.png", false, "", 0},  {"f%d_%d.png", false, "", 0},
      {"f%0d.png", false, "", 0},                  {"f%4d.png", false, "", 0},   {"", false, "", 0},
      {"f.png", false, "", 0},                     {"f%d.png.png", false, "", 0},
  };
  for (const Case& c : cases) {
    char prefix[64] = "";
    int32_t padding = -1;
    EXPECT_EQ(render3d_check_sequence_pattern(c.pattern, prefix, sizeof prefix, &padding), c.ok) << c.pattern;
    // After a refusal the prefix and the padding mean nothing and are not compared.
    if (!c.ok) continue;
    EXPECT_STREQ(prefix, c.prefix);
    EXPECT_EQ(padding, c.padding);
  }
}

TEST_F(Render3d, SequenceChecksAndFirstFrame) {
  // The checks come before any work: renderer, source, VRMA path, frame options and pattern are
  // judged without starting Blender, which the call count of 0 confirms. start and end are given
  // together or not at all, and may be equal but not reversed.
  Stub& stub = blender();
  make_png(stub.dir() + "/render.png");
  write_file("avatar.vrm", "vrm");
  struct Fatal {
    const char* renderer;
    const char* source;
    const char* pattern;
    std::vector<std::pair<const char*, double>> numbers;
    bool vrma;
    const char* message;
  } fatal[] = {
      {"BLENDER", "avatar.vrm", "f%d.png", {}, true,
       "RENDER3DSEQUENCE failed: only VRM is currently supported / 【RENDER3DSEQUENCEエラー】現時点で対応しているレンダラーは "
       "VRM のみです。"},
      {"VRM", "", "f%d.png", {}, true,
       "RENDER3DSEQUENCE failed: source path is empty / 【RENDER3DSEQUENCEエラー】入力ファイルのパスが空です。"},
      {"VRM", "avatar.vrm", "f%d.png", {}, false,
       "RENDER3DSEQUENCE failed: VRMA path is required / 【RENDER3DSEQUENCEエラー】option{\"vrma\"} "
       "にVRMAファイルを指定してください。"},
      {"VRM", "avatar.vrm", "f%d.png", {{"frame", 1}}, true,
       "RENDER3DSEQUENCE failed: frame option is not available / 【RENDER3DSEQUENCEエラー】連番出力では option{\"frame\"} "
       "は指定できません。start と end を使用してください。"},
      {"VRM", "avatar.vrm", "f%d.png", {{"start", 1}}, true,
       "RENDER3DSEQUENCE failed: start and end must be specified together / 【RENDER3DSEQUENCEエラー】option{\"start\"} と "
       "option{\"end\"} は両方指定してください。"},
      {"VRM", "avatar.vrm", "f%d.png", {{"start", 3}, {"end", 2}}, true,
       "RENDER3DSEQUENCE failed: invalid frame range / 【RENDER3DSEQUENCEエラー】開始・終了フレームには 0 "
       "以上の整数を指定し、終了フレームを開始フレーム以上にしてください。"},
      {"VRM", "avatar.vrm", "f%d.png", {{"start", -1}, {"end", 2}}, true,
       "RENDER3DSEQUENCE failed: invalid frame range / 【RENDER3DSEQUENCEエラー】開始・終了フレームには 0 "
       "以上の整数を指定し、終了フレームを開始フレーム以上にしてください。"},
      {"VRM", "avatar.vrm", "f%d.jpg", {}, true,
       "RENDER3DSEQUENCE failed: invalid output pattern / 【RENDER3DSEQUENCEエラー】出力パターンは PNG "
       "のffmpeg連番パターン（例: frames/frame_%04d.png）で指定してください。"},
  };
  for (const Fatal& c : fatal) {
    hash_clear_by_name("o");
    if (c.vrma) hash_set_string("o", "vrma", "dance.vrma");
    for (const auto& [key, value] : c.numbers) hash_set_number("o", key, value);
    EXPECT_EXIT(cmd_render3dsequence(c.renderer, c.source, c.pattern, "o", 40), ::testing::ExitedWithCode(1),
                exact(c.message))
        << c.pattern;
  }
  EXPECT_EQ(stub.calls(), 0);

  // start 5: the first frame checked is frames/f_0005.png.
  stub.set("frames", "");
  hash_clear_by_name("o");
  hash_set_string("o", "vrma", "dance.vrma");
  hash_set_number("o", "start", 5);
  hash_set_number("o", "end", 6);
  // The stub does not create folders, so the frames can only appear because the command made
  // out/frames first.
  cmd_render3dsequence("vrm", "avatar.vrm", "out/frames/f_%04d.png", "o", 40);
  ASSERT_EQ(last_code(), 0) << last_message();
  EXPECT_TRUE(file_exists("out/frames/f_0005.png"));
  EXPECT_TRUE(file_exists("out/frames/f_0006.png"));
  const std::string script = stub.get("script.1");
  EXPECT_NE(script.find("sequence_prefix = 'out/frames/f_'\nsequence_start = 5\nsequence_end = 6\n"
                        "sequence_mode = True\nsequence_padding = 4\n"),
            std::string::npos);
  EXPECT_NE(script.find("ORVALINDE RENDER3D VRM: 10 after animation render"), std::string::npos);
  EXPECT_TRUE(python_compiles(script));

  // Blender ends with status 0 and writes frame 6, so only the check for the first file notices
  // that frame 5 is missing.
  stub.set("frames", "5");  // Blender leaves out the first frame
  cmd_render3dsequence("VRM", "avatar.vrm", "out/frames/g_%04d.png", "o", 40);
  EXPECT_EQ(last_code(), kRender3dSequenceErrorCode);
  EXPECT_EQ(last_message(), "Blender did not create the first frame: out/frames/g_0005.png");
  EXPECT_TRUE(file_exists("out/frames/g_0006.png"));  // frames stay where Blender wrote them

  // Without start and end no frame is checked.
  stub.set("frames", "1");
  rt_clear_recoverable_error();
  hash_clear_by_name("o");
  hash_set_string("o", "vrma", "dance.vrma");
  cmd_render3dsequence("VRM", "avatar.vrm", "h%d.png", "o", 40);
  EXPECT_EQ(last_code(), 0) << last_message();
  EXPECT_FALSE(file_exists("h1.png"));
  EXPECT_TRUE(file_exists("h2.png"));
  EXPECT_FALSE(fs::exists(kRender3dBaseName));
}

TEST_F(Render3d, HostilePathsStayData) {
  Stub& stub = blender();
  make_png(stub.dir() + "/render.png");
  // Spaces, both quotes and a command substitution: a shell would run the touch, so the name has
  // to go to the program as one argument. The marker file is looked for in the working folder and
  // in the stub's own.
  const std::string name = "my scene 'q' \"dq\" $(touch PWNED).blend";
  write_file(name, "blend");
  cmd_render3d("BLENDER", name.c_str(), 0, "", "img", 40);
  ASSERT_EQ(last_code(), 0) << last_message();
  EXPECT_EQ(stub.args(1)[3], dir_.path() + "/" + name);
  EXPECT_FALSE(file_exists("PWNED"));
  EXPECT_FALSE(file_exists(stub.dir() + "/PWNED"));
}

// ---- Real renderers ---------------------------------------------------------------------------

// Without the real renderer on this machine the test still checks the runtime's own error
// for an absent tool, then stops: a skip of the rest, and under CI (where scripts/install-deps
// installs both; the Debian packages are named as the programs) a failure.
bool renderer_missing(const char* program) {
  if (orvtest::have_program(program)) return false;
  rt_clear_recoverable_error();
  // The source file exists, so the missing program is the only reason left for the call to fail.
  write_file("absent.src", "x");
  if (std::string(program) == "povray")
    cmd_render3d("POVRAY", "absent.src", 0, "", "img", 40);
  else
    cmd_render3d("BLENDER", "absent.src", 0, "", "img", 40);
  const RecoverableError* e = rt_recoverable_error();
  EXPECT_EQ(e->code, kRender3dErrorCode);
  EXPECT_NE(std::string(e->message).find("is not available"), std::string::npos) << e->message;
  // The rest of the test is skipped (the macro's return leaves only the lambda).
  [program] { ORVTEST_NEED_PEER(false, program); }();
  return true;
}

// POV-Ray run by hand on a copy of the scene in a folder of its own, with the same options.
std::vector<int> povray_by_hand(const std::string& dir, const std::string& scene_text, const std::string& options) {
  fs::create_directories(dir);
  write_file(dir + "/hand.pov", scene_text);
  // The same switches as the runtime uses: PNG output and no display window. The output goes into
  // a log that is shown when the command fails.
  const std::string cmd = "cd '" + dir + "' && povray hand.pov +Ohand.png +FN -D" + options + " > hand.log 2>&1";
  EXPECT_EQ(orvtest::run_command(cmd), 0) << read_file(dir + "/hand.log");
  return png_samples(dir + "/hand.png");
}

TEST_F(Render3dSlow, PovrayRendersEachSourceKindAsByHand) {
  if (renderer_missing("povray")) return;
  hash_set_number("o", "width", 32);
  hash_set_number("o", "height", 24);
  // One render by hand serves all three source kinds. The pixels are compared for equality,
  // without a tolerance, so size and switches have to be the same on both sides.
  const std::vector<int> expected = povray_by_hand(dir_.path() + "/hand", kScene, " +W32 +H24");
  // 32 * 24 pixels with four samples each, 3072 numbers.
  ASSERT_EQ(expected.size(), 32u * 24 * 4);
  const std::string name = "my scene 'q' \"dq\" $(touch PWNED).pov";
  write_file(name, kScene);
  // Elements 0 to 2 hold the three lines of kScene, so the staged array is the same scene.
  cmd_dim("lines", 2);
  array_set_string_at("lines", 0, "camera { location <0, 0, -3> look_at <0, 0, 0> }");
  array_set_string_at("lines", 1, "light_source { <2, 4, -3> color rgb 1 }");
  array_set_string_at("lines", 2, "sphere { <0, 0, 0>, 1 pigment { color rgb <1, 0.2, 0.1> } }");
  struct Case {
    const char* source;
    int32_t kind;
  } cases[] = {{name.c_str(), 0}, {kScene, 1}, {"lines", 2}};
  for (const Case& c : cases) {
    // Empties the target, so the picture of the kind before cannot pass for the result of this
    // one.
    array_release(array_find_or_create("img"));
    cmd_render3d("POVRAY", c.source, c.kind, "o", "img", 40);
    ASSERT_EQ(last_code(), 0) << last_message() << "\n" << (file_exists(kRender3dErrorLog) ? read_file(kRender3dErrorLog) : "");
    EXPECT_EQ(array_find("img")->width, 32);
    EXPECT_EQ(array_find("img")->height, 24);
    EXPECT_EQ(samples_of("img"), expected) << "kind " << c.kind;
  }
  EXPECT_FALSE(file_exists("PWNED"));
  EXPECT_FALSE(fs::exists(pov_base()));
}

TEST_F(Render3dSlow, PovrayTransparentBackgroundWithIncludes) {
  if (renderer_missing("povray")) return;
  fs::create_directories("scenes dir");
  // The first include file lies beside the scene and the second in the includePath folder. The
  // transparent background makes the runtime work on a copy elsewhere, so the scene can be read
  // only when both folders are searched.
  write_file("scenes dir/colors.inc", "#declare Tint = rgb <0.1, 0.9, 0.2>;\n");
  fs::create_directories("more");
  write_file("more/shape.inc", "sphere { <0, 0, 0>, 1 pigment { color Tint } }\n");
  write_file("scenes dir/scene.pov",
             "#include \"colors.inc\"\ncamera { location <0, 0, -3> look_at <0, 0, 0> }\n"
             "light_source { <2, 4, -3> color rgb 1 }\n#include \"shape.inc\"\n");
  hash_set_number("o", "width", 32);
  hash_set_number("o", "height", 24);
  hash_set_number("o", "backgroundA", 0);
  hash_set_string("o", "includePath", "more");
  cmd_render3d("POVRAY", "scenes dir/scene.pov", 0, "o", "img", 40);
  ASSERT_EQ(last_code(), 0) << last_message() << "\n" << (file_exists(kRender3dErrorLog) ? read_file(kRender3dErrorLog) : "");
  const std::vector<int> s = samples_of("img");
  ASSERT_EQ(s.size(), 32u * 24 * 4);
  // Index 3 is the alpha of the first pixel, in a corner the sphere does not reach.
  EXPECT_EQ(s[3], 0);  // a background corner is transparent
  // Row 12, column 16 of a 32 pixel wide picture, times four samples: (384 + 16) * 4 = 1600. From
  // there red is at + 0, green at + 1 and alpha at + 3.
  const size_t centre = (12 * 32 + 16) * 4;
  EXPECT_EQ(s[centre + 3], 255);
  EXPECT_GT(s[centre + 1], s[centre]);  // the included green tint
  // A failing scene: POV-Ray's own log reaches the report.
  write_file("bad.pov", "sphere { nonsense }\n");
  cmd_render3d("POVRAY", "bad.pov", 0, "", "img", 40);
  EXPECT_EQ(last_code(), kRender3dErrorCode);
  EXPECT_EQ(last_message().rfind("POV-Ray exited with status ", 0), 0u) << last_message();
  EXPECT_NE(read_file(kRender3dErrorLog).find("Parse Error"), std::string::npos) << read_file(kRender3dErrorLog);
  EXPECT_FALSE(fs::exists(pov_base()));
}

// Makes a .blend with a cube and a camera "Cam" rendered by Cycles at 32 x 24, one sample;
// animated: 48 frames at 24 fps with a moving cube.
void make_blend(const std::string& path, bool animated) {
  // Starts from an empty file, so the camera, size and frame range do not depend on the settings
  // of the machine. The animated form has keys at frames 1 and 48 that move the cube, which is
  // what the information command should notice.
  const std::string expr =
      "import bpy\n"
      "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
      "scene = bpy.context.scene\n"
      "bpy.ops.mesh.primitive_cube_add(size=1)\n"
      "cam = bpy.data.objects.new('Cam', bpy.data.cameras.new('Cam'))\n"
      "scene.collection.objects.link(cam)\n"
      "cam.location = (3, -3, 2)\n"
      "cam.rotation_euler = (1.1, 0, 0.785)\n"
      "scene.camera = cam\n"
      "scene.render.engine = 'CYCLES'\n"
      "scene.cycles.samples = 1\n"
      "scene.cycles.device = 'CPU'\n"
      "scene.cycles.use_denoising = False\n"
      "scene.render.resolution_x = 32\n"
      "scene.render.resolution_y = 24\n"
      "scene.render.resolution_percentage = 100\n"
      "scene.render.fps = 24\n"
      "scene.frame_start = 1\n"
      "scene.frame_end = 1\n" +
      std::string(animated ? "scene.frame_end = 48\n"
                             "cube = scene.objects['Cube']\n"
                             "cube.keyframe_insert('location', frame=1)\n"
                             "cube.location.x = 2\n"
                             "cube.keyframe_insert('location', frame=48)\n"
                           : "") +
      "bpy.ops.wm.save_as_mainfile(filepath='" + path + "')\n";
  write_file("make_blend.py", expr);
  // The script is read from a file, so only a short expression has to pass through the shell's
  // quotes. An ASSERT that fails here ends this helper and not the test that called it.
  ASSERT_EQ(orvtest::run_command("blender --background -noaudio --factory-startup --python-expr "
                                 "\"exec(open('make_blend.py').read())\" > make_blend.log 2>&1"),
            0)
      << read_file("make_blend.log");
  ASSERT_TRUE(file_exists(path));
}

TEST_F(Render3dSlow, BlenderRendersAndReportsRealScenes) {
  if (renderer_missing("blender")) return;
  make_blend(dir_.path() + "/still.blend", false);
  make_blend(dir_.path() + "/moving.blend", true);
  cmd_render3d("BLENDER", "still.blend", 0, "", "img", 40);
  ASSERT_EQ(last_code(), 0) << last_message() << "\n" << (file_exists(kRender3dErrorLog) ? read_file(kRender3dErrorLog) : "");
  EXPECT_EQ(array_find("img")->width, 32);
  EXPECT_EQ(array_find("img")->height, 24);
  EXPECT_EQ(samples_of("img").size(), 32u * 24 * 4);

  // The script stops with an error inside Blender, but the message speaks of the missing picture
  // and not of an exit status. The actual reason is in the log, where the numbered progress lines
  // show how far the script got.
  hash_set_string("o", "camera", "NoSuchCamera");
  cmd_render3d("BLENDER", "still.blend", 0, "o", "img", 40);
  EXPECT_EQ(last_code(), kRender3dErrorCode);
  EXPECT_EQ(last_message(), "Blender did not produce a valid PNG image");
  const std::string report = read_file(kRender3dErrorLog);
  EXPECT_NE(report.find("camera not found or is not a camera"), std::string::npos) << report;
  EXPECT_NE(report.find("ORVALINDE RENDER3D: 2 scene loaded"), std::string::npos) << report;

  // Debian's Blender has no VRM add-on: the script's import fails and the log says why.
  write_file("avatar.vrm", "not really");
  // The add-on is needed before the avatar is read, so the contents of the file do not matter.
  cmd_render3d("VRM", "avatar.vrm", 0, "", "img", 40);
  EXPECT_EQ(last_message(), "VRM Add-on for Blender is not installed or enabled in the selected Blender");
  EXPECT_NE(read_file(kRender3dErrorLog).find("ORVALINDE RENDER3D VRM: 2 importing VRM"), std::string::npos);

  rt_clear_recoverable_error();
  cmd_render3dinfo("BLENDER", "still.blend", "", "still", 40);
  // Expected values that differ between the two scenes. One frame at 24 per second lasts 1/24
  // second, and frames 1 to 48 last 48 / 24 = 2 seconds. hasanimation is -1 for true and 0 for
  // false.
  struct Expect {
    const char* hash;
    double end, frames, seconds, animated;
  } expects[] = {{"still", 1, 1, 1.0 / 24, 0}, {"moving", 48, 48, 2, -1}};
  cmd_render3dinfo("BLENDER", "moving.blend", "", "moving", 40);
  ASSERT_EQ(last_code(), 0) << last_message() << "\n" << (file_exists(kRender3dErrorLog) ? read_file(kRender3dErrorLog) : "");
  for (const Expect& e : expects) {
    EXPECT_STREQ(hash_get_text(e.hash, "type"), "BLENDER");
    EXPECT_EQ(hash_get_number(e.hash, "width"), 32);
    EXPECT_EQ(hash_get_number(e.hash, "height"), 24);
    EXPECT_EQ(hash_get_number(e.hash, "fps"), 24);
    EXPECT_EQ(hash_get_number(e.hash, "start"), 1);
    EXPECT_EQ(hash_get_number(e.hash, "end"), e.end);
    EXPECT_EQ(hash_get_number(e.hash, "frames"), e.frames);
    EXPECT_DOUBLE_EQ(hash_get_number(e.hash, "seconds"), e.seconds);
    EXPECT_EQ(hash_get_number(e.hash, "hasanimation"), e.animated);
  }
  EXPECT_FALSE(fs::exists(kRender3dBaseName));
}

}  // namespace
