// The drawing state every array carries, as plain records: paints, path segments and the
// DrawState itself, with their codes and limits. What is done to it lives in draw_state.h.
#pragma once

#include <cstdint>

struct ArrayDesc;

// BlendMode codes (operations of the pixel compositor).
enum : int32_t {
  kBlendReplace = 0, kBlendAdd = 1, kBlendSub = 2, kBlendMulti = 3,
  kBlendScreen = 4, kBlendAnd = 5, kBlendOr = 6, kBlendXor = 7,
};
// OutputMode codes.
enum : int32_t { kOutputBoth = 0, kOutputRaster = 1, kOutputVector = 2 };
// CoordMode codes: any non-zero value counts as MATH.
enum : int32_t { kCoordScreen = 0, kCoordMath = 1 };
// FillRule codes.
enum : int32_t { kFillEvenOdd = 0, kFillNonZero = 1 };
// CapStyle and JoinStyle codes.
enum : int32_t { kCapButt = 0, kCapRound = 1, kCapSquare = 2 };
enum : int32_t { kJoinMiter = 0, kJoinRound = 1, kJoinBevel = 2 };
// TileMode codes.
enum : int32_t { kTileGlobal = 0, kTileLocal = 1 };
// PaintKind codes.
enum : int32_t { kPaintSolid = 0, kPaintImage = 1 };
// TextAlignH / TextAlignV codes.
enum : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
enum : int32_t { kAlignTop = 0, kAlignBaseline = 1, kAlignMiddle = 2, kAlignBottom = 3 };
// PathSegment types.
enum : int32_t { kPathMoveTo = 1, kPathLineTo = 2, kPathCurveTo = 3, kPathClosePath = 4 };

constexpr double kDefaultMiterLimit = 10.0;

constexpr int32_t kPaintImageNameBytes = 36;  // an array name (35 bytes) and its NUL

// One pen, stroke or fill paint. An image paint refers to another array by name and never
// owns it: the array can be released, re-DIMmed or dropped with its GOSUBX frame while the
// paint still names it. `image` is only a cache filled when the paint is loaded into the
// PaintRegisters (draw_select_target); a paint stored in a DrawState keeps it null. Use
// paint_image_resolve to reach the image; a vanished image paints nothing. The paint
// keeps the colour bytes it had before it became an image paint.
struct Paint {
  int32_t kind;  // PaintKind
  uint8_t r, g, b, a;
  ArrayDesc* image;  // resolved image while loaded in the registers; null when stored
  int32_t baseX, baseY;
  char imageName[kPaintImageNameBytes];  // the image array's name; empty for a solid paint
};

// One segment of a current path or a clip path, in pixel coordinates.
struct PathSegment {
  int32_t type;  // kPathMoveTo .. kPathClosePath
  int32_t x, y, x2, y2, x3, y3;
};

struct DrawState {
  Paint pen;
  Paint stroke;
  int32_t strokeFollowsPen;
  int32_t strokeTileMode;
  Paint fill;
  int32_t fillFollowsPen;
  int32_t fillTileMode;
  int32_t originX, originY;
  int32_t coordMode;
  double scaleX, scaleY;
  double rotate;  // degrees
  double shearX, shearY;  // degrees
  int32_t translateX, translateY;
  double opacity;
  int32_t blendMode;
  int32_t antialias;
  int32_t aaPass;  // 1 on the working canvas of a running antialiasing pass
  int32_t textAlignH, textAlignV;
  int32_t penWidth;
  double* dashPattern;  // owned: dash length, gap length, repeated
  int32_t dashCount;
  int32_t dashCap;
  int32_t penCap;
  int32_t penJoin;
  double penMiterLimit;
  int32_t fillRule;
  int32_t outputMode;
  int32_t clipActive;
  int32_t clipRule;    // 1 from CLIP (non-zero), 0 from EOCLIP (even-odd)
  uint8_t* clipMask;   // owned, one byte per pixel, row-major
  int32_t clipMaskWidth, clipMaskHeight;
  PathSegment* clipPathSegments;  // owned copy of the path a clip was built from
  int32_t clipPathCount, clipPathCapacity;
  PathSegment* pathSegments;  // owned: the current path
  int32_t pathCount, pathCapacity;
  int32_t hasCurrentPoint, currentX, currentY;
  int32_t hasSubpathStart, subpathStartX, subpathStartY;
};
