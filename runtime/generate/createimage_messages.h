// Fatal texts and notes of the CREATEIMAGE commands, one place each. The parameter
// messages that follow the common pattern are the four formats gen_fail_parameter
// (createimage_common.h) chooses from by rule.
#pragma once

// The common parameter rules (%s: the parameter's name, twice).
inline constexpr const char* kGenMsgParamFinite =
    "CREATEIMAGE failed: %s must be a finite number / 【CREATEIMAGE】%s には有限の数値を指定してください。";
// Second entry of the format table in gen_fail_parameter. Zero itself breaks this rule, and the
// Japanese half also asks for a finite value.
inline constexpr const char* kGenMsgParamAboveZero =
    "CREATEIMAGE failed: %s must be greater than zero / "
    "【CREATEIMAGE】%s は 0 より大きい有限値を指定してください。";
// Third entry of the format table; zero is accepted. Like the others it needs exactly two %s,
// because the name is passed once for each language half.
inline constexpr const char* kGenMsgParamZeroOrMore =
    "CREATEIMAGE failed: %s must be 0 or greater / 【CREATEIMAGE】%s は 0 以上を指定してください。";
// Fourth and last entry of the format table. A new rule needs a new enum value and a new entry at
// the same position.
inline constexpr const char* kGenMsgParamOneOrMore =
    "CREATEIMAGE failed: %s must be 1 or greater / 【CREATEIMAGE】%s は 1 以上を指定してください。";

// Raised by gen_find_target when width or height is negative, ahead of the test for a missing
// size.
inline constexpr const char* kGenMsgInvalidMeta =
    "CREATEIMAGE failed: invalid image metadata / 【CREATEIMAGE】画像メタ情報が不正です。";
// Raised when neither size is negative but one is 0, for example width 0 with height 100.
inline constexpr const char* kGenMsgMissingMeta =
    "CREATEIMAGE failed: missing SCREEN metadata / "
    "【CREATEIMAGE】SCREEN または LOADIMAGE で初期化された画像配列が必要です。";
// Raised when the usable elements are fewer than width * height * 4; a 100 x 50 picture needs
// 20000.
inline constexpr const char* kGenMsgBufferTooSmall =
    "CREATEIMAGE failed: pixel buffer too small / "
    "【CREATEIMAGE】画像配列のピクセル数が不足しています。";
// Shared by the rounding, floor and ceiling conversions, so it names no parameter. A wheel whose
// right edge is at 3000000000 stops here while its box is computed.
inline constexpr const char* kGenMsgIntRange =
    "CREATEIMAGE failed: integer value out of range / "
    "【CREATEIMAGE】整数に変換する値が範囲外です。";
// Belongs to the 64-bit conversion: a count of 3000000000 passes there, though it would fail as an
// int32.
inline constexpr const char* kGenMsgCountRange =
    "CREATEIMAGE failed: count out of range / 【CREATEIMAGE】反復回数が整数の範囲外です。";
// Covers more than its wording: gen_check_point_count also raises it for a negative or non-finite
// capacity.
inline constexpr const char* kGenMsgPointBuffer =
    "CREATEIMAGE failed: point buffer too large / "
    "【CREATEIMAGE】座標バッファのサイズが大きすぎます。";

// Gradients.
inline constexpr const char* kGenMsgLinearPoints =
    "CREATEIMAGE failed: x1, y1, x2, y2 must be finite numbers / "
    "【CREATEIMAGE】x1, y1, x2, y2 には有限の数値を指定してください。";
// Six numbers make a stop here, position x,y and then r,g,b,a, so the least accepted by this rule
// is 12 elements.
inline constexpr const char* kGenMsgLinearStopsCount =
    "CREATEIMAGE failed: stops array must contain x,y,r,g,b,a repeated at least twice / "
    "【CREATEIMAGE】stops 配列は x,y,r,g,b,a の6要素を2組以上並べて指定してください。";
