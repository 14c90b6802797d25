// Every user-visible text of the shape, curve and text commands, one place each: the DRAW
// texts of this room, then BOUNDINGBOX and GOLDENSPIRAL. The curves' argument texts are
// printf formats over the curve's DRAW word and its Japanese name.
#pragma once

// --- DRAW ------------------------------------------------------------------------------------

// Point lists, the supersampled stroke and the coordinate arrays.
inline constexpr const char* kDrawMsgCurveOutOfMemory = "DRAW error: out of memory / 【描画】メモリ不足です。";
inline constexpr const char* kDrawMsgCurveAaTooLarge =
    "DRAW error: antialias buffer is too large / 【描画】アンチエイリアス用バッファが大きすぎます。";
inline constexpr const char* kDrawMsgPolylineXyPairs =
    "DRAW(\"POLYLINE\") coordinate array must contain X,Y pairs / 【DRAW】折れ線の座標配列は X,Y の組で指定してください。";

// ARC, ARROW, BEZIER.
inline constexpr const char* kDrawMsgArcDirection =
    "DRAW ARC failed: dir must be CW or CCW / 【DRAW】ARC の方向には CW / CCW / 時計回り / 反時計回り を指定してください。";
inline constexpr const char* kDrawMsgArrowStyle =
    "DRAW ARROW failed: unsupported style / 【DRAW】ARROW の style$ は FILL / LINE / OUTLINE を指定してください。";
inline constexpr const char* kDrawMsgArrowSide =
    "DRAW ARROW failed: unsupported side / 【DRAW】ARROW の side$ は END / START / BOTH を指定してください。";
inline constexpr const char* kDrawMsgBezierDiv =
    "DRAW BEZIER failed: div must be >= 1 / 【DRAW】BEZIER の分割数は 1 以上にしてください。";

// TEXTALIGN.
inline constexpr const char* kDrawMsgTextAlignMissingH =
    "DRAW TEXTALIGN failed: missing horizontal align / 【DRAW】TEXTALIGN の横揃えが指定されていません。";
inline constexpr const char* kDrawMsgTextAlignBadH =
    "DRAW TEXTALIGN failed: unsupported horizontal align / 【DRAW】TEXTALIGN の横揃えは LEFT / CENTER / RIGHT / DEFAULT を指定してください。";
inline constexpr const char* kDrawMsgTextAlignMissingV =
    "DRAW TEXTALIGN failed: missing vertical align / 【DRAW】TEXTALIGN の縦位置が指定されていません。";
inline constexpr const char* kDrawMsgTextAlignBadV =
    "DRAW TEXTALIGN failed: unsupported vertical align / 【DRAW】TEXTALIGN の縦位置は TOP / BASELINE / MIDDLE / BOTTOM / DEFAULT を指定してください。";

// The parametric curves and BERNOULLI. %s: the curve's word, then its Japanese name.
inline constexpr const char* kDrawMsgCurveCentre =
    "DRAW %s failed: cx and cy must be finite numbers / 【DRAW】%sの cx, cy には有限の数値を指定してください。";
inline constexpr const char* kDrawMsgCurveStepNonZero =
    "DRAW %s failed: stepDeg must not be zero / 【DRAW】%sの stepDeg には 0 以外の有限値を指定してください。";
inline constexpr const char* kDrawMsgCurveAa =
    "DRAW %s failed: aa must be greater than zero / 【DRAW】%sの AA は 0 より大きい有限値を指定してください。";
// %s: the curve's word, the argument's name, the curve's Japanese name, the argument's name.
inline constexpr const char* kDrawMsgCurveFinite =
    "DRAW %s failed: %s must be a finite number / 【DRAW】%sの %s には有限の数値を指定してください。";
// The same arguments; GOSPER's size takes this text too.
inline constexpr const char* kDrawMsgCurvePositive =
    "DRAW %s failed: %s must be greater than zero / 【DRAW】%sの %s は 0 より大きい有限値を指定してください。";
// %s: the word given to the curve, %d: the recommended level twice.
inline constexpr const char* kDrawNoteCurveAa =
    "[NOTE] DRAW(\"%s\") の AA は %d までを推奨します。このため %d 扱いで処理しました。";

// The recursive line figures (KOCH, KOCHSNOWFLAKE, DRAGON, HILBERT, PEANO, GOSPER).
// %s: the figure's word, then its Japanese name.
inline constexpr const char* kDrawMsgFigureLevel =
    "DRAW %s failed: level must be 0 or greater / 【DRAW】%sの level は 0 以上を指定してください。";
// %s: the figure's word, the argument's name, the figure's Japanese name, the argument's name.
inline constexpr const char* kDrawMsgFigurePositive =
    "DRAW %s failed: %s must be greater than zero / 【DRAW】%sの %s は 0 より大きい値を指定してください。";
inline constexpr const char* kDrawMsgDragonEndpoint =
    "DRAW DRAGON failed: invalid canonical endpoint / 【DRAW】ドラゴン曲線の基準座標生成に失敗しました。";
inline constexpr const char* kDrawMsgGosperPointCount =
    "DRAW GOSPER failed: unexpected point count / 【DRAW】ゴスパー曲線の座標生成に失敗しました。";
inline constexpr const char* kDrawMsgGosperExtent =
    "DRAW GOSPER failed: invalid extent / 【DRAW】ゴスパー曲線のサイズ計算に失敗しました。";
// %s: the figure's name, %d: the recommended level twice.
inline constexpr const char* kDrawNoteFigureLevel =
    "[NOTE] DRAW(\"%s\") の level は %d までを推奨します。このため %d 扱いで処理しました。";

// --- BOUNDINGBOX -----------------------------------------------------------------------------

inline constexpr const char* kBoundingBoxMsgOutOfMemory =
    "BOUNDINGBOX failed: out of memory / 【BOUNDINGBOX】メモリ不足です。";

// --- GOLDENSPIRAL ----------------------------------------------------------------------------

inline constexpr const char* kGoldenSpiralMsgCorner =
    "GOLDENSPIRAL failed: x and y must be finite numbers / 【黄金螺旋】x, y には有限の数値を指定してください。";
inline constexpr const char* kGoldenSpiralMsgWidth =
    "GOLDENSPIRAL failed: w must be greater than zero / 【黄金螺旋】w は 0 より大きい有限値を指定してください。";
inline constexpr const char* kGoldenSpiralMsgHeight =
    "GOLDENSPIRAL failed: h must be greater than zero / 【黄金螺旋】h は 0 より大きい有限値を指定してください。";
inline constexpr const char* kGoldenSpiralMsgSteps =
    "GOLDENSPIRAL failed: steps must be 1 or greater / 【黄金螺旋】steps は 1 以上の有限値を指定してください。";
// The notes of a word the spiral does not know. %s: the command's label (below).
inline constexpr const char* kGoldenSpiralNoteDir =
    "[NOTE] %s の dir$ は CW / CCW のみ対応です。このため CW 扱いで処理しました。";
inline constexpr const char* kGoldenSpiralNoteStartCorner =
    "[NOTE] %s の startCorner$ は TL / TR / BR / BL のみ対応です。このため TL 扱いで処理しました。";
// The labels the notes name: the generator's own, the DRAW form's and CREATEIMAGE's.
inline constexpr const char* kGoldenSpiralNoteLabel = "GOLDENSPIRAL";
inline constexpr const char* kGoldenSpiralNoteLabelDraw = "DRAW(\"黄金螺旋\")";
inline constexpr const char* kGoldenSpiralNoteLabelCreateImage = "CREATEIMAGE(\"黄金螺旋\")";
