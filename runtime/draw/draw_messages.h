// Texts of the pixel arrays and the drawing engine, one place each: SCREEN, PSET and PGET,
// then the DRAW family (setters, paths, compositing, the string script, the SVG hash and the
// textures and chroma keys of imageproc). A note is a printf format for the note log.
#pragma once

// --- SCREEN --------------------------------------------------------------------------------

inline constexpr const char* kScreenMsgMaxValue =
    "SCREEN failed: MAXVALUE must be a finite number greater than zero / "
    "【SCREEN】MAXVALUE には 0 より大きい有限値を指定してください。";
// The one %s stands in the English half, so the format takes a single argument although the text
// is bilingual. For a 5 by 7 picture the centre is INT(2.5), INT(3.5), that is 2, 3.
inline constexpr const char* kScreenNoteMathOdd =
    "SCREEN(%s) uses INT(width/2), INT(height/2) for odd image sizes in MATH mode. / "
    "【SCREEN】MATH モードの中心設定では奇数サイズ画像に対して INT(width/2), INT(height/2) を使用しました。";
// Takes the rejected word. The text says that the coordinate system then becomes the computer one,
// so this is a note about a fallback and not a failure text.
inline constexpr const char* kScreenNoteCoordWord =
    "[NOTE] SCREEN の座標系指定 \"%s\" には未対応です。このため、コンピューター座標系に設定しました。";
// The Japanese half says more than the English: the short form SCREEN ... FILL works only on an
// array that is already a pixel array.
inline constexpr const char* kScreenMsgPixelArrayRequired =
    "SCREEN failed: pixel array required / 【SCREEN】短縮形の SCREEN ... FILL は既存のピクセル配列に対してのみ使えます。";
inline constexpr const char* kScreenMsgInvalidSize =
    "SCREEN failed: invalid size / 【SCREEN】幅または高さが不正です。";
// Two sides that are each acceptable can still have a product that does not fit: 70000 by 70000 is
// 4,900,000,000 pixels, more than a 32-bit integer holds.
inline constexpr const char* kScreenMsgSizeOverflow = "SCREEN failed: size overflow";
inline constexpr const char* kScreenMsgOutOfMemory = "SCREEN failed: out of memory";

// The name a note gives an array passed without one (SCREEN and DRAW("ORIGIN")).
inline constexpr const char* kDrawNoteUnnamedCanvas = "canvas()";

// --- PSET and PGET ------------------------------------------------------------------------

inline constexpr const char* kPsetMsgDrawMode =
    "PSET failed: invalid draw mode / 【PSET】描画モードが不正です。";
// For the plain PSET statement. The DRAW("PSET") form has its own text, kDrawMsgPsetMetadata, so
// that the message names the command the user wrote.
inline constexpr const char* kPsetMsgMetadata =
    "PSET failed: missing SCREEN metadata / 【PSET】SCREEN で初期化された配列ではありません。";
// The plain PGET statement; DRAW("PGET") uses the wording of kDrawMsgPgetMetadata. Keep the pair
// in step when the rule changes.
inline constexpr const char* kPgetMsgMetadata =
    "PGET failed: missing SCREEN metadata / 【PGET】SCREEN で初期化された配列ではありません。";

// --- DRAW ---------------------------------------------------------------------------------

// Any DRAW command whose target is not a whole pixel array.
inline constexpr const char* kDrawMsgNotPixelArray =
    "DRAW error: ピクセル配列ではない配列が指定されました。SCREEN等でピクセル配列に変換してください。";

// DRAW("PSET") and DRAW("BITROW").
inline constexpr const char* kDrawMsgPsetMetadata =
    "DRAW(\"PSET\") failed: missing SCREEN metadata / 【DRAW】PSET は SCREEN で初期化された配列に対してのみ使用できます。";
inline constexpr const char* kDrawMsgBitrowTarget =
    "DRAW(\"BITROW\") failed: destination must be initialized by SCREEN / "
    "【DRAW】BITROW の描画先は SCREEN で初期化されたピクセル配列である必要があります。";
// Converting a NaN or an infinity to an integer type is undefined in C++, so such data must be
// refused before its bits are taken.
inline constexpr const char* kDrawMsgBitrowData =
    "DRAW(\"BITROW\") failed: bit data must be finite / 【DRAW】BITROW のビットデータに NaN または無限大は指定できません。";
