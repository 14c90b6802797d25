/*
 * Wraps dlopen and dlsym, refusing a null or empty library name, which dlopen would take as the
 * main program.
 */
#include "runtime/platform/shared_library.h"

#include <dlfcn.h>

void* plat_library_open(const char* file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return nullptr;
  return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
}

void* plat_library_symbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}
