// MOVIE transitions through the stub encoder: every entry point's frames against an
// independent numpy reference (tests/media/transition_reference.py) on several sizes,
// frame counts and counts; the edge cases of the kernels; the operand checks, which all
// come before the first frame. MovieTransitionsReal counts the frames of a real movie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/logs.h"
#include "runtime/core/tool_settings.h"
#include "runtime/media/movie_frame.h"
#include "runtime/media/movie_state.h"
#include "runtime/media/movie_transitions.h"

namespace {

using mediatest::StubTool;
using orvtest::exact;

// Both language halves are part of the expected text, so a change to either the English or the
// Japanese wording fails the tests that compare against it.
const char kNoMovie[] =
    "MOVIE failed: call MOVIE(\"CREATE\") before MOVIE transition / 【MOVIE】MOVIE(\"CREATE\")の後に実行してください。";

// Every test starts with a stub in place of ffmpeg, so the bytes handed to the encoder can be read
// back and compared without decoding a video.
class MovieTransitions : public mediatest::MediaTest {
 protected:
  // The override must be in place before a test creates its movie, because that is when the
  // encoder is started.
  void SetUp() override {
    MediaTest::SetUp();
    stub_ = std::make_unique<StubTool>(dir_.path() + "/ffmpeg-stub");
    stub_->set("encoders.txt", mediatest::encoder_listing({"libx264"}));
    rt_tool_settings_override(ToolId::kFfmpeg, stub_->path().c_str(), 0);
  }
  // Runs body on an active w x h movie and returns the frame bytes the encoder received.
  std::string frames_of(int w, int h, const std::function<void()>& body) {
    // Each call makes one complete movie, and finishing it before reading means the whole input
    // has been sent. Frames lie back to back at four bytes a pixel, so pixel p of frame i starts
    // at (i * w * h + p) * 4.
    cmd_movie_create("t.mkv", w, h, 10);
    body();
    movie_finish(0);
    return stub_->input(++calls_);
  }
  // Gives the frame an array turns into by itself, as the expected value for frames that should be
  // pure source or pure destination. The check is an EXPECT because ASSERT needs a void function,
  // so after a failed conversion the caller still gets a buffer of w * h * 4 bytes.
  std::string frame_of_array(const char* name, int w, int h) {
    std::string f(static_cast<size_t>(w) * h * 4, '\0');
    char reason[kMovieReasonBytes];
    EXPECT_EQ(movie_pixel_array_to_frame(name, reinterpret_cast<unsigned char*>(f.data()), w, h, reason, sizeof reason), 1);
    return f;
  }
  std::unique_ptr<StubTool> stub_;
  // Number of the last stub run read. It is raised before use, so runs count from 1, and it stays
  // in step only while each encoder run in the test process goes through frames_of.
  int calls_ = 0;
};

using Src = const char*;
// Each entry point behind one signature: (source, destination, frames, extra).
struct Entry {
  // Also the first field of a job line, so it must be a name the reference script accepts.
  const char* ref;  // the reference's name
  // Entry points without a fourth operand ignore the last argument.
  std::function<void(Src, Src, double, double)> run;
  // Holds at least one value even where the operand is ignored: the reference test loops over the
  // list, so an empty one would skip the entry, and the test without a movie reads extras[0].
  std::vector<double> extras;
};

// Both the reference comparison and the test without a movie walk this table, so a new row is
// covered by both.
std::vector<Entry> all_entries() {
  // The function pointer is captured by value because the returned closure outlives this call.
  auto plain = [](void (*f)(Src, Src, double)) { return [f](Src s, Src d, double n, double) { f(s, d, n); }; };
  auto counted = [](void (*f)(Src, Src, double, double)) {
    return [f](Src s, Src d, double n, double c) { f(s, d, n, c); };
  };
  // The extras run from 1 to 4 and index these tables directly, so slot 0 is padding. The closures
  // copy the arrays; a reference capture would dangle once the function returns.
  const char* wipe_words[] = {"", "WIPE_LEFT", "WIPE_RIGHT", "WIPE_UP", "WIPE_DOWN"};
  const char* push_words[] = {"", "PUSH_LEFT", "PUSH_RIGHT", "PUSH_UP", "PUSH_DOWN"};
  const char* slide_words[] = {"", "SLIDE_LEFT", "SLIDE_RIGHT", "SLIDE_UP", "SLIDE_DOWN"};
  const char* corners[] = {"", "DIAGONAL_WIPE_TL", "DIAGONAL_WIPE_TR", "DIAGONAL_WIPE_BL", "DIAGONAL_WIPE_BR"};
  return {
      {"fade", [](Src s, Src d, double n, double) { cmd_movie_fade(s, d, n); }, {0}},
      {"wipe", [wipe_words](Src s, Src d, double n, double e) { cmd_movie_wipe(wipe_words[int(e)], s, d, n); },
       {1, 2, 3, 4}},
      // direction * 100 + easing * 10
      {"push",
       [push_words](Src s, Src d, double n, double e) {
         // 305 gives 305 / 100 = 3, PUSH_UP, and 5 / 10.0 = easing 0.5. Dividing by 10.0 rather
         // than 10 keeps the fraction, so 425 is PUSH_DOWN with easing 2.5.
         cmd_movie_push(push_words[int(e) / 100], s, d, n, (int(e) % 100) / 10.0);
       },
       {110, 220, 305, 425}},
      {"slide",
       [slide_words](Src s, Src d, double n, double e) {
         // Same packing as push: 230 is SLIDE_RIGHT with easing 3, and 415 is SLIDE_DOWN with
         // easing 1.5.
         cmd_movie_slide(slide_words[int(e) / 100], s, d, n, (int(e) % 100) / 10.0);
       },
       {110, 230, 305, 415}},
      {"diagonal", [corners](Src s, Src d, double n, double e) { cmd_movie_diagonal_wipe(corners[int(e)], s, d, n); },
       {1, 2, 3, 4}},
      {"box_out", plain(cmd_movie_box_out), {0}},
      {"box_in", plain(cmd_movie_box_in), {0}},
      {"dissolve", plain(cmd_movie_dissolve), {0}},
      {"blinds_h", counted(cmd_movie_blinds_h), {2, 3, 7}},
      {"blinds_v", counted(cmd_movie_blinds_v), {2, 3, 7}},
      {"checker", counted(cmd_movie_checker), {2, 3, 5}},
      {"iris_out", plain(cmd_movie_iris_out), {0}},
      {"iris_in", plain(cmd_movie_iris_in), {0}},
      {"clock", plain(cmd_movie_clock_wipe), {0}},
      {"clock_top", plain(cmd_movie_clock_wipe_from_top), {0}},
      {"band_down", plain(cmd_movie_band_wipe_down), {0}},
      {"band_right", plain(cmd_movie_band_wipe_right), {0}},
      {"fan", plain(cmd_movie_fan_wipe), {0}},
      {"spiral", plain(cmd_movie_spiral_wipe), {0}},
      {"spiral_rev", plain(cmd_movie_spiral_wipe_reverse), {0}},
      {"zoom_in", plain(cmd_movie_zoom_in), {0}},
      {"zoom_out", plain(cmd_movie_zoom_out), {0}},
      {"pix_in", plain(cmd_movie_pixelate_in), {0}},
      {"pix_out", plain(cmd_movie_pixelate_out), {0}},
      {"pinwheel", counted(cmd_movie_pinwheel), {2, 5}},
      {"venetian_h", counted(cmd_movie_venetian_blinds_h), {2, 3}},
      {"venetian_v", counted(cmd_movie_venetian_blinds_v), {2, 3}},
  };
}

}  // namespace

