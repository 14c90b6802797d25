// Every user-visible text of the numeric room's smaller families, one place each: arithmetic
// and SRAND, the bit functions, the byte-array functions, DATE, SORT(), the text shuffles, hex
// payloads, and BIN/OCT/HEX/DEC, whose texts differ only in the command (a row each).
#pragma once

// Arithmetic and SRAND.
inline constexpr const char* kMathMsgDivisionByZero = "Division by zero";
inline constexpr const char* kMathMsgModuloByZero = "Modulo by zero";
inline constexpr const char* kMathMsgShiftCount = "Shift count must be an integer from 0 to 63";
inline constexpr const char* kMathMsgSrandSeed = "SRAND requires a finite non-NULL seed";

// BITREVERSE and BITCOUNT.
inline constexpr const char* kBitMsgReverseValueNull =
    "BITREVERSE value must not be NULL / 【BITREVERSEエラー】Value に NULL は指定できません。";
inline constexpr const char* kBitMsgReverseCountNull =
    "BITREVERSE bit count must not be NULL / 【BITREVERSEエラー】Bits に NULL は指定できません。";
inline constexpr const char* kBitMsgReverseValueFinite =
    "BITREVERSE value must be finite / 【BITREVERSEエラー】Value には有限の数値を指定してください。";
inline constexpr const char* kBitMsgReverseCountFinite =
    "BITREVERSE bit count must be finite / 【BITREVERSEエラー】Bits には有限の数値を指定してください。";
inline constexpr const char* kBitMsgReverseValueNegative =
    "BITREVERSE value must be zero or greater / 【BITREVERSEエラー】Value には 0 以上を指定してください。";
inline constexpr const char* kBitMsgReverseCountRange =
    "BITREVERSE bit count must be between 1 and 32 / "
    "【BITREVERSEエラー】Bits は 1 から 32 の範囲で指定してください。";
inline constexpr const char* kBitMsgCountValueNull =
    "BITCOUNT value must not be NULL / 【BITCOUNTエラー】Value に NULL は指定できません。";
inline constexpr const char* kBitMsgCountValueFinite =
    "BITCOUNT value must be finite / 【BITCOUNTエラー】Value には有限の数値を指定してください。";
inline constexpr const char* kBitMsgCountValueNegative =
    "BITCOUNT value must be zero or greater / 【BITCOUNTエラー】Value には 0 以上を指定してください。";

// BITWRITE and BITREAD.
inline constexpr const char* kBitMsgWriteValueNull =
    "BITWRITE value must not be NULL / 【BITWRITEエラー】value に NULL は指定できません。";
inline constexpr const char* kBitMsgWriteCountNull =
    "BITWRITE bit count must not be NULL / 【BITWRITEエラー】bit_count に NULL は指定できません。";
inline constexpr const char* kBitMsgWriteValueNegative =
    "BITWRITE value must be zero or greater / 【BITWRITEエラー】value には 0 以上を指定してください。";
inline constexpr const char* kBitMsgWriteCountRange =
    "BITWRITE bit count must be between 1 and 32 / "
    "【BITWRITEエラー】bit_count は 1 から 32 の範囲で指定してください。";
inline constexpr const char* kBitMsgWriteOrder =
    "BITWRITE bit order must be LSB or MSB / "
    "【BITWRITEエラー】ビット順は LSB または MSB を指定してください。";
inline constexpr const char* kBitMsgWriteMixedOrder =
    "BITWRITE cannot mix LSB/MSB while bits are pending / "
    "【BITWRITEエラー】未確定ビットが残っている状態では LSB と MSB を混在できません。";
inline constexpr const char* kBitMsgWriteNoTarget = "BITWRITE internal error: target array is NULL";
inline constexpr const char* kBitMsgWriteOutOfMemory = "Out of memory during BITWRITE";
inline constexpr const char* kBitMsgReadCountNull =
    "BITREAD bit count must not be NULL / 【BITREADエラー】bit_count に NULL は指定できません。";
inline constexpr const char* kBitMsgReadCountRange =
    "BITREAD bit count must be between 1 and 32 / "
    "【BITREADエラー】bit_count は 1 から 32 の範囲で指定してください。";
inline constexpr const char* kBitMsgReadOrder =
    "BITREAD bit order must be LSB or MSB / 【BITREADエラー】ビット順は LSB または MSB を指定してください。";
inline constexpr const char* kBitMsgReadMixedOrder =
    "BITREAD cannot mix LSB/MSB while not byte-aligned / "
    "【BITREADエラー】未バイト境界では LSB と MSB を切り替えられません。";
