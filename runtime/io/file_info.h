// The font listing (FONTS) and the file information hash: both read the file system only.
// Fonts come from the font folders, each named by family, style and format derived from
// its file name; file information gives twenty keys, a Japanese and an English one per value.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest family and style texts font_family_style gives (without the NUL).
constexpr size_t kFontFamilyMaxBytes = 511;
constexpr size_t kFontStyleMaxBytes = 255;

// Clears the hash and fills "%d.family", "%d.style", "%d.path", "%d.format" for the fonts
// 1..N in byte order of path, and "count" = N.
void list_fonts(const char* hash_name);
// The format name of a font file by its extension, ASCII case ignored ("TrueType",
// "OpenType", "Collection", "Bitmap", "Type1"), or null when it names no font.
const char* font_format_name(const char* path);
// Family and style from a font file name (no folder): the stem split before a known style
// ending, both cleaned ('_' and '-' as spaces, trimmed); "Regular" when no style splits it.
void font_family_style(const char* file_name, char* family, size_t family_size, char* style,
                       size_t style_size);

// The font folders list_fonts walks in place of the system's, for tests; null restores the
// system folders. The texts must outlive their use.
void fonts_set_system_folders(const char* const* folders, int32_t count);

// Clears the hash and sets name, path, dir, ext, size, mtime, ctime, atime, type and exists
// with their Japanese twins for path (every key NULL for a null or empty path; "type"
// "missing" and "exists" 0 for a path whose status cannot be read).
void file_info(const char* hash_name, const char* path);
// n = 0: as file_info_null; else file_info of input source n's path (a bad n is fatal).
void file_info_by_index(const char* hash_name, int32_t n);
// Clears the hash and sets all twenty keys to NULL.
void file_info_null(const char* hash_name);
// A Japanese key and its English twin set to one value (a null text stores "").
void hash_set_pair_text(const char* hash_name, const char* jp_key, const char* en_key,
                        const char* text);
void hash_set_pair_number(const char* hash_name, const char* jp_key, const char* en_key,
                          double number);
void hash_set_pair_null(const char* hash_name, const char* jp_key, const char* en_key);

// The text after the last '/' or '\' (a pointer into path; "" for null).
const char* path_file_part(const char* path);
// The text after the last '.' of the file part when that dot is not its first byte, else
// "" (a pointer into path).
const char* path_extension(const char* path);
// New text: "" for a null or empty path; "." without a separator; else the text before the
// last separator, its ending separators removed while more than one byte is left ("/" for a
// file directly under "/").
char* path_parent_dir(const char* path);
// New text: the absolute form of path (realpath, else the working directory and the path,
// else the path itself).
char* path_full(const char* path);
// Local time of seconds as "%Y/%m/%d %H:%M:%S" into buffer: true, or false with an empty
// buffer when the conversion or the formatting fails.
bool time_format_local(int64_t seconds, char* buffer, size_t size);
