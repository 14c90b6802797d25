// Services of neighbouring modules that safe output and the image files call, declared here
// until their owners' headers carry them (each has a weak stand-in in
// runtime/imagefile/placeholders_imagefile.cpp that the owner's definition replaces).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens a file by its UTF-8 path; null when the open fails (errno set).
FILE* file_open_utf8(const char* path, const char* mode);
// The working directory into buffer; null when it cannot be had or does not fit.
char* rt_current_directory(char* buffer, size_t capacity);
// Text of a string system constant ("__TEMPDIR" and the others).
const char* var_get_string_constant(const char* name);
// The platform's temporary-files directory, trailing separators removed; "." when unknown.
const char* rt_temp_directory();
// Number of command-line arguments, the program itself included (argc).
int32_t rt_argument_count();
