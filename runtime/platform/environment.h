// Host environment facts: OS release and machine, the executable's path, environment
// variables.
#pragma once

#include <cstddef>

// Kernel release (uname -r) into buf; 0 on failure.
int plat_os_release(char* buf, size_t size);
// Machine name (uname -m) into buf; 0 on failure.
int plat_machine(char* buf, size_t size);
// Path of the running executable (/proc/self/exe) into buf; its length, 0 on failure or
// when it does not fit.
size_t plat_executable_path(char* buf, size_t size);
// The working directory (getcwd) into buf; 0 on failure or when it does not fit.
int plat_current_directory(char* buf, size_t size);
// Value of an environment variable, null when unset.
const char* plat_getenv(const char* name);
