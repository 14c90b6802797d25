// The PSD writer, which is not built yet: PSD output is a write failure.
#include "runtime/imagefile/psd_writer.h"

// not yet built: the PSD writer (write_psd_raw and write_psd_rle); until then it writes
// nothing and answers false, before any sample buffer is built.
bool write_psd(const char*, const ArrayDesc*, int32_t, int32_t, int32_t) { return false; }
