// SAVESVG: an SVG element hash written as a standalone SVG 1.1 file (or on standard output
// for #0): the root line with the document size, every visible key's element in byte-wise
// key order with rgba() paints rewritten as rgb() plus an opacity, and the closing line.
// Every line feed goes out as CR LF. Failures are logged to "__SAVESVG_ERROR.log" when
// the report flag is set and give the empty text; nothing else records them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr const char* kSaveSvgLog = "__SAVESVG_ERROR.log";
constexpr size_t kSaveSvgMessageBytes = 1024;
// Size of a document whose "__svgmeta.width"/"height" is missing, empty, 0 or less.
constexpr int32_t kSvgDefaultSide = 256;
// svgfile_parse_opacity rejects texts this long or longer.
constexpr size_t kSvgOpacityTextBytes = 128;

// Save to a path (".svg" appended unless the file name ends in it, in any case), or to
// command-line argument #n, #0 printing the document. The path written (statement
// temporary), "#0", or "".
char* cmd_savesvg(const char* path, const char* hash_name, int32_t report, int32_t line);
char* cmd_savesvg_by_index(int32_t n, const char* hash_name, int32_t report, int32_t line);

// One element and its line end; false on a write error.
bool svgfile_write_element(FILE* stream, const char* element);
// One start tag from its '<' to end, with its rgba() paints rewritten; false on a write error.
bool svgfile_rewrite_tag_colors(FILE* stream, const char* start, const char* end);
// True with the value when [start, end) is a finite number, optionally followed by '%'
// (which divides it by 100), white space allowed around.
bool svgfile_parse_opacity(const char* start, const char* end, double* value);
void svgfile_log_failure(const char* path, int32_t line, const char* message);
void svgfile_log_notice(const char* path, int32_t line, const char* message);

// The document's width or height from "__svgmeta.width"/"__svgmeta.height": the decimal
// integer the text starts with, or 256 when that is missing or not above 0.
int32_t svgfile_meta_side(const char* hash_name, const char* key);
