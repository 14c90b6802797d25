// Texts of the IMAGE commands, one place each: the checks every image operation shares,
// then those of each operation. The width and height getters of an image report with
// SAVEIMAGE's text (kSaveImageMsgMissingMeta), as they always have.
#pragma once

// Shared by every operation (image_numbers, image_frame).
inline constexpr const char* kImageMsgInvalidMeta =
    "IMAGE failed: invalid image metadata / 【IMAGE】画像メタ情報が不正です。";
inline constexpr const char* kImageMsgMissingMeta =
    "IMAGE failed: missing SCREEN metadata / 【IMAGE】SCREEN または LOADIMAGE で初期化された画像配列が必要です。";
// Palette extraction raises this when pix_usable_element_count is below width * height * 4: a 10 x
// 10 picture needs 400 usable elements.
inline constexpr const char* kImageMsgBufferTooSmall =
    "IMAGE failed: pixel buffer too small / 【IMAGE】画像配列のピクセル数が不足しています。";
// Raised by image_buffer_size_checked_base when image_size_fits refuses. With base 0 the room is
// 536870911 pixels, so 16383 x 32768 passes and 16384 x 32768 does not. A width or height below 1
// gets this text too.
inline constexpr const char* kImageMsgSizeRange =
    "IMAGE failed: image size out of range / 【IMAGE】画像サイズが処理可能な範囲を超えています。";
// Belongs to the 64-bit guards, which run after the int32 limit has been tested, so a size that is
// merely too large is reported with kImageMsgSizeRange instead.
inline constexpr const char* kImageMsgBufferRange =
    "IMAGE failed: image buffer size out of range / 【IMAGE】画像バッファサイズが処理可能な範囲を超えています。";
inline constexpr const char* kImageMsgNonFinite =
    "IMAGE failed: non-finite parameter / 【IMAGE】有限の数値を指定してください。";
// The range is tested before truncation, so image_coord_trunc refuses 2147483647.5 although its
// truncated value would fit in int32.
inline constexpr const char* kImageMsgCoordinate =
    "IMAGE failed: coordinate out of range / 【IMAGE】座標が処理可能な範囲を超えています。";
inline constexpr const char* kImageMsgOutOfMemory = "IMAGE failed: out of memory / 【IMAGE】メモリ不足です。";
inline constexpr const char* kSaveImageMsgMissingMeta =
    "SAVEIMAGE failed: missing SCREEN metadata / 【画像保存】SCREEN で初期化された配列ではありません。";

// IMAGE("ASCIIART").
inline constexpr const char* kImageMsgAsciiArtMissingMeta =
    "IMAGE(\"ASCIIART\") failed: missing image metadata / "
    "【IMAGE】ASCIIART は SCREEN または LOADIMAGE されたピクセル配列に対してのみ使用できます。";
// Finiteness needs a test of its own: an infinity is greater than zero, and a NaN compares false
// with everything, so a plain "<= 0" test would let both through.
inline constexpr const char* kImageMsgAsciiArtNotFinite =
    "IMAGE(\"ASCIIART\") failed: cols/rows must be finite / 【IMAGE】ASCIIART の列数と行数には有限値を指定してください。";
// The two literals are joined with nothing between them, so the space after the slash is part of
// the text and has to stay.
inline constexpr const char* kImageMsgAsciiArtNotPositive =
    "IMAGE(\"ASCIIART\") failed: cols/rows must be greater than zero / "
    "【IMAGE】ASCIIART の列数と行数は 1 以上を指定してください。";
inline constexpr const char* kImageMsgAsciiArtEmptyChars =
    "IMAGE(\"ASCIIART\") failed: chars$ is empty / 【IMAGE】ASCIIART の濃度文字列は空にできません。";
// The Japanese half spells out the mode words while the English half does not. A change to the
// accepted words has to be repeated in this list.
inline constexpr const char* kImageMsgAsciiArtMode =
    "IMAGE(\"ASCIIART\") failed: unsupported mode$ / "
    "【IMAGE】ASCIIART の mode$ には PLAIN / ANSI / ANSI256 / ANSI16 / ANSI_BG / ANSI256_BG / ANSI16_BG を指定してください。";
inline constexpr const char* kImageMsgAsciiArtOutOfMemory =
    "IMAGE(\"ASCIIART\") failed: out of memory / 【IMAGE】ASCIIART でメモリ不足です。";

