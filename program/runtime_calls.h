// Every runtime entry point the compiled program calls.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/program.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/color_reduction.h"
#include "runtime/imageproc/crop.h"
#include "runtime/imageproc/palette_extract.h"
#include "runtime/imageproc/resize.h"
#include "runtime/io/console.h"
#include "runtime/numeric/bits.h"
#include "runtime/text/temps.h"
#include "runtime/text/text.h"

// Declared here until their modules' headers land.
double arrayop_read_number(const char* name, double index);
void cmd_array_push(const char* target, const char* source, int32_t count, const char* const* kinds,
                    const char* const* names, const double* values);
void cmd_pget(const char* name, int32_t x, int32_t y, const char* r_name, const char* g_name,
              const char* b_name, const char* a_name);
void cmd_pset(const char* name, int32_t x, int32_t y, int32_t has_r, double r, int32_t has_g, double g,
              int32_t has_b, double b, int32_t has_a, double a, int32_t mode);
const char* cmd_loadimage(const char* path, const char* array, const char* width_var, const char* height_var,
                          int32_t pixel_mode, int32_t report, int32_t line);
const char* cmd_saveimage(const char* path, const char* array, int32_t width, int32_t height, int32_t pixel_mode,
                          double quality, const char* mode, int32_t extra, int32_t report, int32_t line);
int32_t imgfile_check_int_arg(double x);
int32_t cmd_assemble(const char* result_hash, const char* cpu, const char* output_array, double origin,
                     const char* source, const char* output_mode, const char* options);
const char* cmd_savemzt(const char* path, const char* data_array, const char* internal_name, double load_address,
                        double exec_address, int32_t form);