using MovieTransitionsSlow = MovieTransitions;

// The alias gives this test its own suite name on the same fixture, so a filter can select or
// leave out the slow run.
TEST_F(MovieTransitionsSlow, EveryEntryPointMatchesTheNumpyReference) {
  ORVTEST_NEED_PEER(orvtest::run_command("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0, "python3-numpy");
  struct Size {
    int w, h, n;
  };
  // Width, height and frame count. The set has a single pixel, an odd square with a true centre,
  // an even square, a non-square frame and a larger one. On the small sizes some counts exceed the
  // pixels available, such as 7 strips on 5 rows.
  const Size sizes[] = {{1, 1, 2}, {5, 5, 3}, {10, 10, 4}, {7, 4, 5}, {64, 48, 4}};
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/media/transition_reference.py";
  // Every case's frames first, then one run of the reference over the whole job list (a
  // Python start per case was most of this test's time), then the comparisons.
  struct Job {
    std::string what, got, ref;
  };
  std::vector<Job> jobs;
  std::string job_lines;
  for (const Size& z : sizes) {
    // Varied colours with partly transparent destinations so the zooms composite.
    mediatest::make_pixel_array("src", z.w, z.h, [](int64_t i) { return static_cast<double>((i * 37 + 11) % 256); });
    // Every fourth value is alpha and cycles by pixel through 0, 128 and 255. Pixel 0 is therefore
    // fully transparent, and so is the whole 1 x 1 destination.
    mediatest::make_pixel_array("dst", z.w, z.h, [](int64_t i) {
      return i % 4 == 3 ? static_cast<double>((i / 4) % 3 == 0 ? 0 : ((i / 4) % 3 == 1 ? 128 : 255))
                        : static_cast<double>((i * 91 + 5) % 256);
    });
    // The size goes into the file names because the script runs after the loop, when the inputs of
    // every size must still exist.
    const std::string size = std::to_string(z.w) + "x" + std::to_string(z.h);
    // The script gets converted frame bytes rather than array values, so this test compares the
    // transitions and not the array conversion.
    orvtest::write_file("src" + size + ".bin", frame_of_array("src", z.w, z.h));
    orvtest::write_file("dst" + size + ".bin", frame_of_array("dst", z.w, z.h));
    for (const Entry& e : all_entries()) {
      for (double extra : e.extras) {
        Job job;
        job.what = std::string(e.ref) + " " + size + " extra " + std::to_string(extra);
        job.got = frames_of(z.w, z.h, [&] { e.run("src", "dst", z.n, extra); });
        // Taken before push_back, so the first job writes ref0.bin and each job has its own output
        // file.
        job.ref = "ref" + std::to_string(jobs.size()) + ".bin";
        // The field order is a contract with the script: name, width, height, frames, extra,
        // source file, destination file, output file. std::to_string writes a double with six
        // decimals, so an extra of 110 arrives as 110.000000.
        job_lines += std::string(e.ref) + " " + std::to_string(z.w) + " " + std::to_string(z.h) + " " +
                     std::to_string(z.n) + " " + std::to_string(extra) + " src" + size + ".bin dst" + size +
                     ".bin " + job.ref + "\n";
        jobs.push_back(std::move(job));
      }
    }
  }
  orvtest::write_file("jobs.txt", job_lines);
  const std::string cmd = "/usr/bin/python3 " + script + " --jobs jobs.txt";
  // Fatal, because without the script's output no comparison below has anything to read.
  ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.what);
    const std::string want = orvtest::read_file(job.ref);
    // A size mismatch means a wrong number of frames, and it is reported before the contents are
    // compared.
    ASSERT_EQ(job.got.size(), want.size());
    // Compared as a bool so that a failure does not print the buffers; 4 frames of 64 x 48 are
    // 49152 bytes.
    EXPECT_TRUE(job.got == want);
  }
}

