// What a subsystem tells the core, and nothing more: its start-up work at its places in the
// start-up sequence, its exit handlers at their places in the run order, its releases on
// the fatal path, what it does to its block of every array, the system constants it
// reports and the Japanese halves of its messages. Each subsystem defines one RuntimeModule
// record; runtime/modules.cpp lists them all, and start-up, exit, the fatal routine and the
// array code loop over that list.
#pragma once

#include <cstdint>
#include <span>

struct ArrayDesc;

// Places in the exit handlers' run order: slot 1 runs first, slot 19 last. Start-up
// registers slots 19 down to 11 once the locale is set and slots 10 down to 1 once the
// input sources are ready; atexit runs them in reverse, so in slot order. A second console
// interrupt and the I/O watchdog end the process without any of them.
enum class ExitSlot : uint8_t {
  kCtrlHandler = 1,    // rt_remove_ctrl_handler: the console control handler is removed
  kTerminalScreen,     // term_restore_screen_at_exit: TERM SAVE's alternate screen is left
  kMovie,              // movie_exit_handler: an active MOVIE is finished silently
  kInputMode,          // con_restore_input_mode: the console mode of a raw INPUT is restored
  kKeyboard,           // con_reset_keyboard_at_exit: the keyboard-in-use flag is cleared
  kBinaryCache,        // input_free_binary_cache_at_exit
  kTextCache,          // input_free_text_cache_at_exit
  kInputSources,       // input_free_sources_at_exit: sources closed, their table freed
  kArguments,          // rt_free_arguments_at_exit: the argument table is freed
  kFrames,             // frame_free_all: every variable frame is freed
  kFromUtf8Buffers,    // fromutf8_free_buffers_at_exit
  kReadTransactions,   // read_tx_pop_all_at_exit: open read transactions are popped
  kReadlineBatches,    // readline_free_batches_at_exit
  kReaddataTargets,    // readdata_free_targets_at_exit
  kReaddataTokens,     // readdata_free_tokens_at_exit
  kIterationStates,    // iter_states_free_all_at_exit
  kGosub,              // gosub_clear_all: the GOSUB registers and stacks are cleared
  kTemporaries,        // temp_free_all: the statement temporaries are freed
  kWatchdog,           // iowatch_stop_at_exit: the watchdog is disarmed, its thread stopped
};

// The releases the fatal routine runs, in this order, before it writes the report; the
// exit handlers run the same releases again later and then find nothing left.
enum class FatalRelease : uint8_t {
  kInputBuffers = 1,   // INPUT's line buffer and scratch array
  kReadTransactions,   // every open read transaction, innermost first
  kFromUtf8Buffers,
  kReadlineBatches,
  kReaddataTargets,
  kReaddataTokens,
  kIterationStates,
  kLast = kIterationStates,
};

struct ExitHandler {
  ExitSlot slot;
  void (*run)();
};

struct FatalReleaseStep {
  FatalRelease step;
  void (*run)();
};

// What the array code does to every array's metadata blocks. The array code itself keeps
// the width and height; each subsystem does the rest to its own block.
enum class ArrayEvent : uint8_t {
  kResetPaint,      // array_reset_paint, and every new array record
  kResetMetadata,   // array_reset_metadata: the array stops being a pixel array
  kResetAll,        // array_reset_all_metadata
  kClearImageTags,  // array_clear_image_tags: image range, symbol and spectrum cleared
  kRelease,         // array_release: every block back to its empty state
  kCopy,            // array_copy_metadata: the block taken from source
  kForget,          // the record is about to be freed while its frame's list is intact
  kDestroy,         // the record is freed: whatever the block still owns goes
};
// source is given for kCopy only.
using ArrayBlockHook = void (*)(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source);

// A "__" system constant a subsystem reports.
struct StringConstant {
  const char* name;
  const char* (*value)();
};
struct NumberConstant {
  const char* name;
  double (*value)();
};

// A Japanese half for English-only messages: the row applies when either key occurs in the
// message. Rows are tried in list order, and in each module in their own order.
struct MessageRow {
  const char* keys[2];
  const char* japanese;
};

// One subsystem's record; every part may be left out (designated initializers name the
// parts a subsystem has).
struct RuntimeModule {
  const char* name = nullptr;
  // Start-up, right after the console is switched to UTF-8.
  void (*after_console_utf8)() = nullptr;
  // Start-up, right after the ARGS hash is filled: argc and the argument texts.
  void (*after_args)(int32_t argc, char** texts) = nullptr;
  // The normal end of a run: END, and the end of the statement loop after the notice flush.
  void (*at_program_end)() = nullptr;
  std::span<const ExitHandler> exit_handlers = {};
  std::span<const FatalReleaseStep> fatal_releases = {};
  ArrayBlockHook array_block = nullptr;
  std::span<const StringConstant> string_constants = {};
  std::span<const NumberConstant> number_constants = {};
  std::span<const MessageRow> messages = {};
};

// Every subsystem's record, in layer order (defined in runtime/modules.cpp). Within one
// start-up place, one array event or the message lookup, the records are taken in this order.
std::span<const RuntimeModule* const> rt_modules();

// --- The loops over the list ---------------------------------------------------------------
void modules_after_console_utf8();
void modules_after_args(int32_t argc, char** texts);
void modules_at_program_end();
// Registers with atexit every handler of the slots from first down to last (first > last).
void modules_register_exit_handlers(ExitSlot first, ExitSlot last);
// Runs the fatal routine's releases in FatalRelease order.
void modules_run_fatal_releases();
// Hands the event to every module's array hook. array is never null.
void modules_array_event(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source);
// A subsystem's system constant of that name, or none.
const StringConstant* modules_find_string_constant(const char* name);
const NumberConstant* modules_find_number_constant(const char* name);
// The Japanese half of the first row with a key in text, or none.
const char* modules_japanese_for(const char* text);
