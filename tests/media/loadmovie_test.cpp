// LOADMOVIE and the movie probe: frames of a real clip against what ffmpeg's own frame
// extraction gives, the clamped frame numbers, the image block, the read lock, the probe's
// reading of ffprobe output through a stub, and the recoverable and fatal failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/tool_settings.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/loadmovie.h"

namespace {

using mediatest::StubTool;
using orvtest::exact;

using LoadMovie = mediatest::MediaTest;

// A missing array and an empty one both come back as an empty vector, so two equal results say
// something about pixels only when the size is checked as well, as the frame test does with width
// and height.
std::vector<double> numbers_of(const char* name) {
  const ArrayDesc* a = array_find(name);
  std::vector<double> out;
  if (!a) return out;
  // The vector is sized to the used elements before the read, since array_read_numbers fills a
  // plain buffer and is told to write n values. The start index follows the current option base
  // instead of a fixed 0 or 1.
  const int64_t n = a->used_count;
  out.resize(static_cast<size_t>(n));
  array_read_numbers(a, array_option_base(), n, out.data());
  return out;
}

// Tests on this fixture run the real ffmpeg and ffprobe on a clip made afresh for each test. Their
// expected numbers all come from that clip: 64 x 48 pixels, 10 frames a second for 2 seconds, so
// 20 frames, and no sound.
class LoadMovieReal : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ORVTEST_NEED_PEER(mediatest::have_real_ffmpeg(), "ffmpeg");
    // A null path with a last argument of 0 names no stub and leaves the tool enabled; a last
    // argument of 1 is what disables a tool in the tests below. Both tools are set this way so
    // that the real programs are used.
    rt_tool_settings_override(ToolId::kFfmpeg, nullptr, 0);
    rt_tool_settings_override(ToolId::kFfprobe, nullptr, 0);
    ASSERT_EQ(orvtest::run_command("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=64x48:rate=10 -t 2 "
                                   "-c:v libx264 -pix_fmt yuv420p clip.mp4"),
              0);
  }
  // Frame k (1-based) as ffmpeg's own extraction writes it, loaded into array ref.
  void reference_frame(int k) {
    // ffmpeg's select filter counts frames from 0, so frame 7 is asked for as eq(n\,6). The
    // backslash keeps the comma from ending the filter, and the single quotes keep the shell away
    // from the brackets and the backslash. With -y and -update 1 the same ref.png can be written
    // again.
    std::string cmd = "ffmpeg -v error -nostdin -y -i clip.mp4 -vf 'select=eq(n\\," + std::to_string(k - 1) +
                      ")' -frames:v 1 -update 1 ref.png";
    // gtest's ASSERT macros return from the function they stand in, which is why this helper has
    // to be void.
    ASSERT_EQ(orvtest::run_command(cmd), 0);
    // Loading the picture also registers ref.png as read input, and the lock count in the frame
    // test includes it.
    ASSERT_STREQ(cmd_loadimage("ref.png", "ref", nullptr, nullptr, 1, 0, 0), "ref.png");
  }
};

}  // namespace

