// Texts of the ZIP room, one place each: the fatal report of ZIPLIST (and of any command
// that stops on a ZIP reason; UNZIP's recoverable error has the same form), the reasons of
// the directory reader, the reasons UNZIP's extraction gives for each way an entry fails,
// and the reasons of the ZIP writer.
#pragma once

#include "runtime/io/safe_output_messages.h"

// The fatal report: command, reason, reason again as the Japanese half (for no reason,
// kSaveImageMsgUnknownError and kZipMsgUnknownReasonJa).
inline constexpr const char* kZipMsgFailed = "%s failed: %s / 【ZIP処理エラー】%s";
inline constexpr const char* kZipMsgDefaultCommand = "ZIP";
inline constexpr const char* kZipMsgUnknownReasonJa = "処理に失敗しました。";
inline constexpr const char* kZipMsgExtractOutOfMemory = "Out of memory while extracting ZIP archive";
inline constexpr const char* kZipMsgArrayListOutOfMemory = "Out of memory while building ZIP array list";
inline constexpr const char* kZipMsgPathListOutOfMemory = "Out of memory while building ZIP path list";

// The directory reader.
inline constexpr const char* kZipMsgEmptyPath = "empty zip path";
inline constexpr const char* kZipMsgOpenError = kSafeMsgOpenError;
inline constexpr const char* kZipMsgSeekError = "seek error";
inline constexpr const char* kZipMsgTellError = "tell error";
inline constexpr const char* kZipMsgFileTooSmall = "file too small";
inline constexpr const char* kZipMsgReadError = "read error";
inline constexpr const char* kZipMsgEndRecordNotFound = "EOCD not found";
inline constexpr const char* kZipMsgDirectoryOutOfRange = "central directory offset out of range";
inline constexpr const char* kZipMsgDirectoryTruncated = "central directory truncated";
inline constexpr const char* kZipMsgDirectorySignature = "central directory signature mismatch";
inline constexpr const char* kZipMsgDirectoryEntryTruncated = "central directory entry truncated";

// UNZIP's extraction; every one names the entry.
inline constexpr const char* kZipMsgDestinationError = "destination error: %s";
inline constexpr const char* kZipMsgFolderPathTooLong = "folder path too long: %s";
inline constexpr const char* kZipMsgFolderError = "folder error: %s: %s";
inline constexpr const char* kZipMsgCreateError = "create error: %s: %s";
inline constexpr const char* kZipMsgRenameError = "rename error: %s: %s";
inline constexpr const char* kZipMsgLocalHeaderMissing = "local header missing: %s";
inline constexpr const char* kZipMsgDataOutOfRange = "entry data out of range: %s";
inline constexpr const char* kZipMsgUnsupportedMethod = "unsupported method %u: %s";
inline constexpr const char* kZipMsgEntrySeekError = "seek error: %s";
// An entry UNZIP cannot read.
inline constexpr const char* kZipMsgReadErrorOf = "read error: %s";
inline constexpr const char* kZipMsgWriteError = "write error: %s: %s";
inline constexpr const char* kZipMsgInflatedTooLarge = "inflated size far beyond the declared size: %s";
inline constexpr const char* kZipMsgInflateError = "inflate error: %s";
inline constexpr const char* kZipMsgCrcMismatch = "CRC-32 mismatch: %s";
inline constexpr const char* kZipMsgEncryptedEntry = "encrypted entry not supported: %s";
// Two entries whose local headers and data share bytes: the form of a zip bomb.
inline constexpr const char* kZipMsgOverlappingEntries = "overlapping entry data (possible zip bomb): %s";
// The bound of one UNZIP (%llu) and the entry that would pass it.
inline constexpr const char* kZipMsgExtractionTooLarge = "archive extracts to more than %llu bytes: %s";

// The ZIP writer; a path is the file or folder on disc, or the name in the archive; a
// second %s is the system's text. A write that fails says kSafeMsgWriteError with the
// system's text, as the safe-output driver does. Each reason goes out in kZipMsgFailed with
// the command "ZIP", as the recoverable error's message and a line of the ZIP log.
inline constexpr const char* kZipMsgStatError = "stat error: %s: %s";
inline constexpr const char* kZipMsgFolderReadError = "folder read error: %s: %s";
inline constexpr const char* kZipMsgUnsafePath = "unsafe archive path: %s";
inline constexpr const char* kZipMsgTooManyEntries = "too many entries";
inline constexpr const char* kZipMsgNameTooLong = "entry name too long: %s";
inline constexpr const char* kZipMsgArchiveTooLarge = "archive too large";
inline constexpr const char* kZipMsgReplaceError = "replace error: %s";  // the system's text
inline constexpr const char* kZipMsgSourceOpenError = "open error: %s: %s";
inline constexpr const char* kZipMsgSourceReadError = "read error: %s: %s";
inline constexpr const char* kZipMsgNotRegularFile = "not a regular file: %s";
// A name on disc holding '\', which no entry name may hold (the reader refuses it).
inline constexpr const char* kZipMsgBackslashName = "file name with a backslash cannot be stored: %s";
// The notice (in the notes file) of a symbolic link whose target is missing, left out of
// the archive.
inline constexpr const char* kZipNoteLinkSkipped = "[NOTE] ZIP: symbolic link without a target skipped: %s";
