// Exit handlers of the runtime's own lists. Start-up registers nineteen handlers in a fixed
// order; they run in reverse, so the console is restored first and the watchdog stopped last:
//   1 rt_remove_ctrl_handler        8 input_free_sources_at_exit     15 readdata_free_tokens_at_exit
//   2 term_restore_screen_at_exit   9 rt_free_arguments_at_exit      16 iter_states_free_all_at_exit
//   3 movie_exit_handler           10 frame_free_all                 17 gosub_clear_all
//   4 con_restore_input_mode       11 fromutf8_free_buffers_at_exit  18 temp_free_all
//   5 con_reset_keyboard_at_exit   12 read_tx_pop_all_at_exit        19 iowatch_stop_at_exit
//   6 input_free_binary_cache_at_exit 13 readline_free_batches_at_exit
//   7 input_free_text_cache_at_exit   14 readdata_free_targets_at_exit
// A second console interrupt and the I/O watchdog end the process without any of them.
#pragma once

// Frees the argument table when it is owned and present (the input sources that point to
// its texts were released before, by handler 8).
void rt_free_arguments_at_exit();
// Frees every per-frame iteration record, whatever frame it belongs to (an exit handler
// and a release of the fatal routine); none left gives nothing to do.
void iter_states_free_all_at_exit();
