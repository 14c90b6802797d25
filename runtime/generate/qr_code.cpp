// CREATEIMAGE QR code: checks, version and geometry, codewords, matrix, painting and the
// QR block of the target.
#include "runtime/generate/qr_code.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/qr_block.h"
#include "runtime/generate/qr_codewords.h"
#include "runtime/generate/qr_matrix.h"
#include "runtime/generate/qr_stream.h"

// The order decides which message is raised when several inputs are bad: size first, then text,
// then the pixel elements, then margin. The finiteness test precedes the sign test because NaN
// compares false with 0 and would slip past margin < 0 alone.
GenTarget qr_check_symbol_target(const char* array, const char* text, double margin,
                                 const char* empty_message, const char* margin_message) {
  GenTarget t{};
  t.array = array_find_or_error(array);
  t.width = t.array->width;
  t.height = t.array->height;
  if (t.width < 1 || t.height < 1) rt_raise_error(kGenMsgMissingMeta);
  if (text == nullptr || text[0] == '\0') rt_raise_error(empty_message);
  // The cast comes first so the whole product is 64-bit: 32768 x 32768 x 4 is 4294967296, already
  // too large for 32 bits.
  t.cells = static_cast<int64_t>(t.width) * t.height * 4;
  gen_check_pixel_buffer(t);
  if (!gen_is_finite(margin) || margin < 0) rt_raise_error(margin_message);
  return t;
}

// dark and light must each point to four doubles, since the copies take the full size of the
// plan's arrays.
QrPaintPlan qr_centred_plan(const GenTarget& target, int32_t u, int32_t scale, int32_t margin,
                            int32_t logo, const double* dark, const double* light) {
  QrPaintPlan plan{};
  // u already contains both margins, so the offset leads to the corner of the quiet zone, not of
  // the symbol. With width 100, u 29 and scale 3 the drawing is 87 pixels wide and offX is 13 / 2
  // = 6; the odd pixel is left over on the right.
  plan.offX = (target.width - u * scale) / 2;
  plan.offY = (target.height - u * scale) / 2;
  plan.margin = margin;
  plan.scale = scale;
  plan.logo = logo;
  std::memcpy(plan.dark, dark, sizeof plan.dark);
  std::memcpy(plan.light, light, sizeof plan.light);
  return plan;
}

// modules holds size x size bytes in row order, any nonzero byte being dark. The logo side must
// not exceed size, which cmd_createimage_qrcode ensures by clamping it.
void qr_paint_symbol(const GenTarget& target, const uint8_t* modules, int32_t size,
                     const QrPaintPlan& plan) {
  // Must come before the first write, or arrays that share these pixels would change too.
  gen_unshare_target(target);
  // The maximum over all eight colour components is settled up front, so the single visit below
  // serves both the light fill and the dark modules.
  ElemKind need = ElemKind::kU8;
  for (int k = 0; k < 4; ++k) {
    need = elem_kind_max(need, elem_kind_for_number(plan.dark[k]));
    need = elem_kind_max(need, elem_kind_for_number(plan.light[k]));
  }
  // The range is half open. Size 21 with logo 5 gives modules 8 to 12; an even logo in an odd
  // symbol cannot be centred exactly, so logo 4 covers 8 to 11 with 8 modules before it and 9
  // after.
  int32_t logo_from = (size - plan.logo) / 2;
  int32_t logo_to = logo_from + plan.logo;
  int64_t base = array_option_base();
  int64_t w = target.width;
  array_visit_slots_mut(target.array, need, [&](auto span) {
    // Slots below the option base and beyond width * height * 4 stay untouched, even when the
    // array has more elements than the image needs.
    int64_t end = std::min<int64_t>(span.count, base + target.cells);
    for (int64_t slot = base; slot + 3 < end; slot += 4) {
      for (int k = 0; k < 4; ++k) slot_set_number(span.slots[slot + k], plan.light[k]);
    }
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        if (!modules[y * size + x]) continue;
        // Skipping is enough to leave the square light, because the fill above has already
        // coloured every pixel.
        if (plan.logo > 0 && x >= logo_from && x < logo_to && y >= logo_from && y < logo_to) {
          continue;
        }
        int64_t px0 = plan.offX + static_cast<int64_t>(plan.margin + x) * plan.scale;
        int64_t py0 = plan.offY + static_cast<int64_t>(plan.margin + y) * plan.scale;
        // Clipping handles plans with negative offsets: with offX -3, scale 4, margin 0 and x 0
        // the block spans -3 to 0, and only pixel column 0 is painted.
        int64_t x0 = std::max<int64_t>(px0, 0), x1 = std::min<int64_t>(px0 + plan.scale, w);
        int64_t y0 = std::max<int64_t>(py0, 0);
        int64_t y1 = std::min<int64_t>(py0 + plan.scale, target.height);
        for (int64_t py = y0; py < y1; ++py) {
          for (int64_t pxl = x0; pxl < x1; ++pxl) {
            // Pixels lie row by row with four slots each: for w 100, row 2 and column 5 start at
            // base + 820.
            int64_t slot = base + (py * w + pxl) * 4;
            if (slot + 3 >= end) continue;
            for (int k = 0; k < 4; ++k) slot_set_number(span.slots[slot + k], plan.dark[k]);
          }
        }
      }
    }
  });
}

