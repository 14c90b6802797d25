// Services of neighbouring modules that the settings, watchdog and console code call,
// declared here until their owners' headers carry them. Each has a weak stand-in in
// placeholders_settings.cpp that the owner's definition replaces at link time.
#pragma once

#include <cstddef>
#include <cstdint>

// OPTION MEMORYDUMPDIR text.
const char* mem_dump_directory();
