// The numeric module record: the random generator seeded at start-up, the FROMUTF8 buffers
// freed at exit and on the fatal path, "__RANDSEED", the Japanese halves of its messages, and
// what the array code's resets and copies do to the bit cursor and FFT blocks of every array.
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/module.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/bytearrays.h"
#include "runtime/numeric/numeric_messages.h"
#include "runtime/numeric/random.h"

namespace {

const ExitHandler kExitHandlers[] = {
    {ExitSlot::kFromUtf8Buffers, fromutf8_free_buffers_at_exit},
};

const FatalReleaseStep kFatalReleases[] = {
    {FatalRelease::kFromUtf8Buffers, fromutf8_free_buffers_at_exit},
};

const NumberConstant kNumberConstants[] = {
    {"__RANDSEED", [] { return rng_current_seed(); }},
};

const MessageRow kMessages[] = {
    {{kArrayMsgSwapType, nullptr}, kCoreMsgTypeMismatchJa},
    {{kMathMsgDivisionByZero, nullptr}, "【ゼロ除算】0 で割ることはできません。"},
    {{kMathMsgModuloByZero, nullptr}, "【ゼロ剰余】0 で剰余を求めることはできません。"},
};

void numeric_array_block(ArrayEvent event, ArrayDesc* array, const ArrayDesc* source) {
  switch (event) {
    case ArrayEvent::kResetMetadata:
    case ArrayEvent::kClearImageTags:
      std::memset(&array->fft, 0, sizeof array->fft);
      break;
    case ArrayEvent::kResetAll:
    case ArrayEvent::kRelease:
      std::memset(&array->bits, 0, sizeof array->bits);
      std::memset(&array->fft, 0, sizeof array->fft);
      break;
    case ArrayEvent::kCopy:
      array->bits = source->bits;
      array->fft = source->fft;
      break;
    case ArrayEvent::kResetPaint:
    case ArrayEvent::kForget:
    case ArrayEvent::kDestroy:
      break;
  }
}

}  // namespace

extern const RuntimeModule numeric_module = {
    .name = "numeric",
    .after_console_utf8 = rng_seed_from_clock,
    .exit_handlers = kExitHandlers,
    .fatal_releases = kFatalReleases,
    .array_block = numeric_array_block,
    .number_constants = kNumberConstants,
    .messages = kMessages,
};