// Works in two phases: everything that can be refused is settled up to the scale check, then the
// codewords and matrix are built in temporary buffers, and only qr_paint_symbol and the metadata
// store change the target. A new check belongs before the painting, or a refused call would leave
// a half-changed array.
void cmd_createimage_qrcode(const char* array, const char* text, const char* level, double margin,
                            double darkR, double darkG, double darkB, double darkA, double lightR,
                            double lightG, double lightB, double lightA, const char* encoding,
                            double version, double mask, double payloadKind, double logoMargin) {
  GenTarget t = qr_check_symbol_target(array, text, margin, kGenMsgQrTextEmpty, kGenMsgQrMargin);
  int32_t level_code = qr_parse_level(level);
  if (level_code < 0) rt_raise_error(kGenMsgQrLevel);
  int32_t encoding_code = qr_parse_encoding(encoding);
  if (encoding_code < 0) rt_raise_error(kGenMsgQrEncoding);
  // Each optional number is tested for finiteness before rounding, so NaN and infinity do not
  // reach the integer conversion but select the default: version 0, mask -1, payload kind 0, logo
  // 0. The range checks then apply to the rounded value.
  int32_t requested_version = gen_is_finite(version) && version > 0 ? gen_round_to_int(version) : 0;
  if (requested_version < 0 || requested_version > kQrMaxVersion) rt_raise_error(kGenMsgQrVersion);
  int32_t requested_mask = gen_is_finite(mask) ? gen_round_to_int(mask) : -1;
  if (requested_mask < -1 || requested_mask > 7) rt_raise_error(kGenMsgQrMask);
  int32_t payload_kind = gen_is_finite(payloadKind) ? gen_round_to_int(payloadKind) : 0;
  if (payload_kind < 0 || payload_kind > 2) rt_raise_error(kGenMsgQrPayloadKind);
  int32_t logo = gen_is_finite(logoMargin) && logoMargin > 0 ? gen_round_to_int(logoMargin) : 0;

  QrPayloadHolder payload;
  int32_t length = 0;
  if (!qr_convert_payload(text, encoding_code, &payload.bytes, &length)) {
    rt_raise_error(kGenMsgQrEncodeFailed);
  }
  const int32_t kanji = 0;  // no Kanji segment is ever written
  int32_t v = qr_choose_version(level_code, encoding_code, kanji, payload_kind, payload.bytes,
                                length, requested_version);
  if (v == 0) {
    // The payload is released by hand before raising, here and at the scale check; a further
    // refusal added in this stretch needs the same step.
    payload.release();
    rt_raise_error(requested_version > 0 ? kGenMsgQrVersionTooSmall : kGenMsgQrTooLong);
  }
  int32_t s = qr_symbol_size(v);
  int32_t m = gen_round_to_int(margin);
  // Doubling in floating point avoids a 32-bit overflow of 2 * m for a huge margin.
  int32_t u = gen_round_to_int(2.0 * m + s);
  // Whole pixels per module only, limited by the tighter side: version 1 with margin 4 has u 29,
  // so a 100 x 80 array gives min(3, 2) = 2. Zero means that not even one pixel per module fits.
  int32_t scale = std::min(t.width / u, t.height / u);
  if (scale == 0) {
    payload.release();
    rt_raise_error(kGenMsgQrCanvasSmall);
  }

  QrBlockLayout layout;
  // The result needs no test: qr_choose_version accepted v only after the same layout call
  // succeeded for this level.
  qr_block_layout(v, level_code, &layout);
  // One element per data bit plus 32 spare; version 1 at level M has 26 - 10 = 16 data codewords,
  // hence 128 + 32 elements.
  rt::vector<uint8_t> bits(static_cast<size_t>(layout.dataCodewords) * 8 + 32);
  rt::vector<uint8_t> data(static_cast<size_t>(layout.dataCodewords));
  rt::vector<uint8_t> codewords(static_cast<size_t>(layout.totalCodewords));
  int32_t position = 0;
  qr_build_bitstream(bits.data(), &position, v, encoding_code, kanji, payload_kind, payload.bytes,
                     length);
  qr_finish_data_codewords(bits.data(), &position, layout.dataCodewords * 8, data.data());
  // The bit stream was the last reader of the payload bytes; only length is still needed, for the
  // metadata.
  payload.release();
  uint8_t antilog[512];
  uint8_t log[256];
  qr_build_gf256_tables(antilog, log);
  qr_interleave_codewords(layout, data.data(), codewords.data(), antilog, log);

  size_t area = static_cast<size_t>(s) * s;
  // 255 is a filler that the function patterns and data bits together overwrite completely. A
  // leftover would be painted dark and distort the dark count of the mask penalty.
  rt::vector<uint8_t> modules(area, 255);
  rt::vector<uint8_t> functions(area, 0);
  rt::vector<uint8_t> scratch(area);
  // Order matters: the patterns mark their modules in functions, the data bits flow around those
  // marks, and masking then flips only unmarked modules.
  qr_place_function_patterns(modules.data(), functions.data(), v);
  qr_place_data_bits(modules.data(), functions.data(), v, codewords.data(), layout.totalCodewords);
  int32_t used_mask = qr_choose_and_apply_mask(modules.data(), functions.data(), scratch.data(), v,
                                               level_code, requested_mask);

  const double dark[4] = {darkR, darkG, darkB, darkA};
  const double light[4] = {lightR, lightG, lightB, lightA};
  QrPaintPlan plan = qr_centred_plan(t, u, scale, m, std::min(logo, s), dark, light);
  qr_paint_symbol(t, modules.data(), s, plan);

  QrMetadata meta{};
  meta.qrVersion = v;
  meta.qrRequestedVersion = requested_version;
  meta.qrRequestedMask = requested_mask;
  meta.qrLevel = level_code;
  meta.qrEncoding = encoding_code;
  meta.qrPayloadKind = payload_kind;
  meta.qrMode = 0;
  meta.qrMask = used_mask;
  meta.qrMargin = m;
  meta.qrLogoMargin = plan.logo;
  meta.qrModuleScale = scale;
  meta.qrDataBytes = length;
  // The store copies text before it frees the previous one, so text may even be the array's own
  // old qrText. Requested and chosen version and mask are both recorded.
  qr_metadata_store(&t.array->qr, meta, text);
  gen_finish_target(t);
}
