// INPUT: the process-wide line buffer with its scratch array, and the raw keyboard mode of
// its line editor on a console.
#pragma once

// Frees the INPUT line buffer and releases the INPUT scratch array (called by every text
// INPUT before it starts and by the fatal routine); nothing held gives nothing to do.
void rt_free_input_buffers();
// Leaves raw keyboard mode when INPUT entered it (the end of every INPUT, and an exit
// handler); otherwise nothing.
void con_restore_input_mode();
