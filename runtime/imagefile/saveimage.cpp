// SAVEIMAGE in its function and statement forms: request checks, the optional resize,
// sample scaling to 8- or 16-bit RGBA bytes, the format writers, and their policies for the
// safe-output driver (temporary sibling, atomic replace, fallback folder for read-locked targets).
#include "runtime/imagefile/saveimage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/imagefile/color_quantizer.h"
#include "runtime/imagefile/gif_writer.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/imagefile/imagefile_services.h"
#include "runtime/imagefile/mag_format.h"
#include "runtime/imagefile/mz2500_file.h"
#include "runtime/imagefile/psd_writer.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/io/safe_output_services.h"

namespace {

constexpr size_t kReasonBytes = 1024;
constexpr size_t kEnglishPartBytes = 1024;
constexpr size_t kRecordBytes = 2048;
constexpr size_t kLogReasonBytes = 2048;
constexpr const char* kJaSaveTag = " / 【画像保存】";

constexpr const char* kMsgOom = "SAVEIMAGE failed: out of memory / 【画像保存】メモリ不足です。";
// The function form's reason when the temporary sibling cannot be made.
constexpr const char* kMsgTempSibling = "temporary path allocation error";
constexpr const char* kMsgIntArg =
    "SAVEIMAGE failed: numeric argument out of range / 【画像保存】数値引数が処理可能な範囲を超えています。";
constexpr const char* kMsgSizeFatal =
    "SAVEIMAGE failed: image size out of range / 【画像保存】画像の幅または高さが保存可能な範囲を超えています。";
constexpr const char* kMsgBufferFatal =
    "SAVEIMAGE failed: pixel buffer too small / 【画像保存】配列のピクセル数が不足しています。";
constexpr const char* kMsgModeFatal = "SAVEIMAGE failed: invalid pixel mode / 【画像保存】ピクセルモードが不正です。";
constexpr const char* kMsgEmptyPathFatal = "SAVEIMAGE failed: empty path / 【画像保存】ファイルパスが空です。";
constexpr const char* kMsgParentFatal =
    "SAVEIMAGE failed: parent path not allowed / 【画像保存】親ディレクトリは指定できません。";
constexpr const char* kMsgExtFatal = "SAVEIMAGE failed: unsupported extension / 【画像保存】未対応の拡張子です。";
constexpr const char* kMsgReplaceFatal =
    "SAVEIMAGE failed: atomic replace error / "
    "【画像保存】一時ファイルから保存先ファイルへの置き換えに失敗しました。保存先と権限を確認してください。";
constexpr const char* kMsgTempReopenFatal =
    "SAVEIMAGE failed: temp file reopen error / 【画像保存】一時ファイルを再オープンできません。";
constexpr const char* kMsgStdoutFatal =
    "SAVEIMAGE failed: stdout write error / 【画像保存】標準出力への書き込みに失敗しました。";
constexpr const char* kMz256Reason =
    "MZ-2500 256-colour output requires 320x200 / 【画像保存】MZ-2500の256色保存は320x200のみ対応です。";
constexpr const char* kMzWordReason =
    "unsupported MZ-2500 colour count or conversion mode / 【画像保存】未対応のMZ-2500色数または変換モードです。";
constexpr const char* kGifModeReason = "unsupported GIF mode / 【画像保存】未対応のGIF保存モードです。";
constexpr const char* kMz256Fatal =
    "SAVEIMAGE failed: MZ-2500 256-colour output requires 320x200 / 【画像保存】MZ-2500の256色保存は320x200のみ対応です。";

constexpr const char* kSaveableExtensions[] = {"png", "bmp", "jpg", "jpeg", "tga", "tif", "tiff",
                                               "psd", "webp", "gif", "avif", "mag", "mzg", "gsave"};

struct DetailRow {
  const char* english;
  const char* japanese;
};

constexpr DetailRow kDetailRows[] = {
    {"image size out of range", "画像の幅または高さが保存可能な範囲を超えています。"},
    {"array is not a pixel array",
     "数値配列に画像の幅と高さの情報がありません。SCREENまたはLOADIMAGEで初期化したピクセル配列を指定してください。"},
    {"invalid image size", "画像の幅または高さが不正です。"},
    {"pixel buffer too small", "指定した画像サイズに対して、数値配列のピクセル数が不足しています。"},
    {"invalid pixel mode", "ピクセルモードが不正です。0、1、2のいずれかを指定してください。"},
    {"unsupported TIFF compression", "TIFFの圧縮方式はNONEまたはLZWを指定してください。"},
    {"PSD 32bit float does not support RLE compression",
     "32bit float PSDではRLE圧縮を使用できません。NONEを指定してください。"},
    {"unsupported PSD compression", "PSDの圧縮方式が未対応です。NONEまたはRLEを指定してください。"},
    {"unsupported WebP compression", "WebPの圧縮方式はLOSSY、LOSSLESS、NONEのいずれかを指定してください。"},
    {"WebP support files are missing",
     "WebP対応ファイルがありません。BASICプログラムを再トランスパイルして補助ファイルを再生成してください。"},
    {"unsupported image extension", "保存先の拡張子に対応した画像形式がありません。"},
    {kMsgTempSibling, "安全な保存に使用する一時ファイルのパスを準備できません。"},
    {"atomic replace error",
     "一時ファイルから保存先ファイルへの置き換えに失敗しました。保存先と権限を確認してください。"},
    {"stdout image save failed", "画像を標準出力へ書き出せません。"},
    {"empty path", "保存先のファイルパスが空です。"},
    {"out of memory", "メモリ不足のため画像を保存できません。"},
    {"text element skipped on this platform",
     "このプラットフォームでは text 要素を PDF に出力できないため省略しました。線や図形は保存されています。"},
    {"unsupported SVG elements were ignored",
     "対応していない SVG 要素を省略しました。対応している線・図形要素は保存されています。"},
    {"write to lib directory denied", "lib ディレクトリ内には書き込めません。別の保存先を指定してください。"},
    {"read-locked source file", "読み込み専用として保護されている元ファイルには書き込めません。別名で保存してください。"},
    {"stdout not supported", "標準出力への保存には対応していません。出力ファイルのパスを指定してください。"},
    {"hash not found", "指定した SVG 連想配列が見つかりません。"},
    {"open error", "出力ファイルを開けません。保存先のパスと権限を確認してください。"},
    {"write error", "ファイルへの書き込みに失敗しました。空き容量、保存先、権限を確認してください。"},
    {"close error", "出力ファイルの確定に失敗しました。空き容量と保存先を確認してください。"},
    {"not supported", "この機能または指定は現在の環境では対応していません。"},
    {"unsupported", "この機能または指定は現在の環境では対応していません。"},
};
constexpr const char* kDetailFallback = "保存または読み込みの処理で問題が発生しました。上記の英語の詳細も確認してください。";

// Output formats by extension.
enum class Format { kNone, kPng, kBmp, kTga, kJpeg, kGif, kTiff, kPsd, kMag, kMz2500, kAvif, kWebp };

// Writer failure reason of the function form, and the fatal text of the statement form.
struct FormatTexts {
  Format format;
  const char* reason;
  const char* fatal;
};

constexpr FormatTexts kFormatTexts[] = {
    {Format::kPng, "PNG write error", "SAVEIMAGE failed: PNG write error / 【画像保存】PNG の書き出しに失敗しました。"},
    {Format::kBmp, "BMP write error", "SAVEIMAGE failed: BMP write error / 【画像保存】BMP の書き出しに失敗しました。"},
    {Format::kTga, "TGA write error", "SAVEIMAGE failed: TGA write error / 【画像保存】TGA の書き出しに失敗しました。"},
    {Format::kJpeg, "JPEG write error", "SAVEIMAGE failed: JPEG write error / 【画像保存】JPEG の書き出しに失敗しました。"},
    {Format::kPsd, "PSD write error", "SAVEIMAGE failed: PSD write error / 【画像保存】PSD の書き出しに失敗しました。"},
    {Format::kGif, "GIF write error", kMsgExtFatal},
    {Format::kTiff, "TIFF write error", kMsgExtFatal},
    {Format::kMag, "MAG write or post-write verification error / 【画像保存】MAGの書き出し、または保存後検証に失敗しました。",
     "SAVEIMAGE failed: MAG write or post-write verification error / "
     "【画像保存】MAGの書き出し、または保存後検証に失敗しました。"},
    {Format::kMz2500,
     "MZ-2500 GSAVE write or post-write verification error / "
     "【画像保存】MZ-2500 GSAVE形式の書き出し、または保存後検証に失敗しました。",
     "SAVEIMAGE failed: MZ-2500 GSAVE write or post-write verification error / "
     "【画像保存】MZ-2500 GSAVE形式の書き出し、または保存後検証に失敗しました。"},
};

const FormatTexts* texts_of(Format f) {
  for (const auto& t : kFormatTexts)
    if (t.format == f) return &t;
  return nullptr;
}

// Text after the last '.' of the whole path, or null.
const char* extension_of(const char* path) {
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  return dot ? dot + 1 : nullptr;
}

Format format_of(const char* path) {
  const char* e = extension_of(path);
  if (!e) return Format::kNone;
  struct {
    const char* ext;
    Format f;
  } static const table[] = {{"png", Format::kPng},   {"bmp", Format::kBmp},   {"tga", Format::kTga},
                            {"jpg", Format::kJpeg},  {"jpeg", Format::kJpeg}, {"gif", Format::kGif},
                            {"tif", Format::kTiff},  {"tiff", Format::kTiff}, {"psd", Format::kPsd},
                            {"mag", Format::kMag},   {"avif", Format::kAvif}, {"webp", Format::kWebp},
                            {"mzg", Format::kMz2500}, {"gsave", Format::kMz2500}};
  for (const auto& row : table)
    if (text_ascii_equal_nocase(e, row.ext)) return row.f;
  return Format::kNone;
}

bool word_is(const char* word, const char* expected) { return text_ascii_equal_nocase(word ? word : "", expected); }

// What both forms settle before any path work: the array, size, layout, mode and scale.
struct SaveSource {
  const ArrayDesc* array = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool rgba = false;
  int32_t pixel_mode = 1;
  int32_t quality = kDefaultJpegQuality;
  double max = 255.0;
  int32_t mz_colours = 16;  // MZ-2500 paths: 16 or 256
  int32_t mz_mode = kDitherFloydSteinberg;
};

// What the mode word (or the statement form's fixed rule) chose for the writer.
struct WriteChoice {
  bool tiff_lzw = false;
  bool psd_rle = false;
  int32_t gif_palette = kPaletteOptimised;
  int32_t gif_dither = kDitherFloydSteinberg;
};

// Sample index of the picture (slot first + index); 0 outside the storage.
template <class T>
double sample_at(SlotSpan<T> slots, int64_t first, int64_t index) {
  int64_t slot = first + index;
  return (slot < 0 || slot >= slots.count) ? 0.0 : slot_number(slots.slots[slot]);
}

// 1 when every sample of the layout lies in 0..1 (a NULL first sample fails the test).
bool samples_in_unit_range(const ArrayDesc* array, int64_t count) {
  if (count <= 0) return false;
  const int64_t base = array_option_base();
  return array_visit_slots(array, [&](auto span) {
    double first = sample_at(span, base, 0);
    if (std::isnan(first)) return false;
    double lo = first, hi = first;
    for (int64_t i = 1; i < count; ++i) {
      double v = sample_at(span, base, i);
      if (std::isnan(v)) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    return lo >= 0.0 && hi <= 1.0;
  });
}

// Steps shared by the two forms up to the scale maximum. Returns null, or the failure
// reason (function-form text); *fatal receives the statement form's message. mode_word is
// the function form's word (null in the statement form): for MZ-2500 paths it may set the
// colour count and the conversion.
const char* prepare_source(const char* path, const char* array_name, int32_t width, int32_t height,
                           int32_t pixel_mode, double quality, const char* mode_word, SaveSource* out,
                           const char** fatal) {
  var_check_array_name(array_name);
  ArrayDesc* array = array_find_or_error(array_name);
  if (width < 1 || height < 1) {
    width = array->width;
    height = array->height;
  }
  if (is_mz2500_path(path)) {
    int32_t colours = 16;
    if (pixel_mode == 16 || pixel_mode == 256) {
      colours = pixel_mode;
      pixel_mode = -1;
    }
    int32_t conversion = kDitherFloydSteinberg;
    if (!parse_colour_count(mode_word, &colours, &conversion)) {
      *fatal = kMsgExtFatal;
      return kMzWordReason;
    }
    if (colours == 256 && (width != kMz2500Width256 || height != kMz2500Height256)) {
      *fatal = kMz256Fatal;
      return kMz256Reason;
    }
    out->mz_colours = colours;
    out->mz_mode = conversion;
  }
  if (!image_save_size_ok(width, height) || !format_size_limit_ok(path, width, height)) {
    *fatal = kMsgSizeFatal;
    return "image size out of range";
  }
  if (array->width > 0 && array->height > 0 && (array->width != width || array->height != height)) {
    cmd_image_resize(kSaveResizeTemp, array_name, 0, "PIXEL", width, height, "BICUBIC");
    ArrayDesc* resized = array_find(kSaveResizeTemp);
    if (resized) array = resized;
  }
  int64_t pixels = static_cast<int64_t>(width) * height;
  int64_t usable = pix_usable_element_count(array);
  if (usable < pixels) {
    *fatal = kMsgBufferFatal;
    return "pixel buffer too small";
  }
  out->rgba = usable >= pixels * 4;
  if (pixel_mode < 0) {
    pixel_mode = array->image.pixelMode;
    if (pixel_mode < 0 || pixel_mode > 2) pixel_mode = 1;
  }
  if (pixel_mode < 0 || pixel_mode > 2) {
    *fatal = kMsgModeFatal;
    return "invalid pixel mode";
  }
  out->array = array;
  out->width = width;
  out->height = height;
  out->pixel_mode = pixel_mode;
  out->quality = jpeg_quality_or_default(quality);
  bool unit = pixel_mode == 0 && samples_in_unit_range(array, out->rgba ? pixels * 4 : pixels);
  out->max = imgfile_value_max(array, pixel_mode, unit);
  return nullptr;
}

unsigned char* build_rgba8(const SaveSource& s) {
  size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  auto* buf = static_cast<unsigned char*>(mem_alloc(pixels * 4));
  if (!buf) rt_raise_error(kMsgOom);
  const int64_t base = array_option_base();
  array_visit_slots(s.array, [&](auto span) {
    if (s.rgba) {
      for (size_t i = 0; i < pixels * 4; ++i)
        buf[i] = imgfile_scale_to_u8(sample_at(span, base, static_cast<int64_t>(i)), s.max);
    } else {
      for (size_t i = 0; i < pixels; ++i) {
        unsigned char g = imgfile_scale_to_u8(sample_at(span, base, static_cast<int64_t>(i)), s.max);
        buf[i * 4] = buf[i * 4 + 1] = buf[i * 4 + 2] = g;
        buf[i * 4 + 3] = 255;
      }
    }
  });
  return buf;
}

unsigned char* build_rgba16(const SaveSource& s) {
  size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  auto* buf = static_cast<unsigned char*>(mem_alloc(pixels * 8));
  if (!buf) rt_raise_error(kMsgOom);
  auto put = [buf](size_t at, uint16_t v) {
    buf[at] = static_cast<unsigned char>(v >> 8);
    buf[at + 1] = static_cast<unsigned char>(v & 0xFF);
  };
  const int64_t base = array_option_base();
  array_visit_slots(s.array, [&](auto span) {
    for (size_t i = 0; i < pixels; ++i) {
      if (s.rgba) {
        for (size_t c = 0; c < 4; ++c) {
          const double v = sample_at(span, base, static_cast<int64_t>(i * 4 + c));
          put(i * 8 + c * 2, scale_sample_to_u16(v, s.max));
        }
      } else {
        uint16_t g = scale_sample_to_u16(sample_at(span, base, static_cast<int64_t>(i)), s.max);
        put(i * 8, g);
        put(i * 8 + 2, g);
        put(i * 8 + 4, g);
        put(i * 8 + 6, 0xFFFF);
      }
    }
  });
  return buf;
}

// Writes the file in the format of path. True on success.
bool write_format(Format format, const char* path, const SaveSource& s, const WriteChoice& choice,
                  int32_t* avif_rc) {
  const ImageMeta& meta = s.array->image;
  if (format == Format::kPng && s.pixel_mode == 2) {
    unsigned char* buf = build_rgba16(s);
    bool ok = png_write_rgba(path, buf, s.width, s.height, 2, meta.resolutionX, meta.resolutionY, meta.resolutionUnit);
    mem_free(buf);
    return ok;
  }
  if (format == Format::kPsd) {
    const int32_t per_pixel = s.rgba ? 4 : 1;
    return choice.psd_rle ? write_psd_rle(path, s.array, s.width, s.height, per_pixel, s.max, s.pixel_mode)
                          : write_psd_raw(path, s.array, s.width, s.height, per_pixel, s.max, s.pixel_mode);
  }
  unsigned char* buf = build_rgba8(s);
  bool ok = false;
  switch (format) {
    case Format::kPng:
      ok = png_write_rgba(path, buf, s.width, s.height, 1, meta.resolutionX, meta.resolutionY, meta.resolutionUnit);
      break;
    case Format::kBmp:
      ok = write_bmp32(path, buf, s.width, s.height);
      break;
    case Format::kTga:
      ok = write_tga32(path, buf, s.width, s.height);
      break;
    case Format::kJpeg:
      ok = write_jpeg(path, buf, s.width, s.height, s.quality);
      break;
    case Format::kTiff:
      ok = choice.tiff_lzw ? write_tiff_lzw(path, buf, s.width, s.height) : write_tiff_raw(path, buf, s.width, s.height);
      break;
    case Format::kAvif:
      *avif_rc = imgfile_encode_avif(path, buf, s.width, s.height, s.quality);
      ok = *avif_rc == 1;
      break;
    case Format::kGif:
      ok = write_gif89a(path, buf, s.width, s.height, choice.gif_palette, choice.gif_dither);
      break;
    case Format::kMag:
      ok = write_mag(path, buf, s.width, s.height);
      break;
    case Format::kMz2500:
      ok = write_mz2500_gsave(path, buf, s.width, s.height, s.mz_colours, s.mz_mode);
      break;
    default:  // WebP and unknown extensions are refused before anything is written
      ok = false;
      break;
  }
  mem_free(buf);
  return ok;
}

const char* avif_reason(int32_t rc) {
  switch (rc) {
    case -2:
      return "AVIF codec is not available on this macOS version / "
             "【画像保存】このmacOSではAVIF保存コーデックが利用できません。macOSのバージョン差により未対応の場合があります。";
    case -1:
      return "AVIF save is supported on macOS only / 【画像保存】AVIF保存は現時点ではmacOSのみ対応です。";
    case -3:
      return "out of memory / 【画像保存】メモリ不足です。";
    default:
      return "AVIF write error / 【画像保存】AVIF の書き出しに失敗しました。";
  }
}

// Lib test and read-lock redirection of the function form. Returns the (possibly new)
// tracked target, or null with the reason reported.
char* apply_target_rules(char* target, int32_t report, int32_t basic_line, const char* reported_path) {
  if (file_is_lib_target(target)) {
    if (report) report_saveimage_failure(reported_path, basic_line, "write to lib directory denied");
    mem_free(target);
    return nullptr;
  }
  if (file_is_read_locked(target)) {
    char reason[kReasonBytes] = "";
    char* fallback = file_read_lock_fallback_path(target, reason, sizeof reason);
    if (!fallback) {
      if (report) report_saveimage_failure(reported_path, basic_line, reason[0] ? reason : "read-locked source file");
      mem_free(target);
      return nullptr;
    }
    if (report) {
      char note[kSafeFilePathBytes + 64];
      std::snprintf(note, sizeof note, "read-locked source file; saved to %s", fallback);
      log_saveimage_notice(target, basic_line, note);
    }
    mem_free(target);
    return fallback;
  }
  return target;
}

}  // namespace

// ---------------------------------------------------------------- scaling and checks

double imgfile_element_value(const Value* element) { return elem_to_number(element); }

int32_t imgfile_check_int_arg(double value) {
  if (!std::isfinite(value)) rt_raise_error(kMsgIntArg);
  double t = std::trunc(value);
  if (t < INT32_MIN || t > INT32_MAX) rt_raise_error(kMsgIntArg);
  return static_cast<int32_t>(t);
}

int32_t jpeg_quality_or_default(double quality) {
  if (std::isfinite(quality) && quality >= 1 && quality <= 100) return static_cast<int32_t>(std::floor(quality + 0.5));
  return kDefaultJpegQuality;
}

bool image_save_size_ok(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxSavePixels;
}

bool is_mz2500_path(const char* path) {
  if (!path) return false;
  const char* name = path_base_name(path);
  const char* dot = std::strrchr(name, '.');
  return dot && (text_ascii_equal_nocase(dot + 1, "mzg") || text_ascii_equal_nocase(dot + 1, "gsave"));
}

bool format_size_limit_ok(const char* path, int64_t width, int64_t height) {
  switch (format_of(path)) {
    case Format::kTga:
    case Format::kJpeg:
    case Format::kGif:
      return width <= 65535 && height <= 65535;
    case Format::kPsd:
      return width <= 30000 && height <= 30000;
    case Format::kMag:
      return width <= 65528 && height <= 65535;
    case Format::kMz2500:
      return width <= 640 && height <= 400;
    case Format::kWebp:
      return width <= 16383 && height <= 16383;
    default:
      return true;
  }
}

int32_t imgfile_encode_avif(const char*, const unsigned char*, int32_t, int32_t, int32_t) { return -1; }

// ---------------------------------------------------------------- paths

char* validate_image_save_path(const char* path, char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  auto fail = [&](const char* text) -> char* {
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", text);
    return nullptr;
  };
  if (!text_given(path)) return fail("empty path");
  if (std::strstr(path, "../") || std::strstr(path, "/..") || std::strcmp(path, "..") == 0)
    return fail("parent path not allowed");
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!*name) return fail("invalid file name");
  const char* dot = std::strrchr(name, '.');
  bool known = false;
  if (dot)
    for (const char* ext : kSaveableExtensions)
      if (text_ascii_equal_nocase(dot + 1, ext)) known = true;
  size_t len = std::strlen(path);
  char* out = static_cast<char*>(mem_alloc(len + 5));
  if (!out) rt_raise_error(kMsgOom);
  std::memcpy(out, path, len + 1);
  if (!known) std::memcpy(out + len, ".png", 5);
  return out;
}

