// Services of neighbouring modules that safe output and the image files call: UTF-8 file
// opening and the working directory, the string system constants and temporary directory,
// and the argument count. Declared here until their owners' headers are in the tree; each
// has a weak stand-in in runtime/imagefile/placeholders_imagefile.cpp that the owner's
// definition replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/sysconst.h"

// Opens a file by its UTF-8 path; null when the open fails (errno set).
FILE* file_open_utf8(const char* path, const char* mode);
// The working directory into buffer; null when it cannot be had or does not fit.
char* rt_current_directory(char* buffer, size_t capacity);
// Number of command-line arguments, the program itself included (argc).
int32_t rt_argument_count();