TEST_F(MovieTransitions, FadeBytesAndColourOperands) {
  // Black to white over 4 frames: 63.75, 127.5, 191.25 and 255 rounded.
  std::string f = frames_of(1, 1, [] { cmd_movie_fade_color_to_color(0, 0, 0, 255, 255, 255, 4); });
  EXPECT_EQ(f, std::string("\x40\x40\x40\xff\x80\x80\x80\xff\xbf\xbf\xbf\xff\xff\xff\xff\xff", 16));
  // Clamped and rounded colour components; NULL and infinity are 0.
  f = frames_of(1, 1, [] { cmd_movie_fade_color_to_color(0, 0, 0, 300, -5, 127.5, 1); });
  // The explicit length keeps the zero byte, which would otherwise end the string. 300 clamps to
  // 255, -5 to 0, and 127.5 rounds up to 128. A single frame shows the end colour alone.
  EXPECT_EQ(f, std::string("\xff\x00\x80\xff", 4));
  f = frames_of(1, 1, [] { cmd_movie_fade_color_to_color(9, 9, 9, std::nan(""), INFINITY, -INFINITY, 1); });
  EXPECT_EQ(f, std::string("\x00\x00\x00\xff", 4));
  // Alpha blends too: transparent source into an opaque colour.
  mediatest::make_pixel_array("clear", 1, 1, [](int64_t) { return 0.0; });
  // The first of 2 frames is halfway, so all four channels go from 0 to 127.5 and round to 128,
  // alpha included.
  f = frames_of(1, 1, [] { cmd_movie_fade_to_color("clear", 255, 255, 255, 2); });
  EXPECT_EQ(f.substr(0, 4), std::string("\x80\x80\x80\x80", 4));
  // With one frame the red start never shows: the result is the transparent destination, alpha 0
  // included.
  f = frames_of(1, 1, [] { cmd_movie_fade_from_color(255, 0, 0, "clear", 1); });
  EXPECT_EQ(f, std::string("\x00\x00\x00\x00", 4));
  // Halves round up. Rounding to even would give 2 here and 254 on the next line.
  EXPECT_EQ(clamp_round_byte(2.5), 3);
  EXPECT_EQ(clamp_round_byte(254.5), 255);
}

