// The document readers' module record: the read transactions popped at exit and on the
// fatal path, and the Japanese half of the readers' failure message.
#include "runtime/core/module.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readexcel_messages.h"

namespace {

const ExitHandler kExitHandlers[] = {
    {ExitSlot::kReadTransactions, read_tx_pop_all_at_exit},
};

const FatalReleaseStep kFatalReleases[] = {
    {FatalRelease::kReadTransactions, read_tx_pop_all_at_exit},
};

const MessageRow kMessages[] = {
    {{kReadExcelMsgFailed, nullptr}, kReadExcelMsgJapanese},
};

}  // namespace

extern const RuntimeModule docread_module = {
    .name = "docread",
    .exit_handlers = kExitHandlers,
    .fatal_releases = kFatalReleases,
    .messages = kMessages,
};
