// Texts of the Z80 room, one place each: ASSEMBLE (its argument checks, the assembler's
// errors by source line, the recorded report) and SAVEMZT/SAVEMZF (the tape file's reasons
// and its report and warning).
#pragma once

// --- ASSEMBLE ----------------------------------------------------------------------------

// The recorded report and the log line: the first error, then again as the Japanese half
// (kAssembleMsgFailedDefault and kAssembleMsgFailedDefaultJa when there is none).
inline constexpr const char* kAssembleMsgFailed = "ASSEMBLE failed: %s / 【ASSEMBLEエラー】%s";
inline constexpr const char* kAssembleMsgFailedDefault = "assembly failed";
inline constexpr const char* kAssembleMsgFailedDefaultJa = "アセンブルできません";
// The result hash's message of a call that succeeded.
inline constexpr const char* kAssembleMsgSucceeded = "assembled successfully / アセンブルしました";

// The call's arguments, options and output.
inline constexpr const char* kAssembleMsgCpu = "unsupported CPU; initial version supports Z80 only";
inline constexpr const char* kAssembleMsgSource = "source is empty or exceeds 16 MiB";
inline constexpr const char* kAssembleMsgOrigin = "origin must be an integer from 0 to 65535";
inline constexpr const char* kAssembleMsgOutputMode = "output mode must be overwrite/append";
inline constexpr const char* kAssembleMsgOptionsHash = "options associative array does not exist";
inline constexpr const char* kAssembleMsgOutputModeOption = "invalid outputMode option";
inline constexpr const char* kAssembleMsgFillValue = "fill value must be 0..255";
inline constexpr const char* kAssembleMsgExistingOutput =
    "existing output array must contain only byte values";
inline constexpr const char* kAssembleMsgAppendStart = "append start exceeds 65535";
inline constexpr const char* kAssembleMsgPredefine = "invalid predefined symbol";
inline constexpr const char* kAssembleMsgNoBytes = "no machine-code bytes were generated";
inline constexpr const char* kAssembleMsgTooLarge = "combined output exceeds 64KiB";
inline constexpr const char* kAssembleMsgCommitMemory =
    "out of memory while committing output array";

// The assembler and the encoder: printf formats of the source line (and a symbol or the
// mnemonic where they name one).
inline constexpr const char* kAssembleMsgInvalidExpression = "line %d: invalid expression";
inline constexpr const char* kAssembleMsgMissingParen = "line %d: missing ')'";
inline constexpr const char* kAssembleMsgUndefinedSymbol = "line %d: undefined symbol %s";
inline constexpr const char* kAssembleMsgDivisionByZero = "line %d: division by zero";
inline constexpr const char* kAssembleMsgOrgUnresolved = "line %d: ORG must be resolvable";
inline constexpr const char* kAssembleMsgOrgRange = "line %d: ORG out of range";
inline constexpr const char* kAssembleMsgOrgFirst =
    "line %d: first ORG must match the computed segment start";
inline constexpr const char* kAssembleMsgOrgBackward = "line %d: backward ORG is not allowed";
inline constexpr const char* kAssembleMsgReserveSize = "line %d: invalid reserve size";
inline constexpr const char* kAssembleMsgAlignment = "line %d: invalid alignment";
inline constexpr const char* kAssembleMsgEndAddress = "line %d: END address out of range";
inline constexpr const char* kAssembleMsgLabel = "line %d: invalid label or too many labels";
inline constexpr const char* kAssembleMsgDuplicateLabel = "line %d: duplicate label %s";
inline constexpr const char* kAssembleMsgExpressionTail = "line %d: invalid expression tail";
inline constexpr const char* kAssembleMsgOutputTooLarge = "line %d: output exceeds 64KiB";
inline constexpr const char* kAssembleMsgOutOfMemory = "line %d: out of memory";
inline constexpr const char* kAssembleMsgByteRange = "line %d: 8-bit value out of range";
inline constexpr const char* kAssembleMsgWordRange = "line %d: 16-bit value out of range";
inline constexpr const char* kAssembleMsgDisplacement = "line %d: signed displacement out of range";
inline constexpr const char* kAssembleMsgLabelTooLong = "line %d: label too long";
inline constexpr const char* kAssembleMsgRstVector = "line %d: RST vector must be 0,8,...,56";
inline constexpr const char* kAssembleMsgBitNumber = "line %d: bit number must be 0..7";
inline constexpr const char* kAssembleMsgInstruction =
    "line %d: unsupported or invalid Z80 instruction: %s";

// --- SAVEMZT and SAVEMZF -----------------------------------------------------------------

// The recorded report and the log line: command, path, the reason, the reason again as the
// Japanese half (kSaveImageMsgUnknownError and kSaveMztMsgUnknownJa when none); a warning
// only goes to the log.
inline constexpr const char* kSaveMztMsgFailed = "%s failed: path=%s: %s / 【MZT/MZFエラー】%s";
inline constexpr const char* kSaveMztMsgUnknownJa = "処理できません";
inline constexpr const char* kSaveMztMsgWarning = "%s warning: path=%s: %s / 【MZT/MZF注意】%s";
inline constexpr const char* kSaveMztMsgWarningDefault = "warning";
inline constexpr const char* kSaveMztMsgWarningDefaultJa = "注意事項があります";

// The reasons.
inline constexpr const char* kSaveMztMsgPath =
    "invalid or unsupported output path; use .mzt or .mzf / 保存先が空か拡張子が.mzt/.mzfではありません";
inline constexpr const char* kSaveMztMsgArray =
    "data array is empty or does not exist / データ配列が空か存在しません";
inline constexpr const char* kSaveMztMsgLength =
    "data length must be 1..65535 bytes / データ長は1～65535バイトで指定してください";
inline constexpr const char* kSaveMztMsgAddress =
    "load and execution addresses must be integers from 0 to 65535 / "
    "ロード・実行アドレスは0～65535の整数で指定してください";
inline constexpr const char* kSaveMztMsgSpace =
    "load address plus data length exceeds the 64KiB address space / ロードアドレスとデータ長の合計が64KiBを超えています";
inline constexpr const char* kSaveMztMsgName =
    "internal name must be 1..16 ASCII characters using A-Z, 0-9, space, _, -, or . / "
    "内部ファイル名は指定可能文字による1～16バイトで指定してください";
inline constexpr const char* kSaveMztMsgOutOfMemory = "out of memory / メモリ不足です";
inline constexpr const char* kSaveMztMsgElementKind =
    "data array contains a string or NULL element / データ配列に文字列またはNULL要素があります";
inline constexpr const char* kSaveMztMsgElementRange =
    "every data element must be an integer from 0 to 255 / 全データ要素は0～255の整数で指定してください";
inline constexpr const char* kSaveMztMsgDirectory =
    "output directory could not be created / 保存先ディレクトリを作成できません";
inline constexpr const char* kSaveMztMsgOpen =
    "temporary output could not be opened / 一時出力ファイルを開けません";
inline constexpr const char* kSaveMztMsgWrite = "file write failed / ファイル書き込みに失敗しました";
inline constexpr const char* kSaveMztMsgClose = "file close failed / ファイル終了処理に失敗しました";
inline constexpr const char* kSaveMztMsgVerify = "post-write verification failed / 保存後の検証に失敗しました";
inline constexpr const char* kSaveMztMsgCommit =
    "verified file could not be committed / 検証済みファイルを保存先へ反映できません";
inline constexpr const char* kSaveMztMsgLarge =
    "data length exceeds 60KiB; ordinary MZ-700 loading may not fit / データ長が60KiBを超えています";
