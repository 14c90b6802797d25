// The loops over the runtime's module list: start-up places, exit-handler registration in
// slot order, the fatal releases, array events, system constants and message rows.
#include "runtime/core/module.h"

#include <cstdlib>
#include <cstring>

void modules_after_console_utf8() {
  for (const RuntimeModule* m : rt_modules()) {
    if (m->after_console_utf8) m->after_console_utf8();
  }
}

void modules_after_args(int32_t argc, char** texts) {
  for (const RuntimeModule* m : rt_modules()) {
    if (m->after_args) m->after_args(argc, texts);
  }
}

void modules_at_program_end() {
  for (const RuntimeModule* m : rt_modules()) {
    if (m->at_program_end) m->at_program_end();
  }
}

void modules_register_exit_handlers(ExitSlot first, ExitSlot last) {
  // Counts down because atexit runs the last registered handler first. The same reversal holds
  // inside one slot: of two modules with a handler there, the one later in the list runs first.
  for (int slot = static_cast<int>(first); slot >= static_cast<int>(last); --slot) {
    for (const RuntimeModule* m : rt_modules()) {
      for (const ExitHandler& h : m->exit_handlers) {
        if (static_cast<int>(h.slot) == slot) std::atexit(h.run);
      }
    }
  }
}

void modules_run_fatal_releases() {
  // The loop ends at kLast, so a step added to FatalRelease runs only once kLast is moved to it.
  // Unlike exit handlers, modules sharing a step run in list order.
  for (int step = static_cast<int>(FatalRelease::kInputBuffers); step <= static_cast<int>(FatalRelease::kLast);
       ++step) {
    for (const RuntimeModule* m : rt_modules()) {
      for (const FatalReleaseStep& r : m->fatal_releases) {
        if (static_cast<int>(r.step) == step) r.run();
      }
    }
  }
}

void modules_array_event(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source) {
  for (const RuntimeModule* m : rt_modules()) {
    if (m->array_block) m->array_block(event, array, source);
  }
}

const StringConstant* modules_find_string_constant(const char* name) {
  if (!name) return nullptr;
  for (const RuntimeModule* m : rt_modules()) {
    for (const StringConstant& c : m->string_constants) {
      // The first match in list order wins, so a later constant of the same name is never reached.
      // The result points into the module's own table, and the caller obtains the value through
      // it.
      if (std::strcmp(c.name, name) == 0) return &c;
    }
  }
  return nullptr;
}

const NumberConstant* modules_find_number_constant(const char* name) {
  if (!name) return nullptr;
  for (const RuntimeModule* m : rt_modules()) {
    for (const NumberConstant& c : m->number_constants) {
      if (std::strcmp(c.name, name) == 0) return &c;
    }
  }
  return nullptr;
}

const char* modules_japanese_for(const char* text) {
  if (!text) return nullptr;
  for (const RuntimeModule* m : rt_modules()) {
    for (const MessageRow& row : m->messages) {
      for (const char* key : row.keys) {
        // Keys match anywhere in text and the first hit decides, so a row with a longer, more
        // specific key must come before one whose key is part of it. A null key, as in a row with
        // one key, is skipped.
        if (key && std::strstr(text, key)) return row.japanese;
      }
    }
  }
  return nullptr;
}
