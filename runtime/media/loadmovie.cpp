// LOADMOVIE and the ffprobe movie probe. The extraction runs ffmpeg with a select filter
// that keeps the one wanted frame; its PNG and error output are listed temporary files, so
// even a fatal stop in the middle leaves neither behind.
#include "runtime/media/loadmovie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "runtime/media/media_messages.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/movie_messages.h"
#include "runtime/media/movie_state.h"
#include "runtime/media/tool_runner.h"

namespace {

// Size of the failure message with ffmpeg's error output in it; snprintf cuts anything longer.
constexpr size_t kMessageBytes = 8192;

// Reads a leading decimal integer (white space and sign allowed); 0 without digits.
int64_t leading_integer(const char* text) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Text such as "N/A" gives 0, which the probe treats as a value not known yet.
  return end == text ? 0 : static_cast<int64_t>(v);
}

int32_t clamp_int32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double leading_double(const char* text) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // Infinity and NaN are turned into 0.0 as well, so later arithmetic works with finite inputs.
  return (end == text || !std::isfinite(v)) ? 0.0 : v;
}

// Returns the text after key, or null when line does not begin with it. The result points into
// line, so it is valid only until the next line is read.
const char* value_of(const char* line, const char* key) {
  size_t n = std::strlen(key);
  return std::strncmp(line, key, n) == 0 ? line + n : nullptr;
}

// Empties the target and records the failure; always 0.
double fail(const char* array_name, const char* width_var, const char* height_var, const char* message,
            int32_t basic_line) {
  // The array is looked up again by name and cleared only if it exists, so a failed load does not
  // leave an old picture in it.
  ArrayDesc* array = array_find(array_name);
  if (array) imgfile_clear_image_array(array, width_var, height_var);
  rt_record_recoverable_error(kLoadMovieErrorCode, message, "LOADMOVIE", rt_source_path, basic_line, "MOVIE");
  return 0;
}

}  // namespace

double movie_parse_frame_rate(const char* text) {
  // 0.0 stands for an unknown rate. "30000/1001" gives about 29.97, while "0/0" ends at the zero
  // denominator test and gives 0.0.
  if (!text || !*text || std::strcmp(text, "N/A") == 0) return 0.0;
  const char* slash = std::strchr(text, '/');
  if (!slash) return leading_double(text);
  char numerator[kFrameRateNumeratorBytes + 1];
  size_t n = static_cast<size_t>(slash - text);
  // An overlong numerator is cut to the buffer, leaving room for the terminator.
  if (n > static_cast<size_t>(kFrameRateNumeratorBytes)) n = kFrameRateNumeratorBytes;
  std::memcpy(numerator, text, n);
  numerator[n] = 0;
  const double den = leading_double(slash + 1);
  if (den == 0) return 0.0;
  return leading_double(numerator) / den;
}

