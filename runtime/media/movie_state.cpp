// MOVIE: the active movie's state, CREATE, WRITE, the frame writer of the transitions, the
// finish at END, at exit or after a failed write, and WRITESEQUENCE. ffmpeg writes the
// output file in place; its error output goes to a listed temporary file.
#include "runtime/media/movie_state.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/movie_frame.h"
#include "runtime/media/movie_messages.h"

namespace {

constexpr char kStderrSuffix[] = ".movie.stderr.txt";
constexpr char kSequenceStderrSuffix[] = ".movie_sequence.stderr.txt";
constexpr size_t kMessageBytes = 8192;

MovieState g_movie{};
bool g_fade_note_written = false;

void record_error(const char* message) {
  rt_record_recoverable_error(kMovieErrorCode, message, "MOVIE", rt_source_path, rt_basic_line, "MOVIE");
}

// The message format with one %s filled by text (the ffmpeg error text or a reason).
void record_errorf(const char* format, const char* text) {
  char message[kMessageBytes];
  std::snprintf(message, sizeof message, format, text);
  record_error(message);
}

bool is_positive_whole(double v) { return std::isfinite(v) && v > 0 && v == std::floor(v); }

// "%.12g" of a number as ffmpeg reads it.
void format_number(char* out, size_t size, double v) { std::snprintf(out, size, "%.12g", v); }

// The encoder chosen for an output: its arguments and its name.
struct MovieEncoder {
  const char* args;
  const char* name;
};

// CREATE and WRITESEQUENCE steps shared: ffmpeg present, encoder chosen (and noted), parent
// folders made. Null arguments after the recoverable error.
MovieEncoder prepare_output(const char* path) {
  if (!movie_ffmpeg_available()) {
    record_error(kMovieMsgNoFfmpeg);
    return {};
  }
  const char* unavailable = nullptr;
  const char* selected = nullptr;
  int32_t is_fallback = 0;
  const char* args = movie_select_encoder(path, &unavailable, &selected, &is_fallback);
  if (!args) {
    if (!unavailable) rt_raise_error(kMovieMsgUnsupportedExtension);
    record_errorf(kMovieMsgEncoderUnavailable, unavailable);
    return {};
  }
  movie_note_encoder_fallback(unavailable, selected, is_fallback);
  file_make_parent_dirs_or_fail(path);
  return {args, selected};
}

// The encoder's arguments, and the even-size padding when it needs it and pad is set.
void add_encoder_args(ToolCommand& c, const MovieEncoder& encoder, bool pad) {
  tool_arg_words(c, encoder.args);
  const char* filter = pad ? movie_encoder_pad_filter(encoder.name) : nullptr;
  if (filter) {
    tool_arg(c, "-vf");
    tool_arg(c, filter);
  }
}

// Writes the frame count times; false after a short write (framesWritten counts the whole ones).
bool write_frame_repeated(const unsigned char* frame, int64_t count) {
  const size_t bytes = static_cast<size_t>(g_movie.width) * static_cast<size_t>(g_movie.height) * 4;
  for (int64_t i = 0; i < count; ++i) {
    if (std::fwrite(frame, 1, bytes, g_movie.pipe->stream) != bytes) return false;
    ++g_movie.framesWritten;
  }
  return std::fflush(g_movie.pipe->stream) == 0;
}

void close_pipe(int* status) {
  int s = tool_close_pipe(g_movie.pipe);
  g_movie.pipe = nullptr;
  if (status) *status = s;
}

// Ends the active movie: closes the pipe (waiting for ffmpeg), removes the output of a movie
// without frames and resets the state. failure gets the message of what went wrong, with
// ffmpeg's last error lines as the reason, or "" when nothing did: a short write on the
// pipe, or ffmpeg failing on a movie that had frames.
void end_movie(char* failure, size_t size) {
  int status = 0;
  close_pipe(&status);
  failure[0] = 0;
  rt::owned_text reason(movie_stderr_reason(g_movie.stderrPath));
  // ffmpeg runs with "-loglevel error", so any text it wrote is an error: it exits with 0
  // after failing to write a file's trailer (a full disk), and says so only there.
  const bool encoder_failed = status != 0 || reason.get()[0];
  if (g_movie.writeError || (encoder_failed && g_movie.framesWritten > 0)) {
    if (!g_movie.writeError)
      std::snprintf(failure, size, kMovieMsgSaveFailed, reason.get()[0] ? reason.get() : kMovieMsgFfmpegAbnormalExit);
    else if (reason.get()[0])
      std::snprintf(failure, size, kMovieMsgWriteErrorReason, reason.get());
    else
      std::snprintf(failure, size, "%s", kMovieMsgWriteError);
  }
  if (g_movie.framesWritten == 0) file_remove(g_movie.outputPath);
  movie_reset_state();
}

}  // namespace

