// Texts of READJSON, READXML and READHTMLDATA, one place each: the JSON parser's errors, the
// element tree's, and the errors both readers share.
#pragma once

// Both readers.
inline constexpr const char* kReadStructuredMsgPathTooLong = "Structured path too long";
// The two shared texts carry neither a reader name nor a Japanese half, so the message alone does
// not tell which reader stopped.
inline constexpr const char* kReadStructuredMsgUnsupportedFormat = "Unsupported structured format";

// READJSON.
inline constexpr const char* kReadStructuredMsgJsonTrailing =
    "READJSON failed: trailing characters / 【JSON読込】余分な文字があります。";
inline constexpr const char* kReadStructuredMsgJsonUnterminatedObject =
    "READJSON failed: unterminated object / 【JSON読込】オブジェクトが閉じていません。";
inline constexpr const char* kReadStructuredMsgJsonKeyNotString =
    "READJSON failed: object key must be string / 【JSON読込】オブジェクトのキーは文字列である必要があります。";
inline constexpr const char* kReadStructuredMsgJsonExpectedColon = "READJSON failed: expected ':' / 【JSON読込】':' が必要です。";
// Object counterpart of kReadStructuredMsgJsonExpectedCommaBracket; the two differ only in the
// closing character, so swapping them would point the user at the wrong kind of container.
inline constexpr const char* kReadStructuredMsgJsonExpectedCommaBrace =
    "READJSON failed: expected ',' or '}' / 【JSON読込】',' または '}' が必要です。";
inline constexpr const char* kReadStructuredMsgJsonUnterminatedArray =
    "READJSON failed: unterminated array / 【JSON読込】配列が閉じていません。";
inline constexpr const char* kReadStructuredMsgJsonExpectedCommaBracket =
    "READJSON failed: expected ',' or ']' / 【JSON読込】',' または ']' が必要です。";
inline constexpr const char* kReadStructuredMsgJsonInvalidValue = "READJSON failed: invalid value / 【JSON読込】値が不正です。";
inline constexpr const char* kReadStructuredMsgJsonExpectedString =
    "READJSON failed: expected string / 【JSON読込】文字列が必要です。";
inline constexpr const char* kReadStructuredMsgJsonUnterminatedString =
    "READJSON failed: unterminated string / 【JSON読込】文字列が閉じていません。";
inline constexpr const char* kReadStructuredMsgJsonInvalidEscape =
    "READJSON failed: invalid escape / 【JSON読込】不正なエスケープです。";
// Worded apart from kReadStructuredMsgJsonInvalidEscape, so an escape that is not handled can be
// told from a malformed one.
inline constexpr const char* kReadStructuredMsgJsonUnsupportedEscape =
    "READJSON failed: unsupported escape / 【JSON読込】未対応のエスケープです。";
inline constexpr const char* kReadStructuredMsgJsonInvalidUnicodeEscape =
    "READJSON failed: invalid \\u escape / 【JSON読込】\\u エスケープが不正です。";
inline constexpr const char* kReadStructuredMsgJsonNesting = "READJSON failed: nesting too deep / 【JSON読込】ネストが深すぎます。";

// READXML and READHTMLDATA.
inline constexpr const char* kReadStructuredMsgXmlNesting =
    "READXML/READHTMLDATA failed: nesting too deep / 【構造読込】ネストが深すぎます。";
// This text and the next are English only and lack the "failed:" of the others, which matters to
// anything that searches messages for that word.
inline constexpr const char* kReadStructuredMsgXmlNullArgument = "READXML/READHTMLDATA string argument is NULL";
// The size is written out in the text, so it must be edited by hand whenever the limit it reports
// changes.
inline constexpr const char* kReadStructuredMsgXmlInputTooLarge = "READXML/READHTMLDATA input exceeds 64MiB";
