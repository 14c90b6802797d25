// Every user-visible text of the text room, one place each: the string functions, FORMAT and
// the printf-style temporaries, the regex engine and its commands, SPLIT.
#pragma once

// String functions.
inline constexpr const char* kStringMsgResultTooLong = "String result is too long";
// Raised by take_left, so text_left, text_right, text_mid and text_slice share it whenever they
// copy a piece.
inline constexpr const char* kStringMsgSliceTooLong = "String slice is too long";
// Raised by slice_position. text_slice tests its bounds first, so a non-finite bound there ends
// with kStringMsgSliceIndex instead.
inline constexpr const char* kStringMsgSliceNotFinite =
    "String slice failed: non-finite position or length / 文字列の位置・文字数には有限値を指定してください。";
// For a finite number that does not fit 64 bits after rounding down, such as 1e30.
inline constexpr const char* kStringMsgSliceRange =
    "String slice failed: position or length out of range / 文字列の位置・文字数が整数の範囲外です。";
// The range here is int32, narrower than that of slice_position: 3000000000 fails as a bound of
// text_slice but is accepted as a position by a direct text_mid call.
inline constexpr const char* kStringMsgSliceIndex = "String slice index out of bounds";
// Concerns the joined pieces. A single piece over the limit has already failed with
// kStringMsgSliceTooLong.
inline constexpr const char* kStringMsgArraySliceTooLong = "Array slice text is too long";
// number_char raises it too, since it hands its non-NULL values on to text_char_from_code.
inline constexpr const char* kStringMsgChrRange = "CHR numeric value outside signed 64-bit range";
// A NULL start is no error and does not lead here; it means a search from 1.
inline constexpr const char* kStringMsgInstrNotFinite =
    "INSTR failed: non-finite start position / 【INSTR】開始位置には有限値を指定してください。";
// Only for a start beyond 64 bits. A smaller start below 1 is raised to 1, and one far past the
// text gives 0.
inline constexpr const char* kStringMsgInstrRange =
    "INSTR failed: start position out of range / 【INSTR】開始位置が整数の範囲外です。";
// The length that counts is that of the result built from the composed copies, not of the texts as
// passed.
inline constexpr const char* kStringMsgReplaceTooLong = "String replacement result is too long";
inline constexpr const char* kStringMsgSubtractTooLong = "String subtraction result is too long";
// Serves two cases in text_repeat: a grapheme total that does not fit 64 bits, and a result that
// outgrows its ring slot.
inline constexpr const char* kStringMsgRepeatTooLong = "Repeated string is too long";
// Tested after NULL, which gives the empty text, and before the reciprocal is taken.
inline constexpr const char* kStringMsgDivisionByZero = "String division by zero";

// FORMAT, FIX, SPC/TAB and the printf-style temporaries.
inline constexpr const char* kFormatMsgUnsupported = "Unsupported FORMAT conversion";
inline constexpr const char* kFormatMsgUnresolvedWidth = "Unresolved FORMAT width";
inline constexpr const char* kFormatMsgUnresolvedPrecision = "Unresolved FORMAT precision";
inline constexpr const char* kFormatMsgWidthTooLarge = "FORMAT width exceeds 64 MiB limit";
inline constexpr const char* kFormatMsgPrecisionTooLarge = "FORMAT precision exceeds 64 MiB limit";
inline constexpr const char* kFormatMsgSpecifierTooLarge = "FORMAT specifier exceeds 64 MiB limit";
// temp_vformat raises it after the measuring run and before allocating, so an oversized result
// never claims memory there. The measured length leaves out the terminator.
inline constexpr const char* kFormatMsgResultTooLong = "FORMAT result exceeds 64 MiB limit";
inline constexpr const char* kFormatMsgIntegerNotFinite = "FORMAT integer value must be finite and non-NULL";
inline constexpr const char* kFormatMsgSignedRange = "FORMAT signed integer value out of range";
inline constexpr const char* kFormatMsgUnsignedRange = "FORMAT unsigned integer value out of range";
inline constexpr const char* kFormatMsgValueRange = "Numeric format value outside signed 64-bit range";
inline constexpr const char* kFormatMsgWidthRange = "Numeric format width outside integer range";
inline constexpr const char* kFormatMsgSpcNotFinite = "SPC/TAB count must be finite and non-NULL";
inline constexpr const char* kFormatMsgSpcRange = "SPC/TAB count outside integer range";
inline constexpr const char* kFormatMsgSpcTooLong = "SPC() result is too long";
inline constexpr const char* kFormatMsgFixNotFinite = "FIX precision must be finite or NULL";
inline constexpr const char* kFormatMsgFixRange = "FIX precision outside integer range";
// Covers both a refused length conversion, found before any formatting, and a negative count from
// the measuring run.
inline constexpr const char* kFormatMsgLengthFailed = "FORMAT length calculation failed";
// Raised when the real run reports another length than the measuring run, since the temporary was
// sized by the first.
inline constexpr const char* kFormatMsgOutputFailed = "FORMAT output failed";

// The regex engine, REGEXREPLACE, REPLACE, REGEXSPLIT and the hash regex.
// Arguments: the engine's status text.
inline constexpr const char* kRegexMsgFailed = "Regex failed: %s";
inline constexpr const char* kRegexMsgNoError = "No error";
inline constexpr const char* kRegexMsgNoMatch = "No match";
inline constexpr const char* kRegexMsgInvalidPattern = "Invalid regex pattern";
inline constexpr const char* kRegexMsgOutOfMemory = "Out of memory";
inline constexpr const char* kRegexMsgUnknownStatus = "Unknown regex error";
// Arguments: command, the engine's status text.
inline constexpr const char* kRegexMsgCommandFailed = "%s regex failed: %s";
// Arguments: command.
inline constexpr const char* kRegexMsgResultTooLong = "%s result exceeds 64 MiB limit";
// Arguments: command.
inline constexpr const char* kRegexMsgBadRange = "%s returned an invalid match range";
// Arguments: command.
inline constexpr const char* kRegexMsgBadCursor = "%s returned an invalid cursor";
inline constexpr const char* kRegexMsgReplaceEmpty = "REPLACE() regex pattern must not be empty";
inline constexpr const char* kRegexMsgSplitMemory = "REGEXSPLIT memory limit exceeded";
inline constexpr const char* kRegexMsgSplitParts = "REGEXSPLIT part limit exceeded";
inline constexpr const char* kRegexMsgSplitRange = "REGEXSPLIT returned an invalid match range";
inline constexpr const char* kRegexMsgSplitCursor = "REGEXSPLIT returned an invalid cursor";
inline constexpr const char* kRegexMsgSplitOverflow = "REGEXSPLIT allocation size overflow";
inline constexpr const char* kRegexMsgHashTooLong = "Hash regex string is too long";

// SPLIT.
inline constexpr const char* kSplitMsgLimit = "SPLIT limit must be -1 or an integer from 0 to 100000";
inline constexpr const char* kSplitMsgParts = "SPLIT part limit exceeded";
inline constexpr const char* kSplitMsgMemory = "SPLIT memory limit exceeded";
