// Runs the built pelvox in a private folder on generated pictures and checks what a user
// sees: its messages and exit codes, semi.png's pixels and atb.mzf's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/runtime_calls.h"
#include "support/test_support.h"

namespace {

using orvtest::file_exists;
using orvtest::read_file;
using orvtest::run_command;

// ORV_PELVOX_PATH is a macro that must be defined when this test is compiled; the path is pasted
// unquoted into the command lines below.
const std::string kPelvox = ORV_PELVOX_PATH;
const std::string kExamples = std::string(ORV_SOURCE_DIR) + "/examples";

struct RunResult {
  int code;
  std::string out;
};

// Standard error goes to stderr.txt in the current folder, so out holds standard output alone and
// can be compared exactly, while a failed check can still print the file. Call it with a
// ScopedWorkDir alive, because pelvox's outputs land in the current folder too.
RunResult pelvox(const std::string& args) {
  RunResult r;
  r.code = run_command(kPelvox + " " + args + " 2>stderr.txt", &r.out);
  return r;
}

void need_imagemagick() {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
}

// Returns void because gtest's ASSERT macros can only be used in functions that do.
void copy_palette() { ASSERT_EQ(run_command("cp " + kExamples + "/palette700.png ."), 0); }

// A picture made by ImageMagick from a command-line description.
void make_picture(const std::string& recipe, const std::string& name) {
  ASSERT_EQ(run_command("convert " + recipe + " " + name), 0) << recipe;
}

// 8-bit RGBA samples of a picture as ImageMagick decodes it.
std::string rgba_of(const std::string& name) {
  // Four bytes a pixel, red first and alpha last, row by row: an 80 x 50 picture gives 16000
  // bytes. The exit code is not looked at, so callers check the size before they index.
  std::string out;
  run_command("convert " + name + " -depth 8 rgba:-", &out);
  return out;
}

std::string geometry_of(const std::string& name) {
  std::string out;
  run_command("identify -format %wx%h " + name, &out);
  return out;
}

// The 22 bytes expected right after the 128-byte header, at offsets 128 to 149 of the tape file.
const unsigned char kLoader[22] = {0x21, 0x16, 0x20, 0x11, 0x00, 0xD0, 0x01, 0xE8, 0x03, 0xED, 0xB0,
                                   0x11, 0x00, 0xD8, 0x01, 0xE8, 0x03, 0xED, 0xB0, 0xC3, 0xAD, 0x00};

std::string expected_header() {
  // Starts as all zeros, so whatever is not set below, bytes 24 to 127 included, is expected to be
  // zero.
  std::string h(128, '\0');
  h[0] = 0x01;
  const std::string name = "ATB.BIN";
  for (size_t i = 0; i < name.size(); ++i) h[1 + i] = name[i];
  // The 7-character name fills bytes 1 to 7, the 0x0D lands on byte 8, and spaces pad bytes 9 to
  // 17, which keeps the length field at byte 18.
  h[1 + name.size()] = 0x0D;
  for (size_t i = 2 + name.size(); i < 18; ++i) h[i] = 0x20;
  // Everything after the header: 22 loader bytes + 1000 codes + 1000 attributes. It is stored low
  // byte first: 2022 is 0x07E6, so byte 18 is 0xE6 and byte 19 is 0x07.
  const int length = 2022;
  h[18] = static_cast<char>(length & 0xFF);
  h[19] = static_cast<char>(length >> 8);
  h[20] = 0x00;
  h[21] = 0x20;
  h[22] = 0x00;
  h[23] = 0x20;
  return h;
}

// Checks the tape file's layout and returns its 1000 character codes and 1000 attributes.
void check_tape(std::string* chr, std::string* atb) {
  std::string tape = read_file("atb.mzf");
  // 128 + 22 + 1000 + 1000. This has to stop the function on a mismatch, since substr throws when
  // its start lies past the end of a short or missing file.
  ASSERT_EQ(tape.size(), 2150u);
  EXPECT_EQ(tape.substr(0, 128), expected_header());
  // The explicit length matters: the loader contains zero bytes, and a string built from the
  // pointer alone would end at the first of them.
  EXPECT_EQ(tape.substr(128, 22), std::string(reinterpret_cast<const char*>(kLoader), 22));
  *chr = tape.substr(150, 1000);
  *atb = tape.substr(1150, 1000);
}

TEST(PelvoxEndToEnd, WithoutArgumentsReportsLoadErrorAndWritesNothing) {
  orvtest::ScopedWorkDir dir;
  // With the palette in place, the missing picture is the only thing that can cause the error.
  copy_palette();
  RunResult r = pelvox("");
  // Failures also exit with 0, here and in the next two tests, so the message and the absent files
  // are what tell them from a good run.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "読み込みエラー\n");
  EXPECT_FALSE(file_exists("semi.png"));
  EXPECT_FALSE(file_exists("atb.mzf"));
}

TEST(PelvoxEndToEnd, WithoutPaletteReportsPaletteError) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  make_picture("-size 160x100 xc:white", "white.png");
  RunResult r = pelvox("white.png");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "パレットデータ読み込みエラー\n");
  EXPECT_FALSE(file_exists("semi.png"));
  EXPECT_FALSE(file_exists("atb.mzf"));
}