const MovieState* movie_state() { return &g_movie; }
int32_t movie_is_active() { return g_movie.active; }

void movie_reset_state() {
  if (g_movie.pipe) close_pipe(nullptr);
  mem_free(g_movie.frame);
  mem_free(g_movie.outputPath);
  if (g_movie.stderrPath) media_temp_remove(g_movie.stderrPath);
  mem_free(g_movie.stderrPath);
  g_movie = MovieState{};
}

void movie_reset_fade_note() { g_fade_note_written = false; }

void cmd_movie_create(const char* path, double width, double height, double fps) {
  if (g_movie.active) rt_raise_error(kMovieMsgAlreadyActive);
  if (!path || !*path) rt_raise_error(kMovieMsgEmptyName);
  if (!is_positive_whole(width)) rt_raise_error(kMovieMsgWidth);
  if (!is_positive_whole(height)) rt_raise_error(kMovieMsgHeight);
  if (!std::isfinite(fps) || !(fps > 0)) rt_raise_error(kMovieMsgFps);
  // Width x height x 4 must fit the frame buffer and the pipe's frame size: checked in
  // 64 bits before anything is started or allocated.
  if (width > static_cast<double>(kMaxMovieSide) || height > static_cast<double>(kMaxMovieSide) ||
      width * height * 4 > static_cast<double>(kMaxMovieFrameBytes))
    rt_raise_error(kMovieMsgFrameTooLarge);
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);

  const MovieEncoder encoder = prepare_output(path);
  if (!encoder.args) return;
  char* stderr_path = media_make_temp_path(kStderrSuffix);

  char size[64];
  std::snprintf(size, sizeof size, "%lldx%lld", static_cast<long long>(w), static_cast<long long>(h));
  char rate[64];
  format_number(rate, sizeof rate, fps);
  ToolCommand c;
  tool_arg(c, movie_ffmpeg_command());
  tool_arg_words(c, "-y -loglevel error -nostdin -f rawvideo -pixel_format rgba -video_size");
  tool_arg(c, size);
  tool_arg(c, "-framerate");
  tool_arg(c, rate);
  tool_arg_words(c, "-i -");
  add_encoder_args(c, encoder, (w | h) & 1);
  tool_arg_file(c, path);
  tool_stderr_to_file(c, stderr_path);
  ToolPipe* pipe = tool_open_pipe(c, "w");
  if (!pipe) {
    media_temp_remove(stderr_path);
    mem_free(stderr_path);
    record_error(kMovieMsgNotStarted);
    return;
  }
  const size_t frame_bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  g_movie.frame = static_cast<unsigned char*>(mem_alloc(frame_bytes));
  g_movie.outputPath = mem_strdup(path);
  g_movie.width = w;
  g_movie.height = h;
  g_movie.fps = fps;
  g_movie.pipe = pipe;
  g_movie.stderrPath = stderr_path;
  g_movie.framesWritten = 0;
  g_movie.writeError = 0;
  g_movie.active = 1;
}

void cmd_movie_write(const char* array_name, double frames) {
  if (!g_movie.active || !g_movie.pipe) rt_raise_error(kMovieMsgWriteBeforeCreate);
  if (!std::isfinite(frames)) rt_raise_error(kMovieMsgCountFinite);
  const double rounded = std::round(frames);  // halves away from zero
  if (rounded > static_cast<double>(kMaxMovieWriteCount)) rt_raise_error(kMovieMsgCountTooLarge);
  if (rounded < 1) rt_raise_error(kMovieMsgCountAtLeastOne);
  const int64_t count = static_cast<int64_t>(rounded);
  char reason[kMovieReasonBytes];
  if (!movie_pixel_array_to_frame(array_name, g_movie.frame, g_movie.width, g_movie.height, reason, sizeof reason)) {
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, kMovieMsgConvert, reason[0] ? reason : kMovieMsgInvalidPixelArray);
    rt_raise_error(message);
  }
  if (!write_frame_repeated(g_movie.frame, count)) {
    g_movie.writeError = 1;
    char failure[kMessageBytes];
    end_movie(failure, sizeof failure);
    record_error(failure);
  }
}

