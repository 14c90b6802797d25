// The document writers' module record: the Japanese halves of their failures that carry
// none of their own (SAVEEXCEL, SAVEPOWERPOINT, SAVEJSON, SAVEXML and SAVEHTML).
#include "runtime/core/module.h"
#include "runtime/docwrite/saveexcel_messages.h"
#include "runtime/docwrite/savepowerpoint_messages.h"
#include "runtime/docwrite/savestructured_messages.h"

namespace {

const MessageRow kMessages[] = {
    {{kSaveExcelMsgFailed, nullptr}, kSaveExcelMsgJapanese},
    {{kSavePowerPointMsgFailed, nullptr}, kSavePowerPointMsgJapanese},
    {{kSaveStructuredMsgJsonFailed, nullptr}, kSaveStructuredMsgJsonJapanese},
    {{kSaveStructuredMsgXmlFailed, nullptr}, kSaveStructuredMsgXmlJapanese},
    {{kSaveStructuredMsgHtmlFailed, nullptr}, kSaveStructuredMsgHtmlJapanese},
};

}  // namespace

extern const RuntimeModule docwrite_module = {
    .name = "docwrite",
    .messages = kMessages,
};
