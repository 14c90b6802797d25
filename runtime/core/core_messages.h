// Every user-visible text of the core, one place each: the runtime errors of variables,
// arrays, hashes, GOSUB and loops, the OPTION settings, SLEEP and WAIT, text values and the
// memory limit; the fatal report, the logs and notices and the I/O watchdog. A printf format
// says its arguments in a comment.
#pragma once

// Variables, frames, system constants and command-line arguments.
inline constexpr const char* kCoreMsgNoFrame = "No active variable frame";
inline constexpr const char* kCoreMsgNoHashFrame = "No active hash frame";
inline constexpr const char* kCoreMsgInvalidScalarName = "Invalid scalar name";
inline constexpr const char* kCoreMsgInvalidArrayName = "Invalid array name";
inline constexpr const char* kCoreMsgConstantReassigned = "Cannot reassign to constant";
inline constexpr const char* kCoreMsgReadOnlyConstant = "Read-only constant";
inline constexpr const char* kCoreMsgStringNotFound = "String value not found";
inline constexpr const char* kCoreMsgUnknownStringConstant = "Unknown string system constant";
inline constexpr const char* kCoreMsgStringConstantAsNumber = "String system constant used as a number";
// Arguments: the argument number as given.
inline constexpr const char* kCoreMsgArgumentMissing = "Command-line argument #%d was not provided";
inline constexpr const char* kCoreMsgFileIndexZero = "File index #0 cannot be used as a path";
inline constexpr const char* kCoreMsgArgumentsOutOfMemory =
    "Out of memory while converting command-line arguments";
// Arguments: the BASIC line; said on stderr.
inline constexpr const char* kCoreMsgLineNotFound = "Line %d not found\n";
// Arguments: the BASIC line.
inline constexpr const char* kCoreLogHeredocCut =
    "__LAST_HEREDOC の保存サイズが8192バイトを超えたため切り詰めました。エラー行:%d";
inline constexpr const char* kCoreMsgBitOperand = "Bit operand must be finite and within the 64-bit range";

// Arrays and their elements (the string-array rules and the grapheme limit hold for every
// command that stores into an array).
inline constexpr const char* kCoreMsgIndexOutOfBounds = "Array index out of bounds";
inline constexpr const char* kCoreMsgArrayNotFound = "Array not found";
inline constexpr const char* kCoreMsgDimOverflow = "DIM allocation size overflow";
inline constexpr const char* kCoreMsgDimSize = "DIM size must be a finite integer at least OPTION BASE - 1";
inline constexpr const char* kCoreMsgDimRange = "DIM size exceeds the supported range";
inline constexpr const char* kCoreMsgArrayCopyOutOfMemory = "Out of memory while copying array";
inline constexpr const char* kCoreMsgArrayTextRequired = "Array string assignment requires a value";
inline constexpr const char* kCoreMsgStringArrayValue = "String array assignment requires a value";
inline constexpr const char* kCoreMsgStringArrayEmpty =
    "String array assignment requires at least one character";
inline constexpr const char* kCoreMsgGraphemeTooLarge = "String grapheme is too large";
inline constexpr const char* kCoreMsgFillNoValue = "FILL requires at least one value";
inline constexpr const char* kCoreMsgValsTooMany =
    "VALS failed: too many array elements / 【VALS】配列要素数が上限を超えています。";
inline constexpr const char* kCoreMsgValsOverflow =
    "VALS failed: array allocation size overflow / 【VALS】配列の確保サイズが上限を超えています。";
inline constexpr const char* kCoreMsgReturnNoTarget =
    "No target frame for array return / 【GOSUBX】配列戻り値の格納先フレームがありません。";
inline constexpr const char* kCoreMsgReturnNoSource =
    "No source frame for array return / 【GOSUBX】配列戻り値の取得元フレームがありません。";
inline constexpr const char* kCoreMsgReturnedArrayMissing =
    "Returned array not found / 【GOSUBX】戻り値の配列が見つかりません。";
