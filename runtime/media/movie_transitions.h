// MOVIE transitions: runs of frames that carry the active movie from a source picture to a
// destination picture. Every entry point checks its operands, converts both pictures to
// RGBA8 frames of the movie size once, then builds one reused output frame per step
// t = i / n (i = 1..n) and hands it to movie_write_frames. Every failure is fatal and comes
// before the first frame, so a refused transition adds nothing to the movie.
#pragma once

#include <cstdint>

// Largest strip, cell, blade or slat count of the counted transitions.
constexpr int32_t kMovieMaxTransitionCount = 1024;
// Largest easing exponent of PUSH and SLIDE.
constexpr double kMovieMaxEasing = 32.0;

// ---- Entry points: fades and directional transitions ----
void cmd_movie_fade(const char* source, const char* destination, double frames);
void cmd_movie_fade_from_color(double r, double g, double b, const char* destination, double frames);
void cmd_movie_fade_to_color(const char* source, double r, double g, double b, double frames);
void cmd_movie_fade_color_to_color(double r1, double g1, double b1, double r2, double g2, double b2,
                                   double frames);
// word: "WIPE_LEFT" / "左ワイプ" and the other three directions, byte for byte.
void cmd_movie_wipe(const char* word, const char* source, const char* destination, double frames);
void cmd_movie_push(const char* word, const char* source, const char* destination, double frames, double easing);
void cmd_movie_slide(const char* word, const char* source, const char* destination, double frames, double easing);
// word: "DIAGONAL_WIPE_TL" (ASCII case ignored), "左上ワイプ", "左上からワイプ" and the other corners.
void cmd_movie_diagonal_wipe(const char* word, const char* source, const char* destination, double frames);

// ---- Entry points: pattern transitions ----
void cmd_movie_box_out(const char* source, const char* destination, double frames);
void cmd_movie_box_in(const char* source, const char* destination, double frames);
void cmd_movie_dissolve(const char* source, const char* destination, double frames);
void cmd_movie_blinds_h(const char* source, const char* destination, double frames, double strips);
void cmd_movie_blinds_v(const char* source, const char* destination, double frames, double strips);
void cmd_movie_checker(const char* source, const char* destination, double frames, double cells);
void cmd_movie_iris_out(const char* source, const char* destination, double frames);
void cmd_movie_iris_in(const char* source, const char* destination, double frames);
void cmd_movie_clock_wipe(const char* source, const char* destination, double frames);
void cmd_movie_clock_wipe_from_top(const char* source, const char* destination, double frames);
void cmd_movie_band_wipe_down(const char* source, const char* destination, double frames);
void cmd_movie_band_wipe_right(const char* source, const char* destination, double frames);
void cmd_movie_fan_wipe(const char* source, const char* destination, double frames);
void cmd_movie_spiral_wipe(const char* source, const char* destination, double frames);
void cmd_movie_spiral_wipe_reverse(const char* source, const char* destination, double frames);
void cmd_movie_zoom_in(const char* source, const char* destination, double frames);
void cmd_movie_zoom_out(const char* source, const char* destination, double frames);
void cmd_movie_pixelate_in(const char* source, const char* destination, double frames);
void cmd_movie_pixelate_out(const char* source, const char* destination, double frames);
void cmd_movie_pinwheel(const char* source, const char* destination, double frames, double blades);
void cmd_movie_venetian_blinds_h(const char* source, const char* destination, double frames, double slats);
void cmd_movie_venetian_blinds_v(const char* source, const char* destination, double frames, double slats);

// ---- Checks ----
// The shared precondition: an active movie (else the CREATE message), then a finite frame
// count whose rounding lies in 1..2147483647; writes the fade-hold note. Returns n.
int32_t movie_check_transition(double frames);
// Easing exponent of PUSH/SLIDE (name): finite, above 0, at most 32; returns it.
double movie_check_easing(double value, const char* name, const char* label);
// Count of a counted pattern transition: finite, rounded, at least 1 (1 becomes 2), at
// most 1024; name and label fill the messages.
int32_t movie_check_count(double value, const char* name, const char* label);
// Direction words to 1..4 (left, right, up, down; or the corners TL, TR, BL, BR); 0 for
// any other word or null.
int32_t movie_parse_wipe_direction(const char* word);
int32_t movie_parse_push_direction(const char* word);
int32_t movie_parse_slide_direction(const char* word);
int32_t movie_parse_diagonal_direction(const char* word);

// ---- Frame operations (frames are width x height x 4 bytes, RGBA, row-major) ----
// NULL, infinities and x <= 0 give 0, x >= 255 gives 255, else x rounded half away from zero.
unsigned char clamp_round_byte(double x);
// out := clamp_round_byte(a (1 - t) + b t) per byte, alpha included; t NULL/infinite is 0,
// t limited to 0..1.
void movie_blend_frames(const unsigned char* a, const unsigned char* b, unsigned char* out, int32_t width,
                        int32_t height, double t);
// Every pixel (r, g, b, 255), each by clamp_round_byte.
void movie_fill_color_frame(unsigned char* frame, int32_t width, int32_t height, double r, double g, double b);
// The lowbias32 hash of a pixel index.
uint32_t movie_hash_pixel(uint32_t index);
// out := background, then picture drawn scaled by scale about the centre, nearest pixel,
// composited with the picture's alpha.
void movie_draw_scaled(unsigned char* out, const unsigned char* background, const unsigned char* picture,
                       int32_t width, int32_t height, double scale);
// out := in cut into block x block squares from the top-left, each filled with the pixel
// near its centre.
void movie_mosaic_frame(unsigned char* out, const unsigned char* in, int32_t width, int32_t height, int32_t block);
// out := round((b - a) t + a) per byte; t limited to 0..1.
void movie_lerp_frames(unsigned char* out, const unsigned char* a, const unsigned char* b, int32_t width,
                       int32_t height, double t);