TEST(PelvoxEndToEnd, UnwritablePreviewReportsSaveErrorAndWritesNoTape) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  make_picture("-size 160x100 xc:white", "white.png");
  // A directory that already holds the output's name makes the save fail even for root, whom a
  // read-only folder would not stop. semi.png therefore exists after the run, and only the log and
  // the tape are checked.
  ASSERT_EQ(run_command("mkdir semi.png"), 0);
  RunResult r = pelvox("white.png");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "保存エラー\n");
  EXPECT_TRUE(file_exists("__SAVEIMAGE_ERROR.log"));
  EXPECT_FALSE(file_exists("atb.mzf"));
}

// libheif and the codec libraries it pulls in are loaded by the first HEIF picture, never
// at start-up: a PNG run does not load them (the dynamic loader's own trace says which
// libraries a run loads), a HEIF run does and still makes its outputs.
TEST(PelvoxEndToEnd, LibheifIsLoadedOnlyForAHeifPicture) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  make_picture("-size 160x100 xc:white", "white.png");
  std::string out;
  // The loader appends the process id to the name given in LD_DEBUG_OUTPUT, hence the trace.*
  // pattern below.
  ASSERT_EQ(run_command("LD_DEBUG=libs LD_DEBUG_OUTPUT=trace " + kPelvox + " white.png >/dev/null 2>&1"), 0);
  ASSERT_EQ(run_command("cat trace.*", &out), 0);
  // Guards the next check: an empty trace would also contain no libheif, and the test would pass
  // without having seen anything.
  EXPECT_NE(out.find("libc.so"), std::string::npos) << "no loader trace";
  EXPECT_EQ(out.find("libheif"), std::string::npos);
  ORVTEST_NEED_PEER(run_command("convert white.png -quality 100 white.heic 2>/dev/null") == 0 && file_exists("white.heic"),
                    "imagemagick, libheif1 (ImageMagick writes HEIC through libheif)");
  // Clears what the PNG run left; otherwise its semi.png and atb.mzf would satisfy the last two
  // checks even if the HEIF run wrote nothing.
  ASSERT_EQ(run_command("rm -f trace.* semi.png atb.mzf"), 0);
  ASSERT_EQ(run_command("LD_DEBUG=libs LD_DEBUG_OUTPUT=trace " + kPelvox + " white.heic >/dev/null 2>&1"), 0);
  ASSERT_EQ(run_command("cat trace.*", &out), 0);
  EXPECT_NE(out.find("libheif"), std::string::npos);
  EXPECT_TRUE(file_exists("semi.png"));
  EXPECT_TRUE(file_exists("atb.mzf"));
}

// One plain colour and what it must become: chr and atb are each expected 1000 times over, once
// for every cell of the 40 x 25 screen.
struct UniformCase {
  const char* colour;
  unsigned char chr;
  unsigned char atb;
  unsigned char preview;  // channel value of every preview pixel
};

class PelvoxUniform : public ::testing::TestWithParam<UniformCase> {};