inline constexpr const char* kCoreMsgParamNoTarget =
    "No target frame for array parameter / 【PARAM】配列参照の格納先フレームがありません。";
inline constexpr const char* kCoreMsgParamNoSource =
    "No source frame for array parameter / 【PARAM】配列参照の取得元フレームがありません。";
inline constexpr const char* kCoreMsgParamArrayMissing =
    "Referenced array not found / 【PARAM】参照元の配列が見つかりません。";

// Hashes, SPLIT into a hash and FOR...IN.
inline constexpr const char* kCoreMsgHashEntry = "Failed to create hash entry";
inline constexpr const char* kCoreMsgHashTextOutOfMemory = "Out of memory while assigning hash text";
inline constexpr const char* kCoreMsgHashKeyNull = "Hash key must not be NULL";
inline constexpr const char* kCoreMsgHashParamEntry = "Failed to create hash parameter entry";
inline constexpr const char* kCoreMsgHashSliceTooLong = "Hash slice string is too long";
inline constexpr const char* kCoreMsgReadHtmlNul =
    "READHTML input contains NUL / 入力にNULバイトが含まれています。";
// Arguments: the BASIC line, the hash name, the first and the last cell.
inline constexpr const char* kCoreLogBadA1Range = "[Line %d] Hash range %s{%s:%s} is not a valid A1 range.";
inline constexpr const char* kCoreMsgSplitMemory = "String split memory limit exceeded";
inline constexpr const char* kCoreMsgSplitParts = "String split part limit exceeded";
inline constexpr const char* kCoreMsgSplitOutOfMemory = "Out of memory while splitting string";
inline constexpr const char* kCoreMsgForInNoFrame = "No active frame for FOR...IN";
inline constexpr const char* kCoreMsgForInState =
    "FOR...IN state not found / 【FOR...IN】反復状態が見つかりません。";

// GOSUB, GOSUBX, RETURN, RETURNX and PARAMTYPE.
inline constexpr const char* kCoreMsgReturnWithoutGosub = "RETURN without GOSUB";
inline constexpr const char* kCoreMsgGosubTooDeep =
    "GOSUB stack overflow / recursive processing may be too deep / "
    "【実行時エラー】再帰処理が深すぎる可能性があります。";
inline constexpr const char* kCoreMsgGosubInfinite =
    "GOSUB stack overflow / recursive processing may be infinite / "
    "【実行時エラー】再帰処理が無限になっている可能性があります。";
inline constexpr const char* kCoreMsgGosubxOverflow = "GOSUBX Stack Overflow";
inline constexpr const char* kCoreMsgGosubxUnderflow = "GOSUBX Stack Underflow";
inline constexpr const char* kCoreMsgGosubxArgsOverflow = "GOSUBX Args Stack Overflow";
inline constexpr const char* kCoreMsgGosubxArgsUnderflow = "GOSUBX Args Stack Underflow";
inline constexpr const char* kCoreMsgReturnxNoCall =
    "RETURNX without GOSUBX / RETURNXに対応する呼び出しがありません。";
inline constexpr const char* kCoreMsgReturnNoCall =
    "RETURN without GOSUB / RETURNに対応する呼び出しがありません。";
inline constexpr const char* kCoreMsgReturnxRequiresGosubx =
    "RETURNX requires GOSUBX / 戻り命令不一致: GOSUBにはRETURNを使用してください。";
inline constexpr const char* kCoreMsgReturnRequiresGosub =
    "RETURN requires GOSUB / 戻り命令不一致: GOSUBXにはRETURNXを使用してください。";
inline constexpr const char* kCoreMsgReturnxContext =
    "RETURNX invalid call context / RETURNXの呼び出し状態が不正です。";
inline constexpr const char* kCoreMsgReturnLoopContext = "Invalid return loop context";
inline constexpr const char* kCoreMsgCallerLoopLost =
    "Caller loop context was removed before return / 呼び出し元のループ情報が復帰前に失われました。";
