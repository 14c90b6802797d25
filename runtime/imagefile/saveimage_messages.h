// Texts of SAVEIMAGE, one place each: the statement form's fatal errors, the function form's
// reasons (recorded and logged with a Japanese detail), the log lines, and the table that
// finds the Japanese detail of a reason, which the document savers' reports use as well.
// The path, lib and read-lock reasons are the safe-output driver's (io/safe_output_messages.h).
#pragma once

#include "runtime/io/safe_output_messages.h"

// --- The statement form's fatal errors ---------------------------------------------------

// Every fatal starts with this; where the function form gives the same failure, its reason
// is the text that follows (reason_of in saveimage.cpp).
inline constexpr const char* kSaveImageMsgFailedPrefix = "SAVEIMAGE failed: ";
inline constexpr const char* kSaveImageMsgOutOfMemory =
    "SAVEIMAGE failed: out of memory / 【画像保存】メモリ不足です。";
inline constexpr const char* kSaveImageMsgIntArg =
    "SAVEIMAGE failed: numeric argument out of range / 【画像保存】数値引数が処理可能な範囲を超えています。";
inline constexpr const char* kSaveImageMsgSizeRange =
    "SAVEIMAGE failed: image size out of range / 【画像保存】画像の幅または高さが保存可能な範囲を超えています。";
inline constexpr const char* kSaveImageMsgBufferTooSmall =
    "SAVEIMAGE failed: pixel buffer too small / 【画像保存】配列のピクセル数が不足しています。";
inline constexpr const char* kSaveImageMsgInvalidMode =
    "SAVEIMAGE failed: invalid pixel mode / 【画像保存】ピクセルモードが不正です。";
inline constexpr const char* kSaveImageMsgEmptyPath =
    "SAVEIMAGE failed: empty path / 【画像保存】ファイルパスが空です。";
inline constexpr const char* kSaveImageMsgParentPath =
    "SAVEIMAGE failed: parent path not allowed / 【画像保存】親ディレクトリは指定できません。";
inline constexpr const char* kSaveImageMsgBadExtension =
    "SAVEIMAGE failed: unsupported extension / 【画像保存】未対応の拡張子です。";
inline constexpr const char* kSaveImageMsgReplace =
    "SAVEIMAGE failed: atomic replace error / 【画像保存】一時ファイルから保存先ファイルへの置き換えに失敗しました。保存先と権限を確認してください。";
inline constexpr const char* kSaveImageMsgTempReopen =
    "SAVEIMAGE failed: temp file reopen error / 【画像保存】一時ファイルを再オープンできません。";
inline constexpr const char* kSaveImageMsgStdout =
    "SAVEIMAGE failed: stdout write error / 【画像保存】標準出力への書き込みに失敗しました。";
inline constexpr const char* kSaveImageMsgMz256 =
    "SAVEIMAGE failed: MZ-2500 256-colour output requires 320x200 / "
    "【画像保存】MZ-2500の256色保存は320x200のみ対応です。";

// The writers, by format.
inline constexpr const char* kSaveImageMsgPngWrite =
    "SAVEIMAGE failed: PNG write error / 【画像保存】PNG の書き出しに失敗しました。";
inline constexpr const char* kSaveImageMsgBmpWrite =
    "SAVEIMAGE failed: BMP write error / 【画像保存】BMP の書き出しに失敗しました。";
inline constexpr const char* kSaveImageMsgTgaWrite =
    "SAVEIMAGE failed: TGA write error / 【画像保存】TGA の書き出しに失敗しました。";
inline constexpr const char* kSaveImageMsgJpegWrite =
    "SAVEIMAGE failed: JPEG write error / 【画像保存】JPEG の書き出しに失敗しました。";
inline constexpr const char* kSaveImageMsgPsdWrite =
    "SAVEIMAGE failed: PSD write error / 【画像保存】PSD の書き出しに失敗しました。";
inline constexpr const char* kSaveImageMsgMagWrite =
    "SAVEIMAGE failed: MAG write or post-write verification error / "
    "【画像保存】MAGの書き出し、または保存後検証に失敗しました。";
inline constexpr const char* kSaveImageMsgMz2500Write =
    "SAVEIMAGE failed: MZ-2500 GSAVE write or post-write verification error / "
    "【画像保存】MZ-2500 GSAVE形式の書き出し、または保存後検証に失敗しました。";