TEST_P(PelvoxUniform, WholeScreenIsOneCell) {
  need_imagemagick();
  const UniformCase& c = GetParam();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  // Twice 80 x 50 in both directions, so the reduction fills the screen exactly and no cell is
  // left outside the picture.
  make_picture(std::string("-size 160x100 xc:") + c.colour, "in.png");
  RunResult r = pelvox("in.png");
  ASSERT_EQ(r.code, 0) << read_file("stderr.txt");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(geometry_of("semi.png"), "80x50");
  std::string px = rgba_of("semi.png");
  ASSERT_EQ(px.size(), 80u * 50u * 4u);
  // One step per pixel: i is its red byte and i + 3 its alpha, which must be opaque.
  for (size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(static_cast<unsigned char>(px[i]), c.preview) << i;
    ASSERT_EQ(static_cast<unsigned char>(px[i + 3]), 255) << i;
  }
  std::string chr, atb;
  check_tape(&chr, &atb);
  EXPECT_EQ(chr, std::string(1000, static_cast<char>(c.chr)));
  EXPECT_EQ(atb, std::string(1000, static_cast<char>(c.atb)));
  EXPECT_FALSE(file_exists("__SAVEIMAGE_ERROR.log"));
}

INSTANTIATE_TEST_SUITE_P(Colours, PelvoxUniform,
                         ::testing::Values(UniformCase{"white", 0xFF, 0x70, 255}, UniformCase{"black", 0xF0, 0x00, 0}));

// Each cell covers 2 x 2 pixels. Uniform white gives 0xFF and uniform black 0xF0; white in the top
// two pixels only gives 243, or 0xF3, so the two lowest bits stand for the top pair. The attribute
// 112 is 0x70, the same as for plain white.
TEST(PelvoxEndToEnd, TopWhiteBottomBlackCellsGive243And112) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  // 80 x 50 already: the scale keeps it, so every cell has white on top, black below.
  make_picture("-size 80x1 xc:white -size 80x1 xc:black -append -write mpr:row +delete -size 80x50 tile:mpr:row",
               "stripes.png");
  RunResult r = pelvox("stripes.png");
  ASSERT_EQ(r.code, 0) << read_file("stderr.txt");
  std::string chr, atb;
  check_tape(&chr, &atb);
  EXPECT_EQ(chr, std::string(1000, static_cast<char>(243)));
  EXPECT_EQ(atb, std::string(1000, static_cast<char>(112)));
}

TEST(PelvoxEndToEnd, CellsBeyondAPortraitPictureAreBlank) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  // 50 x 100 scales to 40 x 80 and crops to 40 x 50: columns 20..39 lie outside.
  make_picture("-size 50x100 xc:white", "portrait.png");
  RunResult r = pelvox("portrait.png");
  ASSERT_EQ(r.code, 0) << read_file("stderr.txt");
  EXPECT_EQ(geometry_of("semi.png"), "40x50");
  std::string chr, atb;
  check_tape(&chr, &atb);
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Cells are stored row by row. Cell x starts at pixel column 2x, so x = 20 starts at column
      // 40, the first one outside the picture; such cells get the same pair as black, 240 and 0.
      int k = y * 40 + x;
      unsigned char want_chr = x < 20 ? 255 : 240;
      unsigned char want_atb = x < 20 ? 112 : 0;
      ASSERT_EQ(static_cast<unsigned char>(chr[k]), want_chr) << x << "," << y;
      ASSERT_EQ(static_cast<unsigned char>(atb[k]), want_atb) << x << "," << y;
    }
  }
}

class PelvoxFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(PelvoxFormats, ExamplePictureInEveryInputFormatRuns) {
  need_imagemagick();
  orvtest::ScopedWorkDir dir;
  copy_palette();
  std::string recipe = GetParam();
  // The last space separates the convert options from the target: "-depth 16 in16.png" splits into
  // "-depth 16" and "in16.png", while "in.bmp" has no options at all.
  size_t space = recipe.rfind(' ');
  std::string options = space == std::string::npos ? "" : recipe.substr(0, space);
  std::string target = space == std::string::npos ? recipe : recipe.substr(space + 1);
  make_picture(kExamples + "/example.png " + options, target);
  // Drops ImageMagick's format prefix, which is not part of the file name: "PNG8:pal.png" is
  // written as pal.png, and that is the name pelvox must be given.
  std::string name = target.substr(target.find(':') == std::string::npos ? 0 : target.find(':') + 1);
  RunResult r = pelvox(name);
  ASSERT_EQ(r.code, 0) << read_file("stderr.txt");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(geometry_of("semi.png"), "80x50");
  std::string chr, atb;
  check_tape(&chr, &atb);
  // Formats and options change the pixels, so only ranges are checked: codes stay within 240 to
  // 255, and both halves of an attribute stay within 0 to 7, as 0x88 masks the top bit of each.
  for (char c : chr) ASSERT_GE(static_cast<unsigned char>(c), 240);
  for (char a : atb) ASSERT_EQ(static_cast<unsigned char>(a) & 0x88, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PelvoxFormats,
                         ::testing::Values("-depth 16 in16.png", "-colorspace Gray gray.png", "-colors 32 PNG8:pal.png",
                                           "-alpha set -channel A -evaluate set 40% +channel alpha.png",
                                           "-quality 85 in.jpg", "in.bmp", "in.tga", "in.gif"));

// The reduced 80 x 50 picture that pelvox works from, written by a small program of the
// same runtime calls, so the cell choice can be recomputed independently.
void r_load() {
  rt_statement_enter(10);
  cmd_loadimage(hash_get_text("ARGS", "1"), "canvas", nullptr, nullptr, 1, 0, 10);
  cmd_loadimage("palette700.png", "colorCanvas", nullptr, nullptr, 1, 0, 10);
  cmd_image_palette_extraction("pal", "colorCanvas", 0, 8);
  // The longer side becomes 80, then the crop keeps at most 50 rows: 90 x 300 turns into 24 x 80
  // and then 24 x 50. Colour reduction has to come last, because bilinear scaling blends
  // neighbours into colours the palette does not have.
  cmd_image_resize("canvas", "canvas", 1, "長辺", 80, rt_null_value(), "BILINEAR");
  cmd_image_crop("canvas", "canvas", 1, "RECT", 4, 0, 0, 80, 50, 0);
  cmd_filter_color_reduction("canvas", "canvas", 1, "pal", "なし");
  cmd_saveimage("reduced.png", "canvas", 0, 0, -1, 91, "", 100, 1, 10);
  program_goto(0);
}
// The 10 is the same statement number that r_load passes to rt_statement_enter.
const StatementDef kReduceStatements[] = {{10, r_load}};
const ProgramDef kReduceProgram = {{"/e2e/reduce.bas", "reduce.bas", "/e2e"}, kReduceStatements, 1};

// Body of the child process in the cell choice test. It ends through std::exit so that the
// program's result becomes the exit code that EXPECT_EXIT examines.
[[noreturn]] void run_reduce_program() {
  char arg0[] = "reduce";
  char arg1[] = "in.png";
  char* argv[] = {arg0, arg1, nullptr};
  std::exit(rt_program_run(kReduceProgram, 2, argv));
}

class PelvoxCellChoice : public ::testing::TestWithParam<const char*> {};

TEST_P(PelvoxCellChoice, AgreesWithAnIndependentRecomputation) {
  need_imagemagick();
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  copy_palette();
  std::string recipe = GetParam();
  // "example" is a keyword for the shipped picture; every other parameter is a convert recipe.
  if (recipe == "example") {
    ASSERT_EQ(run_command("cp " + kExamples + "/example.png in.png"), 0);
  } else {
    make_picture(recipe, "in.png");
  }
  ASSERT_EQ(pelvox("in.png").code, 0) << read_file("stderr.txt");
  // Runs in a child process, so the runtime's state and its exit do not touch the test itself. It
  // reads the same in.png as pelvox did and leaves reduced.png for the script; the empty pattern
  // accepts any error output.
  EXPECT_EXIT(run_reduce_program(), ::testing::ExitedWithCode(0), "");
  std::string out;
  // The script gets the reduced pixels and pelvox's tape; exit code 0 means they agree, and
  // anything it prints is shown on failure.
  int code = run_command("/usr/bin/python3 " + std::string(ORV_SOURCE_DIR) +
                             "/tests/e2e/cellcheck.py reduced.png atb.mzf",
                         &out);
  EXPECT_EQ(code, 0) << out;
}

// The random pictures carry a fixed -seed so that each run tests the same pixels.
INSTANTIATE_TEST_SUITE_P(Pictures, PelvoxCellChoice,
                         ::testing::Values("example", "-seed 7 -size 200x120 plasma:fractal",
                                           "-size 90x300 gradient:red-blue", "-seed 3 -size 320x200 xc:gray50 +noise Random",
                                           "-size 123x77 pattern:checkerboard"));

}  // namespace