TEST_F(MovieTransitions, FrameCountsAndWords) {
  mediatest::make_pixel_array("a", 10, 1, [](int64_t) { return 0.0; });
  mediatest::make_pixel_array("b", 10, 1, [](int64_t i) { return i % 4 == 3 ? 255.0 : 200.0; });
  EXPECT_EQ(frames_of(10, 1, [] { cmd_movie_fade("a", "b", 1); }).size(), 40u);
  // 0.5 rounds up to one frame, which is 10 * 1 * 4 = 40 bytes. 0.49 is refused in
  // ChecksComeBeforeAnyFrame.
  EXPECT_EQ(frames_of(10, 1, [] { cmd_movie_fade("a", "b", 0.5); }).size(), 40u);
  // WIPE_LEFT over 3 frames on 10 columns shows 3, 7 and 10 destination columns.
  std::string f = frames_of(10, 1, [] { cmd_movie_wipe("左ワイプ", "a", "b", 3); });
  const int expected_columns[] = {3, 7, 10};
  for (int i = 0; i < 3; ++i) {
    int columns = 0;
    // Red is 200 in the destination and 0 in the source, so counting 200s counts the revealed
    // columns. 10 / 3 = 3.33 rounds to 3 and 20 / 3 = 6.67 to 7.
    for (int x = 0; x < 10; ++x) columns += static_cast<unsigned char>(f[(i * 10 + x) * 4]) == 200;
    EXPECT_EQ(columns, expected_columns[i]);
  }
  // Directions are numbered from 1 in the order of the word tables in all_entries, and 0 means no
  // match. Diagonal words are accepted in lower case, while the wipe parser refuses wipe_left.
  EXPECT_EQ(movie_parse_diagonal_direction("diagonal_wipe_tl"), 1);
  EXPECT_EQ(movie_parse_diagonal_direction("左上からワイプ"), 1);
  EXPECT_EQ(movie_parse_diagonal_direction("右下ワイプ"), 4);
  EXPECT_EQ(movie_parse_wipe_direction("wipe_left"), 0);
  EXPECT_EQ(movie_parse_push_direction("下プッシュ"), 4);
  EXPECT_EQ(movie_parse_slide_direction(nullptr), 0);
  // 32 is the highest easing allowed; 32.000001 is refused in ChecksComeBeforeAnyFrame.
  EXPECT_EQ(movie_check_easing(32, "PUSH", "進行指数"), 32);
  // A count of 1 is accepted but raised to 2. The upper limit of 1024 is inclusive.
  EXPECT_EQ(movie_check_count(1, "BLINDS_H", "分割数"), 2);
  EXPECT_EQ(movie_check_count(1024, "BLINDS_H", "分割数"), 1024);
}