// Names no gradient and no stop layout, so the same text fits the six-number and the five-number
// stops.
inline constexpr const char* kGenMsgStopsNumeric =
    "CREATEIMAGE failed: stops array must be numeric / "
    "【CREATEIMAGE】stops 配列には数値のみ指定してください。";
inline constexpr const char* kGenMsgRadialCircles =
    "CREATEIMAGE failed: cx, cy, r1, r2 must be finite numbers / "
    "【CREATEIMAGE】cx, cy, r1, r2 には有限の数値を指定してください。";
// Differs from kGenMsgWheelCentre only in the English half, \"cx, cy\" against \"cx and cy\";
// merging them would change a text users see.
inline constexpr const char* kGenMsgCentre =
    "CREATEIMAGE failed: cx, cy must be finite numbers / "
    "【CREATEIMAGE】cx, cy には有限の数値を指定してください。";
// Five numbers make a stop, led by a radius instead of a point, so two stops take 10 elements.
inline constexpr const char* kGenMsgRadialStopsCount =
    "CREATEIMAGE failed: stops array must contain radius,r,g,b,a repeated at least twice / "
    "【CREATEIMAGE】stops 配列は radius,r,g,b,a の5要素を2組以上並べて指定してください。";
inline constexpr const char* kGenMsgEllipse =
    "CREATEIMAGE failed: cx, cy, rx, ry must be finite numbers / "
    "【CREATEIMAGE】cx, cy, rx, ry には有限の数値を指定してください。";
// Also five numbers for each stop, but the first is t, so the radial text cannot stand in for it.
inline constexpr const char* kGenMsgEllipticalStopsCount =
    "CREATEIMAGE failed: stops array must contain t,r,g,b,a repeated at least twice / "
    "【CREATEIMAGE】stops 配列は t,r,g,b,a の5要素を2組以上並べて指定してください。";

// Colour wheel.
inline constexpr const char* kGenMsgWheelCentre =
    "CREATEIMAGE failed: cx and cy must be finite numbers / "
    "【CREATEIMAGE】cx, cy には有限の数値を指定してください。";
// Covers a NULL, NaN, infinite, zero or negative radius. The wheel has no repair for radius,
// unlike value and innerRadius.
inline constexpr const char* kGenMsgWheelRadius =
    "CREATEIMAGE failed: radius must be greater than zero / "
    "【CREATEIMAGE】radius には 0 より大きい有限値を指定してください。";
// Raised only for a NULL or non-finite value. A finite 1.5 gets kGenNoteWheelValueHigh and is
// drawn as 1.
inline constexpr const char* kGenMsgWheelValue =
    "CREATEIMAGE failed: value must be a finite number / "
    "【CREATEIMAGE】value には有限の数値を指定してください。";
inline constexpr const char* kGenMsgWheelStartAngle =
    "CREATEIMAGE failed: startAngle must be a finite number / "
    "【CREATEIMAGE】startAngle には有限の数値を指定してください。";
// A finite innerRadius never ends here: -5 becomes 0 and one above radius becomes radius, each
// with its own note.
inline constexpr const char* kGenMsgWheelInnerRadius =
    "CREATEIMAGE failed: innerRadius must be a finite number / "
    "【CREATEIMAGE】innerRadius には有限の数値を指定してください。";

// Notes of the gradients' spread word (%s: the word given).
inline constexpr const char* kGenNoteLinearSpread =
    "[NOTE] CREATEIMAGE(\"線形グラデーション\") の mode$ \"%s\" は未対応です。このため CLAMP "
    "扱いで処理しました。";
// The gradient's title is part of the text, which is why each gradient has its own template. The
// one %s takes the spread word.
inline constexpr const char* kGenNoteRadialSpread =
    "[NOTE] CREATEIMAGE(\"円形グラデーション\") の mode$ \"%s\" は未対応です。このため CLAMP "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteEllipticalSpread =
    "[NOTE] CREATEIMAGE(\"楕円形グラデーション\") の mode$ \"%s\" は未対応です。このため CLAMP "
    "扱いで処理しました。";

