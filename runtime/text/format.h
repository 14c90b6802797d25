// FORMAT format texts: the checks every printf-style format passes before the
// formatter sees it (both bounded by the 64 MiB text limit, no "*" left unresolved).
#pragma once

#include "runtime/text/text.h"

// Largest width, precision and result of a FORMAT format text: the text limit.
inline constexpr long kMaxFormatBytes = static_cast<long>(kMaxTextBytes);

// Validates a printf format; none passes. Fatal "Text input exceeds 64 MiB limit",
// "FORMAT width exceeds 64 MiB limit", "Unresolved FORMAT width",
// "FORMAT precision exceeds 64 MiB limit" or "Unresolved FORMAT precision".
void format_check_spec(const char* format);
