// The console, input and files module record: standard output and the colour mode set up
// at start-up, the input-source table once ARGS is filled, its exit handlers and fatal
// releases, "__COLOR" and "__COLOR_OPTION", and the Japanese halves of its messages.
#include "runtime/core/module.h"
#include "runtime/io/console.h"
#include "runtime/io/console_messages.h"
#include "runtime/io/input_messages.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/input_statement.h"
#include "runtime/io/print_messages.h"
#include "runtime/io/read_messages.h"
#include "runtime/io/safe_output_messages.h"

namespace {

// Gathers the module's hooks and tables into the one record, io_module, through which the runtime
// reaches them. The start-up hook prepares terminal output before it resolves the colour mode. The
// remaining tables pair slots, names and message texts with functions or strings defined
// elsewhere, so the code here does little work of its own.
void start_console() {
  con_init_terminal_output();
  con_resolve_color_mode();
}

// con_restore_input_mode can stand here because it does nothing unless INPUT still holds the
// keyboard.
const ExitHandler kExitHandlers[] = {
    {ExitSlot::kTerminalScreen, term_restore_screen_at_exit},
    {ExitSlot::kInputMode, con_restore_input_mode},
    {ExitSlot::kKeyboard, con_reset_keyboard_at_exit},
    {ExitSlot::kBinaryCache, input_free_binary_cache_at_exit},
    {ExitSlot::kTextCache, input_free_text_cache_at_exit},
    {ExitSlot::kInputSources, input_free_sources_at_exit},
    {ExitSlot::kReadlineBatches, readline_free_batches_at_exit},
    {ExitSlot::kReaddataTargets, readdata_free_targets_at_exit},
    {ExitSlot::kReaddataTokens, readdata_free_tokens_at_exit},
};

// The INPUT buffer appears in this table but not among the exit handlers; its release clears the
// pointer, so freeing it early does no harm.
const FatalReleaseStep kFatalReleases[] = {
    {FatalRelease::kInputBuffers, rt_free_input_buffers},
    {FatalRelease::kReadlineBatches, readline_free_batches_at_exit},
    {FatalRelease::kReaddataTargets, readdata_free_targets_at_exit},
    {FatalRelease::kReaddataTokens, readdata_free_tokens_at_exit},
};

// The fallback depends on the caller: a value outside the four named modes reads as AUTO for the
// option, but as NONE for the mode in effect.
const char* color_word(int32_t mode, bool with_auto) {
  switch (mode) {
    case kColorAnsi: return "ANSI";
    case kColorAnsi256: return "ANSI256";
    case kColorAnsi16: return "ANSI16";
    case kColorNone: return "NONE";
    default: return with_auto ? "AUTO" : "NONE";
  }
}

// Lambdas rather than stored words, so each call reports the colour setting of that moment and not
// the one at start-up.
const StringConstant kStringConstants[] = {
    {"__COLOR", [] { return color_word(con_color_mode(), false); }},
    {"__COLOR_OPTION", [] { return color_word(con_color_option(), true); }},
};

// Rows are keyed by the same constants the code raises, so rewording an English text keeps its
// translation attached. kPrintKeyReadLocked is the exception: it repeats the start of
// kPrintMsgReadLocked without the closing stop, and the two must be changed together.
const MessageRow kMessages[] = {
    {{kReadMsgDatatextTarget, nullptr}, "【DATATEXT】DATATEXT は文字列変数にしか READ できません。"},
    {{kReadMsgPastEnd, nullptr}, "【DATA終端】READ が DATA の終端を超えました。"},
    {{kReadMsgHashPairs, nullptr}, "【DATA形式エラー】ハッシュ読み込みにはキーと値のペアが必要です。"},
    {{kInputMsgOpen, nullptr}, "【ファイルエラー】入力ファイルを開けませんでした。"},
    {{kReadMsgBinSizeLimit, nullptr}, "【READBIN上限】読み込みサイズが上限を超えました。"},
    {{kReadMsgDatatextUtf8, nullptr}, "【DATATEXT】DATATEXT に不正な UTF-8 データがあります。"},
    {{kReadMsgDatatextControl, nullptr}, "【DATATEXT】DATATEXT に使用できない制御文字が含まれています。"},
    {{kReadMsgDatatextTooLarge, nullptr}, "【DATATEXT】DATATEXT の展開後サイズが上限を超えました。"},
    {{kPrintKeyReadLocked, nullptr}, kSafeMsgReadLockedJa},
    {{kConsoleMsgLocateOutside, nullptr},
     "【LOCATEエラー】STRICT モードでは、座標がターミナルの表示範囲外です。"},
    {{kConsoleMsgCursorNoTerminal, nullptr}, "【CURSORエラー】CURSOR STRICT では対話ターミナルが必要です。"},
    {{kConsoleMsgCursorTimeout, nullptr},
     "【CURSORエラー】ターミナルからカーソル位置の応答を取得できません。"},
    {{kConsoleMsgCursorInvalid, nullptr}, "【CURSORエラー】ターミナルからのカーソル位置応答が不正です。"},
    {{kSafeMsgReadLocked, nullptr}, kSafeMsgReadLockedJa},
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern is what lets other
// files link to it.
extern const RuntimeModule io_module = {
    .name = "io",
    .after_console_utf8 = start_console,
    .after_args = input_prepare_sources,
    .exit_handlers = kExitHandlers,
    .fatal_releases = kFatalReleases,
    .string_constants = kStringConstants,
    .messages = kMessages,
};