char* resolve_image_save_path_or_fail(const char* path) {
  if (!text_given(path)) rt_raise_error(kMsgEmptyPathFatal);
  if (path[0] == '/') return mem_strdup(path);
  char reason[kReasonBytes];
  char* checked = validate_image_save_path(path, reason, sizeof reason);
  if (checked) return checked;
  if (std::strcmp(reason, "parent path not allowed") == 0) rt_raise_error(kMsgParentFatal);
  // Only the parent test and the ".png" completion apply here: "dir/" becomes "dir/.png".
  size_t len = std::strlen(path);
  char* out = static_cast<char*>(mem_alloc(len + 5));
  std::memcpy(out, path, len);
  std::memcpy(out + len, ".png", 5);
  return out;
}

// ---------------------------------------------------------------- reporting

const char* imgfile_save_reason_detail(const char* reason) {
  if (!text_given(reason)) return "詳細はありません。";
  const char* tag = std::strstr(reason, kJaSaveTag);
  if (tag) return tag + std::strlen(kJaSaveTag);
  for (const auto& row : kDetailRows)
    if (std::strstr(reason, row.english)) return row.japanese;
  return kDetailFallback;
}

void imgfile_log_save_failure(const char* log_name, int32_t basic_line, const char* path,
                              const char* reason, bool is_notice) {
  const char* p = path ? path : "";
  const char* r = text_given(reason) ? reason : (is_notice ? "" : "unknown error");
  const char* detail = imgfile_save_reason_detail(r);
  char english[kLogReasonBytes];
  const char* tag = std::strstr(r, kJaSaveTag);
  if (tag) {
    size_t n = static_cast<size_t>(tag - r);
    if (n >= sizeof english) n = sizeof english - 1;
    std::memcpy(english, r, n);
    english[n] = 0;
  } else {
    std::snprintf(english, sizeof english, "%s", r);
  }
  log_printf(log_name, "[Line %d] %s: %s | reason: %s", basic_line, is_notice ? "Notice" : "Save failed", p, english);
  log_printf(log_name, "[行 %d] %s: %s | 内容: %s", basic_line, is_notice ? "注意" : "保存失敗", p, detail);
}