inline constexpr const char* kSaveImageMsgAvifNoCodec =
    "SAVEIMAGE failed: AVIF codec is not available on this macOS version / "
    "【画像保存】このmacOSではAVIF保存コーデックが利用できません。macOSのバージョン差により未対応の場合があります。";
inline constexpr const char* kSaveImageMsgAvifMacOnly =
    "SAVEIMAGE failed: AVIF save is supported on macOS only / 【画像保存】AVIF保存は現時点ではmacOSのみ対応です。";
inline constexpr const char* kSaveImageMsgAvifWrite =
    "SAVEIMAGE failed: AVIF write error / 【画像保存】AVIF の書き出しに失敗しました。";

// --- The function form's reasons ---------------------------------------------------------

inline constexpr const char* kSaveImageMsgSizeRangeReason = "image size out of range";
inline constexpr const char* kSaveImageMsgBufferTooSmallReason = "pixel buffer too small";
inline constexpr const char* kSaveImageMsgInvalidModeReason = "invalid pixel mode";
inline constexpr const char* kSaveImageMsgBadExtensionReason = "unsupported image extension";
inline constexpr const char* kSaveImageMsgMzWord =
    "unsupported MZ-2500 colour count or conversion mode / 【画像保存】未対応のMZ-2500色数または変換モードです。";
inline constexpr const char* kSaveImageMsgGifMode = "unsupported GIF mode / 【画像保存】未対応のGIF保存モードです。";
inline constexpr const char* kSaveImageMsgMagCompression =
    "unsupported MAG compression / 【画像保存】MAG保存は初期版では非圧縮のみ対応です。";
inline constexpr const char* kSaveImageMsgTiffCompression = "unsupported TIFF compression";
inline constexpr const char* kSaveImageMsgPsdFloatRle =
    "PSD 32bit float does not support RLE compression";
inline constexpr const char* kSaveImageMsgPsdCompression = "unsupported PSD compression";
inline constexpr const char* kSaveImageMsgAvifCompression =
    "unsupported AVIF compression / 【画像保存】AVIF保存では現時点で LOSSY のみ対応です。";
inline constexpr const char* kSaveImageMsgWebpMissing =
    "WebP support files are missing; re-transpile this program to regenerate them";
inline constexpr const char* kSaveImageMsgPngWriteReason = "PNG write error";
inline constexpr const char* kSaveImageMsgBmpWriteReason = "BMP write error";
inline constexpr const char* kSaveImageMsgTgaWriteReason = "TGA write error";
inline constexpr const char* kSaveImageMsgJpegWriteReason = "JPEG write error";
inline constexpr const char* kSaveImageMsgPsdWriteReason = "PSD write error";
inline constexpr const char* kSaveImageMsgGifWriteReason = "GIF write error";
inline constexpr const char* kSaveImageMsgTiffWriteReason = "TIFF write error";
// The temporary sibling that could not be made: kSaveImageMsgTempSiblingError takes it and the
// system's text for the error.
inline constexpr const char* kSaveImageMsgTempSibling = "temporary path allocation error";
inline constexpr const char* kSaveImageMsgTempSiblingError = "%s (%s)";
inline constexpr const char* kSaveImageMsgStdoutReason = "stdout image save failed";
// The reason of a failure that gave none; the tape files' and ZIP's reports say it too.
inline constexpr const char* kSaveImageMsgUnknownError = kSafeMsgUnknownError;

// --- The report and the log --------------------------------------------------------------

// The recorded error: path (kSaveImageMsgNoPath when none), the English reason, its Japanese
// detail. A reason "English / 【画像保存】Japanese" is cut at the tag.
inline constexpr const char* kSaveImageMsgFailedReport = "SAVEIMAGE failed: %s: %s / 【画像保存】%s";
inline constexpr const char* kSaveImageMsgNoPath = "(no path)";
inline constexpr const char* kSaveImageMsgJapaneseTag = " / 【画像保存】";
// The two log lines: line, kind (failed or notice), path, the English reason or the detail.
inline constexpr const char* kSaveImageLogFailed = "[Line %d] %s: %s | reason: %s";
inline constexpr const char* kSaveImageLogFailedJa = "[行 %d] %s: %s | 内容: %s";
inline constexpr const char* kSaveImageLogSaveFailed = "Save failed";
inline constexpr const char* kSaveImageLogNotice = "Notice";
inline constexpr const char* kSaveImageLogSaveFailedJa = "保存失敗";
inline constexpr const char* kSaveImageLogNoticeJa = "注意";