// Notes of the colour wheel.
inline constexpr const char* kGenNoteWheelMode =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の mode$ \"%s\" には未対応です。このため HSV "
    "扱いで処理しました。";
// The fallback named in the text must agree with the one passed to gen_parse_word, here
// kGenWheelOuterTransparent. The fixed text takes about 140 of the 255 bytes a note can hold, so a
// word much longer than 110 bytes pushes the end of the sentence out.
inline constexpr const char* kGenNoteWheelOuter =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の outerMode$ \"%s\" には未対応です。このため "
    "TRANSPARENT 扱いで処理しました。";
// CCW matches the fallback sign of 1 given with this note; changing one means changing the other.
inline constexpr const char* kGenNoteWheelDir =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の dir$ \"%s\" には未対応です。このため CCW "
    "扱いで処理しました。";
// KEEPSAT matches the fallback kGenWheelRingKeepSat. NULL or an empty word picks the same mode
// without this note.
inline constexpr const char* kGenNoteWheelRing =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の ringMode$ \"%s\" には未対応です。このため "
    "KEEPSAT 扱いで処理しました。";
// Holds no conversion and is passed as the argument of a plain \"%s\" format. It is written for
// values below 0; exactly 0 passes silently.
inline constexpr const char* kGenNoteWheelValueLow =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の value は 0.0 未満を指定できません。このため 0.0 "
    "扱いで処理しました。";
// Written for values above 1, so exactly 1 gives no note.
inline constexpr const char* kGenNoteWheelValueHigh =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の value は 1.0 を超えられません。このため 1.0 "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteWheelInnerLow =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の innerRadius は 0 未満を指定できません。このため 0 "
    "扱いで処理しました。";
// Written when innerRadius is above radius; equal values pass silently. The clamp uses the
// caller's radius, so the text names the parameter instead of a number.
inline constexpr const char* kGenNoteWheelInnerHigh =
    "[NOTE] CREATEIMAGE(\"カラーホイール\") の innerRadius は radius を超えられません。このため "
    "radius 扱いで処理しました。";

// The parametric curves.
inline constexpr const char* kGenMsgAaBufferCurve =
    "CREATEIMAGE failed: AA buffer too large / 【CREATEIMAGE】AA 用バッファが大きすぎます。";
// In double arithmetic a small step can vanish against a large angle: 1e17 + 1 is still 1e17, so a
// loop adding it would not progress.
inline constexpr const char* kGenMsgAngleStep =
    "CREATEIMAGE failed: angle step cannot advance / "
    "【CREATEIMAGE】角度の刻み値では計算を進められません。";
// Kept apart from kGenMsgParamAboveZero because the English half says \"aa\" and the Japanese half
// \"AA\", while gen_fail_parameter puts one name into both.
inline constexpr const char* kGenMsgAa =
    "CREATEIMAGE failed: aa must be greater than zero / "
    "【CREATEIMAGE】AA は 0 より大きい有限値を指定してください。";
// The rule excludes zero but not negative steps, so kGenMsgParamAboveZero would say something
// else.
inline constexpr const char* kGenMsgStepNonZero =
    "CREATEIMAGE failed: stepDeg must not be zero / "
    "【CREATEIMAGE】stepDeg には 0 以外の有限値を指定してください。";
// %s: the mode's Japanese name.
inline constexpr const char* kGenNoteCurveAa =
    "[NOTE] CREATEIMAGE(\"%s\") の AA は 8 までを推奨します。このため 8 扱いで処理しました。";

// Line figures.
inline constexpr const char* kGenMsgFigureEnds =
    "CREATEIMAGE failed: x1,y1,x2,y2 must be finite numbers / "
    "【CREATEIMAGE】x1, y1, x2, y2 には有限の数値を指定してください。";
inline constexpr const char* kGenMsgFigureCorner =
    "CREATEIMAGE failed: x and y must be finite numbers / "
    "【CREATEIMAGE】x, y には有限の数値を指定してください。";