void report_saveimage_failure(const char* path, int32_t basic_line, const char* reason) {
  const char* r = text_given(reason) ? reason : "unknown error";
  char english[kEnglishPartBytes];
  const char* tag = std::strstr(r, kJaSaveTag);
  size_t n = tag ? static_cast<size_t>(tag - r) : std::strlen(r);
  if (n >= sizeof english) n = sizeof english - 1;
  std::memcpy(english, r, n);
  english[n] = 0;
  char message[kRecordBytes];
  std::snprintf(message, sizeof message, "SAVEIMAGE failed: %s: %s / 【画像保存】%s", path ? path : "(no path)", english,
                imgfile_save_reason_detail(r));
  rt_record_recoverable_error(kSaveImageErrorCode, message, "SAVEIMAGE", rt_source_path, basic_line, "IMAGE");
  imgfile_log_save_failure(kSaveImageLog, basic_line, path, r, false);
}

void log_saveimage_notice(const char* path, int32_t basic_line, const char* text) {
  imgfile_log_save_failure(kSaveImageLog, basic_line, path, text, true);
}

// ---------------------------------------------------------------- function form

const char* imgfile_write_image(const char* path, const char* array_name, int32_t width, int32_t height,
                                int32_t pixel_mode, double quality, const char* mode_word, int32_t,
                                int32_t report, int32_t basic_line) {
  const char* empty = temp_copy_short_string("");
  auto refuse = [&](const char* reason) {
    if (report) report_saveimage_failure(path, basic_line, reason);
    return empty;
  };
  SaveSource src;
  const char* fatal = nullptr;
  if (const char* reason =
          prepare_source(path, array_name, width, height, pixel_mode, quality, mode_word, &src, &fatal))
    return refuse(reason);

  char reason[kReasonBytes] = "";
  char* target = validate_image_save_path(path, reason, sizeof reason);
  if (!target) return refuse(reason);
  target = apply_target_rules(target, report, basic_line, path);
  if (!target) return empty;
  if (!file_make_parent_dirs(target, reason, sizeof reason)) {
    mem_free(target);
    return refuse(reason);
  }

  Format format = format_of(target);
  WriteChoice choice;
  const char* mode_reason = nullptr;
  switch (format) {
    case Format::kGif:
      if (!parse_palette_mode(mode_word, &choice.gif_palette, &choice.gif_dither)) mode_reason = kGifModeReason;
      break;
    case Format::kMag:
      if (text_given(mode_word) && !word_is(mode_word, "NONE"))
        mode_reason = "unsupported MAG compression / 【画像保存】MAG保存は初期版では非圧縮のみ対応です。";
      break;
    case Format::kTiff:
      if (word_is(mode_word, "LZW"))
        choice.tiff_lzw = true;
      else if (text_given(mode_word) && !word_is(mode_word, "NONE"))
        mode_reason = "unsupported TIFF compression";
      break;
    case Format::kPsd:
      if (src.pixel_mode == 0) {
        if (word_is(mode_word, "RLE"))
          mode_reason = "PSD 32bit float does not support RLE compression";
        else if (text_given(mode_word) && !word_is(mode_word, "NONE"))
          mode_reason = "unsupported PSD compression";
      } else if (text_given(mode_word) && !word_is(mode_word, "RLE") && !word_is(mode_word, "NONE")) {
        mode_reason = "unsupported PSD compression";
      } else {
        choice.psd_rle = !word_is(mode_word, "NONE");
      }
      break;
    case Format::kAvif:
      if (text_given(mode_word) && !word_is(mode_word, "LOSSY") && !word_is(mode_word, "NONE"))
        mode_reason = "unsupported AVIF compression / 【画像保存】AVIF保存では現時点で LOSSY のみ対応です。";
      break;
    case Format::kWebp:
      mode_reason = "WebP support files are missing; re-transpile this program to regenerate them";
      break;
    default:
      break;
  }
  if (mode_reason) {
    mem_free(target);
    return refuse(mode_reason);
  }
  int32_t avif_rc = 0;
  if (!write_format(format, target, src, choice, &avif_rc)) {
    mem_free(target);
    if (format == Format::kAvif) return refuse(avif_reason(avif_rc));
    const FormatTexts* texts = texts_of(format);
    return refuse(texts ? texts->reason : "unsupported image extension");
  }
  const char* result = temp_copy_short_string(target);
  mem_free(target);
  return result;
}