TEST_F(MovieTransitions, KernelEdgeCases) {
  // Each source pixel holds its own column number, which stays below 256 here, so a shifted pixel
  // tells which column it came from.
  mediatest::make_pixel_array("a", 100, 1, [](int64_t i) { return static_cast<double>((i / 4) % 256); });
  mediatest::make_pixel_array("b", 100, 1, [](int64_t i) { return i % 4 == 3 ? 255.0 : 250.0; });
  // PUSH_LEFT, easing 2, 100 columns, 2 frames: shifts of 25 and then 100.
  std::string f = frames_of(100, 1, [] { cmd_movie_push("PUSH_LEFT", "a", "b", 2, 2); });
  // Halfway with easing 2 is 0.5 * 0.5 = 0.25, a shift of 25. Column 0 shows source column 25,
  // column 74 the last source column, 99, and the destination enters at column 75.
  EXPECT_EQ(static_cast<unsigned char>(f[0]), 25);
  EXPECT_EQ(static_cast<unsigned char>(f[75 * 4]), 250);
  EXPECT_EQ(static_cast<unsigned char>(f[74 * 4]), 99);
  EXPECT_EQ(f.substr(400), frame_of_array("b", 100, 1));

  // IRIS_IN keeps the single centre pixel of an odd size; an even size ends all destination.
  mediatest::make_pixel_array("s", 5, 5, [](int64_t) { return 10.0; });
  mediatest::make_pixel_array("d", 5, 5, [](int64_t) { return 200.0; });
  f = frames_of(5, 5, [] { cmd_movie_iris_in("s", "d", 2); });
  // A 5 x 5 frame is 100 bytes, so this is the second and last frame. Pixel 12 is row 2, column 2,
  // the centre.
  const std::string last = f.substr(100);
  for (int p = 0; p < 25; ++p) EXPECT_EQ(static_cast<unsigned char>(last[p * 4]), p == 12 ? 10 : 200) << p;
  mediatest::make_pixel_array("s", 4, 4, [](int64_t) { return 10.0; });
  mediatest::make_pixel_array("d", 4, 4, [](int64_t) { return 200.0; });
  f = frames_of(4, 4, [] { cmd_movie_iris_in("s", "d", 2); });
  EXPECT_EQ(f.substr(64), frame_of_array("d", 4, 4));

  // The centre of an odd size shows the destination from the first frame in the radial kernels.
  mediatest::make_pixel_array("s", 5, 5, [](int64_t) { return 10.0; });
  mediatest::make_pixel_array("d", 5, 5, [](int64_t) { return 200.0; });
  const std::function<void()> radial[] = {
      [] { cmd_movie_clock_wipe("s", "d", 8); },         [] { cmd_movie_clock_wipe_from_top("s", "d", 8); },
      [] { cmd_movie_fan_wipe("s", "d", 8); },           [] { cmd_movie_pinwheel("s", "d", 8, 4); },
      [] { cmd_movie_spiral_wipe("s", "d", 8); }};
  // Only the first of the 8 frames is examined, where the centre would be the easiest pixel to
  // leave as source.
  for (const auto& run : radial) EXPECT_EQ(static_cast<unsigned char>(frames_of(5, 5, run)[12 * 4]), 200);

  // Zooms leave the source visible where the destination is transparent.
  mediatest::make_pixel_array("d", 5, 5, [](int64_t i) { return i % 4 == 3 ? 0.0 : 200.0; });
  f = frames_of(5, 5, [] { cmd_movie_zoom_in("s", "d", 3); });
  EXPECT_EQ(f.substr(200), frame_of_array("s", 5, 5));

  // DISSOLVE over 1 frame is the destination; two runs give the same frames.
  mediatest::make_pixel_array("d", 5, 5, [](int64_t) { return 200.0; });
  EXPECT_EQ(frames_of(5, 5, [] { cmd_movie_dissolve("s", "d", 1); }), frame_of_array("d", 5, 5));
  // The order in which the two arguments run is unspecified, which does not matter because both
  // make the same call.
  EXPECT_EQ(frames_of(5, 5, [] { cmd_movie_dissolve("s", "d", 5); }),
            frames_of(5, 5, [] { cmd_movie_dissolve("s", "d", 5); }));

  // BLINDS_H, 3 strips, 10 rows, 4 frames: k = 1, 2, 3, 4 rows of each strip of 4.
  mediatest::make_pixel_array("s", 1, 10, [](int64_t) { return 10.0; });
  mediatest::make_pixel_array("d", 1, 10, [](int64_t) { return 200.0; });
  // 10 rows in 3 strips round up to strips of 4, starting at rows 0, 4 and 8. The last strip has
  // only 2 rows, so it is complete from the second frame on.
  f = frames_of(1, 10, [] { cmd_movie_blinds_h("s", "d", 4, 3); });
  const char* rows[] = {"D...D...D.", "DD..DD..DD", "DDD.DDD.DD", "DDDDDDDDDD"};
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < 10; ++y)
      EXPECT_EQ(static_cast<unsigned char>(f[(i * 10 + y) * 4]) == 200, rows[i][y] == 'D') << i << "," << y;
  // Bands downwards on 25 rows over 2 frames: the first frame shows rows 0-23.
  mediatest::make_pixel_array("s", 1, 25, [](int64_t) { return 10.0; });
  mediatest::make_pixel_array("d", 1, 25, [](int64_t) { return 200.0; });
  f = frames_of(1, 25, [] { cmd_movie_band_wipe_down("s", "d", 2); });
  for (int y = 0; y < 25; ++y) EXPECT_EQ(static_cast<unsigned char>(f[y * 4]) == 200, y < 24) << y;
}

