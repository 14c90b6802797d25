// Texts of the FILTER commands, one place each: the fatal errors, then the notes of the
// parameters a filter held in range or a word it did not know (printf formats of the word).
#pragma once

// Shared by every filter (image_frame, filter_region).
inline constexpr const char* kFilterMsgNotPixelArray =
    "FILTER error: ピクセル配列ではない配列が指定されました。SCREEN等でピクセル配列に変換してください。";
// filter_cinemalook raises this for a negative width or height before it holds any parameter in
// range, so the fatal error comes ahead of that filter's notes. A zero size passes that test.
inline constexpr const char* kFilterMsgInvalidMeta =
    "FILTER failed: invalid image metadata / 【FILTER】画像メタ情報が不正です。";

// The plain sharpening's radius.
inline constexpr const char* kFilterMsgSharpRadius =
    "FILTER SHARP: radius must be finite and within the supported range";

// FILTER("減色").
inline constexpr const char* kFilterMsgReducePaletteRequired =
    "FILTER(\"減色\") failed: palette image required / 【FILTER】減色のパレット指定にはピクセル配列が必要です。";
// Speaks of a palette image without one valid colour, while kFilterMsgReducePaletteEmpty speaks of
// the palette itself, so the two texts stay separate.
inline constexpr const char* kFilterMsgReduceNoColors =
    "FILTER(\"減色\") failed: palette image has no colors / 【FILTER】パレット画像に有効な色がありません。";
inline constexpr const char* kFilterMsgReducePaletteEmpty =
    "FILTER(\"減色\") failed: palette is empty / 【FILTER】減色用パレットが空です。";
// An unsupported reduction mode is among the fatal texts, unlike the unknown words further down,
// whose notes name the fallback used instead.
inline constexpr const char* kFilterMsgReduceUnsupportedMode =
    "FILTER(\"減色\") failed: unsupported mode / 【FILTER】未対応の減色方式です。";

// Spherize (球面) and twirl (渦巻).
inline constexpr const char* kFilterMsgSpherizeColor =
    "FILTER failed: COLOR mode requires [R,G,B,A] / 【FILTER】球面の COLOR/色/カラー 指定時は [R,G,B,A] が必要です。";
// The English half is the same as in kFilterMsgSpherizeColor; only the Japanese half names the
// effect, so keep 渦巻 here and 球面 there.
inline constexpr const char* kFilterMsgTwirlColor =
    "FILTER failed: COLOR mode requires [R,G,B,A] / 【FILTER】渦巻の COLOR/色/カラー 指定時は [R,G,B,A] が必要です。";
// The Japanese half also asks for a finite value, so the text covers NaN and infinity as well as
// zero and negative radii.
inline constexpr const char* kFilterMsgTwirlRadius =
    "FILTER failed: radius must be greater than zero / 【FILTER】渦巻の radius は 0 より大きい有限値を指定してください。";

// MOSAIC.
inline constexpr const char* kFilterMsgMosaicSize =
    "FILTER(MOSAIC) block size must be positive / 【モザイク】ブロックサイズは正の数で指定してください。";

// INTERLACE.
inline constexpr const char* kFilterMsgInterlaceNextNotPixels =
    "FILTER(INTERLACE) nextFrame must be a pixel array / "
    "【FILTER】INTERLACE の nextFrame にはピクセル配列を指定してください。";
// The two literals join into one string; the space after the slash in the first is the only gap
// between the languages.
inline constexpr const char* kFilterMsgInterlaceSizeMismatch =
    "FILTER(INTERLACE) source and nextFrame must have the same size / "
    "【FILTER】INTERLACE の src() と nextFrame() は同じサイズである必要があります。";
inline constexpr const char* kFilterMsgInterlaceNextTooSmall =
    "FILTER(INTERLACE) nextFrame pixel buffer too small / "
    "【FILTER】INTERLACE の nextFrame() のピクセル数が不足しています。";

// The notes. A word note takes the word given.
inline constexpr const char* kFilterNoteBacklightStrength =
    "[NOTE] FILTER(\"逆光\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
// The backlight strengths have one text per parameter, so the log tells which was held, where
// kFilterNoteCinemaStrength covers two at once.
inline constexpr const char* kFilterNoteBacklightHalo =
    "[NOTE] FILTER(\"逆光\") の haloStrength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteBacklightGhost =
    "[NOTE] FILTER(\"逆光\") の ghostStrength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteBacklightRing =
    "[NOTE] FILTER(\"逆光\") の ringStrength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