namespace {

// One save of the function form as the driver's steps see it.
struct ImageSave {
  const char* array_name;
  int32_t width;
  int32_t height;
  int32_t pixel_mode;
  double quality;
  const char* mode_word;
  int32_t reserved;
  int32_t report;
  int32_t basic_line;
};

// The checks, the conversion and the format's writer, on the temporary file by name.
bool write_image_step(SafeWrite* write, void* context) {
  const auto* save = static_cast<const ImageSave*>(context);
  const char* written = imgfile_write_image(write->temp, save->array_name, save->width, save->height,
                                            save->pixel_mode, save->quality, save->mode_word, save->reserved,
                                            save->report, save->basic_line);
  return text_given(written);
}

// RecoverableError 2002 and the log lines; the writer has reported its own failures.
void report_image_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const ImageSave*>(context);
  if (!save->report || failure.stage == SafeStage::kWrite) return;
  if (failure.stage != SafeStage::kCreate) {
    report_saveimage_failure(failure.path, save->basic_line, failure.reason);
    return;
  }
  char reason[kReasonBytes];
  std::snprintf(reason, sizeof reason, "%s (%s)", kMsgTempSibling, std::strerror(failure.error));
  report_saveimage_failure(failure.path, save->basic_line, reason);
}

void notice_image_step(const char* path, const char* text, void* context) {
  const auto* save = static_cast<const ImageSave*>(context);
  if (save->report) log_saveimage_notice(path, save->basic_line, text);
}

