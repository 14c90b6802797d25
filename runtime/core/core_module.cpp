// The core's module record: its own exit handlers (console control handler, argument
// table, frames, iteration records, GOSUB, statement temporaries, I/O watchdog), the
// iteration records' fatal release, and the Japanese halves of its messages.
#include "runtime/core/exit_handlers.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/module.h"
#include "runtime/core/temps.h"
#include "runtime/core/watchdog.h"

namespace {

const ExitHandler kExitHandlers[] = {
    {ExitSlot::kCtrlHandler, rt_remove_ctrl_handler},
    {ExitSlot::kArguments, rt_free_arguments_at_exit},
    {ExitSlot::kFrames, frame_free_all},
    {ExitSlot::kIterationStates, iter_states_free_all_at_exit},
    {ExitSlot::kGosub, gosub_clear_all},
    {ExitSlot::kTemporaries, temp_free_all},
    {ExitSlot::kWatchdog, iowatch_stop_at_exit},
};

const FatalReleaseStep kFatalReleases[] = {
    {FatalRelease::kIterationStates, iter_states_free_all_at_exit},
};

const MessageRow kMessages[] = {
    {{"Type Mismatch", "READ type mismatch"}, "【型不一致】数値変数に不正な型のデータが指定されました。"},
    {{"Array index out of bounds", nullptr}, "【配列範囲外】配列の有効範囲を超える添字が指定されました。"},
    {{"String value not found", nullptr}, "【文字列未定義】指定された文字列変数に値がありません。"},
    {{"引数 #", nullptr}, "【引数不足】指定されたコマンドライン引数がありません。"},
    {{"SLEEP requires a non-negative value", "SLEEP requires a finite non-negative value"},
     "【SLEEPエラー】SLEEP には 0 以上の有限な値を指定してください。"},
    {{"WAIT requires a non-negative value", "WAIT requires a finite non-negative value"},
     "【WAITエラー】WAIT には 0 以上の有限な値を指定してください。"},
    {{"Command-line argument #", nullptr}, "【引数不足】指定されたコマンドライン引数がありません。"},
    {{"Linux OOM killer", nullptr},
     "【メモリエラー】LinuxのOOM Killerによる強制終了を防ぐため、メモリ確保を事前に中止しました。"
     "ORVALINDEのメモリ使用上限を超える可能性があります。"},
    {{"Memory allocation was stopped", nullptr},
     "【メモリエラー】強制終了やシステム不安定化を防ぐため、ORVALINDEのメモリ上限に達する前にメモリ確保を中止しました。"},
    {{"Memory allocation size overflow", nullptr}, "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。"},
    {{"operating system refused memory allocation", nullptr},
     "【メモリエラー】OSがメモリ確保を拒否しました。緊急ダンプは完全でない可能性があります。"},
};

}  // namespace

extern const RuntimeModule core_module = {
    .name = "core",
    .exit_handlers = kExitHandlers,
    .fatal_releases = kFatalReleases,
    .messages = kMessages,
};
