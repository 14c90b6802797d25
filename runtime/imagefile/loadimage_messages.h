// Texts of LOADIMAGE, one place each: the fatal errors, the recoverable failures it records,
// the decoders' reasons a failed decode reports (kLoadImageMsgDecode takes the reason), and
// the log lines of a failed load.
#pragma once

// --- Fatal errors ------------------------------------------------------------------------

inline constexpr const char* kLoadImageMsgInvalidMode =
    "LOADIMAGE failed: invalid pixel mode / 【画像読込】ピクセルモードが不正です。";
inline constexpr const char* kLoadImageMsgSizeOverflow =
    "LOADIMAGE failed: size overflow / 【画像読込】画像サイズが大きすぎます。";
inline constexpr const char* kLoadImageMsgInvalidSize =
    "LOADIMAGE failed: invalid image size / 【画像読込】画像サイズが不正です。";
inline constexpr const char* kLoadImageMsgOutOfMemory =
    "LOADIMAGE failed: out of memory / 【画像読込】メモリ不足です。";
inline constexpr const char* kLoadImageMsgAvifNoCodec =
    "LOADIMAGE failed: AVIF codec is not available on this macOS version / "
    "【画像読込】このmacOSではAVIF読込コーデックが利用できません。macOSのバージョン差により未対応の場合があります。";
inline constexpr const char* kLoadImageMsgAvifMacOnly =
    "LOADIMAGE failed: AVIF is supported on macOS only / 【画像読込】AVIF読込は現時点ではmacOSのみ対応です。";
inline constexpr const char* kLoadImageMsgAvifDecode =
    "LOADIMAGE failed: AVIF decode error / 【画像読込】AVIF画像の読み込みに失敗しました。";
inline constexpr const char* kLoadImageMsgHeifNoCodec =
    "LOADIMAGE failed: HEIF extension codec is not available / 【画像読込】HEIF拡張コーデックが利用できません。";
inline constexpr const char* kLoadImageMsgHeifNoOs =
    "LOADIMAGE failed: HEIF is not supported on this OS / 【画像読込】このOSではHEIF/HEIC読込に未対応です。";
inline constexpr const char* kLoadImageMsgHeifDecode =
    "LOADIMAGE failed: HEIF decode error / 【画像読込】HEIF画像の読み込みに失敗しました。";
inline constexpr const char* kLoadImageMsgWebp =
    "LOADIMAGE failed: WebP support is not compiled into this program / "
    "【画像読込】このプログラムには WebP 読み込み機能が組み込まれていません。";
inline constexpr const char* kLoadImageMsgStdinRead =
    "LOADIMAGE failed: stdin read error / 【画像読込】標準入力の読み込みに失敗しました。";
inline constexpr const char* kLoadImageMsgStdinEmpty =
    "LOADIMAGE failed: stdin is empty / 【画像読込】標準入力に画像データがありません。";
inline constexpr const char* kLoadImageMsgTempOpen =
    "LOADIMAGE failed: temp file open error / 【画像読込】一時ファイルを開けません。";
inline constexpr const char* kLoadImageMsgTempWrite =
    "LOADIMAGE failed: temp file write error / 【画像読込】一時ファイルへの書き込みに失敗しました。";

// --- Recoverable failures ----------------------------------------------------------------

inline constexpr const char* kLoadImageMsgEmptyPath =
    "LOADIMAGE failed: empty path / 【画像読込】画像のパスが空です。";
inline constexpr const char* kLoadImageMsgUnresolved =
    "LOADIMAGE failed: image path could not be resolved / 【画像読込】画像のパスを解決できません。";
inline constexpr const char* kLoadImageMsgBadExtension =
    "LOADIMAGE failed: unsupported image extension / 【画像読込】未対応の画像拡張子です。";
// Holds a single %s, so it needs a formatting call with one string argument. With the reason
// "outofdata" the English half becomes "LOADIMAGE failed: outofdata". The MAG reasons further down
// already carry both languages, so with one of them the Japanese wording comes from both texts.
inline constexpr const char* kLoadImageMsgDecode = "LOADIMAGE failed: %s / 【画像読込】画像のデコードに失敗しました。";

// --- The decoders' reasons ---------------------------------------------------------------

// The checks before the general decoder, in its own words for the same flaws.
inline constexpr const char* kLoadImageMsgJpegHuffman = "bad DHT header";
inline constexpr const char* kLoadImageMsgPngData = "outofdata";
inline constexpr const char* kLoadImageMsgPnmHeader = "Corrupt PPM";
inline constexpr const char* kLoadImageMsgFileTooLarge = "file too large";
inline constexpr const char* kLoadImageMsgChannelCount = "bad channel count";
inline constexpr const char* kLoadImageMsgDecodeError = "decode error";

