// MOVIE through a stub encoder that records its arguments and its standard input: the
// exact command line, the frame bytes on the pipe, the encoder choice and its notes, the
// even-side padding, the argument checks, a dying or failing encoder and its reason, and
// WRITESEQUENCE. MovieReal runs the real ffmpeg and reads its movies back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/tool_settings.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/media/movie_state.h"
#include "runtime/platform/signals.h"

namespace {

using mediatest::StubTool;
using orvtest::exact;

// The listing most tests start from, with the preferred encoder of each container present. Tests
// of the fallback overwrite encoders.txt with a shorter list.
const std::vector<std::string> kAllEncoders = {"libx264", "libvpx-vp9", "mpeg4"};

// Runs MOVIE against the stub instead of ffmpeg. The stub's folder lies beside the temporary
// folder, not in it, so its record files do not count as leftovers in TearDown.
class Movie : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    stub_ = std::make_unique<StubTool>(dir_.path() + "/ffmpeg-stub");
    stub_->set("encoders.txt", mediatest::encoder_listing(kAllEncoders));
    // The last argument 0 leaves the tool enabled;
    // MissingOrDisabledFfmpegIsRecoverableAndStartsNothing passes 1 to switch it off while the
    // path stays valid.
    rt_tool_settings_override(ToolId::kFfmpeg, stub_->path().c_str(), 0);
  }
  std::unique_ptr<StubTool> stub_;
};

// The byte rule written out again: v / max * 255, limited to 0..255, rounded half up; NULL 0.
unsigned char to_byte(double v, double max) {
  // NaN has to be caught first: both comparisons of the clamp are false for it, and converting it
  // to an integer type is undefined.
  if (std::isnan(v)) return 0;
  double x = v / max * 255.0;
  x = x < 0 ? 0 : (x > 255 ? 255 : x);
  // Example: 4.5 with maximum 100 gives 11.475, plus 0.5 is 11.975, so the byte is 11. A value of
  // 103.5 is first limited to 255.
  return static_cast<unsigned char>(std::floor(x + 0.5));
}

// Builds the bytes expected on the pipe: rows from the top, four bytes per pixel, no gap between
// rows. The callback gets frame coordinates and a pointer to its pixel; bytes it does not set stay
// 0.
std::string frame_bytes(int fw, int fh, const std::function<void(int, int, unsigned char*)>& pixel) {
  std::string out(static_cast<size_t>(fw) * fh * 4, '\0');
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) pixel(x, y, reinterpret_cast<unsigned char*>(&out[(static_cast<size_t>(y) * fw + x) * 4]));
  return out;
}

// Gives empty text while no note has been logged, so that a search in it simply finds nothing.
std::string note_log() { return orvtest::file_exists(kLogBasicNote) ? orvtest::read_file(kLogBasicNote) : ""; }

}  // namespace

// Pins the whole life of a movie: create, write, finish, then what the stub recorded. The records
// are read after movie_finish because the stub's copy of its input ends only when the pipe is
// closed.
TEST_F(Movie, CreateStartsTheEncoderWithExactlyTheseArguments) {
  mediatest::make_pixel_array("img", 4, 3, [](int64_t i) { return static_cast<double>(i % 256); });
  cmd_movie_create("out.mp4", 4, 3, 10);
  ASSERT_TRUE(movie_is_active());
  const MovieState* s = movie_state();
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 3);
  EXPECT_EQ(s->fps, 10);
  // Copied into a string, so that the path can still be checked after movie_finish has ended the
  // movie this state describes.
  std::string stderr_path = s->stderrPath;
  EXPECT_EQ(stderr_path.rfind(tmp_dir_ + "/ovl", 0), 0u) << stderr_path;
  // ".movie.stderr.txt" has 17 characters; the part between the "ovl" prefix and this ending is
  // left open.
  EXPECT_EQ(stderr_path.substr(stderr_path.size() - 17), ".movie.stderr.txt");
  cmd_movie_write("img", 2.5);
  // The frame count is rounded half up, so 2.5 writes three frames. The state pointer taken before
  // the write shows the new count.
  EXPECT_EQ(s->framesWritten, 3);
  movie_finish(0);
  EXPECT_FALSE(movie_is_active());
  ASSERT_EQ(stub_->calls(), 1);
  // The height 3 is odd, so the padding filter is part of the command, while -video_size still
  // says 4x3, the size of the frames on the pipe.
  const std::vector<std::string> expected = {"-y", "-loglevel", "error", "-nostdin", "-f", "rawvideo",
                                             "-pixel_format", "rgba", "-video_size", "4x3", "-framerate", "10",
                                             "-i", "-", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                                             "+faststart", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "file:out.mp4"};
  EXPECT_EQ(stub_->args(1), expected);
  // With maximum 255 an element value is its own byte. Pixel (1, 2) therefore holds (2 * 4 + 1) *
  // 4 = 36 and the next three numbers, 37 to 39.
  std::string frame = frame_bytes(4, 3, [](int x, int y, unsigned char* px) {
    for (int k = 0; k < 4; ++k) px[k] = static_cast<unsigned char>(((y * 4 + x) * 4 + k) % 256);
  });
  EXPECT_EQ(stub_->input(1), frame + frame + frame);
  // A finish without an encoder failure removes the stderr file as well.
  EXPECT_FALSE(orvtest::file_exists(stderr_path));
}

// libx264 refuses odd sides: its frames are padded by ffmpeg's filter, while the pipe still
// carries frames of the size asked for. Encoders that take odd sides get no filter.
TEST_F(Movie, EvenSidePaddingOnlyWhereTheEncoderNeedsIt) {
  const std::vector<std::string> pad = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
  struct Case {
    const char* path;
    std::vector<std::string> encoders;
    int w, h;
    bool padded;
  };
  // Padding depends on the encoder picked, not on the extension: .mkv is padded with libx264 but
  // not when only mpeg4 is listed. A 4 x 4 frame shows that libx264 gets no filter when both sides
  // are even already.
  const Case cases[] = {
      {"a.mp4", kAllEncoders, 5, 4, true},   {"a.mov", kAllEncoders, 4, 7, true},
      {"a.mkv", kAllEncoders, 1, 1, true},   {"a.mp4", kAllEncoders, 4, 4, false},
      {"a.mkv", {"mpeg4"}, 5, 3, false},     {"a.webm", kAllEncoders, 5, 3, false},
      {"a.avi", kAllEncoders, 5, 3, false},
  };
  int call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    // Written anew for each row, so the encoder choice has to follow the listing as it stands at
    // this CREATE.
    stub_->set("encoders.txt", mediatest::encoder_listing(c.encoders));
    cmd_movie_create(c.path, c.w, c.h, 10);
    ASSERT_TRUE(movie_is_active());
    const std::vector<unsigned char> frame(static_cast<size_t>(c.w) * c.h * 4, 7);
    // Hands over finished RGBA bytes, so this test needs no pixel array.
    movie_write_frames(frame.data(), 2);
    movie_finish(1);
    // One more counted call per row: the "-encoders" query goes through the same stub but is not
    // counted.
    ASSERT_EQ(stub_->calls(), ++call);
    const std::vector<std::string> args = stub_->args(call);
    EXPECT_EQ(args[9], std::to_string(c.w) + "x" + std::to_string(c.h));  // -video_size as asked
    // The last argument is the output file; the two before it are where the filter and its value
    // stand. The count below also rules out a filter elsewhere in the command.
    const std::vector<std::string> tail(args.end() - 3, args.end() - 1);
    EXPECT_EQ(tail == pad, c.padded);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-vf"), c.padded ? 1 : 0);
    // Two frames of the size asked for: 5 x 4 gives 2 * 80 = 160 bytes, with no padding bytes
    // among them.
    EXPECT_EQ(stub_->input(call).size(), frame.size() * 2);
  }
}

