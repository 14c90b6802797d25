// Texts of SAVEJSON, SAVEXML and SAVEHTML, one place each: the key errors of each tree, the
// fatal errors of the save (a %s before "failed" is the command, SAVEJSON, SAVEXML or
// SAVEHTML), the reasons and the two lines of "__SAVESTRUCTURED_ERROR.log", and the Japanese
// halves of failures that hold none.
#pragma once

// The JSON tree.
inline constexpr const char* kSaveStructuredMsgJsonPathTooLong = "SAVEJSON failed: path too long / 【JSON保存】キーが長すぎます。";
inline constexpr const char* kSaveStructuredMsgJsonInvalidKey =
    "SAVEJSON failed: invalid structure key / 【JSON保存】構造キーが不正です。";
inline constexpr const char* kSaveStructuredMsgJsonNesting = "SAVEJSON failed: nesting too deep / 【JSON保存】ネストが深すぎます。";

// The element tree of XML and HTML.
inline constexpr const char* kSaveStructuredMsgXmlPathTooLong = "SAVEXML/SAVEHTML failed: path too long";
inline constexpr const char* kSaveStructuredMsgXmlInvalidKey =
    "SAVEXML/SAVEHTML failed: invalid structure key / 【XML/HTML保存】構造キーが不正です。";
inline constexpr const char* kSaveStructuredMsgXmlNesting =
    "SAVEXML/SAVEHTML failed: nesting too deep / 【XML/HTML保存】ネストが深すぎます。";

// The document SAVEXML and SAVEHTML write. %s: the command.
inline constexpr const char* kSaveStructuredMsgRootCount =
    "%s failed: not one root element / 【構造保存】ルート要素が一つではありません。";
inline constexpr const char* kSaveStructuredMsgNoElement = "%s failed: no element / 【構造保存】要素がありません。";
inline constexpr const char* kSaveStructuredMsgOutsideElement =
    "%s failed: text or attribute outside every element / 【構造保存】要素の外にテキストまたは属性があります。";
inline constexpr const char* kSaveStructuredMsgInvalidName =
    "%s failed: invalid element or attribute name / 【構造保存】要素名または属性名が不正です。";

// The save. %s: the command.
inline constexpr const char* kSaveStructuredMsgHashNotFound = "%s failed: hash not found / 【構造保存】連想配列が見つかりません。";
inline constexpr const char* kSaveStructuredMsgParentPath =
    "%s failed: parent path not allowed / 【構造保存】親ディレクトリ指定はできません。";
inline constexpr const char* kSaveStructuredMsgSerialize =
    "%s failed: serialize error / 【構造保存】データを保存形式へ変換できません。";
// %s, %s: the command, the folder reason (kSaveStructuredMsgDirectory when it has none).
inline constexpr const char* kSaveStructuredMsgFolders = "%s failed: %s / 【構造保存】出力先を準備できません。";
inline constexpr const char* kSaveStructuredMsgDirectory = "directory error";
inline constexpr const char* kSaveStructuredMsgOpenError = "%s failed: open error / 【構造保存】出力ファイルを開けません。";
inline constexpr const char* kSaveStructuredMsgWriteError = "%s failed: write error / 【構造保存】ファイルへ書き込めません。";
inline constexpr const char* kSaveStructuredMsgCloseError =
    "%s failed: close error / 【構造保存】出力ファイルの確定に失敗しました。";
inline constexpr const char* kSaveStructuredMsgLibDenied =
    "SAVE structured failed: write to lib directory denied / 【構造保存】lib ディレクトリへは保存できません。";
inline constexpr const char* kSaveStructuredMsgReadLocked =
    "SAVE structured failed: read-locked source file / 【構造保存】読み込み元として使用中のファイルには保存できません。";
// %s: the system's text for the error.
inline constexpr const char* kSaveStructuredMsgReplaceError =
    "SAVE structured failed: atomic replace error: %s / 【構造保存】一時ファイルから保存先への置換に失敗しました。";
inline constexpr const char* kSaveStructuredMsgPathResolve =
    "SAVE structured failed: path resolve error / 【構造保存】ファイルパスを解決できません。";
inline constexpr const char* kSaveStructuredMsgTempPath = "SAVE structured failed: temporary path allocation error";
// %s: the argument resolver's reason (kSaveStructuredMsgCliTarget when it has none).
inline constexpr const char* kSaveStructuredMsgBadTarget =
    "SAVE structured failed: %s / 【構造保存】保存先の指定が不正です。";
inline constexpr const char* kSaveStructuredMsgCliTarget = "invalid cli target";
inline constexpr const char* kSaveStructuredMsgStdout = "SAVE structured failed: stdout not supported / 【構造保存】#0 は使えません。";

// The reasons the log gives for the temporary file.
inline constexpr const char* kSaveStructuredMsgLogOpen = "open error";
inline constexpr const char* kSaveStructuredMsgLogWrite = "write error";
inline constexpr const char* kSaveStructuredMsgLogClose = "close error";
// The two lines of a failure in the log. %d, %s, %s, %s: line, command, path, reason; the
// Japanese line takes the first three.
inline constexpr const char* kSaveStructuredLogFailure = "[Line %d] %s | %s | reason: %s";
inline constexpr const char* kSaveStructuredLogFailureJapanese =
    "[行 %d] %s | %s | 内容: 構造化データの保存に失敗しました。保存先のパス、空き容量、書き込み権限を確認してください。";

// The words every failure of each command starts with, and the Japanese half the fatal
// report gives such a message when it holds none.
inline constexpr const char* kSaveStructuredMsgJsonFailed = "SAVEJSON failed";
inline constexpr const char* kSaveStructuredMsgJsonJapanese = "【JSON保存エラー】JSON ファイルの保存に失敗しました。";
inline constexpr const char* kSaveStructuredMsgXmlFailed = "SAVEXML failed";
inline constexpr const char* kSaveStructuredMsgXmlJapanese = "【XML保存エラー】XML ファイルの保存に失敗しました。";
inline constexpr const char* kSaveStructuredMsgHtmlFailed = "SAVEHTML failed";
inline constexpr const char* kSaveStructuredMsgHtmlJapanese = "【HTML保存エラー】HTML ファイルの保存に失敗しました。";
