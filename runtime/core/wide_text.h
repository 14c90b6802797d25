// UTF-8 <-> UTF-16 conversions and the path helpers every file-system call of the runtime
// goes through. Paths are UTF-8; '\' counts as a separator like '/', and file calls get
// the path with every '\' turned into '/'.
#pragma once

#include <cstddef>
#include <cstdio>

// New UTF-16 text (tracked, 0-terminated) of a UTF-8 text; null counts as empty. Ill-formed
// input becomes U+FFFD per maximal ill-formed subsequence. Never returns null for input.
char16_t* utf8_to_wide(const char* text);
// New UTF-8 text (tracked) of a UTF-16 text; null counts as empty. Unpaired surrogates
// become U+FFFD.
char* utf8_from_wide(const char16_t* text);
// The code point of the UTF-8 sequence at s (n > 0 bytes left) and its byte count in *used:
// U+FFFD for an ill-formed sequence, consuming its maximal ill-formed subsequence (at least
// one byte), the rule every conversion and sanitiser of the runtime follows.
char32_t utf8_next_scalar(const unsigned char* s, size_t n, size_t* used);
// Length of a 0-terminated UTF-16 text in units.
size_t wide_length(const char16_t* text);
// The path with every '/' replaced by '\', converted with utf8_to_wide.
char16_t* path_utf8_to_wide(const char* path);
// New tracked copy of a path for the file system: every '\' becomes '/'.
char* path_to_native(const char* path);
// Opens a file by UTF-8 path (fopen mode strings); null on failure (errno from the open).
FILE* file_open_utf8(const char* path, const char* mode);
// Opens a file for reading ("rb") without waiting in the open itself: a FIFO that has no
// writer, or a device waiting for its carrier, opens at once; reads then block as usual.
// Null on failure (errno from the open).
FILE* file_open_utf8_nowait(const char* path);
// 1 when the path names a directory, else 0.
int path_is_directory(const char* path);
// Current working directory into buffer when it fits (length < capacity); else null.
char* rt_current_directory(char* buffer, size_t capacity);
// 1 for '/' and '\'.
int path_is_separator(int byte);
// Directory part of path into out (see wide_text.cpp); 1 on success, 0 on failure.
int path_directory_of(const char* path, char* out, size_t capacity);