// Both ends of the range are allowed. Width 32 is the edge case: shifting a 32-bit integer by 32
// is undefined, so a mask made from 1 << width needs a wider type there.
inline constexpr const char* kDrawMsgBitrowWidth =
    "DRAW(\"BITROW\") failed: bit width must be an integer from 1 to 32 / "
    "【DRAW】BITROW のビット幅は 1〜32 の整数で指定してください。";
// The order decides which end of the number comes first: with width 8 and value 1, the set bit is
// the last one in MSB order and the first one in LSB order.
inline constexpr const char* kDrawMsgBitrowOrder =
    "DRAW(\"BITROW\") failed: bit order must be MSB or LSB / "
    "【DRAW】BITROW のビット順は MSB または LSB で指定してください。";

// The paints: PENSET, FILLSET and STROKESET with an image.
inline constexpr const char* kDrawMsgFillTileImage =
    "DRAW(\"FILLSET\") failed: tile image must be a pixel array / "
    "【DRAW】FILLSET の画像タイルには SCREEN 等で初期化したピクセル配列を指定してください。";
inline constexpr const char* kDrawMsgFillTileMode =
    "DRAW(\"FILLSET\") failed: invalid tile mode / "
    "【DRAW】FILLSET のタイル基準指定は GLOBAL または LOCAL を指定してください。";
// Three anchor texts tell apart a bad anchor string as a whole, a bad horizontal part and a bad
// vertical part, so the user learns which piece to correct.
inline constexpr const char* kDrawMsgFillTileAnchor =
    "DRAW FILLSET failed: invalid image tile anchor / 【DRAW】FILLSET の画像タイル基準位置文字列が不正です。";
inline constexpr const char* kDrawMsgFillTileAnchorH =
    "DRAW FILLSET failed: invalid image tile horizontal anchor / 【DRAW】FILLSET の画像タイル横基準文字列が不正です。";
inline constexpr const char* kDrawMsgFillTileAnchorV =
    "DRAW FILLSET failed: invalid image tile vertical anchor / 【DRAW】FILLSET の画像タイル縦基準文字列が不正です。";
// The five STROKESET texts mirror the five FILLSET ones case by case: image, mode, anchor,
// horizontal and vertical. A change to the accepted tile words has to reach both sets.
inline constexpr const char* kDrawMsgStrokeTileImage =
    "DRAW(\"STROKESET\") failed: tile image must be a pixel array / "
    "【DRAW】STROKESET の画像タイルには SCREEN 等で初期化したピクセル配列を指定してください。";
inline constexpr const char* kDrawMsgStrokeTileMode =
    "DRAW(\"STROKESET\") failed: invalid tile mode / "
    "【DRAW】STROKESET のタイル基準指定は GLOBAL または LOCAL を指定してください。";
inline constexpr const char* kDrawMsgStrokeTileAnchor =
    "DRAW STROKESET failed: invalid image tile anchor / 【DRAW】STROKESET の画像タイル基準位置文字列が不正です。";
inline constexpr const char* kDrawMsgStrokeTileAnchorH =
    "DRAW STROKESET failed: invalid image tile horizontal anchor / "
    "【DRAW】STROKESET の画像タイル横基準文字列が不正です。";
inline constexpr const char* kDrawMsgStrokeTileAnchorV =
    "DRAW STROKESET failed: invalid image tile vertical anchor / "
    "【DRAW】STROKESET の画像タイル縦基準文字列が不正です。";
// PENSET repeats the three anchor cases of the tiles, but its group has no tile mode text: GLOBAL
// and LOCAL are mentioned for FILLSET and STROKESET.
inline constexpr const char* kDrawMsgPenAnchor =
    "DRAW PENSET failed: invalid image pen anchor / 【DRAW】PENSET の画像ペン基準位置文字列が不正です。";
inline constexpr const char* kDrawMsgPenAnchorH =
    "DRAW PENSET failed: invalid image pen horizontal anchor / 【DRAW】PENSET の画像ペン横基準文字列が不正です。";
inline constexpr const char* kDrawMsgPenAnchorV =
    "DRAW PENSET failed: invalid image pen vertical anchor / 【DRAW】PENSET の画像ペン縦基準文字列が不正です。";

