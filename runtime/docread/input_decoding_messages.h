// Texts of the XML/HTML input, one place each: what the decoder (byte-order marks, the
// declaration scan, detection, conversion) and the input streams of READXML, READHTMLDATA,
// READHTML and READCSV/READTSV fail with.
#pragma once

// Holds the failure texts as inline constants, so the sources that include it share one pointer
// per message and nobody has to free it. Limits are spelled out in the wording: changing
// kDecodeMaxBytes (64 * 1024 * 1024 = 67108864) or kDeclarationWindow (1024) means editing the
// texts too.
inline constexpr const char* kDecodeMsgTooLarge = "XML/HTML input exceeds 64MiB";
inline constexpr const char* kDecodeMsgUtf7 = "UTF-7 signature is not supported";
inline constexpr const char* kDecodeMsgBomConflict = "XML/HTML BOM conflicts with specified encoding";
inline constexpr const char* kDecodeMsgUndetermined =
    "Cannot determine XML/HTML encoding safely; specify encoding explicitly";
// A bare UTF-16 or UTF-32 name leaves the byte order open, and the same two bytes give different
// characters in each order.
inline constexpr const char* kDecodeMsgNeedsBom = "UTF-16/UTF-32 requires a BOM or explicit LE/BE encoding";
inline constexpr const char* kDecodeMsgInvalid = "Invalid XML/HTML encoding or NUL character";
// Needs its own check because UTF-8 can outgrow its source: 48 MiB of UTF-16 kana, two bytes each,
// becomes 72 MiB at three bytes each.
inline constexpr const char* kDecodeMsgConvertedTooLarge = "Converted XML/HTML text exceeds 64MiB";
inline constexpr const char* kDecodeMsgDeclConflictsInput = "XML/HTML declaration conflicts with input encoding";
inline constexpr const char* kDecodeMsgNameTooLong = "Unsupported XML/HTML encoding";
inline constexpr const char* kDecodeMsgNameUnknown = "Unsupported XML/HTML encoding (UTF-7 is not supported)";
inline constexpr const char* kDecodeMsgXmlDeclIncomplete = "XML declaration is incomplete or exceeds 1024 bytes";
inline constexpr const char* kDecodeMsgBadAttribute = "Invalid or duplicate XML/HTML encoding attribute";
inline constexpr const char* kDecodeMsgBadDeclaration = "Invalid XML/HTML encoding declaration";
inline constexpr const char* kDecodeMsgConflictingDecls = "Conflicting XML/HTML encoding declarations";

// The input streams.
inline constexpr const char* kDecodeMsgRead = "Could not read XML/HTML input";
inline constexpr const char* kDecodeMsgIndexRange = "XML/HTML file index out of range";
inline constexpr const char* kDecodeMsgOpen = "Could not open XML/HTML input file";
inline constexpr const char* kDecodeMsgResolve = "Could not resolve XML/HTML input path";
