// Shared libraries loaded when first needed rather than at process start: a decoder
// library with a large tree of its own dependencies costs its loading time only to the
// runs that use it.
#pragma once

// Loads the shared library by its file name (e.g. "libheif.so.1"), resolving every symbol
// now and keeping them local to it; nullptr when it cannot be loaded. The library stays
// loaded for the life of the process.
void* plat_library_open(const char* file_name);
// The address of symbol name in a library plat_library_open gave; nullptr when absent.
void* plat_library_symbol(void* library, const char* name);