// The other setters. The DASH notes take the label of the pattern's source
// (kDrawNoteDashLabel...); ORIGIN's note takes the array name; OUTPUT's and DASHCAP's the
// word given.
inline constexpr const char* kDrawMsgMode =
    "DRAW MODE failed: unsupported mode / 【DRAW】MODE には SCREEN または MATH を指定してください。";
// An unknown output word is not fatal by this text: the note reports it and says that BOTH is used
// instead.
inline constexpr const char* kDrawNoteOutput =
    "[NOTE] DRAW(\"OUTPUT\") の出力先 \"%s\" には未対応です。このため BOTH 扱いで処理しました。";
// Finiteness needs its own test, because a NaN compares false with both 0 and 1 and would slip
// past the two range checks behind the notes below.
inline constexpr const char* kDrawMsgOpacity =
    "DRAW OPACITY failed: opacity must be a finite number / 【DRAW】OPACITY には有限の数値を指定してください。";
// The argument must be a double, since an integer passed for %.15g is undefined. For -0.25 the
// note prints -0.25 and says that 0 is used. Fifteen digits keep a decimal such as -0.1 readable,
// where seventeen would print -0.10000000000000001.
inline constexpr const char* kDrawNoteOpacityBelowZero =
    "[NOTE] DRAW(\"OPACITY\") の値 %.15g は 0 未満のため 0 扱いにしました。";
// The upper counterpart: 1.5 is reported and treated as 1. DRAW("IMAGE") differs, as its own
// opacity outside 0..1 is an error (kDrawMsgImageOpacity).
inline constexpr const char* kDrawNoteOpacityAboveOne =
    "[NOTE] DRAW(\"OPACITY\") の値 %.15g は 1 を超えるため 1 扱いにしました。";
inline constexpr const char* kDrawMsgDrawModeInvalid =
    "DRAW DRAWMODE failed: invalid draw mode / 【DRAW】DRAWMODE の描画モードが不正です。";
// Lists the accepted modes as eight words or the eight numbers 0 to 7. The list is plain text, so
// a new mode has to be added here by hand, in the right-hand half.
inline constexpr const char* kDrawMsgDrawModeUnsupported =
    "DRAW DRAWMODE failed: unsupported draw mode / "
    "【DRAW】DRAWMODE は REPLACE / ADD / SUB / MULTI / SCREEN / AND / OR / XOR または 0〜7 を指定してください。";
inline constexpr const char* kDrawMsgAntialias =
    "DRAW ANTIALIAS failed: flag must be a finite number / 【DRAW】ANTIALIAS には有限の数値を指定してください。";
// Takes the array name, or kDrawNoteUnnamedCanvas when there is none, which makes the text read
// DRAW("ORIGIN", canvas()). For a 641 by 481 picture the origin is 320, 240.
inline constexpr const char* kDrawNoteOriginOdd =
    "DRAW(\"ORIGIN\", %s) uses INT(width/2), INT(height/2) for odd image sizes. / "
    "【DRAW】ORIGIN の中心設定では奇数サイズ画像に対して INT(width/2), INT(height/2) を使用しました。";
// Dash values are read in pairs of line length and gap, so an odd count leaves one over: 10, 5, 3,
// 2, 7 keeps (10, 5) and (3, 2) and ignores the 7.
inline constexpr const char* kDrawNoteDashOdd =
    "[NOTE] DRAW(\"DASH\") の %s で要素数が奇数だったため、最後の値を無視しました。";
// One value of 0 or less drops its whole pair, not just that value: 10, 0, 4, 2 leaves the single
// pair (4, 2).
inline constexpr const char* kDrawNoteDashDropped =
    "[NOTE] DRAW(\"DASH\") の %s で 0 以下の線分長または間隔を含む組は無視しました。";
// When no pair is left, for example after 0, 5, the text says that the line goes back to solid, so
// a bad pattern replaces the earlier one and does not leave it in force.
inline constexpr const char* kDrawNoteDashNone =
    "[NOTE] DRAW(\"DASH\") の %s では有効な線分長・間隔の組がなかったため、実線に戻しました。";
