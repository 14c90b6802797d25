// Services of neighbouring runtime modules that the core calls and that no module
// provides yet. Each has a weak stand-in in placeholders_core.cpp; the owning module's
// definition replaces it at link time.
#pragma once

#include <cstddef>
#include <cstdint>

// Restores the console input mode after a raw INPUT (exit handler).
void con_restore_input_mode();
// OPTION MEMORYDUMPDIR text ("err_dump" by default).
const char* mem_dump_directory();