inline constexpr const char* kBitMsgReadShort =
    "BITREAD source does not contain enough bits / 【BITREADエラー】読み取るためのビット数が不足しています。";
inline constexpr const char* kBitMsgReadNull =
    "BITREAD encountered NULL byte data / 【BITREADエラー】配列要素に NULL が含まれています。";
inline constexpr const char* kBitMsgReadNotNumeric =
    "BITREAD requires numeric array bytes / 【BITREADエラー】BITREAD の対象には数値配列を指定してください。";
inline constexpr const char* kBitMsgReadByteRange =
    "BITREAD byte values must be in the range 0 to 255 / "
    "【BITREADエラー】配列要素は 0 から 255 の範囲である必要があります。";

// CRC32, ADLER32, FROMUTF8 and TOUTF8. The first three name the command in both halves.
// Arguments: command twice.
inline constexpr const char* kByteMsgNull =
    "%s encountered NULL data / 【%sエラー】配列要素に NULL は指定できません。";
// Arguments: command three times.
inline constexpr const char* kByteMsgNotNumeric =
    "%s requires a numeric array / 【%sエラー】%s() のパラメーターには数値配列を指定してください。";
// Arguments: command twice.
inline constexpr const char* kByteMsgRange =
    "%s byte values must be in the range 0 to 255 / "
    "【%sエラー】配列要素は 0 から 255 の範囲である必要があります。";
inline constexpr const char* kByteMsgFromUtf8TooLong = "FROMUTF8() result exceeds 64 MiB limit";
inline constexpr const char* kByteMsgFromUtf8Nul =
    "FROMUTF8() does not support byte 0x00 inside strings / "
    "【FROMUTF8エラー】文字列中に 0x00 は使用できません。";
inline constexpr const char* kByteMsgFromUtf8Invalid =
    "FROMUTF8() invalid UTF-8 data / 【FROMUTF8エラー】不正な UTF-8 データです。";
inline constexpr const char* kByteMsgFromUtf8OutOfMemory =
    "Out of memory while decoding UTF-8 array / 【FROMUTF8エラー】配列変換用メモリを確保できません。";
inline constexpr const char* kByteMsgFromUtf8SliceOutOfMemory =
    "Out of memory while decoding UTF-8 array slice / 【FROMUTF8エラー】配列変換用メモリを確保できません。";
inline constexpr const char* kByteMsgFromUtf8SlicesOutOfMemory =
    "Out of memory while decoding UTF-8 array slices / 【FROMUTF8エラー】配列変換用メモリを確保できません。";
inline constexpr const char* kByteMsgToUtf8Null =
    "TOUTF8() source must not be NULL / 【TOUTF8エラー】NULL は指定できません。";

// DATE.
inline constexpr const char* kDateMsgFailed = "DATE failed";
inline constexpr const char* kDateMsgFormatNull = "DATE format must not be NULL";
inline constexpr const char* kDateMsgSelector = "DATE numeric selector must be an integer from 0 to 8";

// SORT(): a bad order word is a warning, and the sort leaves the array as it is.
// Arguments: the warning, BASIC line.
inline constexpr const char* kSortLogWarning = "SORT() %s エラー行:%d";
inline constexpr const char* kSortNoteInvalidOrder = "has invalid order specifier.";

// SHUFFLE$ and UNSHUFFLE$ of texts.
inline constexpr const char* kShuffleMsgTooLong = "Shuffled string is too long";
inline constexpr const char* kShuffleMsgUnshuffledTooLong = "Unshuffled string is too long";

// Hex payloads.
inline constexpr const char* kBase64MsgHexPayload = "Invalid hex payload from Excel runtime";

// BIN, OCT, HEX and DEC: the same texts for each command, a row each in the order of
// RadixKind (radix.h): the number form too long, the text-byte form too long, the stream
// forms failing on an input source or on a file, and the command word.
struct RadixTexts {
  const char* too_long;
  const char* text_too_long;
  const char* source_failed;
  const char* file_failed;
  const char* command;
};
inline constexpr RadixTexts kRadixMsgRows[] = {
    {"BIN() result is too long", "BIN() text result is too long", "BIN() failed while reading from input source",
     "BIN() failed while reading file", "BIN"},
    {"OCT() result is too long", "OCT() text result is too long", "OCT() failed while reading from input source",
     "OCT() failed while reading file", "OCT"},
    {"HEX() result is too long", "HEX() text result is too long", "HEX() failed while reading from input source",
     "HEX() failed while reading file", "HEX"},
    {"DEC() result is too long", "DEC() text result is too long", "DEC() failed while reading from input source",
     "DEC() failed while reading file", "DEC"},
};