// Zero is the answer for "no usable rate": N/A, a zero denominator, empty text, null and words all
// give it instead of an error or a division by zero. Fractions and plain decimals are both
// accepted.
TEST_F(LoadMovie, ParseFrameRate) {
  struct Case {
    const char* text;
    double fps;
  } cases[] = {{"30000/1001", 30000.0 / 1001.0}, {"N/A", 0}, {"5/0", 0},   {"25/1", 25}, {"25", 25},
               {"12.5", 12.5},                 {"", 0},    {nullptr, 0}, {"abc", 0},   {"0/0", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(movie_parse_frame_rate(c.text), c.fps) << (c.text ? c.text : "null");
  EXPECT_NEAR(movie_parse_frame_rate("30000/1001"), 29.97002997, 1e-8);
}

// The probe reads ffprobe's key=value lines: a stub prints each case's output.
TEST_F(LoadMovie, ProbeReadsFfprobeOutput) {
  // The stub stands in for ffprobe through the override. It prints whatever was last set as
  // stdout.txt, so a single stub serves all the rows.
  StubTool probe(dir_.path() + "/ffprobe-stub");
  rt_tool_settings_override(ToolId::kFfprobe, probe.path().c_str(), 0);
  // The first row shows that an N/A does not hide a later usable value: 17 comes from
  // nb_read_frames and 2 from the second duration line. In the second row 3.5 s times 30000/1001
  // is 104.895, which rounds to 105. With neither count nor rate, a picture has 1 frame. In the
  // audio-then-video row, width=999 and height=77 are ignored because each follows a
  // codec_type=audio line.
  struct Case {
    const char* what;
    const char* output;
    int32_t ok, width, height, frames;
    double fps, duration;
    int32_t audio;
  } cases[] = {
      {"frames counted when nb_frames is N/A",
       "codec_type=video\nwidth=64\nheight=48\navg_frame_rate=10/1\nnb_frames=N/A\nnb_read_frames=17\n"
       "duration=N/A\nduration=2.000000\n",
       1, 64, 48, 17, 10, 2, 0},
      {"frames from rate and duration, rounded half up",
       "codec_type=video\nwidth=320\nheight=240\navg_frame_rate=30000/1001\nnb_frames=N/A\nnb_read_frames=N/A\n"
       "duration=3.5\n",
       1, 320, 240, 105, 30000.0 / 1001.0, 3.5, 0},
      {"a still picture", "codec_type=video\nwidth=8\nheight=8\navg_frame_rate=0/0\nnb_read_frames=N/A\n", 1, 8, 8, 1,
       0, 0, 0},
      {"audio only", "codec_type=audio\nduration=4\n", 0, 0, 0, 0, 0, 0, 0},
      {"audio then video", "codec_type=audio\nwidth=999\ncodec_type=video\nwidth=16\nheight=9\nnb_frames=3\n"
                           "codec_type=audio\nheight=77\n",
       1, 16, 9, 3, 0, 0, 1},
      {"no size", "codec_type=video\nwidth=0\nheight=N/A\n", 0, 0, 0, 0, 0, 0, 0},
  };
  // The content does not matter, as the stub never looks at it.
  orvtest::write_file("m.mp4", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe.set("stdout.txt", c.output);
    // The outputs start at -1 because 0 is a valid result in several rows; only -1 can show that
    // nothing was written.
    int32_t w = -1, h = -1, frames = -1, audio = -1;
    double fps = -1, duration = -1;
    ASSERT_EQ(movie_probe_info("m.mp4", &w, &h, &frames, &fps, &duration, &audio), c.ok);
    if (!c.ok) {
      EXPECT_EQ(w, -1);  // nothing written on failure
      continue;
    }
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(frames, c.frames);
    EXPECT_DOUBLE_EQ(fps, c.fps);
    EXPECT_DOUBLE_EQ(duration, c.duration);
    EXPECT_EQ(audio, c.audio);
  }
  std::vector<std::string> args = probe.args(1);
  // The whole argument list is compared. -count_frames is what makes ffprobe fill nb_read_frames,
  // the fallback used in the first row, and the file: prefix makes ffprobe take the name as a file
  // and not as an option or another protocol.
  EXPECT_EQ(args, (std::vector<std::string>{"-v", "error", "-count_frames", "-show_entries",
                                            "stream=codec_type,width,height,avg_frame_rate,nb_frames,nb_read_frames",
                                            "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1",
                                            "file:m.mp4"}));
  // Every output pointer may be null, on success as well as on failure. An empty path and an
  // ffprobe that cannot be started both return 0 and do not stop the program.
  EXPECT_EQ(movie_probe_info("", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  probe.set("stdout.txt", "codec_type=video\nwidth=2\nheight=2\n");
  EXPECT_EQ(movie_probe_info("m.mp4", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  rt_tool_settings_override(ToolId::kFfprobe, (dir_.path() + "/no-ffprobe").c_str(), 0);
  EXPECT_EQ(movie_probe_info("m.mp4", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Each row fails one stage later than the one before: empty path, ffmpeg, ffprobe, path, movie
// info, extraction. Whatever the stage, the caller must see the same outcome: return value 0,
// error 4002, an emptied array, zeroed size variables and no read lock.
TEST_F(LoadMovie, RecoverableFailuresEmptyTheTarget) {
  StubTool ffmpeg(dir_.path() + "/ffmpeg-stub");
  StubTool ffprobe(dir_.path() + "/ffprobe-stub");
  rt_tool_settings_override(ToolId::kFfmpeg, ffmpeg.path().c_str(), 0);
  rt_tool_settings_override(ToolId::kFfprobe, ffprobe.path().c_str(), 0);
  orvtest::write_file("m.mp4", "x");
  // The rows depend on their order. Each arrange step first undoes the previous failure and then
  // sets up its own, and the stubs keep their settings between rows, so moving or removing a row
  // changes what the later ones test.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* path;
    const char* message;
  } cases[] = {
      {"empty path", [] {}, "", "LOADMOVIE failed: empty path / 【動画読込】動画のパスが空です。"},
      {"ffmpeg missing", [&] { ffmpeg.set("version_exit", "1"); }, "m.mp4",
       "LOADMOVIE failed: ffmpeg not found / 【動画読込】ffmpeg が見つかりません。"},
      {"ffprobe missing", [&] { ffmpeg.set("version_exit", "0"); ffprobe.set("version_exit", "1"); }, "m.mp4",
       "LOADMOVIE failed: ffprobe not found / 【動画読込】ffprobe が見つかりません。"},
      {"ffprobe disabled",
       [&] { ffprobe.set("version_exit", "0"); rt_tool_settings_override(ToolId::kFfprobe, ffprobe.path().c_str(), 1); },
       "m.mp4", "LOADMOVIE failed: ffprobe not found / 【動画読込】ffprobe が見つかりません。"},
      {"unresolved path", [&] { rt_tool_settings_override(ToolId::kFfprobe, ffprobe.path().c_str(), 0); },
       "gone.[mp4|mov]", "LOADMOVIE failed: movie path could not be resolved / 【動画読込】動画のパスを解決できません。"},
      {"no movie info", [&] { ffprobe.set("stdout.txt", "codec_type=audio\n"); }, "m.mp4",
       "LOADMOVIE failed: ffprobe could not read movie info / 【動画読込】動画情報を取得できませんでした。"},
      {"extraction fails with a text",
       [&] {
         // The probe output has to be valid here, or control would never reach the extraction. The
         // stub's stderr text becomes the English half of the message; the next row keeps the exit
         // code of 1 but clears that text, and so gets the general wording.
         ffprobe.set("stdout.txt", "codec_type=video\nwidth=4\nheight=4\nnb_frames=3\n");
         ffmpeg.set("exit_code", "1");
         ffmpeg.set("stderr.txt", "Invalid data found\n");
       },
       "m.mp4", "LOADMOVIE failed: Invalid data found / 【動画読込】フレーム抽出に失敗しました。"},
      {"extraction fails silently", [&] { ffmpeg.set("stderr.txt", ""); }, "m.[avi|mp4]",
       "LOADMOVIE failed: ffmpeg exited abnormally / 【動画読込】フレーム抽出に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The array and both variables are filled again for every row. Without this, the zeros left by
    // one row would let the next pass even if it cleared nothing.
    mediatest::make_pixel_array("target", 2, 2, [](int64_t) { return 5.0; });
    var_set_number("w", 2);
    var_set_number("h", 2);
    c.arrange();
    // The last argument, 42, is the program line, which must turn up both in the error record and
    // in the load log.
    EXPECT_EQ(cmd_loadmovie(c.path, "target", "w", "h", 1, 1, 1, 42), 0);
    EXPECT_EQ(rt_recoverable_error()->code, 4002);
    EXPECT_STREQ(rt_recoverable_error()->message, c.message);
    EXPECT_STREQ(rt_recoverable_error()->command, "LOADMOVIE");
    EXPECT_STREQ(rt_recoverable_error()->category, "MOVIE");
    EXPECT_EQ(rt_recoverable_error()->line, 42);
    // The array is emptied, not removed: it can still be found by name, with width 0 and no used
    // elements.
    const ArrayDesc* a = array_find("target");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 0);
    EXPECT_EQ(a->used_count, 0);
    EXPECT_EQ(var_get_number("w"), 0);
    EXPECT_EQ(var_get_number("h"), 0);
    EXPECT_FALSE(file_is_read_locked("m.mp4"));
  }
  // The extraction command: the select filter as one argument, the PNG written by name.
  std::vector<std::string> args = ffmpeg.args(1);
  // The arguments are compared in parts because the last one, the temporary PNG, has a name that
  // varies. The other twelve are fixed; frame 1 was asked for, so the filter says n equals 0.
  ASSERT_EQ(args.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 9),
            (std::vector<std::string>{"-y", "-loglevel", "error", "-nostdin", "-i", "file:m.mp4", "-vf",
                                      "select=eq(n\\,0)", "-frames:v"}));
  EXPECT_EQ(std::vector<std::string>(args.begin() + 9, args.begin() + 12),
            (std::vector<std::string>{"1", "-update", "1"}));
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(args[12].rfind("file:" + tmp_dir_ + "/ovl", 0), 0u) << args[12];
  // The ending ".loadmovie.png" is 14 characters long, which is where the 14 comes from; change
  // both together.
  EXPECT_EQ(args[12].substr(args[12].size() - 14), ".loadmovie.png");
  // The empty path and the unresolved one were logged as load failures.
  std::string log = orvtest::read_file(kLoadImageLog);
  EXPECT_NE(log.find("[Line 42] Load failed: gone.[mp4|mov]"), std::string::npos) << log;
}

// EXPECT_EXIT runs each call in a child process, so the test survives the exit. No m.mp4 is
// created here, yet the messages are about the arguments: the mode and the array name are checked
// before the movie is looked for. Index 0 means standard input and has its own refusal.
TEST_F(LoadMovie, ArgumentErrorsAreFatal) {
  EXPECT_EXIT(cmd_loadmovie("m.mp4", "a", nullptr, nullptr, 3, 1, 0, 0), ::testing::ExitedWithCode(1),
              exact("LOADMOVIE failed: invalid pixel mode / 【動画読込】ピクセルモードが不正です。"));
  EXPECT_EXIT(cmd_loadmovie("m.mp4", "1a", nullptr, nullptr, 1, 1, 0, 0), ::testing::ExitedWithCode(1),
              "Invalid array name");
  EXPECT_EXIT(cmd_loadmovie_by_index(0, "a", nullptr, nullptr, 1, 1, 0, 0), ::testing::ExitedWithCode(1),
              exact("LOADMOVIE failed: #0 is not supported / 【動画読込】標準入力からの動画読込には未対応です。"));
  EXPECT_EXIT(cmd_loadmovie_by_index(5, "a", nullptr, nullptr, 1, 1, 0, 0), ::testing::ExitedWithCode(1),
              exact("File index #5 out of range"));
}

// A fatal stop while LOADMOVIE holds its temporary files leaves neither behind.
TEST_F(LoadMovie, AFatalStopLeavesNoTemporaryFile) {
  StubTool ffmpeg(dir_.path() + "/ffmpeg-stub");
  StubTool ffprobe(dir_.path() + "/ffprobe-stub");
  rt_tool_settings_override(ToolId::kFfmpeg, ffmpeg.path().c_str(), 0);
  rt_tool_settings_override(ToolId::kFfprobe, ffprobe.path().c_str(), 0);
  ffprobe.set("stdout.txt", "codec_type=video\nwidth=4\nheight=4\nnb_frames=3\n");
  // The length of 16 is given because the text contains zero bytes, at which a plain C string
  // would end. The stub delivers these bytes as the extracted frame, so the stop happens inside
  // LOADIMAGE, after the temporary files have been made.
  ffmpeg.set("output.bin", std::string("RIFF\0\0\0\0WEBPVP8 ", 16));  // LOADIMAGE stops on WebP
  orvtest::write_file("m.mp4", "x");
  EXPECT_EXIT(cmd_loadmovie("m.mp4", "a", nullptr, nullptr, 1, 2, 0, 0), ::testing::ExitedWithCode(1),
              "LOADIMAGE failed: WebP support is not compiled into this program");
  // The child process that exits uses the same directory, so the parent can list what it left
  // behind.
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
}

// Frame numbers asked and used: 0 and below give the first frame, past the end the last.
struct FrameCase {
  double asked;
  int used;
};

// The clip and the real tools come from LoadMovieReal, the frame numbers from gtest's parameter
// interface.
class LoadMovieFrames : public LoadMovieReal, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(LoadMovieFrames, MatchFfmpegsOwnExtraction) {
  const FrameCase c = GetParam();
  ASSERT_EQ(cmd_loadmovie("clip.mp4", "frame", "fw", "fh", 1, c.asked, 1, 10), 1) << rt_recoverable_error()->message;
  reference_frame(c.used);
  // The values can be compared exactly, with no tolerance, because both sides are lossless PNG
  // extracts of the same frame.
  EXPECT_EQ(numbers_of("frame"), numbers_of("ref"));
  const ArrayDesc* a = array_find("frame");
  EXPECT_EQ(a->width, 64);
  EXPECT_EQ(a->height, 48);
  EXPECT_EQ(var_get_number("fw"), 64);
  EXPECT_EQ(var_get_number("fh"), 48);
  // The array records the frame that was used, not the one asked for: 999 is stored as 20 and -3
  // as 1.
  EXPECT_EQ(a->image.sourceFrame, c.used);
  EXPECT_EQ(a->image.frameCount, 20);
  EXPECT_EQ(a->image.isAnimated, 1);
  EXPECT_EQ(a->image.loopCount, 0);
  EXPECT_EQ(a->image.hasAlpha, 0);
  // Only the movie is registered as read input, not the temporary PNG.
  EXPECT_TRUE(file_is_read_locked("clip.mp4"));
  EXPECT_EQ(file_read_lock_count(), 2);  // the movie and the reference picture
}

// Frame 20 is the last valid number and 999 lies past it, while 0 and -3 fall below the first, so
// both ends of the clamping are covered.
INSTANTIATE_TEST_SUITE_P(Numbers, LoadMovieFrames,
                         ::testing::Values(FrameCase{1, 1}, FrameCase{7, 7}, FrameCase{20, 20}, FrameCase{0, 1},
                                           FrameCase{-3, 1}, FrameCase{999, 20}));

// Probing only reads and leaves no lock, while a successful load registers the movie as read
// input. The two lock checks therefore have to stay on either side of the load.
TEST_F(LoadMovieReal, ProbeAndPathAlternatives) {
  int32_t w = 0, h = 0, frames = 0, audio = -1;
  double fps = 0, duration = 0;
  ASSERT_EQ(movie_probe_info("clip.mp4", &w, &h, &frames, &fps, &duration, &audio), 1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(frames, 20);
  EXPECT_DOUBLE_EQ(fps, 10);
  // The duration comes from the container, so a small tolerance is allowed; size, frame count and
  // rate must match exactly.
  EXPECT_NEAR(duration, 2.0, 0.05);
  EXPECT_EQ(audio, 0);
  EXPECT_FALSE(file_is_read_locked("clip.mp4"));
  // There is no clip.mov, so the second alternative in the brackets is the one loaded.
  EXPECT_EQ(cmd_loadmovie("clip.[mov|mp4]", "f", nullptr, nullptr, 2, 3, 0, 0), 1);
  EXPECT_EQ(array_find("f")->image.pixelMode, 2);
  EXPECT_TRUE(file_is_read_locked("clip.mp4"));
  // A file that is no movie: ffprobe finds no size.
  orvtest::write_file("junk.mp4", "not a movie at all");
  EXPECT_EQ(cmd_loadmovie("junk.mp4", "f", nullptr, nullptr, 1, 1, 0, 0), 0);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "LOADMOVIE failed: ffprobe could not read movie info / 【動画読込】動画情報を取得できませんでした。");
}

TEST_F(LoadMovieReal, HostileMovieNames) {
  // Each part of the name would mean something if it were passed on carelessly: a leading dash
  // reads as an option, $( ) as a shell command, the quote ends a quoted word, the percent sign
  // starts a pattern, and the colon looks like a protocol prefix.
  const std::string name = "-x $(touch PWNED) \"q\" 50% a:b.mp4";
  // Single quotes keep the shell from expanding the name, and the leading ./ keeps cp from reading
  // it as an option.
  ASSERT_EQ(orvtest::run_command("cp clip.mp4 './-x $(touch PWNED) \"q\" 50% a:b.mp4'"), 0);
  EXPECT_EQ(cmd_loadmovie(name.c_str(), "f", nullptr, nullptr, 1, 4, 0, 0), 1) << rt_recoverable_error()->message;
  EXPECT_EQ(array_find("f")->image.sourceFrame, 4);
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
}