// The English half equals that of kGenMsgWheelCentre, but the Japanese half joins the names with と
// instead of a comma.
inline constexpr const char* kGenMsgFigureCentre =
    "CREATEIMAGE failed: cx and cy must be finite numbers / "
    "【CREATEIMAGE】cx と cy には有限の数値を指定してください。";
// QR code.
inline constexpr const char* kGenMsgQrTextEmpty =
    "CREATEIMAGE failed: text cannot be empty / 【CREATEIMAGE】QRコードの text$ は空文字にできません。";
// The Japanese half names the QR code, so this is not interchangeable with kGenMsgMicroMargin
// although their English halves are identical.
inline constexpr const char* kGenMsgQrMargin =
    "CREATEIMAGE failed: margin must be 0 or greater / "
    "【CREATEIMAGE】QRコードの margin は 0 以上を指定してください。";
inline constexpr const char* kGenMsgQrLevel =
    "CREATEIMAGE failed: level must be L/M/Q/H / "
    "【CREATEIMAGE】QRコードの level$ は L / M / Q / H を指定してください。";
inline constexpr const char* kGenMsgQrEncoding =
    "CREATEIMAGE failed: encoding must be UTF8, SHIFTJIS or BINARY / "
    "【CREATEIMAGE】QRコードの encoding$ は UTF8 / SHIFTJIS / BINARY を指定してください。";
// Leaving the version out is allowed, so callers must tell an omitted value from one outside 1 to
// 40.
inline constexpr const char* kGenMsgQrVersion =
    "CREATEIMAGE failed: version must be 1 to 40 or omitted / "
    "【CREATEIMAGE】QRコードの version は 1〜40 を指定するか省略してください。";
inline constexpr const char* kGenMsgQrMask =
    "CREATEIMAGE failed: mask must be 0 to 7 or omitted / "
    "【CREATEIMAGE】QRコードの mask は 0〜7 を指定するか省略してください。";
inline constexpr const char* kGenMsgQrPayloadKind =
    "CREATEIMAGE failed: unsupported QR payload kind / 【CREATEIMAGE】未対応のQRペイロード種別です。";
inline constexpr const char* kGenMsgQrEncodeFailed =
    "CREATEIMAGE failed: text cannot be encoded with selected encoding / "
    "【CREATEIMAGE】指定した文字コードへ変換できない文字列です。";
// Speaks of a version the caller asked for; kGenMsgQrTooLong is the text for exceeding the largest
// capacity instead.
inline constexpr const char* kGenMsgQrVersionTooSmall =
    "CREATEIMAGE failed: text does not fit in requested QR version / "
    "【CREATEIMAGE】指定した version には文字列が収まりません。";
inline constexpr const char* kGenMsgQrTooLong =
    "CREATEIMAGE failed: text is too long for initial QR implementation / "
    "【CREATEIMAGE】初版QRコードの最大容量を超えています。";
inline constexpr const char* kGenMsgQrCanvasSmall =
    "CREATEIMAGE failed: canvas is too small for QR code / "
    "【CREATEIMAGE】QRコードを描画するには画像サイズが不足しています。";

// Micro QR.
inline constexpr const char* kGenMsgMicroTextEmpty =
    "CREATEIMAGE failed: text cannot be empty / 【CREATEIMAGE】Micro QR の text$ は空文字にできません。";
inline constexpr const char* kGenMsgMicroMargin =
    "CREATEIMAGE failed: margin must be 0 or greater / "
    "【CREATEIMAGE】Micro QR の margin は 0 以上を指定してください。";
// Micro QR has no level H, so the list is shorter than the one in kGenMsgQrLevel.
inline constexpr const char* kGenMsgMicroLevel =
    "CREATEIMAGE failed: Micro QR level must be L, M or Q / "
    "【CREATEIMAGE】Micro QR の level$ は L / M / Q を指定してください。";