// The image path check; a read-locked target goes to its fallback folder.
const SafePolicy kImagePolicy = {
    .check_path = validate_image_save_path,
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kFallback,
    .folders = SafeFolders::kMake,
    .report = report_image_step,
    .notice = notice_image_step,
};

}  // namespace

const char* cmd_saveimage(const char* path, const char* array_name, int32_t width, int32_t height,
                          int32_t pixel_mode, double quality, const char* mode_word, int32_t reserved,
                          int32_t report, int32_t basic_line) {
  const char* empty = temp_copy_short_string("");
  ImageSave save{array_name, width, height, pixel_mode, quality, mode_word, reserved, report, basic_line};
  char* written = safe_write_file(path, kImagePolicy, write_image_step, &save);
  const char* result = written ? temp_copy_short_string(written) : empty;
  mem_free(written);
  return result;
}

const char* save_image_by_index_checked(int32_t index, const char* array_name, int32_t width,
                                        int32_t height, int32_t pixel_mode, double quality,
                                        const char* mode_word, int32_t reserved, int32_t report,
                                        int32_t basic_line) {
  char reason[kReasonBytes] = "";
  int32_t arg = 0;
  if (!file_resolve_argument_index(index, &arg, reason, sizeof reason)) {
    if (report) report_saveimage_failure("", basic_line, reason);
    return temp_copy_short_string("");
  }
  if (arg != 0)
    return cmd_saveimage(rt_argument_path(arg), array_name, width, height, pixel_mode, quality, mode_word,
                         reserved, report, basic_line);
  char* temp = file_make_temp_path(".png");
  const char* saved =
      cmd_saveimage(temp, array_name, width, height, pixel_mode, quality, mode_word, reserved, 0, basic_line);
  if (!text_given(saved)) {
    file_remove_temp(temp);
    mem_free(temp);
    if (report) report_saveimage_failure("#0", basic_line, "stdout image save failed");
    return temp_copy_short_string("");
  }
  bool ok = file_copy_to_stdout_and_remove(temp, reason, sizeof reason);
  mem_free(temp);
  if (!ok) {
    if (report) report_saveimage_failure("#0", basic_line, reason);
    return temp_copy_short_string("");
  }
  return temp_copy_short_string("#0");
}

