// READTEXT: the bytes of a text file, of a command-line argument's file or of standard input,
// returned unchanged as one text. The structured readers and READHTML read their files
// through the same routine in their own modes.
#pragma once

#include <cstdint>

// The text of the file at path read in mode (0 plain, NUL kept; 4 READTEXT; 5 READHTML), a
// new tracked text; "" for an empty path or a file that cannot be opened. The path is
// registered as read input. Fatal "READTEXT input contains NUL / ..." (mode 4) or
// "READHTML/READHTMLTEXT input contains NUL / ..." (mode 5) for a NUL byte; the other read
// failures stop through input_raise_status.
char* readtext_path(const char* path, int32_t mode);
// The same for command-line argument n (negative counts from the end), standard input to
// its end for n = 0; "" when argument n was not given.
char* readtext_argument(int32_t n, int32_t mode);
// A new empty text.
char* empty_readtext_value();

char* cmd_readtext(const char* path);
char* cmd_readtext_by_index(int32_t n);
char* readtext_path_plain(const char* path);
char* readtext_argument_plain(int32_t n);
char* readhtml_read_path(const char* path);