TEST_F(MovieTransitions, FrameOperations) {
  // PIXELATE_IN on 64 x 48 over 4 frames uses mosaic blocks 7, 5, 3, 1: checked through
  // movie_mosaic_frame directly, block 1 reproducing the input.
  std::vector<unsigned char> in(8 * 8 * 4), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i);
  movie_mosaic_frame(out.data(), in.data(), 8, 8, 1);
  EXPECT_EQ(out, in);
  movie_mosaic_frame(out.data(), in.data(), 8, 8, 7);
  // The first square covers columns and rows 0 to 6, and its centre is 7 / 2 = 3 in both
  // directions.
  EXPECT_EQ(out[0], in[(3 * 8 + 3) * 4]);
  // The last square starts at 7, so its centre would be 7 + 3 = 10, which is clamped to the last
  // pixel, 7.
  EXPECT_EQ(out[(7 * 8 + 7) * 4], in[(7 * 8 + 7) * 4]);  // the cut square samples its clamped centre
  // Exact values are pinned because a small change to the hash would still give plausible output.
  EXPECT_EQ(movie_hash_pixel(0), 0u);
  EXPECT_EQ(movie_hash_pixel(1), 0x688990c0u);
  EXPECT_EQ(movie_hash_pixel(12345), 0x912efcf7u);
}