TEST_F(Movie, FramesOnThePipe) {
  // aw and ah are the sides of the array, fw and fh those of the movie; they differ where cropping
  // and filling are tested.
  struct Case {
    const char* what;
    int aw, ah, fw, fh;
    int mode;
    double value_max;
    bool grey;
    double max;  // the maximum the frame must be scaled with
    std::function<double(int64_t)> value;
  };
  // A numeric NULL is a NaN in the array.
  const double kNull = std::nan("");
  // A value_max of 0 selects the default of the mode: 255 for mode 1, 65535 for mode 2. Several
  // rows leave the range on purpose: the first starts at -0.1, the second ends at 23 * 4.5 = 103.5
  // over a maximum of 100. In the 20 x 10 row, columns 16 to 19 are cut off and rows 10 to 15 are
  // filled with opaque black.
  const Case cases[] = {
      {"mode 0 ignores valueMax", 3, 2, 3, 2, 0, 7.0, false, 1.0, [](int64_t i) { return (i % 11) / 10.0 - 0.1; }},
      {"mode 1 with valueMax 100", 3, 2, 3, 2, 1, 100.0, false, 100.0, [](int64_t i) { return i * 4.5; }},
      {"mode 2 default maximum", 3, 2, 3, 2, 2, 0.0, false, 65535.0, [](int64_t i) { return i * 2731.0; }},
      {"mode 1 default maximum", 3, 2, 3, 2, 1, 0.0, false, 255.0, [](int64_t i) { return i * 11.3 - 5; }},
      {"out-of-range mode reads as 1", 2, 2, 2, 2, 9, 0.0, false, 255.0, [](int64_t i) { return i * 17.0; }},
      {"grey layout", 4, 3, 4, 3, 1, 0.0, true, 255.0, [](int64_t i) { return i * 23.0; }},
      {"20 x 10 cropped into 16 x 16", 20, 10, 16, 16, 1, 0.0, false, 255.0,
       [](int64_t i) { return static_cast<double>((i * 7) % 256); }},
      {"NULL samples are 0", 2, 2, 2, 2, 1, 0.0, false, 255.0,
       [kNull](int64_t i) { return i % 3 == 0 ? kNull : 200.0; }},
  };
  int call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The number of elements is what tells the layouts apart: 4 x 3 is grey with 12 elements and
    // RGBA with 48.
    const int64_t count = c.grey ? int64_t{c.aw} * c.ah : int64_t{4} * c.aw * c.ah;
    mediatest::make_pixel_array("pic", c.aw, c.ah, c.value, count);
    ArrayDesc* a = array_find("pic");
    // The helper creates the array with maximum 255, so the mode and maximum of the row are
    // written into the descriptor afterwards.
    a->image.pixelMode = c.mode;
    a->image.valueMax = c.value_max;
    cmd_movie_create("f.mkv", c.fw, c.fh, 25);
    cmd_movie_write("pic", 1);
    movie_finish(0);
    ++call;
    std::string expected = frame_bytes(c.fw, c.fh, [&](int x, int y, unsigned char* px) {
      // Opaque black is what a pixel outside the array must be. Inside, the RGBA layout overwrites
      // alpha too, so a NULL alpha sample gives 0, not 255.
      px[0] = px[1] = px[2] = 0;
      px[3] = 255;
      if (x >= c.aw || y >= c.ah) return;
      if (c.grey) {
        // The index uses the width of the array, not of the frame; in a cropped frame the two
        // differ.
        px[0] = px[1] = px[2] = to_byte(c.value(int64_t{y} * c.aw + x), c.max);
      } else {
        for (int k = 0; k < 4; ++k) px[k] = to_byte(c.value((int64_t{y} * c.aw + x) * 4 + k), c.max);
      }
    });
    EXPECT_EQ(stub_->input(call), expected);
  }
}