int32_t movie_probe_info(const char* path, int32_t* out_width, int32_t* out_height, int32_t* out_frame_count,
                         double* out_fps, double* out_duration, int32_t* out_has_audio) {
  // Returns 1 only when a positive width and height were found. The outputs are written only then,
  // and each of them may be null.
  if (!path || !*path) return 0;
  ToolCommand c;
  tool_arg(c, movie_ffprobe_command());
  // -count_frames makes ffprobe read through the stream to count its frames, so probing a long
  // movie takes time.
  tool_arg_words(c, "-v error -count_frames -show_entries");
  tool_arg(c, "stream=codec_type,width,height,avg_frame_rate,nb_frames,nb_read_frames");
  tool_arg(c, "-show_entries");
  tool_arg(c, "format=duration");
  tool_arg(c, "-of");
  tool_arg(c, "default=noprint_wrappers=1");
  tool_arg_file(c, path);
  ToolPipe* pipe = tool_open_pipe(c, "r");
  if (!pipe) return 0;
  // Tells whether the lines being read belong to a video stream. Each codec_type line switches it,
  // so the size and rate lines are expected after the codec_type of their stream.
  bool in_video = false;
  int32_t width = 0, height = 0, frame_count = 0, has_audio = 0;
  double fps = 0.0, duration = 0.0;
  char line[kMovieLineBytes];
  while (std::fgets(line, sizeof line, pipe->stream)) {
    movie_trim_line(line);
    const char* v;
    if ((v = value_of(line, "codec_type="))) {
      in_video = std::strcmp(v, "video") == 0;
      if (std::strcmp(v, "audio") == 0) has_audio = 1;
    } else if ((v = value_of(line, "duration="))) {
      // Tested outside the video branch, so it is accepted whatever stream came last. The first
      // positive value wins.
      if (duration <= 0) duration = leading_double(v);
    } else if (in_video) {
      if ((v = value_of(line, "width="))) {
        // The first positive value is kept here and in the fields below, so a second video stream
        // does not overwrite the first one's.
        if (width <= 0) width = clamp_int32(leading_integer(v));
      } else if ((v = value_of(line, "height="))) {
        if (height <= 0) height = clamp_int32(leading_integer(v));
      } else if ((v = value_of(line, "avg_frame_rate="))) {
        if (fps <= 0) fps = movie_parse_frame_rate(v);
      } else if ((v = value_of(line, "nb_read_frames=")) || (v = value_of(line, "nb_frames="))) {
        // Either count will do, whichever comes first with a positive number. An "N/A" gives 0 and
        // leaves the other line its chance.
        if (frame_count <= 0) frame_count = clamp_int32(leading_integer(v));
      }
    }
  }
  tool_close_pipe(pipe);
  if (width <= 0 || height <= 0) return 0;
  // Without a count the frames are estimated and rounded to nearest: 29.97 fps over 10 s is 299.7,
  // which gives 300. The cap is applied before the cast, which could not hold a larger value.
  if (frame_count < 1 && fps > 0 && duration > 0) {
    const double counted = std::floor(fps * duration + 0.5);
    frame_count = counted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counted);
  }
  // At least one frame is reported, so cmd_loadmovie has a valid frame to pick.
  if (frame_count < 1) frame_count = 1;
  if (out_width) *out_width = width;
  if (out_height) *out_height = height;
  if (out_frame_count) *out_frame_count = frame_count;
  if (out_fps) *out_fps = fps;
  if (out_duration) *out_duration = duration;
  if (out_has_audio) *out_has_audio = has_audio;
  return 1;
}

