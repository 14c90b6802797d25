// Text-to-number conversions in the "C" locale whatever the process locale: strtod and
// strtoull with their usual acceptance (leading white space, signs, "inf", "nan",
// hexadecimal forms), read through a "C" locale object.
#pragma once

#include <cstddef>
#include <cstdint>

// strtod in the "C" locale; *end and errno as strtod sets them.
double plat_strtod_c(const char* text, char** end);
// strtoull in the "C" locale with the given base; *end and errno as strtoull sets them.
unsigned long long plat_strtoull_c(const char* text, char** end, int base);
// snprintf of one double with the format in the "C" locale whatever the process locale;
// the result as snprintf returns it.
int plat_format_double_c(char* buffer, size_t size, const char* format, double value);