TEST_F(Movie, EncoderChoiceFallbackNotesAndCodecsListing) {
  // Only mpeg4 is on offer, so .mp4 and .mov must fall back to it.
  stub_->set("encoders.txt", mediatest::encoder_listing({"mpeg4"}));
  cmd_movie_create("a.mp4", 2, 2, 5);
  movie_finish(0);
  cmd_movie_create("b.MOV", 2, 2, 5);
  movie_finish(0);
  ASSERT_EQ(stub_->calls(), 2);
  std::vector<std::string> a = stub_->args(1);
  // Counted from the end, the check covers everything from the codec on. A 2 x 2 frame brings no
  // filter, so the seven arguments are the codec, its quality, the faststart pair and the file.
  EXPECT_EQ(std::vector<std::string>(a.end() - 7, a.end()),
            (std::vector<std::string>{"-c:v", "mpeg4", "-q:v", "5", "-movflags", "+faststart", "file:a.mp4"}));
  std::vector<std::string> b = stub_->args(2);
  // The extension is matched without regard to case but the name is kept as written. The faststart
  // pair is missing here, unlike for .mp4.
  EXPECT_EQ(std::vector<std::string>(b.end() - 5, b.end()),
            (std::vector<std::string>{"-c:v", "mpeg4", "-q:v", "5", "file:b.MOV"}));
  std::string notes = note_log();
  EXPECT_NE(notes.find("[NOTE] ffmpeg encoder unavailable: libx264"), std::string::npos) << notes;
  EXPECT_NE(notes.find("[NOTE] selected fallback encoder: mpeg4"), std::string::npos) << notes;

  // Without its encoder .webm has no fallback: recoverable 4001 naming libvpx-vp9.
  cmd_movie_create("c.webm", 2, 2, 5);
  EXPECT_FALSE(movie_is_active());
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: ffmpeg encoder unavailable: libvpx-vp9 / 【MOVIE】必要な動画エンコーダが利用できません。");
  EXPECT_STREQ(rt_recoverable_error()->command, "MOVIE");
  EXPECT_STREQ(rt_recoverable_error()->category, "MOVIE");
  // Still the two calls from before: the refused .webm asked for listings but started no encoder.
  EXPECT_EQ(stub_->calls(), 2);

  // A name missing from -encoders but found in -codecs counts as available.
  stub_->set("codecs.txt", " DEV.LS h264  H.264 (encoders: libx264 )\n");
  const char* unavailable = nullptr;
  const char* selected = nullptr;
  // A starting value that is neither 0 nor 1, so the 0 expected below proves that the function
  // wrote it.
  int32_t fallback = 7;
  EXPECT_STREQ(movie_select_encoder("x.mkv", &unavailable, &selected, &fallback), "-c:v libx264 -pix_fmt yuv420p");
  EXPECT_STREQ(selected, "libx264");
  EXPECT_EQ(fallback, 0);
  EXPECT_EQ(movie_select_encoder("x.gif", &unavailable, &selected, &fallback), nullptr);
  // An unsupported extension also returns null, but names no unavailable encoder. That tells it
  // apart from a supported one whose encoder is missing.
  EXPECT_EQ(unavailable, nullptr);
  EXPECT_FALSE(movie_encoder_available(""));
  EXPECT_TRUE(movie_encoder_available("libx26"));  // the codecs listing matches any part of a line
  stub_->set("codecs.txt", "");
  EXPECT_FALSE(movie_encoder_available("libx26"));  // the encoders listing compares whole names
}

TEST_F(Movie, MissingOrDisabledFfmpegIsRecoverableAndStartsNothing) {
  // The path still leads to a working stub; only the last argument disables the tool. Zero probes
  // below show that it is not even asked for its version.
  rt_tool_settings_override(ToolId::kFfmpeg, stub_->path().c_str(), 1);
  cmd_movie_create("a.mp4", 2, 2, 5);
  EXPECT_FALSE(movie_is_active());
  EXPECT_EQ(stub_->probes(), 0);
  EXPECT_EQ(stub_->calls(), 0);
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: ffmpeg not found. Please install ffmpeg to use MOVIE. / "
               "【MOVIE】FFmpegが見つかりません。MOVIE命令を使用するにはffmpegをインストールしてください。");
  // The stub's listing does contain libx264, so the answer comes from the tool being disabled.
  EXPECT_FALSE(movie_encoder_available("libx264"));
  // Now the tool is enabled but its path leads nowhere, which must end in the same recoverable
  // error.
  rt_tool_settings_override(ToolId::kFfmpeg, (dir_.path() + "/no-such-ffmpeg").c_str(), 0);
  cmd_movie_create("a.mp4", 2, 2, 5);
  EXPECT_FALSE(movie_is_active());
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
}

TEST_F(Movie, AnEncoderThatDiesAtOnceIsAWriteError) {
  // Without this, writing to a pipe whose reader is gone raises SIGPIPE and ends the test program
  // before the write can return an error.
  plat_ignore_write_signals();  // as start-up does; the fixture puts the disposition back
  // The stub tests only whether the file exists, so empty text is enough.
  stub_->set("die_at_once", "");
  // A frame (2 MiB) larger than the pipe's buffer (1 MiB at most): the write cannot
  // complete before the stub is gone.
  mediatest::make_pixel_array("big", 1024, 512, [](int64_t) { return 9.0; });
  cmd_movie_create("dead.mp4", 1024, 512, 10);
  // Starting the process succeeds even though it exits at once; the failure shows first at the
  // write.
  ASSERT_TRUE(movie_is_active());
  cmd_movie_write("big", 3);
  // A failed write ends the movie by itself, so no movie_finish follows and the second CREATE
  // below is accepted.
  EXPECT_FALSE(movie_is_active());
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: frame write error / 【MOVIE】フレームの書き込みに失敗しました。");
  // What the encoder said before it died is the reason.
  stub_->set("stderr.txt", "[libx264 @ 0x1] width not divisible by 2 (5x3)\nError initializing output stream 0:0\n");
  cmd_movie_create("dead.mp4", 1024, 512, 10);
  cmd_movie_write("big", 1);
  EXPECT_FALSE(movie_is_active());
  // The two lines of error output are joined with " | " and placed between the English message and
  // the Japanese one.
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: frame write error: [libx264 @ 0x1] width not divisible by 2 (5x3) | Error "
               "initializing output stream 0:0 / 【MOVIE】フレームの書き込みに失敗しました。");
  EXPECT_FALSE(orvtest::file_exists("dead.mp4"));  // no frame went in: no file
  // The program goes on: a new movie can be made.
  std::remove((stub_->dir() + "/die_at_once").c_str());
  // Removed rather than set to empty text, because the stub goes by the existence of die_at_once.
  std::remove((stub_->dir() + "/stderr.txt").c_str());
  cmd_movie_create("next.mp4", 2, 2, 10);
  EXPECT_TRUE(movie_is_active());
  movie_finish(0);
}

