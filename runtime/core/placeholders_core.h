// Services of neighbouring runtime modules that the core calls. Each has a weak stand-in
// in placeholders_core.cpp; the owning module's definition replaces it at link time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;
struct HashVar;
struct LoopState;
struct ForInState;


#include "runtime/core/sysconst.h"

// Exit handlers and start-up services of the settings, console and numeric modules.
void iowatch_stop_at_exit();
void read_tx_pop_all_at_exit();
void fromutf8_free_buffers_at_exit();
void rt_free_arguments_at_exit();
void con_reset_keyboard_at_exit();
void con_restore_input_mode();
void term_restore_screen_at_exit();
void rt_remove_ctrl_handler();
void rt_install_ctrl_handler();
// Acts on a recorded console interrupt (ends the process with 128 + n).
void rt_poll_interrupt();
int32_t con_init_terminal_output();
int con_resolve_color_mode();
void con_flush_if_tty();
// INPUT's line buffer and scratch array released before a fatal report.
void rt_free_input_buffers();
// OPTION MEMORYDUMPDIR text ("err_dump" by default).
const char* mem_dump_directory();