// ---------------------------------------------------------------- statement form

namespace {

// One save of the statement form as the driver's steps see it.
struct ImageStatementSave {
  const SaveSource* src;
  Format format;
  int32_t avif_rc;
};

bool check_statement_format(SafeWrite* write, void* context) {
  auto* save = static_cast<ImageStatementSave*>(context);
  save->format = format_of(write->target);
  const Format format = save->format;
  if (format == Format::kGif || format == Format::kTiff || format == Format::kWebp || format == Format::kNone)
    rt_raise_error(kMsgExtFatal);
  return true;
}

bool write_statement_step(SafeWrite* write, void* context) {
  auto* save = static_cast<ImageStatementSave*>(context);
  // PSD: raw for 32-bit float samples, PackBits otherwise.
  WriteChoice choice;
  choice.psd_rle = save->src->pixel_mode != 0;
  return write_format(save->format, write->temp, *save->src, choice, &save->avif_rc);
}

// Every failure is fatal. A temporary file that cannot be created fails as the writer's
// own open would have.
void report_statement_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const ImageStatementSave*>(context);
  const FormatTexts* texts = texts_of(save->format);
  switch (failure.stage) {
    case SafeStage::kReadLocked:
      rt_raise_error(kSafeMsgReadLocked);
    case SafeStage::kCreate:
      rt_raise_error(texts ? texts->fatal : kMsgExtFatal);
    case SafeStage::kWrite:
      if (save->format == Format::kAvif) {
        switch (save->avif_rc) {
          case -3:
            rt_raise_error(kMsgOom);
          case -2:
            rt_raise_error(
                "SAVEIMAGE failed: AVIF codec is not available on this macOS version / "
                "【画像保存】このmacOSではAVIF保存コーデックが利用できません。macOSのバージョン差により未対応の場合があります。");
          case -1:
            rt_raise_error("SAVEIMAGE failed: AVIF save is supported on macOS only / 【画像保存】AVIF保存は現時点ではmacOSのみ対応です。");
          default:
            rt_raise_error("SAVEIMAGE failed: AVIF write error / 【画像保存】AVIF の書き出しに失敗しました。");
        }
      }
      rt_raise_error(texts ? texts->fatal : kMsgExtFatal);
    case SafeStage::kReplace:
      rt_raise_error(kMsgReplaceFatal);
    default:
      break;
  }
}

