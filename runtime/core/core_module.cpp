// The core's module record: its own exit handlers (console control handler, argument
// table, frames, iteration records, GOSUB, statement temporaries, I/O watchdog), the
// iteration records' fatal release, and the Japanese halves of its messages.
#include "runtime/core/core_messages.h"
#include "runtime/core/exit_handlers.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/module.h"
#include "runtime/core/temps.h"
#include "runtime/core/watchdog.h"

namespace {

// Each row only ties a function to its slot. The run order comes from ExitSlot, so moving a row
// here does not change when its handler runs.
const ExitHandler kExitHandlers[] = {
    {ExitSlot::kCtrlHandler, rt_remove_ctrl_handler},
    {ExitSlot::kArguments, rt_free_arguments_at_exit},
    {ExitSlot::kFrames, frame_free_all},
    {ExitSlot::kIterationStates, iter_states_free_all_at_exit},
    {ExitSlot::kGosub, gosub_clear_all},
    {ExitSlot::kTemporaries, temp_free_all},
    {ExitSlot::kWatchdog, iowatch_stop_at_exit},
};

// rt_raise_error runs these before it prints the report, and the exit that follows can reach the
// same function again through kExitHandlers, so it has to accept a second call with nothing left
// to free.
const FatalReleaseStep kFatalReleases[] = {
    {FatalRelease::kIterationStates, iter_states_free_all_at_exit},
};

// A row gives one Japanese text for up to two English keys, with nullptr where there is no second.
// The lookup happens only for a message without a Japanese half of its own, and rt_japanese_for
// falls back to kCoreMsgDefaultJa when it finds nothing.
const MessageRow kMessages[] = {
    {{kCoreMsgTypeMismatch, kCoreMsgReadTypeMismatch}, kCoreMsgTypeMismatchJa},
    {{kCoreMsgIndexOutOfBounds, nullptr}, "【配列範囲外】配列の有効範囲を超える添字が指定されました。"},
    {{kCoreMsgStringNotFound, nullptr}, "【文字列未定義】指定された文字列変数に値がありません。"},
    {{kCoreKeyArgumentMissingJa, nullptr}, kCoreMsgArgumentMissingJa},
    {{kCoreMsgSleepNegative, kCoreMsgSleepFinite},
     "【SLEEPエラー】SLEEP には 0 以上の有限な値を指定してください。"},
    {{kCoreMsgWaitNegative, kCoreMsgWaitFinite},
     "【WAITエラー】WAIT には 0 以上の有限な値を指定してください。"},
    {{kCoreKeyArgumentMissing, nullptr}, kCoreMsgArgumentMissingJa},
    {{kCoreMsgOomKiller, nullptr},
     "【メモリエラー】LinuxのOOM Killerによる強制終了を防ぐため、メモリ確保を事前に中止しました。"
     "ORVALINDEのメモリ使用上限を超える可能性があります。"},
    {{kCoreKeyMemoryStopped, nullptr},
     "【メモリエラー】強制終了やシステム不安定化を防ぐため、ORVALINDEのメモリ上限に達する前にメモリ確保を中止しました。"},
    {{kCoreKeyMemoryOverflow, nullptr}, "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。"},
    {{kCoreKeyMemoryRefused, nullptr},
     "【メモリエラー】OSがメモリ確保を拒否しました。緊急ダンプは完全でない可能性があります。"},
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern lets other source
// files link to this record.
extern const RuntimeModule core_module = {
    .name = "core",
    .exit_handlers = kExitHandlers,
    .fatal_releases = kFatalReleases,
    .messages = kMessages,
};
