// Texts of the read transactions, one place each: a staging request with no transaction
// open (READHTML's staging asks the same), with no frame for the hash, or with no key.
#pragma once

#include "runtime/core/core_messages.h"

inline constexpr const char* kReadTxMsgNotActive = "HTML transaction is not active";
inline constexpr const char* kReadTxMsgNoHashFrame = "No active hash frame";
inline constexpr const char* kReadTxMsgNullKey = kCoreMsgHashKeyNull;
