// Every user-visible text of INPUT and the input sources, one place each: opening, reopening
// and closing input files, reading text and EOF.
#pragma once

// The input sources and their file caches.
inline constexpr const char* kInputMsgOpen = "Could not open input file";
// Arguments: path, system reason.
inline constexpr const char* kInputMsgOpenPath =
    "Could not open input file: %s: %s / "
    "【ファイル読込エラー】入力ファイルを開けません。パスと記憶媒体の接続状態を確認してください。";
// Arguments: the file index.
inline constexpr const char* kInputMsgFileIndex = "File index #%d out of range";
// Raised by cache_stream when the text cache already has a node for the path but its file no
// longer opens; a failed first open of a path gives kInputMsgOpen instead.
inline constexpr const char* kInputMsgReopen =
    "Could not reopen input file / "
    "【ファイル読込エラー】入力ファイルを再度開けません。記憶媒体の接続状態を確認してください。";
// Raised after a successful reopen whose fsetpos to the parked position fails; the new stream is
// closed before the message goes out.
inline constexpr const char* kInputMsgRestore =
    "Could not restore input file position / "
    "【ファイル読込エラー】入力ファイルの読み込み位置を復元できません。"
    "ファイルの破損または交換を確認してください。";
inline constexpr const char* kInputMsgPrepareOutOfMemory = "Out of memory while preparing input file";
// Raised while parking a text node, after its position was saved and the node emptied, so it
// reports only the result of fclose.
inline constexpr const char* kInputMsgClose =
    "Could not close input file / 【ファイル読込エラー】入力ファイルを閉じられません。";
// The counterpart of kInputMsgRestore for numbered command-line sources, raised by
// input_source_stream.
inline constexpr const char* kInputMsgIndexedRestore =
    "Could not restore indexed input position / "
    "【ファイル読込エラー】番号付き入力ファイルの読み込み位置を復元できません。"
    "ファイルの破損または交換を確認してください。";
// Raised by input_limit_open for the entry being parked, so a request for source 17 can stop with
// the close failure of source 1.
inline constexpr const char* kInputMsgIndexedClose =
    "Could not close indexed input file / 【ファイル読込エラー】番号付き入力ファイルを閉じられません。";
// Shares its node logic with kInputMsgReopen; the CacheTexts record passed to cache_stream selects
// between the two.
inline constexpr const char* kInputMsgBinaryReopen =
    "Could not reopen binary input file / "
    "【バイナリ読込エラー】入力ファイルを再度開けません。記憶媒体の接続状態を確認してください。";
inline constexpr const char* kInputMsgBinaryRestore =
    "Could not restore binary input position / "
    "【バイナリ読込エラー】入力ファイルの読み込み位置を復元できません。"
    "ファイルの破損または交換を確認してください。";
inline constexpr const char* kInputMsgBinaryOutOfMemory =
    "Out of memory while preparing binary path input source";
inline constexpr const char* kInputMsgBinaryClose =
    "Could not close binary input file / 【バイナリ読込エラー】入力ファイルを閉じられません。";
inline constexpr const char* kInputMsgReadOutOfMemory = "Out of memory while reading text";
// Arguments: what failed, system reason, system reason again.
inline constexpr const char* kInputMsgDeviceError =
    "%s: %s / 【ファイル読込エラー】入力装置でI/Oエラーが発生しました。"
    "記憶媒体の破損または接続状態を確認してください。詳細: %s";
// Fills the first argument of kInputMsgDeviceError when the caller of input_raise_status gives no
// text of its own.
inline constexpr const char* kInputMsgTextFailed = "Text input failed";
// Given as fail_text by input_read_source_text: on an I/O error it becomes the first argument of
// kInputMsgDeviceError, while statuses without a message of their own show it alone.
inline constexpr const char* kInputMsgReadText = "Could not read input text";
// Raised by EOF(n) when its probe byte cannot be pushed back; the line reader reports a failed
// push-back as kInputReadIoError instead.
inline constexpr const char* kInputMsgUnread = "Failed to unread input stream";
// Arguments: system reason.
inline constexpr const char* kInputMsgEofDevice =
    "EOF check failed because the input device reported an I/O error: %s / "
    "【EOFエラー】入力装置で読み込みエラーが発生しました。記憶媒体の破損または接続状態を確認してください。";

// INPUT.
inline constexpr const char* kInputMsgTooLong = "INPUT exceeds 64 MiB limit";
inline constexpr const char* kInputMsgDefaultTooLong = "INPUT default exceeds 64 MiB limit";
inline constexpr const char* kInputMsgIoError = "INPUT I/O error";
inline constexpr const char* kInputMsgNul = "INPUT contains NUL";
inline constexpr const char* kInputMsgEof = "INPUT reached EOF";
inline constexpr const char* kInputMsgTimeout = "INPUT TIMEOUT requires a finite non-negative value";
inline constexpr const char* kInputMsgMaxLen = "INPUT MAXLEN requires a non-negative integer";
inline constexpr const char* kInputMsgNumberRange = "INPUT numeric value out of range";
// Said on the console before asking again.
inline constexpr const char* kInputNoteNumberRange =
    "INPUT: numeric value out of range / 数値が範囲外です。再入力してください。\n";
// Arguments: seconds.
inline constexpr const char* kInputNoteSecondsLeft = "残り%lld秒";
// Arguments: characters.
inline constexpr const char* kInputNoteMaxChars = "最大%lld文字です";
// Arguments: characters.
inline constexpr const char* kInputNoteCharsLeft = "残り%lld文字";
