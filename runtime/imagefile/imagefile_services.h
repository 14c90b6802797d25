// Services of neighbouring modules that LOADIMAGE and SAVEIMAGE call, declared here until
// their owners' headers carry them; each has a weak stand-in in placeholders_imagefile.cpp
// that the owner's definition replaces at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ArrayDesc;

// I/O watchdog: soft wait before a read, guarded read and close, time-out record.
int32_t iowatch_wait_readable(FILE* stream, int32_t skip, const char* command, const char* path);
size_t iowatch_fread(void* buffer, size_t size, size_t count, FILE* stream, const char* command,
                     const char* path);
int32_t iowatch_fclose(FILE* stream, const char* command, const char* path);
void iowatch_report_timeout(const char* command, const char* path, const char* operation,
                            const char* outcome, double elapsed);
extern double iowatch_last_wait_seconds;

// Drawing engine: resets and repairs the drawing state after LOADIMAGE; the usable
// element count of a pixel array.
ArrayDesc* pix_normalize_draw_state(ArrayDesc* array);
int32_t pix_usable_element_count(const ArrayDesc* array);

// Image processing: the resize SAVEIMAGE uses for a requested size.
void cmd_image_resize(const char* destination, const char* source, int32_t in_place,
                      const char* size_mode, double a, double b, const char* interpolation);

// Argument n's UTF-8 text; n = 0 or a missing argument is fatal.
const char* rt_argument_path(int32_t n);

// The MAG reader: a whole file in memory to width x height x 4 samples in pixelMode's range.
bool decode_mag(const unsigned char* bytes, size_t size, int32_t pixel_mode, int32_t* width,
                int32_t* height, double** samples);