inline constexpr const char* kGenMsgMicroEncoding =
    "CREATEIMAGE failed: encoding must be UTF8, SHIFTJIS or BINARY / "
    "【CREATEIMAGE】Micro QR の encoding$ は UTF8 / SHIFTJIS / BINARY を指定してください。";
// The range is 1 to 4 here against 1 to 40 for QR, and the masks below are 0 to 3 against 0 to 7.
inline constexpr const char* kGenMsgMicroVersion =
    "CREATEIMAGE failed: Micro QR version must be 1 to 4 or omitted / "
    "【CREATEIMAGE】Micro QR の version は 1〜4 を指定するか省略してください。";
inline constexpr const char* kGenMsgMicroMask =
    "CREATEIMAGE failed: Micro QR mask must be 0 to 3 or omitted / "
    "【CREATEIMAGE】Micro QR の mask は 0〜3 を指定するか省略してください。";
inline constexpr const char* kGenMsgMicroEncodeFailed =
    "CREATEIMAGE failed: payload encoding failed / "
    "【CREATEIMAGE】Micro QR の文字列を指定エンコーディングへ変換できません。";
inline constexpr const char* kGenMsgMicroNoFit =
    "CREATEIMAGE failed: text does not fit in Micro QR / "
    "【CREATEIMAGE】指定したデータは Micro QR に収まりません。";
// Escape-time fractals. The note templates take the mode's Japanese name first; the %%s
// left behind then stands for the word given.
inline constexpr const char* kGenMsgJuliaConstant =
    "CREATEIMAGE failed: cReal and cImag must be finite numbers / "
    "【CREATEIMAGE】cReal と cImag には有限の数値を指定してください。";
// Formatted twice: the first pass fills in the mode's name and turns %%s into %s, the second fills
// in the word. A name containing a percent sign would be read as a conversion in the second pass.
inline constexpr const char* kGenNoteEscapeInside =
    "[NOTE] CREATEIMAGE(\"%s\") の insideMode \"%%s\" には未対応です。このため BLACK "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteEscapePalette =
    "[NOTE] CREATEIMAGE(\"%s\") の paletteMode \"%%s\" には未対応です。このため CLASSIC "
    "扱いで処理しました。";
// After the first pass %%.6g becomes %.6g, so the second argument here is a double, not a word; an
// aa of 3 ends the note with (3).
inline constexpr const char* kGenNoteEscapeAa =
    "[NOTE] CREATEIMAGE(\"%s\") の aa には 1 / 2 / 4 を指定してください。このため 1 "
    "扱いで処理しました。 (%%.6g)";

// Buddhabrot.
inline constexpr const char* kGenNoteBuddhabrotColor =
    "[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の colorMode \"%s\" には未対応です。このため GRAY "
    "扱いで処理しました。";
// The conversion takes the rejected number itself as a double, so a gamma of -0.5 ends the note
// with (-0.5).
inline constexpr const char* kGenNoteBuddhabrotGamma =
    "[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の gammaValue には 0 より大きい有限値を指定してください。"
    "このため 1.0 扱いで処理しました。 (%.6g)";

// Figures fitted into the picture with a margin (fern, Sierpinski).
inline constexpr const char* kGenMsgMarginTooLarge =
    "CREATEIMAGE failed: margin too large / 【CREATEIMAGE】margin が大きすぎて図形を配置できません。";

// Barnsley fern.
inline constexpr const char* kGenMsgFernMargin =
    "CREATEIMAGE failed: margin must be 0.0 to less than 0.5 / "
    "【CREATEIMAGE】margin は 0.0 以上 0.5 未満で指定してください。";
inline constexpr const char* kGenMsgFernScale =
    "CREATEIMAGE failed: invalid fern scale / 【CREATEIMAGE】シダの描画スケール計算に失敗しました。";
inline constexpr const char* kGenNoteFernColor =
    "[NOTE] CREATEIMAGE(\"バーンズリーのシダ\") の colorMode \"%s\" には未対応です。このため GREEN "
    "扱いで処理しました。";
