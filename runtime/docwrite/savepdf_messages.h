// Texts of SAVEPDF, one place each: the recoverable error it records, the reasons its log
// gives for every form (text, pixel array, SVG hash) and the notices of the SVG form.
#pragma once

#include "runtime/imagefile/saveimage_messages.h"
#include "runtime/io/safe_output_messages.h"

// %s, %s: the path (kSavePdfMsgNoPath when there is none) and the reason
// (kSavePdfMsgUnknown when there is none).
inline constexpr const char* kSavePdfMsgReport =
    "SAVEPDF failed: %s: %s / 【PDF保存】PDFを保存できません。保存先、容量、権限、PDF上限を確認してください。";
inline constexpr const char* kSavePdfMsgNoPath = "(no path)";
inline constexpr const char* kSavePdfMsgUnknown = kSafeMsgUnknownError;

inline constexpr const char* kSavePdfMsgStdout = "stdout not supported for pdf";
inline constexpr const char* kSavePdfMsgSystemRefused =
    "OPTION SAVEPDF SYSTEM is unavailable on this platform / この環境ではSYSTEM方式を利用できません";
// What each form's writer failed with when it left no reason of its own.
inline constexpr const char* kSavePdfMsgTextWrite = "built-in text PDF write error";
inline constexpr const char* kSavePdfMsgImageWrite = "built-in pixel-array PDF write error";
inline constexpr const char* kSavePdfMsgSvgWrite = "SVG PDF write error";

// The page writer.
inline constexpr const char* kSavePdfMsgNotPixelArray = kSaveImageMsgNotPixelArray;
inline constexpr const char* kSavePdfMsgInvalidImageSize = kSaveImageMsgInvalidImageSize;
inline constexpr const char* kSavePdfMsgBufferTooSmall = "pixel buffer too small";
inline constexpr const char* kSavePdfMsgInvalidPages = "invalid text PDF pages";
inline constexpr const char* kSavePdfMsgInvalidImage = "invalid pixel-array image";
inline constexpr const char* kSavePdfMsgPagesTooLarge =
    "PDF output exceeds the 2 GiB file-size limit / PDF出力が2GiB上限を超えます";
// %llu: the estimated bytes of the image stream.
inline constexpr const char* kSavePdfMsgSingleTooLarge =
    "PDF output exceeds the 2 GiB file-size limit: estimated image stream=%llu bytes / PDF出力が2GiB上限を超えます";
inline constexpr const char* kSavePdfMsgPagesOverrun =
    "PDF output exceeded the 2 GiB file-size limit; PDF creation was cancelled / "
    "PDF出力が2GiB上限を超えたため生成を中止しました";
inline constexpr const char* kSavePdfMsgSingleOverrun =
    "PDF output exceeded the 2 GiB file-size limit; PDF creation was cancelled and the original destination was "
    "preserved / PDF出力が2GiB上限を超えたため生成を中止しました";

// The SVG form.
inline constexpr const char* kSavePdfMsgSvgNoCanvas =
    "unsupported or text SVG element cannot be rasterized because source canvas metadata is unavailable / "
    "未対応要素または文字を画像化するための元キャンバス情報がありません";
inline constexpr const char* kSavePdfNoteSvgText = "text element was rasterized or omitted by the selected PDF backend";
inline constexpr const char* kSavePdfNoteSvgUnsupported = "unsupported SVG elements were ignored";
