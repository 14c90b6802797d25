// The MZ-2500 graphic file writer, which is not built yet: MZ-2500 output is a write failure.
#include "runtime/imagefile/mz2500_file.h"

// not yet built: the MZ-2500 writer (write_mz2500_gsave with its colour count and
// conversion); until then it writes nothing and answers false.
bool write_mz2500(const char*, const unsigned char*, int32_t, int32_t) { return false; }