// Unlike the colour note, this one puts no quotes around the title or the word, yet %s still needs
// a string argument.
inline constexpr const char* kGenNoteFernVariant =
    "[NOTE] CREATEIMAGE バーンズリーのシダ の variant %s には未対応です。このため CLASSIC "
    "扱いで処理しました。";

// Sierpinski triangle and carpet.
inline constexpr const char* kGenMsgTriangleSize =
    "CREATEIMAGE failed: triangle size is zero / 【CREATEIMAGE】三角形の描画サイズが 0 です。";
inline constexpr const char* kGenMsgCarpetSize =
    "CREATEIMAGE failed: carpet size is zero / 【CREATEIMAGE】カーペットの描画サイズが 0 です。";
inline constexpr const char* kGenNoteTriangleColor =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の colorMode \"%s\" には未対応です。このため "
    "PEN 扱いで処理しました。";
// The triangle falls back to CHAOS, whereas the carpet's mode note names RECURSIVE, so the two
// cannot share a template.
inline constexpr const char* kGenNoteTriangleMode =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の mode \"%s\" には未対応です。このため "
    "CHAOS 扱いで処理しました。";
// Has no conversions, so it reports the cap and not the level given. A Sierpinski triangle has
// 3^level parts, 59049 at level 10.
inline constexpr const char* kGenNoteTriangleLevel =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の RECURSIVE level は 10 までを推奨します。"
    "このため 10 扱いで処理しました。";
inline constexpr const char* kGenNoteCarpetColor =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の colorMode \"%s\" には未対応です。"
    "このため PEN 扱いで処理しました。";
inline constexpr const char* kGenNoteCarpetMode =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の mode \"%s\" には未対応です。このため "
    "RECURSIVE 扱いで処理しました。";
// The carpet's cap is lower because its parts grow as 8^level: level 8 already means 16777216
// squares.
inline constexpr const char* kGenNoteCarpetLevel =
    "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の RECURSIVE level は 8 までを推奨します。"
    "このため 8 扱いで処理しました。";

// Trees (fractal, Pythagoras, L-system).
inline constexpr const char* kGenMsgTreeTurnAngles =
    "CREATEIMAGE failed: leftAngle and rightAngle must be finite numbers / "
    "【CREATEIMAGE】leftAngle, rightAngle には有限の数値を指定してください。";
inline constexpr const char* kGenMsgTreeDirectFlag =
    "CREATEIMAGE failed: direct color flag must be a finite number / "
    "【CREATEIMAGE】直接色指定フラグには有限の数値を指定してください。";
// One text covers all eight colour components, so it does not tell which of them was not finite.
inline constexpr const char* kGenMsgTreeColors =
    "CREATEIMAGE failed: branch/leaf RGBA colors must be finite numbers / "
    "【CREATEIMAGE】幹色と葉色の RGBA には有限の数値を指定してください。";
// A tree whose level needs more squares or branches than the walks draw (%lld, twice).
inline constexpr const char* kGenMsgTreeTooDeep =
    "CREATEIMAGE failed: level needs more than %lld squares or branches / "
    "【CREATEIMAGE】level が大きすぎます。描く正方形または枝が %lld 個を超えます。";
inline constexpr const char* kGenMsgLsystemStack =
    "CREATEIMAGE failed: L-SYSTEMTREE branch stack overflow / "
    "【CREATEIMAGE】L-SYSTEMTREE の分岐スタックがあふれました。";
// The variant and preset notes of the trees also leave the word unquoted; the Pythagoras note
// quotes it.
inline constexpr const char* kGenNoteTreeColor =
    "[NOTE] CREATEIMAGE フラクタルツリー の colorMode %s には未対応です。このため PEN "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteTreeVariant =
    "[NOTE] CREATEIMAGE フラクタルツリー の variant %s には未対応です。このため CLASSIC "
    "扱いで処理しました。";