// The three labels fill the %s of the DASH notes, in the middle of a Japanese sentence, so they
// must stay noun phrases. This one is the general word for a setting; the next two mean numbers
// given directly and a numeric array.
inline constexpr const char* kDrawNoteDashLabel = "指定";
inline constexpr const char* kDrawNoteDashLabelNumbers = "数値指定";
inline constexpr const char* kDrawNoteDashLabelArray = "数値配列";
// The English half equals that of kDrawMsgDashCopyOutOfMemory. The Japanese half tells them apart:
// here memory ran out while setting the pattern, there while copying it.
inline constexpr const char* kDrawMsgDashOutOfMemory =
    "DRAW DASH failed: out of memory / 【DRAW】DASH の設定でメモリ不足です。";
// DASHCAP falls back to BUTT with a note, whereas an unsupported word for CAP has a failure text.
// Keep that difference in mind when the two share a parser.
inline constexpr const char* kDrawNoteDashCap =
    "[NOTE] DRAW(\"DASHCAP\") の端形状 \"%s\" には未対応です。このため BUTT 扱いで処理しました。";
// A missing name and an unknown name are separate cases for CAP and for JOIN, so a missing name
// need not be printed or compared as if it were a word.
inline constexpr const char* kDrawMsgCapMissing =
    "DRAW CAP failed: missing cap name / 【DRAW】CAP の先端形状が指定されていません。";
inline constexpr const char* kDrawMsgCapUnsupported =
    "DRAW CAP failed: unsupported cap / 【DRAW】CAP は BUTT / ROUND / SQUARE を指定してください。";
inline constexpr const char* kDrawMsgJoinMissing =
    "DRAW JOIN failed: missing join name / 【DRAW】JOIN の角形状が指定されていません。";
inline constexpr const char* kDrawMsgJoinUnsupported =
    "DRAW JOIN failed: unsupported join / 【DRAW】JOIN は MITER / ROUND / BEVEL を指定してください。";
// The limit is a ratio of miter length to line width, which is 1 / sin(angle / 2) and so cannot be
// below 1. A right-angled corner gives about 1.414.
inline constexpr const char* kDrawMsgMiterLimit =
    "DRAW MITERLIMIT failed: value must be >= 1 / 【DRAW】MITERLIMIT は 1 以上を指定してください。";

// Deep copies of an array's drawing state.
inline constexpr const char* kDrawMsgDashCopyOutOfMemory =
    "DRAW DASH failed: out of memory / 【DRAW】DASH のコピーでメモリ不足です。";
inline constexpr const char* kDrawMsgPathCopyOutOfMemory =
    "DRAW PATH failed: out of memory / 【DRAW】PATH のコピーでメモリ不足です。";
// The clip mask has a size of its own and a byte for a pixel, as draw_clip_allows reads it, so its
// copy needs memory according to the mask's size.
inline constexpr const char* kDrawMsgClipCopyOutOfMemory =
    "DRAW CLIP failed: out of memory / 【DRAW】CLIP マスクのコピーでメモリ不足です。";

// Paths, FILLRULE and the clips.
inline constexpr const char* kDrawMsgFillRule =
    "DRAW FILLRULE failed: unsupported rule / 【DRAW】FILLRULE は EVENODD / NONZERO を指定してください。";
inline constexpr const char* kDrawMsgClipTarget =
    "DRAW CLIP failed: target must be a pixel array / 【DRAW】CLIP の対象にはピクセル配列を指定してください。";
// States an order of calls: the path has to be built before CLIP, because the clip is made from
// the current path.
inline constexpr const char* kDrawMsgClipEmpty =
    "DRAW CLIP failed: path is empty / 【DRAW】CLIP するには事前にパスを構築してください。";
// EOCLIP repeats the two CLIP checks, target and non-empty path, under its own command name.
inline constexpr const char* kDrawMsgEoClipTarget =
    "DRAW EOCLIP failed: target must be a pixel array / 【DRAW】EOCLIP の対象にはピクセル配列を指定してください。";
inline constexpr const char* kDrawMsgEoClipEmpty =
    "DRAW EOCLIP failed: path is empty / 【DRAW】EOCLIP するには事前にパスを構築してください。";

// Compositing: DRAW("IMAGE"), the paste, DRAW("COPY") and DRAW("PGET").
inline constexpr const char* kDrawMsgPasteTarget =
    "DRAW image/paste failed: destination must be a pixel array / "
    "【DRAW】貼り付け先は SCREEN で初期化されたピクセル配列である必要があります。";
