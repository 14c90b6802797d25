// The GIF writer, which is not built yet: GIF output is a write failure.
#include "runtime/imagefile/gif_writer.h"

// not yet built: the colour quantiser and GIF89a writer (write_gif89a with its palette
// modes); until then it writes nothing and answers false.
bool write_gif(const char*, const unsigned char*, int32_t, int32_t) { return false; }
