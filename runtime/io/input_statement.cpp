// INPUT's process-wide state. The statement itself is not built yet, so nothing ever holds
// a line buffer or enters raw mode, and both releases below find nothing to do.
#include "runtime/io/input_statement.h"

// not yet built: INPUT (input_core and its forms); until then no line buffer or scratch
// array exists and there is nothing to free.
void rt_free_input_buffers() {}

// not yet built: INPUT's raw keyboard mode (input_enter_raw_mode); until then raw mode is
// never entered and there is nothing to restore.
void con_restore_input_mode() {}