void movie_write_frames(const unsigned char* frame, int64_t count) {
  if (!g_movie.active || !g_movie.pipe) rt_raise_error(kMovieMsgTransitionBeforeCreate);
  if (!frame || count <= 0) return;
  if (!write_frame_repeated(frame, count)) {
    g_movie.writeError = 1;
    char failure[kMessageBytes];
    end_movie(failure, sizeof failure);
    rt_raise_error(failure);
  }
}

void movie_finish(int32_t report) {
  if (!g_movie.active) return;
  const bool no_frames = g_movie.framesWritten == 0;
  char failure[kMessageBytes];
  end_movie(failure, sizeof failure);
  // A failed encoder is recorded whoever finishes the movie (END and the exit handler
  // too): a movie ffmpeg did not write must never pass for a written one.
  if (failure[0]) {
    record_error(failure);
    return;
  }
  if (no_frames && report) rt_raise_error(kMovieMsgNoFrames);
}

void movie_exit_handler() {
  if (g_movie.active) movie_finish(0);
}

void movie_note_fade_hold() {
  if (g_fade_note_written) return;
  log_note(kMovieNoteFadeHold);
  g_fade_note_written = true;
}

void cmd_movie_writesequence(const char* output_path, const char* pattern, double fps, double start_number,
                             double end_number) {
  if (g_movie.active) rt_raise_error(kMovieMsgSequenceActive);
  if (!output_path || !*output_path) rt_raise_error(kMovieMsgSequenceEmptyName);
  if (!movie_check_sequence_pattern(pattern)) rt_raise_error(kMovieMsgSequencePattern);
  if (!std::isfinite(fps) || !(fps > 0)) rt_raise_error(kMovieMsgFps);
  if (!std::isfinite(start_number) || start_number != std::floor(start_number) || start_number < 0)
    rt_raise_error(kMovieMsgStartNumber);
  if (!std::isfinite(end_number) || end_number != std::floor(end_number) || end_number < start_number)
    rt_raise_error(kMovieMsgEndNumber);
  if (start_number > 2147483647.0 || end_number > 2147483647.0) rt_raise_error(kMovieMsgNumberTooLarge);
  const long long start = static_cast<long long>(start_number);
  const long long end = static_cast<long long>(end_number);

  const MovieEncoder encoder = prepare_output(output_path);
  if (!encoder.args) return;
  char* stderr_path = media_make_temp_path(kSequenceStderrSuffix);
  char rate[64];
  format_number(rate, sizeof rate, fps);
  char first[32];
  std::snprintf(first, sizeof first, "%lld", start);
  char frames[32];
  std::snprintf(frames, sizeof frames, "%lld", end - start + 1);
  ToolCommand c;
  tool_arg(c, movie_ffmpeg_command());
  tool_arg_words(c, "-y -loglevel error -nostdin -framerate");
  tool_arg(c, rate);
  tool_arg(c, "-start_number");
  tool_arg(c, first);
  tool_arg(c, "-i");
  tool_arg_file(c, pattern);
  tool_arg(c, "-frames:v");
  tool_arg(c, frames);
  // The images' size is known only to ffmpeg: the padding goes in whenever the encoder
  // needs even sides, and leaves even-sized images as they are.
  add_encoder_args(c, encoder, true);
  tool_arg_file(c, output_path);
  tool_stderr_to_file(c, stderr_path);
  const int status = tool_run_command(c);
  if (status == kToolNotStarted) {
    media_temp_remove(stderr_path);
    mem_free(stderr_path);
    record_error(kMovieMsgNotStarted);
    return;
  }
  char* text = movie_stderr_reason(stderr_path);
  media_temp_remove(stderr_path);
  mem_free(stderr_path);
  // Any text is an error, as at the end of a movie.
  if (status != 0 || text[0]) record_errorf(kMovieMsgSequenceFailed, text[0] ? text : kMovieMsgFfmpegAbnormalExit);
  mem_free(text);
}