// Both PASTE and IMAGE run through draw_composite_image, hence the shared prefix "image/paste";
// the text cannot tell which of the two was called.
inline constexpr const char* kDrawMsgPasteSource =
    "DRAW image/paste failed: source must be a pixel array / "
    "【DRAW】貼り付け元は SCREEN で初期化されたピクセル配列である必要があります。";
// Applies to IMAGE alone, since PASTE does not use its opacity argument. Values outside the range
// are refused and not clamped: 1.5 fails here, while DRAW("OPACITY") turns it into 1.
inline constexpr const char* kDrawMsgImageOpacity =
    "DRAW(\"IMAGE\") failed: opacity must be between 0.0 and 1.0 / "
    "【DRAW】IMAGE の不透明度は 0.0〜1.0 で指定してください。";
// A pixel takes four values, R, G, B and A, so a 10 by 10 source needs 400 of them; a source
// holding fewer is refused before it could be read past its end.
inline constexpr const char* kDrawMsgPasteShort =
    "DRAW image/paste failed: source pixel buffer too small / 【DRAW】貼り付け元ピクセル数が不足しています。";
// The paste works on a snapshot of the source, so that an array can be pasted onto itself. A 640
// by 480 source means 1,228,800 values to hold at once.
inline constexpr const char* kDrawMsgPasteOutOfMemory =
    "DRAW image/paste failed: out of memory / 【DRAW】貼り付け処理でメモリ不足です。";
inline constexpr const char* kDrawMsgCopySource =
    "DRAW(\"COPY\") failed: source must be a pixel array / "
    "【DRAW】COPY のコピー元は SCREEN で初期化されたピクセル配列である必要があります。";
// Clipping keeps the rectangle inside the picture's stated size, which does not prove that the
// storage holds that many pixels; this text covers the second condition.
inline constexpr const char* kDrawMsgCopyShort =
    "DRAW(\"COPY\") failed: source pixel buffer too small / 【DRAW】COPY のコピー元ピクセル数が不足しています。";
inline constexpr const char* kDrawMsgCopyOutOfMemory =
    "DRAW(\"COPY\") failed: out of memory / 【DRAW】COPY でメモリ不足です。";
// Only an array without SCREEN data is an error here. A position outside the picture is an
// ordinary result: NULL is returned and the four variables become NULL.
inline constexpr const char* kDrawMsgPgetMetadata =
    "DRAW(\"PGET\") failed: missing SCREEN metadata / 【DRAW】PGET は SCREEN で初期化された配列に対してのみ使用できます。";

// The string script. kDrawMsgScriptError takes the BASIC line, the script line, the reason and
// the source line, then the same four again for the Japanese half; a count reason is a format
// of the command name (and the count needed); a reason of a blank-split line gets the hint.
inline constexpr const char* kDrawMsgScriptError =
    "DRAW script error at BASIC line %d, script line %d: %s | source: %s / "
    "【DRAW】文字列スクリプトのエラー 行:%d スクリプト行:%d 内容:%s 原文:%s";
inline constexpr const char* kDrawMsgScriptTarget =
    "DRAW script requires a target pixel array / 【DRAW】文字列スクリプトには描画先配列が必要です。";
// For an argument list left open, as in F(1, 2; the next text is for a missing parenthesis without
// arguments, as in (1 + 2.
inline constexpr const char* kDrawMsgScriptMissingParenArgs =
    "missing closing parenthesis after arguments";
inline constexpr const char* kDrawMsgScriptMissingParen = "missing closing parenthesis";
inline constexpr const char* kDrawMsgScriptInvalidNumber = "invalid number";
inline constexpr const char* kDrawMsgScriptNameTooLong = "identifier too long";
inline constexpr const char* kDrawMsgScriptTooManyArgs = "too many arguments";
inline constexpr const char* kDrawMsgScriptArrayIndex = "array reference requires one index";
// One text for two causes, an unknown name and a known name with the wrong number of arguments, so
// a reader of the error has to check both.
inline constexpr const char* kDrawMsgScriptUnknownFunction =
    "unsupported function or wrong argument count";