inline constexpr const char* kCoreMsgParamTypeFinite = "PARAMTYPE position must be finite";
inline constexpr const char* kCoreMsgParamTypeRange = "PARAMTYPE position is outside the integer range";

// FOR/NEXT and the loop stack (CONTINUE, BREAK).
inline constexpr const char* kCoreMsgForStart = "FOR requires finite start / FORの開始値は有限値が必要です。";
inline constexpr const char* kCoreMsgForLimitStep = "FOR requires finite limit and STEP";
inline constexpr const char* kCoreMsgForStepZero = "FOR STEP cannot be zero";
inline constexpr const char* kCoreMsgForState = "FOR/NEXT state not found";
inline constexpr const char* kCoreMsgForCounterFinite = "FOR counter must be finite";
inline constexpr const char* kCoreMsgForCounterOverflow =
    "FOR counter overflow / FORの加算結果が有限値ではありません。";
inline constexpr const char* kCoreMsgForCounterStuck =
    "FOR counter cannot advance / STEPを加えてもFOR変数が変化しません。";
inline constexpr const char* kCoreMsgLoopOverflow = "Loop stack overflow";
inline constexpr const char* kCoreMsgLoopUnderflow = "Loop stack underflow";
inline constexpr const char* kCoreMsgContinueOutside = "CONTINUE outside loop";
inline constexpr const char* kCoreMsgBreakOutside = "BREAK outside loop";
inline constexpr const char* kCoreMsgBreakDepth = "BREAK depth exceeds loop nesting";

// OPTION settings.
inline constexpr const char* kCoreMsgDelimiterEmpty = "Delimiter must not be empty";
inline constexpr const char* kCoreMsgDelimiterTooLong = "Delimiter is too long";
inline constexpr const char* kCoreMsgPrintDelimiterNull = "Print delimiter must not be NULL";
inline constexpr const char* kCoreMsgPrintDelimiterTooLong = "Print delimiter is too long";
inline constexpr const char* kCoreMsgPrintNullNull = "Print NULL text must not be NULL";
inline constexpr const char* kCoreMsgPrintNullTooLong = "Print NULL text is too long";
inline constexpr const char* kCoreMsgInputPromptNull = "Input prompt must not be NULL";
inline constexpr const char* kCoreMsgInputPromptTooLong = "Input prompt is too long";
inline constexpr const char* kCoreMsgIoTimeoutValue =
    "OPTION IOTIMEOUT requires a finite non-negative integer / "
    "【OPTION IOTIMEOUTエラー】0以上の有限な整数秒を指定してください。";
inline constexpr const char* kCoreMsgIoTimeoutLimit =
    "OPTION IOTIMEOUT must not exceed 86400 seconds / "
    "【OPTION IOTIMEOUTエラー】指定できる上限は86400秒です。";
inline constexpr const char* kCoreMsgTempDirTooLong = "OPTION TEMPDIR is too long";
inline constexpr const char* kCoreMsgFontName = "OPTION FONT requires a font-name string";
inline constexpr const char* kCoreMsgFontNameBytes = "OPTION FONT name must be at most 255 UTF-8 bytes";
inline constexpr const char* kCoreMsgFontNameControl = "OPTION FONT name must not contain control characters";
inline constexpr const char* kCoreMsgFontNameSpaces = "OPTION FONT name must not consist only of spaces";
inline constexpr const char* kCoreMsgReadBinMaxText = "Invalid READBIN_MAXSIZE text";
inline constexpr const char* kCoreMsgReadBinMaxUnit = "READBIN_MAXSIZE unit must be KB, MB, or GB";
inline constexpr const char* kCoreMsgPiDigits = "OPTION PI expects an integer from 0 to 15";
inline constexpr const char* kCoreMsgOptionLog = "OPTION LOG requires ON or OFF";
inline constexpr const char* kCoreMsgOptionLogSize = "OPTION LOGSIZE expects a non-negative integer";
inline constexpr const char* kCoreMsgMemoryLimitValue =
    "OPTION MEMORYLIMIT requires a positive finite MiB value";