// Runs through the ways a finish can end: a failure with and without a reason, a failure without
// report, an error said with status 0, success, and a movie with no frames.
TEST_F(Movie, FinishWithReport) {
  mediatest::make_pixel_array("img", 2, 2, [](int64_t) { return 1.0; });
  stub_->set("exit_code", "1");
  // The spaces in front and the newline behind must not reach the message.
  stub_->set("stderr.txt", "  Conversion failed!\n");
  cmd_movie_create("r.mp4", 2, 2, 10);
  cmd_movie_write("img", 1);
  movie_finish(1);
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  EXPECT_STREQ(rt_recoverable_error()->message, "MOVIE failed: Conversion failed! / 【MOVIE】動画保存に失敗しました。");
  stub_->set("stderr.txt", "");
  cmd_movie_create("r.mp4", 2, 2, 10);
  cmd_movie_write("img", 1);
  movie_finish(1);
  // With nothing on the error output, a general text takes the place of the reason.
  EXPECT_STREQ(rt_recoverable_error()->message, "MOVIE failed: ffmpeg exited abnormally / 【MOVIE】動画保存に失敗しました。");
  // END and the exit handler finish without report: an encoder failure is recorded all the
  // same, with its last lines, and lands in the error log.
  stub_->set("stderr.txt", "one\n\ntwo\n  three  \nfour\nfive\n");
  // Cleared so that the error checked next cannot be the one left by the movie before. The same is
  // done ahead of the later cases.
  rt_clear_recoverable_error();
  cmd_movie_create("r.mp4", 2, 2, 10);
  cmd_movie_write("img", 1);
  movie_finish(0);
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  // Of the five lines that say something, the last four are kept: "one" drops out, the blank line
  // does not count, and "three" loses its spaces.
  const char* kLastLines = "MOVIE failed: two | three | four | five / 【MOVIE】動画保存に失敗しました。";
  EXPECT_STREQ(rt_recoverable_error()->message, kLastLines);
  EXPECT_NE(orvtest::read_file(kLogBasicError).find(kLastLines), std::string::npos);
  // ffmpeg exits with 0 after failing to write a trailer, and says so only in its error
  // output: under "-loglevel error" any text there is a failure.
  stub_->set("exit_code", "0");
  stub_->set("stderr.txt", "Error writing trailer of file:r.mp4: No space left on device\n");
  rt_clear_recoverable_error();
  cmd_movie_create("r.mp4", 2, 2, 10);
  cmd_movie_write("img", 1);
  movie_finish(0);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: Error writing trailer of file:r.mp4: No space left on device / "
               "【MOVIE】動画保存に失敗しました。");
  // A succeeding encoder (status 0, nothing said) records nothing, with or without report.
  stub_->set("stderr.txt", "");
  rt_clear_recoverable_error();
  for (int32_t report : {0, 1}) {
    cmd_movie_create("r.mp4", 2, 2, 10);
    cmd_movie_write("img", 1);
    movie_finish(report);
  }
  EXPECT_EQ(rt_recoverable_error()->code, 0);
  // No frames: the output goes and an explicit finish stops the program.
  orvtest::write_file("empty.mp4", "x");
  // The stub makes no output file here, so one was written by hand; its disappearance shows that
  // the finish deletes it.
  cmd_movie_create("empty.mp4", 2, 2, 10);
  EXPECT_EXIT(movie_finish(1), ::testing::ExitedWithCode(1),
              exact("MOVIE failed: no frames were written / 【MOVIE】1フレームも書き込まれていません。"));
  // EXPECT_EXIT ran the fatal finish in a child process, so the movie is still open in this one.
  // Without report the same finish deletes the file and returns.
  movie_finish(0);
  EXPECT_FALSE(orvtest::file_exists("empty.mp4"));
}

// Unlike cmd_movie_write, movie_write_frames treats a failed write as fatal. The first case passes
// a null frame, which does not matter because the missing CREATE is noticed first.
TEST_F(Movie, TransitionsFrameWriter) {
  EXPECT_EXIT(movie_write_frames(nullptr, 1), ::testing::ExitedWithCode(1),
              exact("MOVIE failed: call MOVIE(\"CREATE\") before MOVIE transition / "
                    "【MOVIE】MOVIE(\"CREATE\")の後に実行してください。"));
  cmd_movie_create("t.mp4", 2, 1, 10);
  const unsigned char frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  movie_write_frames(frame, 2);
  EXPECT_EQ(movie_state()->framesWritten, 2);
  movie_finish(0);
  // A 2 x 1 frame has 8 bytes, so two copies make the 16 expected here.
  EXPECT_EQ(stub_->input(1), std::string("\1\2\3\4\5\6\7\x08\1\2\3\4\5\6\7\x08", 16));

  plat_ignore_write_signals();
  stub_->set("die_at_once", "");
  cmd_movie_create("t.mp4", 1024, 512, 10);
  std::vector<unsigned char> big(1024 * 512 * 4, 0);
  // The write fails in the child process of the death test; here the movie stays open.
  EXPECT_EXIT(movie_write_frames(big.data(), 1), ::testing::ExitedWithCode(1),
              exact("MOVIE failed: frame write error / 【MOVIE】フレームの書き込みに失敗しました。"));
  // Drops the movie still open in this process; otherwise the next CREATE would stop with "already
  // active".
  movie_reset_state();
  stub_->set("stderr.txt", "file:t.mp4: No space left on device\n");
  cmd_movie_create("t.mp4", 1024, 512, 10);
  EXPECT_EXIT(movie_write_frames(big.data(), 1), ::testing::ExitedWithCode(1),
              exact("MOVIE failed: frame write error: file:t.mp4: No space left on device / "
                    "【MOVIE】フレームの書き込みに失敗しました。"));
}

// Calls the note twice and expects it in the log once.
TEST_F(Movie, FadeNoteOncePerRun) {
  movie_note_fade_hold();
  movie_note_fade_hold();
  std::string notes = note_log();
  const std::string line =
      "[NOTE] MOVIE(\"FADE\") などで圧縮動画を作る場合、最終状態を MOVIE(\"WRITE\",終了配列,数フレーム) "
      "で少し保持すると色が安定しやすくなります。";
  size_t at = notes.find(line);
  ASSERT_NE(at, std::string::npos) << notes;
  // Searches on from just behind the first hit. The ASSERT above is needed for this: with npos, at
  // + 1 would wrap to 0 and search from the start.
  EXPECT_EQ(notes.find(line, at + 1), std::string::npos);
}