// The Japanese detail of a reason: the first row whose English text the reason contains,
// else kSaveImageMsgDetailFallback (none given: kSaveImageMsgNoDetail). Two rows share the
// detail of what this build or system cannot do.
inline constexpr const char* kSaveImageMsgNotSupportedJa =
    "この機能または指定は現在の環境では対応していません。";

// Reasons the picture and document outputs share (the detail rows below key on them).
inline constexpr const char* kSaveImageMsgNotPixelArray = "array is not a pixel array (missing width/height metadata)";
inline constexpr const char* kSaveImageMsgInvalidImageSize = "invalid image size";
inline constexpr const char* kSaveImageMsgHashNotFound = "hash not found";

struct SaveImageDetailRow {
  const char* english;
  const char* japanese;
};

inline constexpr SaveImageDetailRow kSaveImageDetailRows[] = {
    {kSaveImageMsgSizeRangeReason, "画像の幅または高さが保存可能な範囲を超えています。"},
    {"array is not a pixel array",
     "数値配列に画像の幅と高さの情報がありません。SCREENまたはLOADIMAGEで初期化したピクセル配列を指定してください。"},
    {kSaveImageMsgInvalidImageSize, "画像の幅または高さが不正です。"},
    {kSaveImageMsgBufferTooSmallReason, "指定した画像サイズに対して、数値配列のピクセル数が不足しています。"},
    {kSaveImageMsgInvalidModeReason, "ピクセルモードが不正です。0、1、2のいずれかを指定してください。"},
    {kSaveImageMsgTiffCompression, "TIFFの圧縮方式はNONEまたはLZWを指定してください。"},
    {kSaveImageMsgPsdFloatRle, "32bit float PSDではRLE圧縮を使用できません。NONEを指定してください。"},
    {kSaveImageMsgPsdCompression, "PSDの圧縮方式が未対応です。NONEまたはRLEを指定してください。"},
    {"unsupported WebP compression", "WebPの圧縮方式はLOSSY、LOSSLESS、NONEのいずれかを指定してください。"},
    {"WebP support files are missing",
     "WebP対応ファイルがありません。BASICプログラムを再トランスパイルして補助ファイルを再生成してください。"},
    {kSaveImageMsgBadExtensionReason, "保存先の拡張子に対応した画像形式がありません。"},
    {kSaveImageMsgTempSibling, "安全な保存に使用する一時ファイルのパスを準備できません。"},
    {kSafeMsgReplaceError,
     "一時ファイルから保存先ファイルへの置き換えに失敗しました。保存先と権限を確認してください。"},
    {kSaveImageMsgStdoutReason, "画像を標準出力へ書き出せません。"},
    {kSafeMsgEmptyPath, "保存先のファイルパスが空です。"},
    {"out of memory", "メモリ不足のため画像を保存できません。"},
    {"text element skipped on this platform",
     "このプラットフォームでは text 要素を PDF に出力できないため省略しました。線や図形は保存されています。"},
    {"unsupported SVG elements were ignored",
     "対応していない SVG 要素を省略しました。対応している線・図形要素は保存されています。"},
    {kSafeMsgLibDenied, "lib ディレクトリ内には書き込めません。別の保存先を指定してください。"},
    {kSafeMsgReadLockedSource, "読み込み専用として保護されている元ファイルには書き込めません。別名で保存してください。"},
    {"stdout not supported", "標準出力への保存には対応していません。出力ファイルのパスを指定してください。"},
    {kSaveImageMsgHashNotFound, "指定した SVG 連想配列が見つかりません。"},
    {"open error", "出力ファイルを開けません。保存先のパスと権限を確認してください。"},
    {"write error", "ファイルへの書き込みに失敗しました。空き容量、保存先、権限を確認してください。"},
    {"close error", "出力ファイルの確定に失敗しました。空き容量と保存先を確認してください。"},
    {"not supported", kSaveImageMsgNotSupportedJa},
    {"unsupported", kSaveImageMsgNotSupportedJa},
};
inline constexpr const char* kSaveImageMsgDetailFallback =
    "保存または読み込みの処理で問題が発生しました。上記の英語の詳細も確認してください。";
inline constexpr const char* kSaveImageMsgNoDetail = "詳細はありません。";
