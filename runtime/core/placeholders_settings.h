// Services of neighbouring modules that the settings code calls, declared here until their
// owners' headers carry them. Each has a weak stand-in in placeholders_settings.cpp that
// the owner's definition replaces at link time.
#pragma once

// OPTION MEMORYDUMPDIR text ("err_dump" by default).
const char* mem_dump_directory();