// Every argument check, in order, with its exact message.
TEST_F(Movie, ArgumentChecksInOrder) {
  const double kNull = std::nan("");
  const double kInf = INFINITY;
  mediatest::make_pixel_array("img", 2, 2, [](int64_t) { return 1.0; });
  // Three elements fit neither layout of a 2 x 2 array, which needs 4 for grey or 16 for RGBA.
  mediatest::make_pixel_array("short", 2, 2, [](int64_t) { return 1.0; }, 3);
  // Each run is executed inside EXPECT_EXIT, in a child process, so a movie it creates does not
  // remain active for the next row.
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  auto create = [](const char* p, double w, double h, double f) { return [=] { cmd_movie_create(p, w, h, f); }; };
  // WRITE checks for an active movie before its arguments, so the movie is created first; the
  // error then comes from the name or the count.
  auto write_after_create = [](const char* name, double n) {
    return [=] {
      cmd_movie_create("w.mp4", 2, 2, 10);
      cmd_movie_write(name, n);
    };
  };
  auto seq = [](const char* out, const char* pat, double f, double s, double e) {
    return [=] { cmd_movie_writesequence(out, pat, f, s, e); };
  };
  const char* kWidth = "MOVIE failed: width must be a positive integer / 【MOVIE】横幅は1以上の整数で指定してください。";
  const char* kHeight = "MOVIE failed: height must be a positive integer / 【MOVIE】縦幅は1以上の整数で指定してください。";
  const char* kFps = "MOVIE failed: fps must be greater than 0 / 【MOVIE】フレームレートは0より大きい値で指定してください。";
  const char* kTooLarge = "MOVIE failed: frame size is too large / 【MOVIE】動画サイズが大きすぎます。";
  const char* kPattern =
      "MOVIE failed: image sequence pattern must contain exactly one ffmpeg %d placeholder / "
      "【MOVIE】連番パターンには ffmpeg 形式の %d または %04d を1個だけ指定してください。";
  const char* kStart = "MOVIE failed: start frame must be a nonnegative integer / 【MOVIE】開始番号は0以上の整数で指定してください。";
  const char* kEnd =
      "MOVIE failed: end frame must be an integer not less than start frame / "
      "【MOVIE】終了番号は開始番号以上の整数で指定してください。";
  // Rows with several bad arguments prove the order: an empty name with width 0 must complain
  // about the name, width 1.5 with height 0 about the width. Limits: 65536 * 8192 * 4 is
  // 2147483648 bytes, one above the int32 maximum, and a count of 2147483647.5 rounds up to that
  // number. A count of 0.4 rounds to 0 and is refused, while NULL and infinity are refused as not
  // finite.
  const Case cases[] = {
      {"create twice", [] { cmd_movie_create("a.mp4", 2, 2, 10); cmd_movie_create("b.mp4", 2, 2, 10); },
       "MOVIE failed: movie output is already active / 【MOVIE】動画ファイルはすでに作成中です。"},
      {"empty name before width", create("", 0, 0, 0), "MOVIE failed: empty filename / 【MOVIE】保存ファイル名が空です。"},
      {"null name", create(nullptr, 2, 2, 10), "MOVIE failed: empty filename / 【MOVIE】保存ファイル名が空です。"},
      {"width 1.5 before height", create("a.mp4", 1.5, 0, 0), kWidth},
      {"width 0", create("a.mp4", 0, 2, 10), kWidth},
      {"width NULL", create("a.mp4", kNull, 2, 10), kWidth},
      {"height infinite", create("a.mp4", 2, kInf, 10), kHeight},
      {"height -3", create("a.mp4", 2, -3, 10), kHeight},
      {"fps 0", create("a.mp4", 2, 2, 0), kFps},
      {"fps NULL", create("a.mp4", 2, 2, kNull), kFps},
      {"width above int32", create("a.mp4", 2147483648.0, 1, 10), kTooLarge},
      {"frame of 2^31 bytes", create("a.mp4", 65536, 8192, 10), kTooLarge},
      {"unsupported .gif", create("a.gif", 2, 2, 10),
       "MOVIE failed: unsupported movie extension / 【MOVIE】未対応の動画拡張子です。"},
      {"no extension", create("movie", 2, 2, 10),
       "MOVIE failed: unsupported movie extension / 【MOVIE】未対応の動画拡張子です。"},
      {"write without create", [] { cmd_movie_write("img", 1); },
       "MOVIE failed: call MOVIE(\"CREATE\") before MOVIE(\"WRITE\") / "
       "【MOVIE】MOVIE(\"WRITE\")の前にMOVIE(\"CREATE\")を実行してください。"},
      {"write NULL count", write_after_create("img", kNull),
       "MOVIE failed: frame count must be finite / 【MOVIE】出力フレーム数は有限の数値で指定してください。"},
      {"write infinite count", write_after_create("img", kInf),
       "MOVIE failed: frame count must be finite / 【MOVIE】出力フレーム数は有限の数値で指定してください。"},
      {"write 0.4", write_after_create("img", 0.4),
       "MOVIE failed: frame count must be at least 1 / 【MOVIE】出力フレーム数は1以上で指定してください。"},
      {"write 2147483647.5", write_after_create("img", 2147483647.5),
       "MOVIE failed: frame count is too large / 【MOVIE】出力フレーム数が大きすぎます。"},
      {"write a missing array", write_after_create("nothing", 1),
       "MOVIE failed: array is not a pixel array (missing width/height metadata) / "
       "【MOVIE】ピクセル配列を動画フレームへ変換できませんでした。"},
      {"write a short array", write_after_create("short", 1),
       "MOVIE failed: pixel array length is smaller than expected / "
       "【MOVIE】ピクセル配列を動画フレームへ変換できませんでした。"},
      {"write a bad name", write_after_create("9bad", 1), "Invalid array name"},
      {"sequence while active", [] { cmd_movie_create("a.mp4", 2, 2, 10); cmd_movie_writesequence("o.mp4", "f%d.png", 1, 0, 1); },
       "MOVIE failed: cannot use WRITESEQUENCE while MOVIE(\"CREATE\") is active / "
       "【MOVIE】MOVIE(\"CREATE\")で動画作成中は WRITESEQUENCE を使用できません。"},
      {"sequence empty output", seq("", "", 0, -1, -2),
       "MOVIE failed: empty output filename / 【MOVIE】出力ファイル名が空です。"},
      {"sequence pattern before fps", seq("o.mp4", "f%d%d.png", 0, 0, 1), kPattern},
      {"sequence doubled percent", seq("o.mp4", "f%%d.png", 1, 0, 1), kPattern},
      {"sequence fps", seq("o.mp4", "f%03d.png", kInf, 0, 1), kFps},
      {"sequence start negative", seq("o.mp4", "f%d.png", 1, -1, 1), kStart},
      {"sequence start 1.5", seq("o.mp4", "f%d.png", 1, 1.5, 3), kStart},
      {"sequence end below start", seq("o.mp4", "f%d.png", 1, 5, 4), kEnd},
      {"sequence end NULL", seq("o.mp4", "f%d.png", 1, 5, kNull), kEnd},
      {"sequence number too large", seq("o.mp4", "f%d.png", 1, 0, 2147483648.0),
       "MOVIE failed: frame number is too large / 【MOVIE】フレーム番号が大きすぎます。"},
      {"sequence .gif", seq("o.gif", "f%d.png", 1, 0, 1),
       "MOVIE failed: unsupported movie extension / 【MOVIE】未対応の動画拡張子です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), exact(c.message));
  }
}

// A pattern passes with a single percent sign followed by optional digits and a "d". So "%012d"
// passes, while a doubled percent, a second or trailing percent, a "-" flag and a missing "d" are
// refused.
TEST_F(Movie, SequencePatternCheck) {
  struct Case {
    const char* pattern;
    bool ok;
  } cases[] = {{"f_%04d.png", true}, {"%d", true},      {"f%3d.png", true},   {"f%0d.png", true},
               {"a/b%012d.tif", true}, {nullptr, false}, {"", false},       {"f.png", false},
               {"f%d%d.png", false}, {"f%%d.png", false}, {"f%s.png", false}, {"f%04.png", false},
               {"f%d.png%", false},  {"f%-4d.png", false}};
  // The null pattern is replaced in the failure text, since a null char pointer must not be
  // streamed.
  for (const Case& c : cases) EXPECT_EQ(movie_check_sequence_pattern(c.pattern), c.ok) << (c.pattern ? c.pattern : "null");
}

TEST_F(Movie, TrimLineAndReadTextFile) {
  // A writable array, as the function takes a plain char pointer and string literals are constant.
  char a[] = " \t a b \r\n";
  EXPECT_STREQ(movie_trim_line(a), "a b");
  char b[] = "\n\n";
  EXPECT_STREQ(movie_trim_line(b), "");
  EXPECT_EQ(movie_trim_line(nullptr), nullptr);
  orvtest::write_file("t.txt", "\nline one\nline two\n\n");
  // Blank lines at both ends are dropped while the newline between the two lines stays. The caller
  // owns the text and frees it with mem_free.
  char* text = movie_read_text_file("t.txt");
  EXPECT_STREQ(text, "line one\nline two");
  mem_free(text);
  text = movie_read_text_file("missing.txt");
  // A file that cannot be read gives an empty text, not null, and it is freed like the other.
  EXPECT_STREQ(text, "");
  mem_free(text);
}

// The reason of a failed movie: the last lines of ffmpeg's error output that say something.
TEST_F(Movie, StderrReasonIsTheLastLines) {
  // Longer than the reason may be, so the cut at the front has to happen; the end of a line is
  // what must survive.
  const std::string long_line(3000, 'x');
  const std::string kana = "\xE3\x81\x82";  // three bytes a cut must not split
  std::string kana_line;
  for (int i = 0; i < 400; ++i) kana_line += kana;
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "noise line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  // The limit is 1024 bytes. "END" leaves room for 1021 x's. The kana line has 400 * 3 = 1200
  // bytes: a plain cut would start at byte 176, inside a character, so the start moves to 177 = 59
  // * 3 and 1023 bytes remain. The last row is over 300,000 bytes long, of which the final four
  // lines count.
  const Case cases[] = {
      {"one line", "Conversion failed!\n", "Conversion failed!"},
      {"blank lines and spaces skipped", "\n  a  \r\n\n\t\nb\n\n", "a | b"},
      {"the last four lines", "1\n2\n3\n4\n5\n6", "3 | 4 | 5 | 6"},
      {"only white space", " \n\t\r\n", ""},
      {"empty", "", ""},
      {"a long line keeps its end", "first\n" + long_line + "END\n", std::string(1021, 'x') + "END"},
      {"cut at a character start", kana_line + "\n", kana_line.substr(kana_line.size() - 1023)},
      {"a long output is read from its end", many + "the reason\n",
       "noise line 19997 | noise line 19998 | noise line 19999 | the reason"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::write_file("err.txt", c.text);
    // The returned text belongs to the caller; owned_text releases it when the row ends, also if a
    // check fails.
    rt::owned_text reason(movie_stderr_reason("err.txt"));
    EXPECT_EQ(std::string(reason.get()), c.reason);
    EXPECT_LE(std::strlen(reason.get()), kMovieStderrReasonBytes);
  }
  rt::owned_text missing(movie_stderr_reason("missing.txt"));
  // No error file is treated like an empty one: the reason is empty text, not null.
  EXPECT_STREQ(missing.get(), "");
}

TEST_F(Movie, WriteSequenceCommandAndFailures) {
  // The end number is included: 3 to 7 gives -frames:v 5. The frame rate keeps its fraction, and
  // both the pattern and the output carry the "file:" prefix.
  cmd_movie_writesequence("out/seq.mp4", "frames/f_%04d.png", 12.5, 3, 7);
  ASSERT_EQ(stub_->calls(), 1);
  // The filter stands here although no image size is passed to the command: with libx264 it leaves
  // even sides as they are, so it can be given without knowing them.
  EXPECT_EQ(stub_->args(1), (std::vector<std::string>{"-y", "-loglevel", "error", "-nostdin", "-framerate", "12.5",
                                                      "-start_number", "3", "-i", "file:frames/f_%04d.png",
                                                      "-frames:v", "5", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                                      "-movflags", "+faststart", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                                      "file:out/seq.mp4"}));
  EXPECT_TRUE(orvtest::file_exists("out"));  // parent folders made
  cmd_movie_writesequence("one.avi", "%d.png", 1, 9, 9);
  std::vector<std::string> args = stub_->args(2);
  // Index 9 is the value of "-i". Equal start and end numbers give one frame, and mpeg4 for .avi
  // comes without the filter.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 9, args.end()),
            (std::vector<std::string>{"file:%d.png", "-frames:v", "1", "-c:v", "mpeg4", "-q:v", "5", "file:one.avi"}));
  EXPECT_EQ(rt_recoverable_error()->code, 0);

  stub_->set("exit_code", "1");
  stub_->set("stderr.txt", "frames/f_0003.png: No such file\n");
  cmd_movie_writesequence("s.mp4", "frames/f_%04d.png", 10, 3, 7);
  // A failing encoder is recoverable, unlike the argument errors of the same command, which end
  // the program.
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: frames/f_0003.png: No such file / 【MOVIE】連番画像からの動画保存に失敗しました。");
  stub_->set("stderr.txt", "");
  cmd_movie_writesequence("s.mp4", "frames/f_%04d.png", 10, 3, 7);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: ffmpeg exited abnormally / 【MOVIE】連番画像からの動画保存に失敗しました。");
  // An error said with exit status 0 is a failure too.
  stub_->set("exit_code", "0");
  stub_->set("stderr.txt", "Error closing file file:s.mp4: No space left on device\n");
  // Needed because the message of the failure before would otherwise still be recorded.
  rt_clear_recoverable_error();
  cmd_movie_writesequence("s.mp4", "frames/f_%04d.png", 10, 3, 7);
  EXPECT_STREQ(rt_recoverable_error()->message,
               "MOVIE failed: Error closing file file:s.mp4: No space left on device / "
               "【MOVIE】連番画像からの動画保存に失敗しました。");
}

// ---- The real ffmpeg ------------------------------------------------------------------

namespace {

// The same fixture without the stub. These tests look at the movies themselves, through ffprobe,
// instead of at recorded arguments.
class MovieReal : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ORVTEST_NEED_PEER(mediatest::have_real_ffmpeg(), "ffmpeg");
    // A null path names no stub, and 0 leaves the tool enabled, so the installed program is run.
    rt_tool_settings_override(ToolId::kFfmpeg, nullptr, 0);
    rt_tool_settings_override(ToolId::kFfprobe, nullptr, 0);
  }
};

