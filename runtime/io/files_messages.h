// Every user-visible text of FILES and DIRS, one place each.
#pragma once

// Arguments: command, command, the kind given.
inline constexpr const char* kFilesMsgArgumentKind = "%s failed: Unsupported %s argument kind: %s";
inline constexpr const char* kFilesMsgRegexExpansion = "Invalid regex pattern after expansion";
inline constexpr const char* kFilesMsgFilesGlobOutOfMemory =
    "Out of memory while expanding FILES glob pattern";
inline constexpr const char* kFilesMsgDirsGlobOutOfMemory = "Out of memory while expanding DIRS glob pattern";
inline constexpr const char* kFilesMsgDirsOutOfMemory = "Out of memory while collecting DIRS results";