inline constexpr const char* kCoreMsgMemoryLimitTooLarge = "OPTION MEMORYLIMIT value is too large";
inline constexpr const char* kCoreMsgDumpDirEmpty = "OPTION MEMORYDUMPDIR requires a non-empty path";
inline constexpr const char* kCoreMsgDumpDirTooLong = "OPTION MEMORYDUMPDIR path is too long";
inline constexpr const char* kCoreMsgDumpDirDotDot =
    "OPTION MEMORYDUMPDIR must not contain .. path components";

// SLEEP and WAIT.
inline constexpr const char* kCoreMsgSleepFinite = "SLEEP requires a finite non-negative value";
inline constexpr const char* kCoreMsgSleepNegative = "SLEEP requires a non-negative value";
inline constexpr const char* kCoreMsgSleepTooLarge = "SLEEP duration is too large";
inline constexpr const char* kCoreMsgWaitFinite = "WAIT requires a finite non-negative value";
inline constexpr const char* kCoreMsgWaitNegative = "WAIT requires a non-negative value";

// Text values and statement temporaries: the 64 MiB limit of every text.
inline constexpr const char* kCoreMsgTextInputTooLong = "Text input exceeds 64 MiB limit";
inline constexpr const char* kCoreMsgConcatTooLong = "String result exceeds 64 MiB limit";
inline constexpr const char* kCoreMsgPrintResultTooLong = "PRINT$ result exceeds 64 MiB limit";
inline constexpr const char* kCoreMsgTempTooLong =
    "Temporary string too long / 【文字列処理】一時文字列が長すぎます。";

// The memory limit. The three fatal texts take the requested, used, peak and limit bytes,
// the dump status and the dump path.
inline constexpr const char* kCoreMsgMemoryOverflow =
    "Memory allocation size overflow (requested=%llu used=%llu peak=%llu limit=%llu). Dump status=%d path=%s";
inline constexpr const char* kCoreMsgMemoryRefused =
    "The operating system refused memory allocation (requested=%llu used=%llu peak=%llu limit=%llu). "
    "Emergency dump status=%d path=%s";
inline constexpr const char* kCoreMsgMemoryStopped =
    "Memory allocation was stopped before the ORVALINDE memory limit was exceeded (requested=%llu used=%llu "
    "peak=%llu limit=%llu). Dump status=%d path=%s";
// Said on stderr.
inline constexpr const char* kCoreMsgMemoryDuringError =
    "ORVALINDE fatal memory error during error handling\n";
inline constexpr const char* kCoreLogMemoryDetection =
    "[WARNING] Memory limit detection failed; 1 GiB fallback is active / "
    "メモリ上限を検出できないため1 GiBを使用します。";
inline constexpr const char* kCoreLogMemoryLimitAbove =
    "[WARNING] OPTION MEMORYLIMIT exceeds the detected effective memory / "
    "設定したメモリ上限が検出された実効メモリ量を超えています。";

