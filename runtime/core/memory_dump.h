// The memory dump that a fatal memory error writes when OPTION MEMORYDUMP is on, and the
// dump directory setting (OPTION MEMORYDUMPDIR) it writes into.
#pragma once

// OPTION MEMORYDUMPDIR text ("err_dump" by default).
const char* mem_dump_directory();
// Writes the memory dump when OPTION MEMORYDUMP is on: *status 0 none, 1 full, 2 metadata
// only, and the dump directory's path into path (cut at path_size). Either output may be
// null.
void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size);