// The MAG reader.
inline constexpr const char* kLoadImageMsgMagDecode = "MAG decode error";
// Chosen when the eight signature bytes do not match but the first six read MAKI01; other
// mismatches get the signature text below.
inline constexpr const char* kLoadImageMsgMagMaki01 =
    "MAKI01/MKI is not supported / 旧MAKI01・MKI形式には対応していません";
// Also covers a null buffer and input shorter than eight bytes, unless six or seven bytes are
// there and start with MAKI01.
inline constexpr const char* kLoadImageMsgMagSignature =
    "invalid MAKI02 signature / MAKI02シグネチャーがありません";
// Shared by two cases: no 0x1A byte follows the signature, or fewer than 32 bytes remain after it.
inline constexpr const char* kLoadImageMsgMagHeader =
    "MAG comment terminator or header is missing / MAGコメント終端またはヘッダーがありません";
// Reported when the byte right after the comment's 0x1A is not zero.
inline constexpr const char* kLoadImageMsgMagMarker =
    "invalid MAG header marker / MAGヘッダー開始マーカーが不正です";
// Tied to machine code 0x03 with a flag byte of 0x24, 0x34 or 0x44; other flag bytes of that
// machine go on to the normal decoding.
inline constexpr const char* kLoadImageMsgMagYjk =
    "MSX2+ YJK MAG is not supported / MSX2+ YJK形式のMAGには対応していません";
// Reported when an end coordinate is smaller than its start. Equal values are valid and mean one
// pixel, because the ends are inclusive.
inline constexpr const char* kLoadImageMsgMagCoordinates =
    "invalid MAG image coordinates / MAG画像座標が不正です";
inline constexpr const char* kLoadImageMsgMagTooLarge = "MAG image is too large / MAG画像サイズが大きすぎます";
// Covers flag A starting inside the header or palette, streams out of order, and a pixel stream
// starting past the end of the file.
inline constexpr const char* kLoadImageMsgMagOffsets =
    "invalid MAG stream offsets / MAGデータのオフセットが不正です";
// Reported before any allocation when the gap between flag A and flag B has less than one bit per
// 4-byte unit.
inline constexpr const char* kLoadImageMsgMagFlagA =
    "MAG flag A stream is truncated / MAGのFlag Aデータが途中で切れています";
// Flag B ends where the pixel stream starts; this is the reason when a set flag A bit asks for a
// byte beyond that.
inline constexpr const char* kLoadImageMsgMagFlagB =
    "MAG flag B stream is truncated / MAGのFlag Bデータが途中で切れています";
// A literal takes two bytes, so a single leftover byte is reported as truncation too.
inline constexpr const char* kLoadImageMsgMagPixels =
    "MAG color index stream is truncated / MAGの画素データが途中で切れています";
// Reported when a copy would start before the first byte of the plane, as any copy nibble at the
// very first position does.
inline constexpr const char* kLoadImageMsgMagCopy =
    "MAG copy reference is invalid / MAG圧縮データの参照先が不正です";
inline constexpr const char* kLoadImageMsgMagPlaneMemory =
    "out of memory while decoding MAG / MAG展開用のメモリを確保できません";
// Kept apart from the text above because this buffer is requested after the plane is decoded, and
// at four doubles per pixel it is far larger.
inline constexpr const char* kLoadImageMsgMagSampleMemory =
    "out of memory while expanding MAG pixels / MAG画素展開用のメモリを確保できません";

// --- The log -----------------------------------------------------------------------------

// A failed load: line and path; a failed decode also its reason (kLoadImageMsgDecodeError and
// kLoadImageLogDecodeReasonJa when none).
inline constexpr const char* kLoadImageLogFailed = "[Line %d] Load failed: %s";
// Takes the line and then the path, in the order of the English text, so one argument list serves
// both languages.
inline constexpr const char* kLoadImageLogFailedJa =
    "[行 %d] 読み込み失敗: %s | 内容: 画像ファイルを読み込めません。ファイルのパス、形式、権限を確認してください。";
inline constexpr const char* kLoadImageLogDecodeFailed = "[Line %d] Load failed: %s | reason: %s";
// The order is line, path, reason; %d must stay matched with an int, so reorder the arguments
// together with the text.
inline constexpr const char* kLoadImageLogDecodeFailedJa = "[行 %d] 読み込み失敗: %s | 内容: %s";
inline constexpr const char* kLoadImageLogDecodeReasonJa = "画像のデコードに失敗しました。";