TEST_F(MovieTransitions, ChecksComeBeforeAnyFrame) {
  mediatest::make_pixel_array("a", 2, 2, [](int64_t) { return 1.0; });
  struct Case {
    std::function<void()> run;
    std::string message;
  };
  const double kNull = std::nan("");
  // The cases also fix the order of the checks: the slide with a bad word and easing 0 reports the
  // easing, and the bad word appears only once the easing is valid. 2147483647.6 rounds to
  // 2147483648, one above the largest 32-bit int. The frame count messages say fade even for other
  // transitions, as the box_in case shows.
  const Case cases[] = {
      {[] { cmd_movie_fade("a", "a", 0.49); },
       "MOVIE fade failed: frame count must be at least 1 / 【MOVIE】フェードのフレーム数は1以上で指定してください。"},
      {[kNull] { cmd_movie_box_in("a", "a", kNull); },
       "MOVIE fade failed: frame count must be finite / 【MOVIE】フェードのフレーム数は有限の数値で指定してください。"},
      {[] { cmd_movie_fade("a", "a", 2147483647.6); },
       "MOVIE fade failed: frame count is too large / 【MOVIE】フェードのフレーム数が大きすぎます。"},
      {[] { cmd_movie_wipe("wipe_left", "a", "a", 2); },
       "MOVIE transition failed: unsupported wipe type / 【MOVIE】未対応のワイプ種類です。"},
      {[] { cmd_movie_push("PUSH_LEFT", "a", "a", 2, 32.000001); },
       "MOVIE PUSH failed: easing is too large / 【MOVIE】進行指数が大きすぎます。"},
      {[] { cmd_movie_slide("BAD", "a", "a", 2, 0); },
       "MOVIE SLIDE failed: easing must be greater than 0 / 【MOVIE】進行指数は0より大きい値で指定してください。"},
      {[] { cmd_movie_slide("BAD", "a", "a", 2, 1); },
       "MOVIE transition failed: unsupported slide type / 【MOVIE】未対応のスライド種類です。"},
      {[] { cmd_movie_diagonal_wipe("X", "a", "a", 2); },
       "MOVIE transition failed: unsupported diagonal wipe type / 【MOVIE】未対応の斜めワイプ種類です。"},
      {[] { cmd_movie_blinds_h("a", "a", 2, 0.4); },
       "MOVIE BLINDS_H failed: count must be at least 1 / 【MOVIE】分割数は1以上で指定してください。"},
      {[] { cmd_movie_pinwheel("a", "a", 2, 1025); }, "MOVIE PINWHEEL failed: count is too large / 【MOVIE】羽根数が大きすぎます。"},
      {[kNull] { cmd_movie_venetian_blinds_v("a", "a", 2, kNull); },
       "MOVIE VENETIAN_BLINDS_V failed: count must be finite / 【MOVIE】ブラインド枚数は有限の数値で指定してください。"},
      {[] { cmd_movie_fade("nope", "a", 2); },
       "MOVIE fade failed: source array is not a pixel array (missing width/height metadata) / "
       "【MOVIE】開始フレームを変換できませんでした。"},
      {[] { cmd_movie_iris_out("a", "nope", 2); },
       "MOVIE transition failed: destination array is not a pixel array (missing width/height metadata) / "
       "【MOVIE】終了フレームを変換できませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The refusal ends the process, so each case runs in a child. The parent's calls_ does not
    // move, which is why the checks afterwards use the stub's own count.
    EXPECT_EXIT(
        {
          // As start-up registers it: the child waits for its encoder before it exits, so
          // no encoder is still running (and counting) when the parent looks.
          std::atexit(movie_exit_handler);
          cmd_movie_create("t.mkv", 2, 2, 10);
          c.run();
        },
        ::testing::ExitedWithCode(1), exact(c.message));
  }
  // A refused transition adds no frame: each child's encoder saw no byte.
  ASSERT_EQ(stub_->calls(), static_cast<int>(std::size(cases)));
  // Stub runs are numbered from 1, one for each case.
  for (int call = 1; call <= stub_->calls(); ++call) EXPECT_EQ(stub_->input(call), "") << call;
}

TEST_F(MovieTransitions, WithoutAMovieEveryEntryPointStopsAndWritesNoNote) {
  mediatest::make_pixel_array("a", 2, 2, [](int64_t) { return 1.0; });
  // The NaN frame count would be refused too, so getting the missing movie message shows that the
  // movie is checked before the operands.
  for (const Entry& e : all_entries()) {
    SCOPED_TRACE(e.ref);
    EXPECT_EXIT(
        {
          e.run("a", "a", std::nan(""), e.extras[0]);
        },
        ::testing::ExitedWithCode(1), exact(kNoMovie));
  }
  // These forms take colour components and do not fit the Entry signature. Their frame count of 0
  // is also invalid, for the same reason as the NaN above.
  const std::function<void()> colour_forms[] = {
      [] { cmd_movie_fade_from_color(1, 2, 3, "a", 0); }, [] { cmd_movie_fade_to_color("a", 1, 2, 3, 0); },
      [] { cmd_movie_fade_color_to_color(1, 2, 3, 4, 5, 6, 0); }};
  for (const auto& run : colour_forms) EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), exact(kNoMovie));
  EXPECT_FALSE(orvtest::file_exists(kLogBasicNote));
}

using MovieTransitionsReal = MovieTransitions;

TEST_F(MovieTransitionsReal, FfprobeCountsTheSumOfTheRuns) {
  ORVTEST_NEED_PEER(mediatest::have_real_ffmpeg(), "ffmpeg");
  // Replaces the stub that SetUp installed, so frames_of and stub_ are of no use in this test.
  rt_tool_settings_override(ToolId::kFfmpeg, "ffmpeg", 0);
  mediatest::make_pixel_array("a", 16, 16, [](int64_t i) { return static_cast<double>(i % 256); });
  mediatest::make_pixel_array("b", 16, 16, [](int64_t i) { return static_cast<double>((i * 7) % 256); });
  cmd_movie_create("real.mp4", 16, 16, 10);
  cmd_movie_fade("a", "b", 3);
  cmd_movie_iris_out("b", "a", 4);
  cmd_movie_checker("a", "b", 5, 2);
  movie_finish(1);
  std::string out;
  // -count_frames makes ffprobe decode the stream and count, rather than rely on the container's
  // header. The csv form with p=0 prints the bare number that std::stoi needs.
  ASSERT_EQ(orvtest::run_command("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=nb_read_frames -of csv=p=0 real.mp4",
                                 &out),
            0);
  // 3 + 4 + 5 frames: each transition adds exactly its own count, with no extra frame where two
  // meet.
  EXPECT_EQ(std::stoi(out), 12);
}
