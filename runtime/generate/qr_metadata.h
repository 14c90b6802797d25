// The QR block of every array: the parameters of the QR or Micro QR symbol drawn last
// and an owned copy of the text it encodes. Its reset and release are in qr_block.h.
#pragma once

#include <cstdint>

struct QrMetadata {
  int32_t qrVersion;           // 0 when the array holds no symbol
  int32_t qrRequestedVersion;  // 0 automatic
  int32_t qrRequestedMask;     // -1 automatic
  int32_t qrLevel;             // 0 L, 1 M, 2 Q, 3 H
  int32_t qrEncoding;          // 0 UTF8, 1 SHIFTJIS, 2 BINARY
  int32_t qrPayloadKind;       // 0 TEXT, 1 BINARY, 2 GS1
  int32_t qrMode;              // 0 BYTE, 1 KANJI, 2 NUMERIC, 3 ALNUM
  int32_t qrMask;
  int32_t qrMargin;
  int32_t qrLogoMargin;
  int32_t qrModuleScale;
  int32_t qrDataBytes;
  char* qrText;                // owned (tracked allocator), or none
};