inline constexpr const char* kGenNotePythagorasColor =
    "[NOTE] CREATEIMAGE(\"ピタゴラスの木\") の colorMode \"%s\" には未対応です。このため PEN "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteLsystemPreset =
    "[NOTE] CREATEIMAGE L-SYSTEMTREE の preset %s には未対応です。このため CLASSIC "
    "扱いで処理しました。";

// Cantor set, Apollonian gasket, hexaflake.
// The colour wheel's centre text, which the gasket and the hexaflake share.
inline constexpr const char* kGenMsgCentreNames = kGenMsgWheelCentre;
// The Japanese half also asks for a finite value, which kGenMsgParamZeroOrMore does not say.
inline constexpr const char* kGenMsgCantorGap =
    "CREATEIMAGE failed: gap must be 0 or greater / "
    "【CREATEIMAGE】gap は 0 以上の有限値を指定してください。";
inline constexpr const char* kGenMsgGasketInitial =
    "CREATEIMAGE failed: could not resolve initial circles / "
    "【CREATEIMAGE】初期円の計算に失敗しました。";
// At level 12 a Cantor set has 2^12 = 4096 segments in its last row.
inline constexpr const char* kGenNoteCantorLevel =
    "[NOTE] CREATEIMAGE(\"カントール集合\") の level は 12 までを推奨します。このため 12 "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteGasketLevel =
    "[NOTE] CREATEIMAGE(\"アポロニウスのガスケット\") の level は 6 までを推奨します。このため 6 "
    "扱いで処理しました。";
inline constexpr const char* kGenNoteGasketColor =
    "[NOTE] CREATEIMAGE(\"アポロニウスのガスケット\") の colorMode \"%s\" には未対応です。このため "
    "SOLID 扱いで処理しました。";
inline constexpr const char* kGenNoteHexaflakeLevel =
    "[NOTE] CREATEIMAGE(\"ヘクスフレーク\") の level は 5 までを推奨します。このため 5 "
    "扱いで処理しました。";

// MAZE.
inline constexpr const char* kGenMsgMazeCols =
    "CREATEIMAGE(\"MAZE\") failed: cols must be >= 1 / "
    "【CREATEIMAGE】迷路の横セル数は 1 以上である必要があります。";
// The MAZE texts carry the mode in their prefix, so the common formats of gen_fail_parameter would
// not produce them.
inline constexpr const char* kGenMsgMazeRows =
    "CREATEIMAGE(\"MAZE\") failed: rows must be >= 1 / "
    "【CREATEIMAGE】迷路の縦セル数は 1 以上である必要があります。";
inline constexpr const char* kGenMsgMazeScale =
    "CREATEIMAGE(\"MAZE\") failed: scale must be >= 1 / "
    "【CREATEIMAGE】迷路の拡大率は 1 以上である必要があります。";
// Names neither the value nor the permitted range. The entry and the exit have separate texts so
// the wrong one can be told apart.
inline constexpr const char* kGenMsgMazeStartX =
    "CREATEIMAGE(\"MAZE\") failed: startX out of range / 【CREATEIMAGE】入口 X 座標が範囲外です。";
inline constexpr const char* kGenMsgMazeGoalX =
    "CREATEIMAGE(\"MAZE\") failed: goalX out of range / 【CREATEIMAGE】出口 X 座標が範囲外です。";
inline constexpr const char* kGenMsgMazeTooLarge =
    "CREATEIMAGE(\"MAZE\") failed: maze too large / 【CREATEIMAGE】迷路サイズが大きすぎます。";
// Width and height overflow are reported separately, and apart from kGenMsgMazeTooLarge, which
// speaks of the maze itself and not of its picture.
inline constexpr const char* kGenMsgMazeWidth =
    "CREATEIMAGE(\"MAZE\") failed: image width overflow / "
    "【CREATEIMAGE】迷路画像の横幅が大きすぎます。";
inline constexpr const char* kGenMsgMazeHeight =
    "CREATEIMAGE(\"MAZE\") failed: image height overflow / "
    "【CREATEIMAGE】迷路画像の縦幅が大きすぎます。";