// IMAGE("パレット抽出").
inline constexpr const char* kImageMsgPaletteUnsupportedCount =
    "IMAGE(\"パレット抽出\") failed: unsupported color count / 【IMAGE】未対応の色数です。";
// Raised before store_palette_array runs, so the target array has not been dimensioned or written
// when this error appears.
inline constexpr const char* kImageMsgPaletteOutOfMemory =
    "IMAGE(\"パレット抽出\") failed: out of memory / 【IMAGE】パレット抽出用メモリを確保できません。";

// The channel operations: copy when the QR text cannot be duplicated, merge for a picture
// beyond 1073741823 elements.
inline constexpr const char* kImageMsgCopyOutOfMemory =
    "IMAGE copy out of memory / 【IMAGE】QRテキストコピー用メモリを確保できません。";
inline constexpr const char* kImageMsgSizeOverflow =
    "IMAGE failed: size overflow / 【IMAGE】画像サイズが大きすぎます。";

// The histogram graph beyond 1073741823 elements.
inline constexpr const char* kImageMsgOutputTooLarge =
    "IMAGE failed: output image too large / 【IMAGE】出力画像が大きすぎます。";

// TRIM, compose and tile.
inline constexpr const char* kImageMsgTrimMode =
    "IMAGE failed: invalid TRIM mode / 【IMAGE】トリミングの基準モードが不正です。";
inline constexpr const char* kImageMsgComposeLayers =
    "IMAGE compose failed: missing layers / 【IMAGE】合成するレイヤーが指定されていません。";
inline constexpr const char* kImageMsgComposeMode =
    "IMAGE compose failed: invalid draw mode / 【IMAGE】合成モードが不正です。";
// NULL is carried as a NaN, which a finiteness test would also catch. This text can appear only if
// NULL is tested before kImageMsgTileInfinite's condition.
inline constexpr const char* kImageMsgTileNull =
    "IMAGE tile failed: tileX and tileY cannot be NULL / 【IMAGE】タイルの横倍率と縦倍率に NULL は使えません。";
inline constexpr const char* kImageMsgTileInfinite =
    "IMAGE tile failed: tileX and tileY must be finite numbers / "
    "【IMAGE】タイルの横倍率と縦倍率には有限の数値を指定してください。";
// The wording rules out zero alone; it says nothing against negative factors.
inline constexpr const char* kImageMsgTileZero =
    "IMAGE tile failed: tileX and tileY cannot be zero / 【IMAGE】タイルの横倍率と縦倍率に 0 は使えません。";

// Rotation, 3DROTATE and FREETRANSFORM.
inline constexpr const char* kImageMsgInterpolation =
    "IMAGE failed: invalid interpolation / 【IMAGE】補間方法が不正です。";
inline constexpr const char* kImageMsgSizeMode =
    "IMAGE failed: invalid size mode / 【IMAGE】サイズモードが不正です。";
inline constexpr const char* kImageMsg3dBackground =
    "IMAGE failed: invalid 3DROTATE background mode / 【IMAGE】3D回転の非描画部分の処理方法が不正です。";
inline constexpr const char* kImageMsgFreeBackground =
    "IMAGE failed: invalid FREETRANSFORM background mode / 【IMAGE】自由変形の非描画部分の処理方法が不正です。";
// Four values are asked for because a pixel has kImageChannels = 4 elements, alpha included.
inline constexpr const char* kImageMsgBackgroundColor =
    "IMAGE failed: COLOR mode requires [R,G,B,A] / 【IMAGE】COLOR/色/カラー 指定時は [R,G,B,A] が必要です。";
inline constexpr const char* kImageMsg3dSingular =
    "IMAGE failed: 3D transform is singular / 【IMAGE】3D回転の変換行列が特異状態です。";
// Differs from kImageMsgFreeSingular in the stage that fails: here the four points give no matrix
// at all.
inline constexpr const char* kImageMsgFreePointsSingular =
    "IMAGE failed: free transform points are singular / 【IMAGE】自由変形の4点座標から変換行列を作成できません。";
// Here a matrix was obtained from the points but is itself singular, meaning that it has no
// inverse.
inline constexpr const char* kImageMsgFreeSingular =
    "IMAGE failed: free transform is singular / 【IMAGE】自由変形の変換行列が特異状態です。";
