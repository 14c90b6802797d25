// Texts of the room's small command families, one place each: FFT, IFFT and FFT_VIEW.
#pragma once

// --- FFT ----------------------------------------------------------------------------------

inline constexpr const char* kFftMsgMissingMeta =
    "FFT failed: missing SCREEN metadata / 【FFT】SCREEN または LOADIMAGE で初期化された画像配列が必要です。";
// The Japanese half says that it is the internal buffer that is too large, not the picture as the
// user sees it.
inline constexpr const char* kFftMsgSizeOverflow =
    "FFT failed: size overflow / 【FFT】内部バッファサイズが大きすぎます。";
inline constexpr const char* kFftMsgOutOfMemory = "FFT failed: out of memory / 【FFT】メモリ不足です。";

// --- IFFT ---------------------------------------------------------------------------------

inline constexpr const char* kIfftMsgMissingMeta =
    "IFFT failed: missing FFT metadata / 【逆FFT】FFT 済みの複素配列が必要です。";
// Kept apart from the missing-metadata text: that one asks for an array that went through FFT,
// this one says the array has too few elements.
inline constexpr const char* kIfftMsgBufferTooSmall =
    "IFFT failed: complex buffer too small / 【逆FFT】複素配列サイズが不足しています。";
inline constexpr const char* kIfftMsgOutOfMemory = "IFFT failed: out of memory / 【逆FFT】メモリ不足です。";
// The Japanese half calls the image size invalid, which is wider than the overflow named in
// English.
inline constexpr const char* kIfftMsgImageSize =
    "IFFT failed: image size overflow / 【逆FFT】画像サイズが不正です。";

// --- FFT_VIEW -----------------------------------------------------------------------------

inline constexpr const char* kFftViewMsgMissingMeta =
    "FFT_VIEW failed: missing FFT metadata / 【スペクトル表示】FFT 済みの複素配列が必要です。";
// Same condition as kIfftMsgBufferTooSmall under another prefix, so the user can tell which
// command stopped.
inline constexpr const char* kFftViewMsgBufferTooSmall =
    "FFT_VIEW failed: complex buffer too small / 【スペクトル表示】複素配列サイズが不足しています。";
inline constexpr const char* kFftViewMsgOutOfMemory =
    "FFT_VIEW failed: out of memory / 【スペクトル表示】メモリ不足です。";