// ffprobe's view of a movie's first video stream: "codec,width,height,frames,rate".
std::string probe(const std::string& path) {
  std::string out;
  std::string quoted = "'" + path + "'";
  // Puts the path in single quotes for the shell. The search begins behind the opening quote and
  // stops before the closing one; a quote in between becomes four characters, which the step of 4
  // skips. Example: a'b turns into 'a'\''b'.
  for (size_t at = 1; (at = quoted.find('\'', at)) != std::string::npos && at + 1 < quoted.size(); at += 4)
    quoted.replace(at, 1, "'\\''");
  // The frame number comes from decoding the stream, not from the file's header, so a movie cut
  // short shows its real count.
  int rc = orvtest::run_command(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of csv=p=0 file:" + quoted + " 2>/dev/null",
      &out);
  // Plain text that no stream description equals; AFailingEncoderLeavesItsReasonInTheLog compares
  // with it to show that nothing playable exists.
  if (rc != 0) return "ffprobe failed";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void three_arrays() {
  // The remainder of i by 4 is the component: 0 red, 1 green, 2 blue, 3 alpha. Alpha is 255 in all
  // three arrays.
  mediatest::make_pixel_array("red", 64, 48, [](int64_t i) { return i % 4 == 0 || i % 4 == 3 ? 255.0 : 0.0; });
  mediatest::make_pixel_array("green", 64, 48, [](int64_t i) { return i % 4 == 1 || i % 4 == 3 ? 255.0 : 0.0; });
  mediatest::make_pixel_array("blue", 64, 48, [](int64_t i) { return i % 4 >= 2 ? 255.0 : 0.0; });
}

}  // namespace

