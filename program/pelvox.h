// The compiled BASIC program pelvox.
#pragma once

#include "runtime/core/program.h"

// The program's statement table and site constants.
const ProgramDef& pelvox_program();
// The whole run; the value is the process exit code.
int program_main(int argc, char** argv);