// The single %s takes the word as given. Keep exactly one conversion in a word note, and keep the
// fallback named here equal to the one the filter runs.
inline constexpr const char* kFilterNoteBacklightMode =
    "[NOTE] FILTER(\"逆光\") の mode$ \"%s\" には未対応です。このため SCREEN 扱いで処理しました。";
inline constexpr const char* kFilterNoteBacklightPreset =
    "[NOTE] FILTER(\"逆光\") の preset$ \"%s\" には未対応です。このため CLASSIC 扱いで処理しました。";
inline constexpr const char* kFilterNoteBacklightLens =
    "[NOTE] FILTER(\"逆光\") の lens$ \"%s\" には未対応です。このため NORMAL 扱いで処理しました。";
// This range is signed, -100 to 100, so a negative strength is valid here though it is out of
// range for the backlight.
inline constexpr const char* kFilterNoteSpherizeStrength =
    "[NOTE] FILTER(\"球面\") の strength は -100〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteSpherizeMode =
    "[NOTE] FILTER(\"球面\") の mode$ \"%s\" には未対応です。このため NORMAL 扱いで処理しました。";
inline constexpr const char* kFilterNoteSpherizeBackground =
    "[NOTE] FILTER(\"球面\") の bgMode$ \"%s\" には未対応です。このため TRANSPARENT 扱いで処理しました。";
inline constexpr const char* kFilterNoteTwirlBackground =
    "[NOTE] FILTER(\"渦巻\") の bgMode$ \"%s\" には未対応です。このため TRANSPARENT 扱いで処理しました。";
// filter_find_edges writes this after the pixels, when parse_edge_lines gave -1. BLACK is true
// because only kEdgeWhite selects white lines: the word "RED" gives -1, and every pixel becomes m
// - e * m.
inline constexpr const char* kFilterNoteEdgeMode =
    "[NOTE] FILTER(\"輪郭検出\") の mode$ \"%s\" には未対応です。このため BLACK 扱いで処理しました。";
// Logged once however many of the two values were held: strength 120 and satStrength -150 become
// 100 and -100 with one note. It goes straight to log_note with no word, so it has no %s.
inline constexpr const char* kFilterNoteCinemaStrength =
    "[NOTE] FILTER(\"CINEMALOOK\") の strength は 0〜100、satStrength は -100〜100 を指定してください。このため範囲内に丸めて処理しました。";
// filter_cinemalook replaces the -1 of an unknown preset with kCinemaClassic before cinema_grade
// indexes its table, which is the fallback this text promises.
inline constexpr const char* kFilterNoteCinemaPreset =
    "[NOTE] FILTER(\"CINEMALOOK\") の preset$ \"%s\" には未対応です。このため CLASSIC 扱いで処理しました。";
// CINEMALOOK's grain stays inside this range: for strengths 0 to 100 it hands filter_tvnoise 6 to
// 18 and 18 to 38, beside the seed 1.
inline constexpr const char* kFilterNoteTvNoiseStrength =
    "[NOTE] FILTER(\"TVNOISE\") の strength と density は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteFilmNoiseStrength =
    "[NOTE] FILTER(\"FILMNOISE\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteFilmNoiseMode =
    "[NOTE] FILTER(\"FILMNOISE\") の mode$ \"%s\" には未対応です。このため CLASSIC 扱いで処理しました。";
inline constexpr const char* kFilterNoteNtscStrength =
    "[NOTE] FILTER(\"NTSCカラー\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
// The two limits differ: strength has both ends, while range has only the lower bound 0.
inline constexpr const char* kFilterNoteColorBleedStrength =
    "[NOTE] FILTER(\"COLORBLEED\") の strength は 0〜100、range は 0 以上を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteColorBleedDirection =
    "[NOTE] FILTER(\"COLORBLEED\") の dir$ \"%s\" には未対応です。このため H 扱いで処理しました。";
inline constexpr const char* kFilterNoteInterlaceStrength =
    "[NOTE] FILTER(\"インターレース\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteInterlaceMode =
    "[NOTE] FILTER(\"インターレース\") の mode$ \"%s\" には未対応です。このため MIX 扱いで処理しました。";
inline constexpr const char* kFilterNoteCrtNtscStrength =
    "[NOTE] FILTER(\"CRTNTSC\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
inline constexpr const char* kFilterNoteRfVideoStrength =
    "[NOTE] FILTER(\"RFVIDEO\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。";