TEST_F(MovieReal, WritesAnH264MovieFrameByFrame) {
  three_arrays();
  cmd_movie_create("clip.mp4", 64, 48, 10);
  ASSERT_TRUE(movie_is_active());
  cmd_movie_write("red", 1);
  cmd_movie_write("green", 2.5);
  cmd_movie_write("blue", 1);
  movie_finish(0);
  // The last field is the number of frames: 1 + 3 + 1 = 5, as the count 2.5 rounds up. The field
  // before it is the rate.
  EXPECT_EQ(probe("clip.mp4"), "h264,64,48,10/1,5");
}

TEST_F(MovieReal, EndWithoutWriteLeavesNoFile) {
  cmd_movie_create("nothing.mp4", 64, 48, 10);
  ASSERT_TRUE(movie_is_active());
  movie_finish(0);
  EXPECT_FALSE(orvtest::file_exists("nothing.mp4"));
  // Without report, a movie with no frames is not an error; the same finish with report stops the
  // program.
  EXPECT_EQ(rt_recoverable_error()->code, 0);
}

TEST_F(MovieReal, HostileNamesAreWrittenUnderExactlyThatName) {
  three_arrays();
  // The first name begins like an option, holds quotes and command substitutions, and has a colon
  // as in a protocol prefix. The second needs a new folder and contains %d, which ffmpeg can read
  // as a number pattern.
  const std::string names[] = {"-odd \"quoted\" $(touch PWNED) `touch PWNED` 100% a:b.mp4", "dir with space/x%d.mkv"};
  for (const std::string& name : names) {
    cmd_movie_create(name.c_str(), 64, 48, 10);
    ASSERT_TRUE(movie_is_active()) << name;
    cmd_movie_write("red", 2);
    movie_finish(1);
    EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
    EXPECT_EQ(probe(name), "h264,64,48,10/1,2") << name;
  }
  // This file would exist if a shell had run the touch command inside the name.
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
}

TEST_F(MovieReal, AFatalErrorStillLeavesAPlayableMovie) {
  three_arrays();
  // The statement runs in a child process, but the files it leaves are on the shared disk, where
  // the checks below read them. The movie is left open on purpose: the exit handler has to finish
  // it.
  EXPECT_EXIT(
      {
        std::atexit(movie_exit_handler);  // as start-up registers it
        cmd_movie_create("fatal.mp4", 64, 48, 10);
        cmd_movie_write("red", 3);
        rt_raise_error("stop here");
      },
      ::testing::ExitedWithCode(1), "stop here");
  // An .mp4 cannot be read until ffmpeg has written its index at the end, so a readable file with
  // three frames shows that the pipe was closed in order.
  EXPECT_EQ(probe("fatal.mp4"), "h264,64,48,10/1,3");
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});  // the stderr file went too
}

TEST_F(MovieReal, WriteSequenceOfSavedImages) {
  three_arrays();
  ASSERT_EQ(orvtest::run_command("mkdir frames"), 0);
  const char* arrays[] = {"red", "green", "blue", "red", "green", "blue"};
  // The numbers run from 2 to 7 so that the range asked for, 3 to 6, leaves out an image at each
  // end. A wrong start or count would change the result.
  for (int n = 2; n <= 7; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "frames/f_%04d.png", n);
    // An empty text from cmd_saveimage means that nothing was saved, and the sequence would then
    // have a gap.
    ASSERT_STRNE(cmd_saveimage(path, arrays[n - 2], 0, 0, 1, 0, nullptr, 0, 1, 0), "");
  }
  cmd_movie_writesequence("seq.mp4", "frames/f_%04d.png", 10, 3, 6);
  EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
  // Frames 3, 4, 5 and 6, so four in all.
  EXPECT_EQ(probe("seq.mp4"), "h264,64,48,10/1,4");
  // A missing start frame is ffmpeg's failure, passed on as recoverable 4001.
  cmd_movie_writesequence("bad.mp4", "frames/f_%04d.png", 10, 40, 41);
  EXPECT_EQ(rt_recoverable_error()->code, 4001);
}

namespace {

// The luma of a movie's first frame as ffmpeg decodes it, row by row ("" when it cannot).
std::string first_frame_grey(const std::string& path) {
  std::string out;
  // The path is put between single quotes as it is, so this suits names without a quote, like
  // those built below. Grey output has one byte per pixel and no row padding.
  if (orvtest::run_command("ffmpeg -v error -nostdin -i file:'" + path + "' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null",
                           &out) != 0)
    return "";
  return out;
}

}  // namespace

using MovieRealSlow = MovieReal;

