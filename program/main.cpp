// Process entry of pelvox: hands argc/argv to the compiled program.
#include "program/pelvox.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