inline constexpr const char* kDrawMsgScriptExpressionExpected = "expression expected";
inline constexpr const char* kDrawMsgScriptUnexpectedToken = "unexpected token in expression";
// A depth limit turns extreme nesting, such as thousands of opening parentheses, into a script
// error with a line number.
inline constexpr const char* kDrawMsgScriptTooDeep = "expression nested too deeply";
// Means that a complete expression was read and something was left behind it, unlike
// kDrawMsgScriptExpressionExpected, where no expression was found.
inline constexpr const char* kDrawMsgScriptTrailingText = "unexpected trailing text in expression";
inline constexpr const char* kDrawMsgScriptUnknownCommand = "unsupported command";
// This and the next three are formats and must be expanded before they go into
// kDrawMsgScriptError: printf does not look for conversions inside a %s argument, so a raw %s
// would be shown to the user.
inline constexpr const char* kDrawMsgScriptNoArguments = "%s requires no arguments";
inline constexpr const char* kDrawMsgScriptOneArgument = "%s requires 1 argument";
// Takes the name and then an int, in that order: "LINE" and 4 give "LINE requires 4 arguments". A
// count of one has its own text above because of the singular.
inline constexpr const char* kDrawMsgScriptArguments = "%s requires %d arguments";
inline constexpr const char* kDrawMsgScriptNoneOrTwoArguments = "%s requires 0 or 2 arguments";
inline constexpr const char* kDrawMsgScriptWithHint = "%s / %s";  // reason, kDrawMsgScriptBlankHint
// Says that a blank cannot stand inside an expression in the blank-separated syntax and recommends
// commas: x + 1 would be split into three pieces. Japanese characters take three bytes each in
// UTF-8, so a buffer for the joined reason must be sized in bytes, not characters.
inline constexpr const char* kDrawMsgScriptBlankHint =
    "空白区切り構文では式の途中に空白を入れられません。複雑な式はカンマ区切り構文を使ってください。";

// The SVG hash.
inline constexpr const char* kDrawMsgSvgTextLimit =
    "SVG element exceeds 64 MiB limit / 【DRAW】SVG要素が64MiBの上限を超えました。";
// Concerns the count of elements, not their length; the 64 MiB text above is about the size of an
// element.
inline constexpr const char* kDrawMsgSvgNumbersExhausted =
    "SVG element numbers exhausted / 【DRAW】SVG要素の番号が上限に達しました。";

// The textures and chroma keys (imageproc/textures).
inline constexpr const char* kDrawMsgGroundDestination =
    "DRAW(\"GROUND_TEXTURE\") failed: destination must be a pixel array / "
    "【DRAW】GROUND_TEXTURE の描画先は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgGroundTile =
    "DRAW(\"GROUND_TEXTURE\") failed: tile must be a pixel array / "
    "【DRAW】GROUND_TEXTURE のタイル画像は SCREEN で初期化されたピクセル配列である必要があります。";
// Zero is refused along with negative values, so the code after this check may divide by the
// scale.
inline constexpr const char* kDrawMsgGroundScale =
    "DRAW(\"GROUND_TEXTURE\") failed: scale must be > 0 / "
    "【DRAW】GROUND_TEXTURE の scale は 0 より大きい値を指定してください。";
inline constexpr const char* kDrawMsgGroundOpacity =
    "DRAW(\"GROUND_TEXTURE\") failed: opacity must be between 0.0 and 1.0 / "
    "【DRAW】GROUND_TEXTURE の opacity は 0.0〜1.0 で指定してください。";
inline constexpr const char* kDrawMsgGroundTileShort =
    "DRAW(\"GROUND_TEXTURE\") failed: tile pixel buffer too small / "
    "【DRAW】GROUND_TEXTURE のタイル画像ピクセル数が不足しています。";
inline constexpr const char* kDrawMsgSphereDestination =
    "DRAW(\"SPHERE_TEXTURE\") failed: destination must be a pixel array / "
    "【DRAW】SPHERE_TEXTURE の描画先は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgSphereTexture =
    "DRAW(\"SPHERE_TEXTURE\") failed: texture must be a pixel array / "
    "【DRAW】SPHERE_TEXTURE のテクスチャ画像は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgSphereRadius =
    "DRAW(\"SPHERE_TEXTURE\") failed: radius must be > 0 / "
    "【DRAW】SPHERE_TEXTURE の半径は 0 より大きい値を指定してください。";
inline constexpr const char* kDrawMsgSphereOpacity =
    "DRAW(\"SPHERE_TEXTURE\") failed: opacity must be between 0.0 and 1.0 / "
    "【DRAW】SPHERE_TEXTURE の opacity は 0.0〜1.0 で指定してください。";
