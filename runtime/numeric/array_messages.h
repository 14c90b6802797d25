// Every user-visible text of the ARRAY() operations and the commands on whole arrays, one place
// each: slices, dynamic names, GET, SWAP, the item lists (PUSH, POP, SHIFT, REMOVE), vector,
// unary and aggregate operations, LERP() ranges, SHUFFLE()/UNSHUFFLE() of pixels, de-duplication.
#pragma once

// Slices, dynamic names, GET and SWAP.
inline constexpr const char* kArrayMsgSliceIndex = "Array slice index out of bounds";
inline constexpr const char* kArrayMsgSliceTooLarge = "Array slice is too large";
inline constexpr const char* kArrayMsgDynamicNameNull = "ARRAY() dynamic array name must not be NULL";
inline constexpr const char* kArrayMsgDynamicNameEmpty = "ARRAY() dynamic array name must not be empty";
inline constexpr const char* kArrayMsgDynamicNameTooLong = "ARRAY() dynamic array name is too long";
inline constexpr const char* kArrayMsgGetNumberFromText =
    "ARRAY(\"GET\") numeric context cannot use a string array / "
    "【ARRAY】数値式の ARRAY(\"GET\") では文字列配列は使えません。";
inline constexpr const char* kArrayMsgGetTextFromNumber =
    "ARRAY(\"GET\") string context requires a string array / "
    "【ARRAY】文字列式の ARRAY(\"GET\") では文字列配列名を指定してください。";
inline constexpr const char* kArrayMsgGetNumberTarget =
    "ARRAY(\"GET\") numeric array target cannot copy from a string array / "
    "【ARRAY】数値配列への ARRAY(\"GET\") では文字列配列はコピーできません。";
inline constexpr const char* kArrayMsgGetTextTarget =
    "ARRAY(\"GET\") string-array target requires a string array source / "
    "【ARRAY】文字列配列への ARRAY(\"GET\") では文字列配列名を指定してください。";
inline constexpr const char* kArrayMsgSwapType = "SWAP type mismatch";
inline constexpr const char* kArrayMsgSwapKeyNull = "SWAP hash key must not be NULL";
inline constexpr const char* kArrayMsgSwapEntry = "Failed to create hash entry while swapping values";

// The item lists. Their warnings go to the error log as kArrayLogWarning.
inline constexpr const char* kArrayMsgAppendOverflow = "Array append size overflow";
// Arguments: BASIC line, operation, the warning.
inline constexpr const char* kArrayLogWarning = "[Line %d] ARRAY(\"%s\") %s";
inline constexpr const char* kArrayNoteScalarTarget =
    "scalar target requires exactly one element; operation ignored.";
// Arguments: count, array name.
inline constexpr const char* kArrayNoteIgnoredStrings = "ignored %lld string element(s) from array %s().";

// Vector, unary, bit and aggregate operations.
inline constexpr const char* kArrayMsgVectorOp = "Unsupported ARRAY() vector operation";
inline constexpr const char* kArrayMsgUnaryOp = "Unsupported ARRAY() unary operation";
inline constexpr const char* kArrayMsgResultOverflow = "ARRAY() result size overflow";
inline constexpr const char* kArrayMsgShiftFinite = "ARRAY bit shift count must be finite";
inline constexpr const char* kArrayMsgRotateRange = "ARRAY rotate count is outside signed 64-bit range";
inline constexpr const char* kArrayMsgAggregate = "Unsupported ARRAY() aggregate operation";

// LERP() ranges.
inline constexpr const char* kArrayMsgLerpTooMany =
    "LERP() range produces too many values / 【LERP関数エラー】LERP()の範囲指定で生成される値が多すぎます。";
inline constexpr const char* kArrayMsgLerpNull =
    "LERP() range parameters contain NULL / "
    "【LERP関数エラー】LERP()の範囲指定パラメーターにNULLは指定できません。";
inline constexpr const char* kArrayMsgLerpFinite =
    "LERP() range parameters must be finite / "
    "【LERP関数エラー】LERP()の範囲指定パラメーターは有限値である必要があります。";
inline constexpr const char* kArrayMsgLerpStepZero =
    "LERP() range step cannot be zero / 【LERP関数エラー】LERP()の刻み値に0は指定できません。";
inline constexpr const char* kArrayMsgLerpDirection =
    "LERP() range step direction is invalid / "
    "【LERP関数エラー】LERP()の刻み値の向きが範囲と一致していません。";

// Pixel arrays: SHUFFLE(), UNSHUFFLE() and de-duplication.
inline constexpr const char* kArrayMsgShufflePixels =
    "SHUFFLE() pixel array size is invalid / 【SHUFFLE関数エラー】ピクセル配列の要素数が不正です。";
inline constexpr const char* kArrayMsgUnshufflePixels =
    "UNSHUFFLE() pixel array size is invalid / 【UNSHUFFLE関数エラー】ピクセル配列の要素数が不正です。";
inline constexpr const char* kArrayMsgDedupeMode =
    "ARRAY(\"ピクセル配列の重複除去\") mode must be RGB or RGBA / "
    "【ARRAY】ピクセル配列の重複除去モードは RGB または RGBA を指定してください。";
inline constexpr const char* kArrayMsgDedupePixels =
    "ARRAY(\"ピクセル配列の重複除去\") requires a pixel array / "
    "【ARRAY】ピクセル配列の重複除去には SCREEN または LOADIMAGE で初期化されたピクセル配列が必要です。";
inline constexpr const char* kArrayMsgDedupeSize =
    "ARRAY(\"ピクセル配列の重複除去\") pixel array size is invalid / "
    "【ARRAY】ピクセル配列の重複除去で配列要素数が4の倍数ではありません。";
