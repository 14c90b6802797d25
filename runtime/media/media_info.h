// Picture and movie file information: a hash filled with what a file's headers tell (path
// parts, format, size, animation, PNG text, EXIF camera, date, orientation and GPS), and
// for movies the stream facts ffprobe reports. Pixels are never decoded; nothing is raised
// for a missing, unreadable or damaged file.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest PNG text chunk whose text is stored; longer ones are skipped unread.
constexpr uint32_t kMediaTextChunkLimit = 67108864;

// The hash (found along the frames, created when missing) emptied and filled for path.
void media_info(const char* hash_name, const char* path);
// Input source n's path; n = 0 (standard input) gives empty path keys and "stdin". An n
// outside the source table is fatal.
void media_info_by_index(const char* hash_name, int32_t n);

// The header walks over an open stream, from its start; each sets "format" first and stops
// quietly at the first short read, failed seek or impossible length.
void media_info_jpeg(const char* hash_name, FILE* file);
void media_info_png(const char* hash_name, FILE* file);
void media_info_gif(const char* hash_name, FILE* file);
void media_info_webp(const char* hash_name, FILE* file);

// A TIFF-structured EXIF block (both byte orders; IFD0, the EXIF and GPS IFDs) into the
// keys camera_maker, camera_model, exif_datetime, orientation, gps_lat and gps_lon. Every
// offset and size is checked against length before any access.
void imgfile_parse_exif(const unsigned char* block, size_t length, const char* hash_name);
// "text:" + keyword set to the length bytes of text, cut at a zero byte; nothing for an
// empty keyword.
void imgfile_store_png_text(const char* hash_name, const char* keyword, const char* text, size_t length);
// Skips GIF data sub-blocks: true at the zero-length terminator, false at end of file or on
// a failed seek.
bool gif_skip_sub_blocks(FILE* file);

uint32_t imgfile_get_u16_be(const unsigned char* p);
uint32_t imgfile_get_u32_be(const unsigned char* p);
uint32_t imgfile_get_u16_le(const unsigned char* p);
uint32_t imgfile_get_u32_le(const unsigned char* p);

// The extension (after the last '.') is one of the movie extensions, in any case.
bool is_movie_path(const char* path);