// Finite components are a condition for a usable direction: an infinite one makes the length
// infinite, and dividing infinity by infinity gives NaN.
inline constexpr const char* kDrawMsgSphereLightFinite =
    "DRAW(\"SPHERE_TEXTURE\") failed: light vector must be finite / "
    "【DRAW】SPHERE_TEXTURE の光源ベクトルは有限値で指定してください。";
inline constexpr const char* kDrawMsgSphereAmbient =
    "DRAW(\"SPHERE_TEXTURE\") failed: ambient must be between 0.0 and 1.0 / "
    "【DRAW】SPHERE_TEXTURE の ambient は 0.0〜1.0 で指定してください。";
// Ambient and diffuse are limited one by one, and no text limits their sum: 0.6 and 0.8 both pass
// although they add up to 1.4.
inline constexpr const char* kDrawMsgSphereDiffuse =
    "DRAW(\"SPHERE_TEXTURE\") failed: diffuse must be between 0.0 and 1.0 / "
    "【DRAW】SPHERE_TEXTURE の diffuse は 0.0〜1.0 で指定してください。";
// A zero vector passes the finite test but has length 0 and no direction, and normalising it would
// divide by zero, so it needs this separate case.
inline constexpr const char* kDrawMsgSphereLightZero =
    "DRAW(\"SPHERE_TEXTURE\") failed: light vector must not be zero / "
    "【DRAW】SPHERE_TEXTURE の光源ベクトルに 0,0,0 は指定できません。";
inline constexpr const char* kDrawMsgSphereTextureShort =
    "DRAW(\"SPHERE_TEXTURE\") failed: texture pixel buffer too small / "
    "【DRAW】SPHERE_TEXTURE のテクスチャ画像ピクセル数が不足しています。";
inline constexpr const char* kDrawMsgChromaKeyDestination =
    "DRAW(\"CHROMAKEY\") failed: destination must be a pixel array / "
    "【DRAW】CHROMAKEY の貼り付け先は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgChromaKeySource =
    "DRAW(\"CHROMAKEY\") failed: source must be a pixel array / "
    "【DRAW】CHROMAKEY の貼り付け元は SCREEN で初期化されたピクセル配列である必要があります。";
// HSV and HSB are two names for the same colour model. The range texts below cover the HSL family,
// YUV and LAB; RGB has none.
inline constexpr const char* kDrawMsgChromaKeyModel =
    "DRAW(\"CHROMAKEY\") failed: unsupported key mode / "
    "【DRAW】CHROMAKEY の色抜きモードは RGB / HSL / HSV / HSB / YUV / LAB のみ対応しています。";
// Saturation, lightness and value are fractions, not percentages: a half is 0.5, and 50 is out of
// range. This family also caps the tolerance at 1.0, while the general tolerance text sets only a
// lower bound.
inline constexpr const char* kDrawMsgChromaKeyHslRange =
    "DRAW(\"CHROMAKEY\") failed: HSL/HSV/HSB expects H=0..360, S/L/V=0.0..1.0, tolerance=0.0..1.0 / "
    "【DRAW】CHROMAKEY の HSL/HSV/HSB 指定では H=0〜360、S/L/V=0.0〜1.0、許容値=0.0〜1.0 で指定してください。";
// The signs for "about" and the Japanese wording mark the U and V limits as a guide, so the text
// does not give the exact bounds of the check.
inline constexpr const char* kDrawMsgChromaKeyYuvRange =
    "DRAW(\"CHROMAKEY\") failed: YUV expects Y=0.0..1.0, U≈-0.6..0.6, V≈-0.7..0.7 / "
    "【DRAW】CHROMAKEY の YUV 指定では Y=0.0〜1.0、U≒-0.6〜0.6、V≒-0.7〜0.7 を目安に指定してください。";
inline constexpr const char* kDrawMsgChromaKeyLabRange =
    "DRAW(\"CHROMAKEY\") failed: LAB expects L=0..100, A/B≈-128..128 / "
    "【DRAW】CHROMAKEY の LAB 指定では L=0〜100、A/B≒-128〜128 を目安に指定してください。";
