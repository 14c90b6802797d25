// The compiled BASIC program pelvox.
#pragma once

int program_main(int argc, char** argv);
