// Placeholder until the compiled program lands: says what is missing.
#include "program/pelvox.h"

#include <cstdio>

int program_main(int, char**) {
  std::fputs("pelvox: the compiled program is not built yet\n", stderr);
  return 2;
}
