// The media module record: MOVIE's finish at the end of a run and its exit handler, and
// what the array code's resets and copies do to the sound block (SoundMeta) of every array.
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/module.h"
#include "runtime/media/movie_state.h"

namespace {

// END and the end of the statement loop finish an active MOVIE (an encoder failure is
// still recorded; a movie without frames passes silently).
void finish_movie() { movie_finish(0); }

const ExitHandler kExitHandlers[] = {
    {ExitSlot::kMovie, movie_exit_handler},
};

void sound_array_block(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source) {
  switch (event) {
    case ArrayEvent::kResetAll:
    case ArrayEvent::kRelease:
      std::memset(&array->sound, 0, sizeof array->sound);
      break;
    case ArrayEvent::kCopy:
      array->sound = source->sound;
      break;
    case ArrayEvent::kResetPaint:
    case ArrayEvent::kResetMetadata:
    case ArrayEvent::kClearImageTags:
    case ArrayEvent::kForget:
    case ArrayEvent::kDestroy:
      break;
  }
}

}  // namespace

extern const RuntimeModule media_module = {
    .name = "media",
    .at_program_end = finish_movie,
    .exit_handlers = kExitHandlers,
    .array_block = sound_array_block,
};