// The fatal report: the line, the caller chain, the environment block of the error log.
// Arguments: source path, BASIC line, English half, Japanese half, caller chain.
inline constexpr const char* kCoreLogReport = "Runtime error in %s at BASIC line %d: %s / %s%s";
// Arguments: BASIC line, English half, Japanese half, caller chain.
inline constexpr const char* kCoreLogReportNoPath = "Runtime error at BASIC line %d: %s / %s%s";
// Arguments: path, line, path, line.
inline constexpr const char* kCoreLogCaller = " / caller: %s line %d / 呼び出し元: %s %d行";
// Arguments: line twice.
inline constexpr const char* kCoreLogCallerLine = " / caller line %d / 呼び出し元行:%d";
// Arguments: path, line, path, line.
inline constexpr const char* kCoreLogGosubCaller = " / GOSUB caller: %s line %d / GOSUB呼び出し元: %s %d行";
// Arguments: line twice.
inline constexpr const char* kCoreLogGosubCallerLine = " / GOSUB caller line %d / GOSUB呼び出し元行:%d";
// Arguments: the transpile report, then the runtime environment's fields.
inline constexpr const char* kCoreLogEnvironment =
    "--- transpile environment ---\n%s\n--- runtime environment ---\nos=%s\nosVersion=%s\narch=%s\n"
    "executableDir=%s\nworkingDir=%s\nmemoryUsed=%llu\nmemoryPeak=%llu\nmemoryLimit=%llu\nmemoryDump=%s\n"
    "memoryDumpDir=%s";
inline constexpr const char* kCoreMsgUnknown = "Unknown runtime error";
inline constexpr const char* kCoreMsgUnknownJa = "【実行時エラー】不明なエラーが発生しました。";
inline constexpr const char* kCoreMsgDefaultJa = "【実行時エラー】処理を継続できません。";
// Said on stderr.
inline constexpr const char* kCoreMsgReportReentered = "Runtime error while reporting a runtime error\n";

// Console interruption.
// Arguments: signal name, BASIC line, exit code, then the same three again.
inline constexpr const char* kCoreMsgInterrupted =
    "Execution was interrupted by %s at BASIC line %d. Cleanup will be performed before exit (exit code "
    "%d). / "
    "【強制中断】%s を受信したためBASIC %d行で処理を中断します。終了前に解放処理を行います（終了コード%d）。";
inline constexpr const char* kCoreLogCtrlHandler =
    "[WARNING] Failed to install the console interruption handler / "
    "コンソール中断ハンドラを設定できませんでした。";

// Logs: the repeat counts, the time stamp, the write failures, the recoverable-error line.
// Arguments: BASIC line, count.
inline constexpr const char* kCoreLogRepeats = "[Line %d] 同一メッセージがさらに%d回発生しました";
// Arguments: count.
inline constexpr const char* kCoreLogErrorRepeats = "同一エラーがさらに%d回発生しました";
// Arguments: the line, count.
inline constexpr const char* kCoreLogAggregated = "%s [類似 %d 件を集約]";
// Arguments: the line, the time stamp.
inline constexpr const char* kCoreLogStamp = "%s [記録日時:%s]\n";
// Arguments: BASIC line, the note.
inline constexpr const char* kCoreLogNoteLine = "[Line %d] %s";
// Arguments: command, code, file, BASIC line, message.
inline constexpr const char* kCoreLogRecoverable =
    "recoverable error: command=%s code=%d file=%s line=%ld message=%s";
// Arguments: path, reason, BASIC line.
inline constexpr const char* kCoreLogPrintWriteError = "PRINT書き込みエラー: %s | reason: %s | エラー行:%d";
// Arguments: log name, system reason; said on stderr once per log.
inline constexpr const char* kCoreLogWriteFailed =
    "ORVALINDE: %s could not be written (%s); log lines lost\n";
// Arguments: log name; said on stderr.
inline constexpr const char* kCoreLogSizeExceeded = "ORVALINDE: %s size limit exceeded; logging disabled\n";
// Said on stderr.
inline constexpr const char* kCoreLogDisabled = "ORVALINDE: LOGSIZE is 0; file logging disabled\n";

// Notices: assignments a command could not make, and their repeat counts.
// Arguments: DRAW name, BASIC line.
inline constexpr const char* kCoreNoteDrawSvgAssign =
    "DRAW(\"%s\") はSVGデータとして代入できないため、代入を無視して処理だけを実行しました。エラー行:%d";
// Arguments: DRAW name, target, BASIC line.
inline constexpr const char* kCoreNoteDrawMultiAssign =
    "DRAW(\"%s\") の多重代入で %s は受け取れないため代入を無視しました。エラー行:%d";