// Odd sides in every container: libx264 (.mp4, .mov, .mkv) gets them padded to even by one
// black column or row; VP9 and MPEG-4 Part 2 keep them. Every movie plays with all its frames.
TEST_F(MovieRealSlow, OddSizesPlayInEveryContainer) {
  struct Container {
    const char* extension;
    const char* codec;
    bool padded;
  };
  const Container containers[] = {
      {".mp4", "h264", true}, {".mov", "h264", true}, {".mkv", "h264", true},
      {".webm", "vp9", false}, {".avi", "mpeg4", false},
  };
  // The sizes cover both sides odd, the smallest frame, an odd height alone and a larger odd size.
  // With libx264 they become 6 x 4, 2 x 2, 6 x 8 and 18 x 10.
  const int sizes[][2] = {{5, 3}, {1, 1}, {6, 7}, {17, 9}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    mediatest::make_pixel_array("white", w, h, [](int64_t) { return 255.0; });
    for (const Container& c : containers) {
      const std::string name = "odd_" + std::to_string(w) + "x" + std::to_string(h) + c.extension;
      SCOPED_TRACE(name);
      // An error from one container must not be taken for a failure of the next.
      rt_clear_recoverable_error();
      cmd_movie_create(name.c_str(), w, h, 10);
      ASSERT_TRUE(movie_is_active());
      cmd_movie_write("white", 2);
      // A second write to the same movie, so the three frames expected below come from two
      // statements.
      cmd_movie_write("white", 1);
      movie_finish(1);
      EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
      // Integer division rounds up to even: 5 gives 6 / 2 * 2 = 6, and 6 gives 7 / 2 * 2 = 6.
      const int pw = c.padded ? (w + 1) / 2 * 2 : w, ph = c.padded ? (h + 1) / 2 * 2 : h;
      EXPECT_EQ(probe(name), std::string(c.codec) + "," + std::to_string(pw) + "," + std::to_string(ph) + ",10/1,3");
    }
    // The picture stands at the top left; the added column and row are black.
    const std::string grey = first_frame_grey("odd_" + std::to_string(w) + "x" + std::to_string(h) + ".mp4");
    const int pw = (w + 1) / 2 * 2, ph = (h + 1) / 2 * 2;
    // Has to stop the test on a mismatch, since the lookups below index into this buffer.
    ASSERT_EQ(grey.size(), static_cast<size_t>(pw) * ph);
    // The cast is needed where char is signed: a white sample of 255 would otherwise read as -1.
    auto at = [&](int x, int y) { return static_cast<unsigned char>(grey[static_cast<size_t>(y) * pw + x]); };
    // Lossy coding does not keep exact white and black, so the checks use wide bounds: above 200
    // for the picture, below 40 for the padding.
    EXPECT_GT(at(0, 0), 200);
    EXPECT_GT(at(w - 1, h - 1), 200);
    // An even side gets no padding, so there is no black edge to look at. For 6 x 7 only the added
    // row is checked.
    if (pw > w) {
      EXPECT_LT(at(pw - 1, 0), 40);
    }
    if (ph > h) {
      EXPECT_LT(at(0, ph - 1), 40);
    }
  }
}

// Odd-sized images of a sequence are padded the same way.
TEST_F(MovieReal, WriteSequenceOfOddSizedImages) {
  mediatest::make_pixel_array("odd", 7, 5, [](int64_t i) { return static_cast<double>(i * 3 % 256); });
  ASSERT_EQ(orvtest::run_command("mkdir frames"), 0);
  for (int n = 1; n <= 3; ++n) {
    const std::string path = "frames/o_" + std::to_string(n) + ".png";
    ASSERT_STRNE(cmd_saveimage(path.c_str(), "odd", 0, 0, 1, 0, nullptr, 0, 1, 0), "");
  }
  // One container whose encoder needs even sides and one whose encoder takes them as they are.
  for (const char* out : {"oddseq.mkv", "oddseq.avi"}) {
    SCOPED_TRACE(out);
    cmd_movie_writesequence(out, "frames/o_%d.png", 10, 1, 3);
    EXPECT_EQ(rt_recoverable_error()->code, 0) << rt_recoverable_error()->message;
  }
  // libx264 gets 7 x 5 padded to 8 x 6, while mpeg4 keeps 7 x 5.
  EXPECT_EQ(probe("oddseq.mkv"), "h264,8,6,10/1,3");
  EXPECT_EQ(probe("oddseq.avi"), "mpeg4,7,5,10/1,3");
}

// ffmpeg made to fail: whether the failure shows at a frame write or at the finish (END, no
// report), the recorded error and the error log carry ffmpeg's own reason, and nothing
// playable is left under the name.
TEST_F(MovieReal, AFailingEncoderLeavesItsReasonInTheLog) {
  plat_ignore_write_signals();  // as start-up does; the fixture puts the disposition back
  // Writes to this device fail with "No space left on device", which stands in for a full disk.
  ASSERT_TRUE(orvtest::file_exists("/dev/full"));
  // A folder under the output's name makes opening it fail; the link sends the other movie to the
  // full device.
  ASSERT_EQ(orvtest::run_command("mkdir taken.mp4 && ln -s /dev/full full.mkv"), 0);
  mediatest::make_pixel_array("small", 64, 48, [](int64_t i) { return static_cast<double>(i % 256); });
  mediatest::make_pixel_array("big", 1024, 512, [](int64_t i) { return static_cast<double>(i % 251); });
  struct Case {
    const char* what;
    const char* path;
    const char* array;
    int width, height, frames;
    const char* reason;
  };
  // The rows differ in when the failure shows. Three small frames are 3 * 12288 = 36864 bytes,
  // which can fit in the pipe before ffmpeg gives up, so the finish may be the first to notice. A
  // 2 MiB frame cannot fit, so its write fails. The 400 frames give ffmpeg enough data to reach
  // the device.
  const Case cases[] = {
      {"a folder in the way, three small frames", "taken.mp4", "small", 64, 48, 3, "Is a directory"},
      {"a folder in the way, frames larger than the pipe", "taken.mp4", "big", 1024, 512, 3, "Is a directory"},
      {"a full device, a longer movie", "full.mkv", "small", 64, 48, 400, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt_clear_recoverable_error();
    cmd_movie_create(c.path, c.width, c.height, 25);
    ASSERT_TRUE(movie_is_active());
    // Stops as soon as a failed write has ended the movie, because a further WRITE without an
    // active movie would end the program.
    for (int i = 0; i < c.frames && movie_is_active(); ++i) cmd_movie_write(c.array, 1);
    // The movie may already have been ended by a failed write; this call must then leave the
    // recorded error as it is.
    movie_finish(0);  // as END does
    EXPECT_FALSE(movie_is_active());
    const RecoverableError* e = rt_recoverable_error();
    EXPECT_EQ(e->code, 4001);
    const std::string message = e->message;
    EXPECT_EQ(message.rfind("MOVIE failed: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // The log has to hold the same message as the recorded error, reason included.
    EXPECT_NE(orvtest::read_file(kLogBasicError).find(message), std::string::npos);
    EXPECT_EQ(probe(c.path), "ffprobe failed");
  }
  // The failed movies, too, must have removed their stderr files.
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
}
