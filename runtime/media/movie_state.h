// MOVIE: one movie at a time written by a running ffmpeg that reads raw RGBA frames from a
// pipe (CREATE, WRITE, the transitions' frame writer, the finish at END or exit), and
// WRITESEQUENCE, which encodes a numbered image sequence in one ffmpeg run. The encoder is
// chosen by the output's extension from what the ffmpeg at hand offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/media/tool_runner.h"

constexpr int32_t kMovieErrorCode = 4001;
// Largest frame in bytes (width x height x 4) and largest WRITE repeat count.
constexpr int64_t kMaxMovieFrameBytes = 2147483647;
constexpr int64_t kMaxMovieSide = 2147483647;
constexpr int64_t kMaxMovieWriteCount = 2147483647;
// Lines read from ffmpeg's encoder and codec lists.
constexpr size_t kMovieLineBytes = 1024;
// Most of the encoder's error output read back (its end, for the reason of a failure).
constexpr size_t kMovieStderrTextBytes = 65536;
// The reason a failed movie gives: the encoder's last lines, joined, at most this long.
constexpr size_t kMovieStderrReasonLines = 4;
constexpr size_t kMovieStderrReasonBytes = 1024;

// The one active movie.
struct MovieState {
  int32_t active;
  ToolPipe* pipe;          // the encoder's standard input
  int32_t width;
  int32_t height;
  double fps;
  int64_t framesWritten;   // each repeat counts
  unsigned char* frame;    // width x height x 4 bytes, reused by every WRITE
  char* outputPath;
  char* stderrPath;        // temporary file receiving the encoder's standard error
  int32_t writeError;      // 1 after a short write to the pipe
};

// The state as it stands (tests and the transitions read it).
const MovieState* movie_state();

// MOVIE("CREATE", path, width, height, fps): starts the encoder. Argument errors are fatal;
// a missing ffmpeg or encoder, or an encoder that does not start, is recoverable error 4001.
// An encoder that needs even sides gets an odd-sized frame padded by one black column or
// row (the movie is then that much wider or taller).
void cmd_movie_create(const char* path, double width, double height, double fps);
// MOVIE("WRITE", array, frames): the pixel array as a frame, written round(frames) times.
// A failed write ends the movie and is recoverable error 4001 with ffmpeg's last error lines.
void cmd_movie_write(const char* array_name, double frames);
// WRITESEQUENCE: the images named by pattern (one %d or %0Nd), numbers start..end, into a
// movie at path, in one ffmpeg run (odd-sized images padded as CREATE pads frames).
void cmd_movie_writesequence(const char* output_path, const char* pattern, double fps, double start_number,
                             double end_number);
// Writes one frame of the movie size count times (the transitions); a failed write ends
// the movie and is fatal, with ffmpeg's last error lines.
void movie_write_frames(const unsigned char* frame, int64_t count);
// Finishes the active movie: closes the pipe (waiting for ffmpeg). A movie without frames
// leaves no file. ffmpeg failing on a movie with frames (a status other than 0, or any error
// text) is recoverable error 4001 with its last error lines, whatever report says; with
// report set a movie without frames is fatal, without it passes silently.
void movie_finish(int32_t report);
// Exit handler: movie_finish(0) when a movie is still active.
void movie_exit_handler();
// 1 while a MOVIE is being written.
int32_t movie_is_active();
// Writes the advice on holding a fade's last frame to the note log, once per run.
void movie_note_fade_hold();
// Back to no movie: pipe closed (waiting for ffmpeg), buffers freed, stderr file removed.
void movie_reset_state();
// The fade note's once-per-run flag cleared (tests).
void movie_reset_fade_note();

// The encoder arguments for path's extension (case ignored), or null. unavailable gets the
// first-choice name (reported when nothing is available), selected the chosen name,
// is_fallback 1 when the fallback was taken; an unsupported extension gives no names.
const char* movie_select_encoder(const char* path, const char** unavailable, const char** selected,
                                 int32_t* is_fallback);
// True when ffmpeg lists the encoder ("-encoders" by name, else "-codecs" by substring).
bool movie_encoder_available(const char* name);
// The ffmpeg filter that pads a picture to even sides (one black column or row at the right
// or bottom; even sides pass unchanged) when the selected encoder takes only those
// (libx264, whose yuv420p output crops only whole chroma samples); null for the others.
const char* movie_encoder_pad_filter(const char* selected);
// The two [NOTE] lines of a fallback encoder (nothing unless is_fallback).
void movie_note_encoder_fallback(const char* unavailable, const char* selected, int32_t is_fallback);
// True when pattern holds exactly one ffmpeg number placeholder (%d, %0Nd, %Nd) and no
// other '%'.
bool movie_check_sequence_pattern(const char* pattern);
// Removes spaces, tabs, CR and LF at both ends, in place; returns text.
char* movie_trim_line(char* text);
// New tracked text of a small text file, trimmed, at most kMovieStderrTextBytes; "" when
// missing or unreadable.
char* movie_read_text_file(const char* path);
// New tracked text of why the encoder failed, from its error output at path: the last
// kMovieStderrReasonLines lines with more than white space, trimmed, joined by " | ", the last
// kMovieStderrReasonBytes bytes of that from a character start. "" when the file is missing,
// unreadable or holds only white space.
char* movie_stderr_reason(const char* path);
