// Services of neighbouring modules that safe output and the image files call: UTF-8 file
// opening and the working directory, the string system constants and temporary directory,
// and the argument table.
#pragma once

#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/wide_text.h"
