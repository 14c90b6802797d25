// LOADMOVIE: one frame of a movie into a pixel array. ffprobe gives the movie's size and
// frame count, ffmpeg writes the chosen frame as a temporary PNG, LOADIMAGE loads it, and
// the array's image block is marked as a movie frame. The probe is also the movie
// information source of the image-information functions.
#pragma once

#include <cstdint>

constexpr int32_t kLoadMovieErrorCode = 4002;
// Bytes of a frame-rate numerator read before its '/'.
constexpr int kFrameRateNumeratorBytes = 63;

// 1 when the frame was loaded; 0 after recoverable error 4002 (or LOADIMAGE's own 2001),
// the array emptied and the size variables 0. frame_number is 1-based and is brought into
// 1..frame count. An invalid array name or pixel mode is fatal.
double cmd_loadmovie(const char* path, const char* array_name, const char* width_var, const char* height_var,
                     int32_t pixel_mode, double frame_number, int32_t log_failure, int32_t basic_line);
// The same for input source #n; #0 and a source without a path are fatal.
double cmd_loadmovie_by_index(int32_t n, const char* array_name, const char* width_var, const char* height_var,
                              int32_t pixel_mode, double frame_number, int32_t log_failure, int32_t basic_line);
// 1 when ffprobe finds a video stream with a size in the file; the out values (each may be
// null) are written only then.
int32_t movie_probe_info(const char* path, int32_t* width, int32_t* height, int32_t* frame_count, double* fps,
                         double* duration, int32_t* has_audio);
// "30000/1001", "25" or "N/A" as frames per second; 0 for none, "N/A" and a zero denominator.
double movie_parse_frame_rate(const char* text);