inline constexpr const char* kDrawMsgChromaKeySourceShort =
    "DRAW(\"CHROMAKEY\") failed: source pixel buffer too small / "
    "【DRAW】CHROMAKEY の貼り付け元ピクセル数が不足しています。";
inline constexpr const char* kDrawMsgChromaKeyOpacity =
    "DRAW(\"CHROMAKEY\") failed: opacity must be between 0.0 and 1.0 / "
    "【DRAW】CHROMAKEY の不透明度は 0.0〜1.0 で指定してください。";
inline constexpr const char* kDrawMsgChromaKeyTolerance =
    "DRAW(\"CHROMAKEY\") failed: tolerance must be 0 or greater / "
    "【DRAW】CHROMAKEY の許容値は 0 以上で指定してください。";
inline constexpr const char* kDrawMsgChromaKey2Destination =
    "DRAW(\"CHROMAKEY2\") failed: destination must be a pixel array / "
    "【DRAW】CHROMAKEY2 の貼り付け先は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgChromaKey2Source =
    "DRAW(\"CHROMAKEY2\") failed: source must be a pixel array / "
    "【DRAW】CHROMAKEY2 の貼り付け元は SCREEN で初期化されたピクセル配列である必要があります。";
inline constexpr const char* kDrawMsgChromaKey2Model =
    "DRAW(\"CHROMAKEY2\") failed: unsupported key mode / "
    "【DRAW】CHROMAKEY2 の色抜きモードは RGB / HSL / HSV / HSB / YUV / LAB のみ対応しています。";
// Matches the CHROMAKEY text except that softEnd takes the place of the tolerance, because
// CHROMAKEY2 works with two thresholds.
inline constexpr const char* kDrawMsgChromaKey2HslRange =
    "DRAW(\"CHROMAKEY2\") failed: HSL/HSV/HSB expects H=0..360, S/L/V=0.0..1.0, softEnd=0.0..1.0 / "
    "【DRAW】CHROMAKEY2 の HSL/HSV/HSB 指定では H=0〜360、S/L/V=0.0〜1.0、softEnd=0.0〜1.0 で指定してください。";
inline constexpr const char* kDrawMsgChromaKey2YuvRange =
    "DRAW(\"CHROMAKEY2\") failed: YUV expects Y=0.0..1.0, U≈-0.6..0.6, V≈-0.7..0.7 / "
    "【DRAW】CHROMAKEY2 の YUV 指定では Y=0.0〜1.0、U≒-0.6〜0.6、V≒-0.7〜0.7 を目安に指定してください。";
inline constexpr const char* kDrawMsgChromaKey2LabRange =
    "DRAW(\"CHROMAKEY2\") failed: LAB expects L=0..100, A/B≈-128..128 / "
    "【DRAW】CHROMAKEY2 の LAB 指定では L=0〜100、A/B≒-128〜128 を目安に指定してください。";
inline constexpr const char* kDrawMsgChromaKey2SourceShort =
    "DRAW(\"CHROMAKEY2\") failed: source pixel buffer too small / "
    "【DRAW】CHROMAKEY2 の貼り付け元ピクセル数が不足しています。";
inline constexpr const char* kDrawMsgChromaKey2Opacity =
    "DRAW(\"CHROMAKEY2\") failed: opacity must be between 0.0 and 1.0 / "
    "【DRAW】CHROMAKEY2 の不透明度は 0.0〜1.0 で指定してください。";
inline constexpr const char* kDrawMsgChromaKey2SoftStart =
    "DRAW(\"CHROMAKEY2\") failed: softStart must be 0 or greater / "
    "【DRAW】CHROMAKEY2 の softStart は 0 以上で指定してください。";
// Together with the softStart check this gives 0 <= softStart <= softEnd: 0.2 with 0.1 is refused.
// Equal values pass, so code that divides by the difference of the two must handle a width of
// zero.
inline constexpr const char* kDrawMsgChromaKey2SoftEnd =
    "DRAW(\"CHROMAKEY2\") failed: softEnd must be greater than or equal to softStart / "
    "【DRAW】CHROMAKEY2 の softEnd は softStart 以上で指定してください。";
inline constexpr const char* kDrawMsgChromaKey2Spill =
    "DRAW(\"CHROMAKEY2\") failed: spill must be between 0.0 and 1.0 / "
    "【DRAW】CHROMAKEY2 の spill は 0.0〜1.0 で指定してください。";
