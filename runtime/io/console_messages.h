// Every user-visible text of the console commands, one place each: COLOR, LOCATE, CURSOR and
// TERM.
#pragma once

// COLOR.
inline constexpr const char* kConsoleMsgColorNan =
    "COLOR requires numeric RGB values / 【COLORエラー】色成分にNaNは指定できません。";

// LOCATE.
inline constexpr const char* kConsoleMsgLocateCoordinates =
    "LOCATE requires finite integer X and Y coordinates";
// Outside STRICT mode con_locate raises the coordinate to 1 instead.
inline constexpr const char* kConsoleMsgLocateBelowOne =
    "LOCATE coordinates must be at least 1 in STRICT mode";
// Tested before the window size is asked for, so redirected output gets this text and not the next
// one.
inline constexpr const char* kConsoleMsgLocateNoTerminal = "LOCATE STRICT requires an interactive terminal";
inline constexpr const char* kConsoleMsgLocateNoSize = "LOCATE STRICT could not determine terminal size";
inline constexpr const char* kConsoleMsgLocateOutside =
    "LOCATE coordinates are outside the terminal area in STRICT mode";

// CURSOR.
inline constexpr const char* kConsoleMsgCursorNoTerminal = "CURSOR STRICT requires an interactive terminal";
// Status -1 of con_query_cursor, which includes a partial reply.
inline constexpr const char* kConsoleMsgCursorTimeout = "CURSOR terminal response timed out";
// Status -2: a reply ended in R but did not hold a row and a column of at least 1.
inline constexpr const char* kConsoleMsgCursorInvalid = "CURSOR terminal response was invalid";

// TERM.
inline constexpr const char* kConsoleMsgTermKey =
    "TERM failed: unsupported key / 【TERM】未対応のキーが指定されました。";
// Also the answer to a null word.
inline constexpr const char* kConsoleMsgTermWord =
    "TERM screen operation requires SAVE or RESTORE / "
    "【TERMエラー】画面操作には SAVE または RESTORE を指定してください。";
// Fallback for term_fail when it is given no message.
inline constexpr const char* kConsoleMsgTermFailed =
    "TERM screen operation failed / 【TERMエラー】画面操作に失敗しました。";
inline constexpr const char* kConsoleMsgTermSaved =
    "TERM SAVE failed: a screen is already saved / 【TERMエラー】すでに画面が保存されています。";
inline constexpr const char* kConsoleMsgTermSaveNoTerminal =
    "TERM SAVE requires an interactive terminal / 【TERMエラー】画面の保存には対話型ターミナルが必要です。";
// The flag behind this is set by con_init_terminal_output, so a SAVE before that call ends here.
inline constexpr const char* kConsoleMsgTermSaveNoAnsi =
    "TERM SAVE failed: ANSI alternate screen is unavailable / 【TERMエラー】ANSI代替画面を利用できません。";
// Nothing is marked as saved after this failure.
inline constexpr const char* kConsoleMsgTermSaveWrite =
    "TERM SAVE failed while writing terminal control sequence / "
    "【TERMエラー】画面保存用の端末制御コードを出力できません。";
// The screen is already marked as saved here, so a RESTORE is still accepted.
inline constexpr const char* kConsoleMsgTermSaveFlush =
    "TERM SAVE failed while flushing terminal output / 【TERMエラー】画面保存用の出力を反映できません。";
inline constexpr const char* kConsoleMsgTermNothingSaved =
    "TERM RESTORE failed: no screen is saved / 【TERMエラー】保存済みの画面がありません。";
inline constexpr const char* kConsoleMsgTermRestoreNoTerminal =
    "TERM RESTORE requires an interactive terminal / "
    "【TERMエラー】画面の復元には対話型ターミナルが必要です。";
// The screen still counts as saved, so RESTORE can be tried again.
inline constexpr const char* kConsoleMsgTermRestoreWrite =
    "TERM RESTORE failed while writing terminal control sequence / "
    "【TERMエラー】画面復元用の端末制御コードを出力できません。";
// The saved mark is already gone; another RESTORE reports that no screen is saved.
inline constexpr const char* kConsoleMsgTermRestoreFlush =
    "TERM RESTORE failed while flushing terminal output / 【TERMエラー】画面復元用の出力を反映できません。";
