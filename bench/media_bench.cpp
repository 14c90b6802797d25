// MOVIE WRITE of 300 frames of 1920 x 1080 against ffmpeg encoding the same frame from a
// raw file with the same encoder arguments (looped to 300 frames), and LOADMOVIE of one
// frame against its two command lines (the ffprobe count, the ffmpeg extraction) run
// directly. The inputs are made once under /tmp/orv-media-bench. The "alloc_bytes_per_frame"
// counter is the tracked memory taken by the writes themselves (0: no allocation per frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "runtime/media/loadmovie.h"
#include "runtime/media/movie_state.h"
#include "runtime/media/movie_transitions.h"
#include "runtime/media/opencv_bridge.h"
#include "runtime/media/zbar_reader.h"
#include "runtime/core/tool_settings.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/core/temps.h"

namespace {

// Inputs and outputs of these benchmarks share this folder. An input is made only when its file is
// absent, so after a change to one of the commands below the old file must be deleted by hand to
// take effect. The path is pasted unquoted into shell commands and must hold no spaces or shell
// characters.
const std::string kDir = "/tmp/orv-media-bench";
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Must stay in step with the peer, which derives its loop count from it.
constexpr int kFrames = 300;

bool prepare() {
  // 0 means not tried yet, 1 ready, 2 failed. The work is done once per process, and a failure is
  // remembered, so later benchmarks skip at once instead of running ffmpeg again.
  static int state = 0;
  if (state == 0) {
    // The braces tie each file test to its own ffmpeg call, so the chain goes on only if the file
    // was there or has just been made. The raw frame has no header: its size and rgba layout must
    // agree with kWidth, kHeight and the four bytes a pixel read below. The clip is 10 s at 30
    // frames a second, 300 frames, so frame 150 exists.
    std::string cmd = "mkdir -p " + kDir + " && cd " + kDir +
                      " && { [ -f frame.rgba ] || ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080 "
                      "-frames:v 1 -f rawvideo -pix_fmt rgba frame.rgba; } && { [ -f clip.mp4 ] || ffmpeg -v error "
                      "-nostdin -f lavfi -i testsrc2=size=1280x720:rate=30 -t 10 -c:v libx264 -pix_fmt yuv420p "
                      "clip.mp4; }";
    state = std::system(cmd.c_str()) == 0 ? 1 : 2;
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    // The same picture as a pixel array.
    std::string raw;
    if (FILE* f = std::fopen((kDir + "/frame.rgba").c_str(), "rb")) {
      // 1920 x 1080 x 4 is 8,294,400 bytes. A shorter file turns the state to failed, because the
      // array would otherwise not hold the picture that ffmpeg encodes.
      raw.resize(static_cast<size_t>(kWidth) * kHeight * 4);
      if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) state = 2;
      std::fclose(f);
    }
    ArrayDesc* a = cmd_screen("pic", kWidth, kHeight, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
    std::vector<double> values(raw.size());
    // The cast to unsigned char matters where char is signed: a byte of 0xFF must become 255, not
    // -1.
    for (size_t i = 0; i < raw.size(); ++i) values[i] = static_cast<unsigned char>(raw[i]);
    array_write_numbers(a, 0, static_cast<int64_t>(values.size()), values.data());
  }
  return state == 1;
}

// The movie is opened, filled and finished inside the timed loop, so the time covers the whole
// encode, as the peer's command does. Making the inputs happens before the loop and is not timed.
void BM_MovieWrite300Frames1080p(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("ffmpeg could not make the inputs");
  const std::string out = kDir + "/ours.mp4";
  double alloc = 0;
  for (auto _ : state) {
    cmd_movie_create(out.c_str(), kWidth, kHeight, 30);
    // Read after the movie is created, and compared before it is finished, so that what opening
    // and closing take does not count as memory of the writes.
    const uint64_t before = mem_used_bytes();
    for (int i = 0; i < kFrames; ++i) cmd_movie_write("pic", 1);
    // An average over the 300 writes: a growth of 600 bytes would show as 2. Each iteration
    // overwrites it, so the counter reports the last one.
    alloc = static_cast<double>(mem_used_bytes() - before) / kFrames;
    movie_finish(1);
    temp_free_all();
  }
  state.counters["alloc_bytes_per_frame"] = alloc;
}

void BM_PeerFfmpegRawFile300Frames1080p(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("ffmpeg could not make the inputs");
  // The value of -stream_loop counts the repeats after the first pass, so 299 gives 300 frames.
  // The size, pixel format and rate are spelled out because raw video carries none of them.
  const std::string cmd = "ffmpeg -y -loglevel error -nostdin -stream_loop " + std::to_string(kFrames - 1) +
                          " -f rawvideo -pixel_format rgba -video_size 1920x1080 -framerate 30 -i " + kDir +
                          "/frame.rgba -c:v libx264 -pix_fmt yuv420p -movflags +faststart " + kDir + "/peer.mp4";
  // The call returns when the shell has ended, so starting the process is part of the measured
  // time.
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

void BM_LoadMovieFrame150(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("ffmpeg could not make the inputs");
  const std::string clip = kDir + "/clip.mp4";
  for (auto _ : state) {
    // The wanted frame is number 150; the peer selects the same one as n = 149, since ffmpeg
    // counts from 0.
    double ok = cmd_loadmovie(clip.c_str(), "frame", nullptr, nullptr, 1, 150, 0, 0);
    if (ok != 1) state.SkipWithError("LOADMOVIE failed");
    temp_free_all();
  }
}

void BM_PeerLoadMovieCommandLines(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("ffmpeg could not make the inputs");
  // With -count_frames ffprobe decodes the whole stream to fill nb_read_frames, which makes this
  // the costly kind of probe rather than a look at the header.
  const std::string probe = "ffprobe -v error -count_frames -show_entries "
                            "stream=codec_type,width,height,avg_frame_rate,nb_frames,nb_read_frames "
                            "-show_entries format=duration -of default=noprint_wrappers=1 " + kDir +
                            "/clip.mp4 > /dev/null 2>&1";
  // The doubled backslash leaves one for ffmpeg, which keeps the comma inside eq() from being
  // taken as the end of the filter. With -update 1 the output name is a single picture, not a
  // numbered sequence.
  const std::string extract = "ffmpeg -y -loglevel error -nostdin -i " + kDir +
                              "/clip.mp4 -vf 'select=eq(n\\,149)' -frames:v 1 -update 1 " + kDir + "/peer.png";
  // Both commands run one after the other and their times add up; the extraction is not started if
  // the probe fails.
  for (auto _ : state)
    if (std::system(probe.c_str()) != 0 || std::system(extract.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

// A second 1080p picture for the transitions: the first one mirrored left to right.
bool prepare_second() {
  // The same three states as in prepare: not tried, ready, failed.
  static int state = 0;
  if (state == 0) {
    // prepare() must come first, as it makes frame.rgba, the source of both PNG files, and the
    // array "pic". The PNG files serve only the ffmpeg peer; the runtime's side uses the arrays
    // "pic" and "pic2".
    state = prepare() && std::system(("cd " + kDir + " && { [ -f second.png ] || ffmpeg -v error -nostdin -f rawvideo "
                                      "-pixel_format rgba -video_size 1920x1080 -i frame.rgba -vf hflip second.png; } && "
                                      "{ [ -f first.png ] || ffmpeg -v error -nostdin -f rawvideo -pixel_format rgba "
                                      "-video_size 1920x1080 -i frame.rgba first.png; }")
                                         .c_str()) == 0
                ? 1
                : 2;
    if (state == 1) {
      const ArrayDesc* pic = array_find("pic");
      ArrayDesc* b = cmd_screen("pic2", kWidth, kHeight, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
      std::vector<double> row(static_cast<size_t>(kWidth) * 4), flipped(row.size());
      for (int y = 0; y < kHeight; ++y) {
        // One row at a time keeps the buffers at 1920 x 4 = 7,680 numbers. Row y starts at element
        // y x 7,680, so row 2 starts at 15,360.
        array_read_numbers(pic, static_cast<int64_t>(y) * kWidth * 4, kWidth * 4, row.data());
        // Pixels are reversed but the four channels inside a pixel keep their order: for x = 0 the
        // elements 7,676 to 7,679 of the row go to 0 to 3.
        for (int x = 0; x < kWidth; ++x)
          for (int c = 0; c < 4; ++c) flipped[x * 4 + c] = row[(kWidth - 1 - x) * 4 + c];
        array_write_numbers(b, static_cast<int64_t>(y) * kWidth * 4, kWidth * 4, flipped.data());
      }
    }
  }
  return state == 1;
}

// At 30 frames a second this is 2 seconds, which must agree with the duration=2 written in the
// xfade command.
constexpr int kTransitionFrames = 60;

// Transition n of the table: ours through MOVIE, the peer ffmpeg's xfade of the same kind.
struct Transition {
  const char* name;
  // The name that ffmpeg's xfade filter knows, pasted into its transition option.
  const char* xfade;
  // A plain function pointer suffices because the lambdas below capture nothing. Each expects
  // prepare_second() to have made both pictures and a movie to be open.
  void (*run)();
};
// The benchmarks index this table with their argument, unchecked. The DenseRange(0, 4) of both
// registrations must be widened or narrowed together with the entries.
const Transition kTransitions[] = {
    {"fade", "fade", [] { cmd_movie_fade("pic", "pic2", kTransitionFrames); }},
    {"iris", "circleopen", [] { cmd_movie_iris_out("pic", "pic2", kTransitionFrames); }},
    {"clock wipe", "radial", [] { cmd_movie_clock_wipe("pic", "pic2", kTransitionFrames); }},
    {"dissolve", "dissolve", [] { cmd_movie_dissolve("pic", "pic2", kTransitionFrames); }},
    {"pixelate", "pixelize", [] { cmd_movie_pixelate_in("pic", "pic2", kTransitionFrames); }},
};

void BM_MovieTransition60Frames1080p(benchmark::State& state) {
  if (!prepare_second()) return state.SkipWithError("ffmpeg could not make the inputs");
  const Transition& t = kTransitions[state.range(0)];
  state.SetLabel(t.name);
  const std::string out = kDir + "/transition.mp4";
  double alloc = 0;
  for (auto _ : state) {
    cmd_movie_create(out.c_str(), kWidth, kHeight, 30);
    // As in the plain write benchmark, the two readings enclose only the frames of the transition,
    // not the opening or finishing of the movie.
    const uint64_t before = mem_used_bytes();
    t.run();
    alloc = static_cast<double>(mem_used_bytes() - before) / kTransitionFrames;
    movie_finish(1);
    temp_free_all();
  }
  state.counters["alloc_bytes_per_frame"] = alloc;
}

void BM_PeerFfmpegXfade60Frames1080p(benchmark::State& state) {
  if (!prepare_second()) return state.SkipWithError("ffmpeg could not make the inputs");
  const Transition& t = kTransitions[state.range(0)];
  state.SetLabel(t.name);
  // With -loop 1 each still picture is an endless input, so it is -frames:v that ends the output
  // after 60 frames. offset=0 starts the transition at the first frame.
  const std::string cmd = "cd " + kDir + " && ffmpeg -y -loglevel error -nostdin -loop 1 -framerate 30 -i first.png "
                          "-loop 1 -framerate 30 -i second.png -filter_complex 'xfade=transition=" + std::string(t.xfade) +
                          ":duration=2:offset=0,format=yuv420p' -frames:v " + std::to_string(kTransitionFrames) +
                          " -c:v libx264 -movflags +faststart peer_transition.mp4";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

// Two 640 x 480 pictures for OPENCV and a 1000 x 1000 QR code picture for READQRCODE.
bool prepare_tools() {
  static int state = 0;
  if (state == 0) {
    // b.png is a.png with a black rectangle drawn in, which gives the motion test a difference to
    // find. The QR code is enlarged with the point filter to keep its module edges hard, and the
    // "!" forces exactly 1000 x 1000.
    const std::string cmd = "cd " + kDir + " && { [ -f a.png ] || /usr/bin/convert -size 640x480 gradient:white-gray a.png; } "
                            "&& { [ -f b.png ] || /usr/bin/convert a.png -fill black -draw 'rectangle 200,150 320,300' b.png; } "
                            "&& { [ -f qr1000.png ] || { /usr/bin/qrencode -s 20 -m 4 -o qr_small.png 'HELLO BENCH' && "
                            "/usr/bin/convert qr_small.png -filter point -resize 1000x1000! -type TrueColor qr1000.png; }; }";
    state = std::system(("mkdir -p " + kDir + " && " + cmd).c_str()) == 0 ? 1 : 2;
    // These point the runtime at the same two programs that the peer benchmarks call by full path,
    // so both sides run the same binaries.
    rt_tool_settings_override(ToolId::kPython, "/usr/bin/python3", 0);
    rt_tool_settings_override(ToolId::kZbarimg, "/usr/bin/zbarimg", 0);
    // An empty string from the load counts as failure. The picture is loaded into the array "qr"
    // here, outside any timed loop, and prepare() must have run before to set the current frame.
    if (state == 1 && !*cmd_loadimage((kDir + "/qr1000.png").c_str(), "qr", nullptr, nullptr, 1, 0, 1)) state = 2;
  }
  return state == 1;
}

void BM_OpencvHasMotion640x480(benchmark::State& state) {
  // The order of the two calls matters: prepare() sets up the runtime's frame and options that
  // prepare_tools() then loads a picture under.
  if (!prepare() || !prepare_tools()) return state.SkipWithError("could not make the inputs");
  const std::string a = kDir + "/a.png", b = kDir + "/b.png";
  for (auto _ : state)
    if (cmd_opencv("HASMOTION", a.c_str(), b.c_str(), -1, -1) != -1) state.SkipWithError("no motion found");
}

// Needs no inputs. It shows how much of a Python run is only starting the interpreter and
// importing cv2, a cost that the next peer also pays on every iteration.
void BM_PeerPythonImportCv2(benchmark::State& state) {
  for (auto _ : state)
    if (std::system("/usr/bin/python3 -c 'import cv2'") != 0) state.SkipWithError("python3 or cv2 missing");
}

void BM_PeerPythonHasMotionByHand(benchmark::State& state) {
  if (!prepare() || !prepare_tools()) return state.SkipWithError("could not make the inputs");
  // The line breaks belong to the Python program, which sits in single quotes for the shell and so
  // uses double quotes itself. Pixels whose grey values differ by more than 25 become 255, and the
  // outer contours of those areas are counted.
  const std::string cmd = "cd " + kDir + " && /usr/bin/python3 -c 'import cv2\n"
                          "a=cv2.imread(\"a.png\",0); b=cv2.imread(\"b.png\",0)\n"
                          "d=cv2.threshold(cv2.absdiff(a,b),25,255,cv2.THRESH_BINARY)[1]\n"
                          "print(len(cv2.findContours(d,cv2.RETR_EXTERNAL,cv2.CHAIN_APPROX_SIMPLE)[0]))' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("python3 failed");
}

void BM_ReadQrCodeImage1000(benchmark::State& state) {
  if (!prepare() || !prepare_tools()) return state.SkipWithError("could not make the inputs");
  for (auto _ : state) {
    // Reads the picture already held in the array "qr", while the peer opens and decodes
    // qr1000.png each time.
    char* text = cmd_readqrcode_image("qr", nullptr);
    if (!text || std::string(text) != "HELLO BENCH") state.SkipWithError("not decoded");
    // The text is released by its own call, separately from the temporaries freed below.
    mem_free(text);
    temp_free_all();
  }
}

void BM_PeerZbarimgByHand1000(benchmark::State& state) {
  if (!prepare() || !prepare_tools()) return state.SkipWithError("could not make the inputs");
  // zbarimg exits with a nonzero status when it finds no code, so the check on the status also
  // covers a failed decode.
  const std::string cmd = "/usr/bin/zbarimg --xml --quiet " + kDir + "/qr1000.png > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zbarimg failed");
}

}  // namespace

// Real time is used throughout because the work of child processes does not show in this process's
// CPU time. The iteration counts are fixed so that the library does not repeat these long cases to
// settle on a number.
BENCHMARK(BM_OpencvHasMotion640x480)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PeerPythonImportCv2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PeerPythonHasMotionByHand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReadQrCodeImage1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PeerZbarimgByHand1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// One run for each table index from 0 to 4, with the transition's name as its label.
BENCHMARK(BM_MovieTransition60Frames1080p)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeerFfmpegXfade60Frames1080p)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MovieWrite300Frames1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeerFfmpegRawFile300Frames1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadMovieFrame150)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerLoadMovieCommandLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