// Arguments: command, target, BASIC line.
inline constexpr const char* kCoreNoteMultiAssign =
    "%s() の多重代入で %s は受け取れないため代入を無視しました。エラー行:%d";
// Arguments: target, BASIC line.
inline constexpr const char* kCoreNoteAutolevelMultiAssign =
    "IMAGE(\"AUTOLEVEL\") の多重代入で %s は受け取れないため代入を無視しました。エラー行:%d";
// Arguments: DRAW name, count, BASIC line.
inline constexpr const char* kCoreNoteDrawSvgRepeats =
    "DRAW(\"%s\") の同一通知がさらに%d回発生しました。エラー行:%d";
// Arguments: DRAW name, count, BASIC line.
inline constexpr const char* kCoreNoteDrawMultiRepeats =
    "DRAW(\"%s\") の多重代入無視通知がさらに%d回発生しました。エラー行:%d";
// Arguments: command, count, BASIC line.
inline constexpr const char* kCoreNoteMultiRepeats =
    "%s() の多重代入無視通知がさらに%d回発生しました。エラー行:%d";
// Arguments: BASIC line.
inline constexpr const char* kCoreNoteReadbinLimit =
    "ファイルの上限を超えました。上限を変更するにはOPTION READBIN_MAXSIZEを使ってください。エラー行:%d";

// The I/O watchdog.
// Arguments: seconds, operation, path, outcome, seconds.
inline constexpr const char* kCoreMsgIoTimeout =
    "I/O operation timed out after %d seconds without progress: operation=%s path=%s outcome=%s / "
    "【I/Oタイムアウト】%d秒間入出力の進捗がありませんでした。記憶装置、接続、"
    "またはファイルシステムに障害がある可能性があります。処理=%s パス=%s 結果=%s";
// Arguments: command, file, line, operation, path.
inline constexpr const char* kCoreMsgHardTimeout =
    "ORVALINDE hard I/O timeout: code=5001 command=%s file=%s line=%ld operation=%s path=%s / "
    "【I/Oハードタイムアウト】OSまたは装置のI/O処理が応答しないためプログラムを停止しました。\n";
inline constexpr const char* kCoreMsgWatchdogStart =
    "Could not start I/O timeout monitor / "
    "【I/Oタイムアウト】監視スレッドを開始できません。保護なしでは処理を続行しません。";

// Texts the Japanese rows of the core's record recognise though no code of this runtime raises
// them (compiled programs do), and the Japanese halves several rows share.
inline constexpr const char* kCoreMsgTypeMismatch = "Type Mismatch";
inline constexpr const char* kCoreMsgReadTypeMismatch = "READ type mismatch";
inline constexpr const char* kCoreMsgOomKiller = "Linux OOM killer";
inline constexpr const char* kCoreMsgTypeMismatchJa =
    "【型不一致】数値変数に不正な型のデータが指定されました。";
inline constexpr const char* kCoreMsgArgumentMissingJa =
    "【引数不足】指定されたコマンドライン引数がありません。";

// Keys of the Japanese rows that pick out a longer text by a part of it (a row applies to
// every message that contains its key).
// The start of kCoreMsgArgumentMissing.
inline constexpr const char* kCoreKeyArgumentMissing = "Command-line argument #";
// The start of the Japanese-only reason of a missing argument (kSafeMsgArgumentMissing).
inline constexpr const char* kCoreKeyArgumentMissingJa = "引数 #";
// The start of kCoreMsgMemoryOverflow.
inline constexpr const char* kCoreKeyMemoryOverflow = "Memory allocation size overflow";
// Part of kCoreMsgMemoryRefused.
inline constexpr const char* kCoreKeyMemoryRefused = "operating system refused memory allocation";
// The start of kCoreMsgMemoryStopped.
inline constexpr const char* kCoreKeyMemoryStopped = "Memory allocation was stopped";