// The file is written under a temporary sibling and moved over the target only when
// complete, so a failed write leaves the old file as it was.
const SafePolicy kImageStatementPolicy = {
    .read_lock = SafeReadLock::kRefused,
    .folders = SafeFolders::kMakeOrFail,
    .prepare = check_statement_format,
    .report = report_statement_step,
};

}  // namespace

void save_image(const char* path, const char* array_name, int32_t width, int32_t height,
                int32_t pixel_mode, double quality) {
  SaveSource src;
  const char* fatal = nullptr;
  if (prepare_source(path, array_name, width, height, pixel_mode, quality, nullptr, &src, &fatal))
    rt_raise_error(fatal);
  char* target = resolve_image_save_path_or_fail(path);
  ImageStatementSave save{&src, Format::kNone, 0};
  mem_free(safe_write_file(target, kImageStatementPolicy, write_statement_step, &save));
  mem_free(target);
}

void copy_temp_to_stdout(const char* temp_path) {
  FILE* in = temp_path ? file_open_utf8(temp_path, "rb") : nullptr;
  if (!in) rt_raise_error(kMsgTempReopenFatal);
  char block[kStdoutCopyBlock];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) break;
    if (std::fwrite(block, 1, n, stdout) != n) {
      std::fclose(in);
      file_remove_temp(temp_path);
      rt_raise_error(kMsgStdoutFatal);
    }
  }
  std::fclose(in);
  bool flushed = std::fflush(stdout) == 0;
  file_remove_temp(temp_path);
  if (!flushed) rt_raise_error(kMsgStdoutFatal);
}

void save_image_by_index(int32_t index, const char* array_name, int32_t width, int32_t height,
                         int32_t pixel_mode, double quality) {
  if (index != 0) {
    save_image(rt_argument_path(index), array_name, width, height, pixel_mode, quality);
    return;
  }
  char* temp = file_make_temp_path(".png");
  save_image(temp, array_name, width, height, pixel_mode, quality);
  copy_temp_to_stdout(temp);
  mem_free(temp);
}