double cmd_loadmovie(const char* path, const char* array_name, const char* width_var, const char* height_var,
                     int32_t pixel_mode, double frame_number, int32_t log_failure, int32_t basic_line) {
  var_check_array_name(array_name);
  // The array is made before the checks below, so it exists even when the load fails.
  array_get_or_create(frame_find_array_owner(array_name), array_name);
  if (pixel_mode < 0 || pixel_mode > 2) rt_raise_error(kLoadMovieMsgPixelMode);
  if (!path || !*path) {
    if (log_failure) imgfile_log_load_failure(path ? path : "", basic_line);
    return fail(array_name, width_var, height_var, kLoadMovieMsgEmptyPath, basic_line);
  }
  if (!movie_ffmpeg_available()) return fail(array_name, width_var, height_var, kLoadMovieMsgNoFfmpeg, basic_line);
  if (!movie_ffprobe_available()) return fail(array_name, width_var, height_var, kLoadMovieMsgNoFfprobe, basic_line);
  char* resolved = imgfile_resolve_path_alternatives(path);
  if (!resolved) {
    if (log_failure) imgfile_log_load_failure(path, basic_line);
    return fail(array_name, width_var, height_var, kLoadMovieMsgUnresolved, basic_line);
  }
  int32_t frame_count = 0;
  if (!movie_probe_info(resolved, nullptr, nullptr, &frame_count, nullptr, nullptr, nullptr)) {
    mem_free(resolved);
    return fail(array_name, width_var, height_var, kLoadMovieMsgNoInfo, basic_line);
  }
  // k is the wanted frame counted from 1 and kept within the movie. With 100 frames, 250 gives
  // 100, 7.9 gives 7, and 0, negative numbers or NaN give 1.
  int32_t k = 1;
  if (frame_number >= static_cast<double>(frame_count)) {
    k = frame_count;
  } else if (frame_number > 1) {
    k = static_cast<int32_t>(frame_number);
  }

  char* png_path = media_make_temp_path(".loadmovie.png");
  char* stderr_path = media_make_temp_path(".loadmovie.stderr.txt");
  char select[64];
  // ffmpeg's n counts from 0, so frame 7 becomes "select=eq(n\,6)". The backslash keeps the comma
  // from being read as a separator between filters.
  std::snprintf(select, sizeof select, "select=eq(n\\,%d)", k - 1);
  ToolCommand c;
  tool_arg(c, movie_ffmpeg_command());
  // -y lets ffmpeg overwrite an existing output file without asking, and -nostdin keeps it from
  // consuming the program's own input.
  tool_arg_words(c, "-y -loglevel error -nostdin -i");
  tool_arg_file(c, resolved);
  tool_arg(c, "-vf");
  tool_arg(c, select);
  // "-update 1": one picture written to exactly this name, never read as a numbered pattern.
  tool_arg_words(c, "-frames:v 1 -update 1");
  tool_arg_file(c, png_path);
  tool_stderr_to_file(c, stderr_path);
  const int status = tool_run_command(c);
  // Removes both files and frees their names, so it must run once on each way out and neither path
  // may be used afterwards.
  auto drop_temps = [&] {
    media_temp_remove(png_path);
    media_temp_remove(stderr_path);
    mem_free(png_path);
    mem_free(stderr_path);
  };
  if (status == kToolNotStarted) {
    drop_temps();
    mem_free(resolved);
    return fail(array_name, width_var, height_var, kLoadMovieMsgNotStarted, basic_line);
  }
  if (status != 0) {
    // The error output has to be read before drop_temps deletes its file. If it is empty, a
    // general text for an abnormal exit takes its place.
    char* text = movie_read_text_file(stderr_path);
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, kLoadMovieMsgExtractFailed, text[0] ? text : kMovieMsgFfmpegAbnormalExit);
    mem_free(text);
    drop_temps();
    mem_free(resolved);
    return fail(array_name, width_var, height_var, message, basic_line);
  }
  media_temp_remove(stderr_path);
  const char* loaded = cmd_loadimage(png_path, array_name, width_var, height_var, pixel_mode, log_failure, basic_line);
  // The result is judged before drop_temps frees the PNG path, so the returned text is not touched
  // after that.
  const bool ok = loaded && *loaded;
  // The PNG is ours, not the program's input: it must not hold a read-lock slot.
  file_unregister_read_path(png_path);
  drop_temps();
  if (!ok) {
    mem_free(resolved);
    return 0;
  }
  ArrayDesc* array = array_find(array_name);
  // The loader saw a single PNG, so the fields that describe the movie are set afterwards.
  // sourceFrame holds the frame actually used, counted from 1, not the number asked for.
  if (array) {
    array->image.isAnimated = frame_count > 1 ? 1 : 0;
    array->image.frameCount = frame_count;
    array->image.loopCount = 0;
    array->image.sourceFrame = k;
    array->image.hasAlpha = 0;
  }
  // The movie itself is the program's input, so its resolved path is read-locked in place of the
  // PNG, and only after a successful load.
  file_register_read_path(resolved);
  mem_free(resolved);
  return 1;
}

double cmd_loadmovie_by_index(int32_t n, const char* array_name, const char* width_var, const char* height_var,
                              int32_t pixel_mode, double frame_number, int32_t log_failure, int32_t basic_line) {
  // Index 0 and an index without a path raise an error here, before the array is touched; other
  // failures are left to cmd_loadmovie.
  if (n == 0) rt_raise_error(kLoadMovieMsgIndexZero);
  const char* path = input_source_path(n);
  if (!path || !*path) rt_raise_error(kLoadMovieMsgNoSourcePath);
  return cmd_loadmovie(path, array_name, width_var, height_var, pixel_mode, frame_number, log_failure, basic_line);
}
