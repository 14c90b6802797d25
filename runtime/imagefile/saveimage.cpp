// SAVEIMAGE in its function and statement forms: request checks, the optional resize,
// sample scaling to 8- or 16-bit RGBA bytes, the format writers, and their policies for the
// safe-output driver (temporary sibling, atomic replace, fallback folder for read-locked targets).
#include "runtime/imagefile/saveimage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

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
#include "runtime/imagefile/saveimage_messages.h"
#include "runtime/imagefile/psd_writer.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/io/safe_output_services.h"

namespace {

// Saves a numeric array as an image file, in two forms that share prepare_source and write_format.
// The function form, cmd_saveimage, hands the whole job to the safe-output driver, whose write
// step calls imgfile_write_image on the temporary file; failures are recorded and an empty string
// is returned. The statement form, save_image, prepares the source first, lets the driver run its
// format check and write step, and raises fatal errors. In the two by-index functions, argument 0
// means a temporary PNG that is copied to standard output.
constexpr size_t kReasonBytes = 1024;
constexpr size_t kEnglishPartBytes = 1024;
constexpr size_t kRecordBytes = 2048;
constexpr size_t kLogReasonBytes = 2048;

// Decides whether validate_image_save_path appends ".png", so it must list the same extensions as
// the table in format_of. WebP is included so that such a name reaches its own refusal instead of
// becoming "x.webp.png".
constexpr const char* kSaveableExtensions[] = {"png", "bmp", "jpg", "jpeg", "tga", "tif", "tiff",
                                               "psd", "webp", "gif", "avif", "mag", "mzg", "gsave"};

// Output formats by extension.
enum class Format { kNone, kPng, kBmp, kTga, kJpeg, kGif, kTiff, kPsd, kMag, kMz2500, kAvif, kWebp };

// The function form's reason of a statement-form fatal that carries the same text: what
// follows "SAVEIMAGE failed: ".
constexpr const char* reason_of(const char* fatal) {
  // Returns a pointer into the same text, not a copy, and is valid only for texts that begin with
  // the prefix.
  return fatal + std::string_view(kSaveImageMsgFailedPrefix).size();
}
constexpr bool has_failed_prefix(const char* fatal) {
  return std::string_view(fatal).starts_with(kSaveImageMsgFailedPrefix);
}
// Covers each text that is passed to reason_of, directly or through avif_fatal. A new one belongs
// here too, or the skipped characters may not be the prefix.
static_assert(has_failed_prefix(kSaveImageMsgMagWrite) && has_failed_prefix(kSaveImageMsgMz2500Write) &&
              has_failed_prefix(kSaveImageMsgMz256) && has_failed_prefix(kSaveImageMsgOutOfMemory) &&
              has_failed_prefix(kSaveImageMsgAvifNoCodec) && has_failed_prefix(kSaveImageMsgAvifMacOnly) &&
              has_failed_prefix(kSaveImageMsgAvifWrite));

// Writer failure reason of the function form, and the fatal text of the statement form.
struct FormatTexts {
  Format format;
  const char* reason;
  const char* fatal;
};

// GIF and TIFF carry the bad-extension fatal because check_statement_format refuses them in the
// statement form. AVIF has no row, as its text depends on the encoder's result code.
constexpr FormatTexts kFormatTexts[] = {
    {Format::kPng, kSaveImageMsgPngWriteReason, kSaveImageMsgPngWrite},
    {Format::kBmp, kSaveImageMsgBmpWriteReason, kSaveImageMsgBmpWrite},
    {Format::kTga, kSaveImageMsgTgaWriteReason, kSaveImageMsgTgaWrite},
    {Format::kJpeg, kSaveImageMsgJpegWriteReason, kSaveImageMsgJpegWrite},
    {Format::kPsd, kSaveImageMsgPsdWriteReason, kSaveImageMsgPsdWrite},
    {Format::kGif, kSaveImageMsgGifWriteReason, kSaveImageMsgBadExtension},
    {Format::kTiff, kSaveImageMsgTiffWriteReason, kSaveImageMsgBadExtension},
    {Format::kMag, reason_of(kSaveImageMsgMagWrite), kSaveImageMsgMagWrite},
    {Format::kMz2500, reason_of(kSaveImageMsgMz2500Write), kSaveImageMsgMz2500Write},
};

const FormatTexts* texts_of(Format f) {
  for (const auto& t : kFormatTexts)
    if (t.format == f) return &t;
  // Callers must handle null, and they do so with the bad-extension text.
  return nullptr;
}

// Text after the last '.' of the whole path, or null.
const char* extension_of(const char* path) {
  if (!path) return nullptr;
  // The dot may belong to a folder: "a.b/c" gives "b/c", which matches no format.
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

// A null word counts as empty, so it equals none of the words tested.
bool word_is(const char* word, const char* expected) { return text_ascii_equal_nocase(word ? word : "", expected); }

// What both forms settle before any path work: the array, size, layout, mode and scale.
struct SaveSource {
  // Borrowed: it points at the caller's array or at the resized temporary one, and nothing here
  // frees it.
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
  // The defaults mean uncompressed TIFF and PSD; imgfile_write_image and write_statement_step
  // change what their form needs.
  bool tiff_lzw = false;
  bool psd_rle = false;
  int32_t gif_palette = kPaletteOptimised;
  int32_t gif_dither = kDitherFloydSteinberg;
};

// Sample index of the picture (slot first + index); 0 outside the storage.
template <class T>
double sample_at(SlotSpan<T> slots, int64_t first, int64_t index) {
  // The first sample sits in the slot numbered by OPTION BASE, so with base 1 sample 0 is read
  // from slot 1.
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
      // Later NaN samples are skipped: 0.5, NaN, 1 passes, while NaN, 0.5, 1 has already failed
      // above.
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
  // One side below 1 discards both, so 320 x 0 saves at the array's own size, not at a width of
  // 320.
  if (width < 1 || height < 1) {
    width = array->width;
    height = array->height;
  }
  if (is_mz2500_path(path)) {
    int32_t colours = 16;
    // For these paths, 16 and 256 in the pixel mode argument are colour counts. The mode then
    // becomes -1 so that the array's own mode is used further down, instead of failing the 0..2
    // check.
    if (pixel_mode == 16 || pixel_mode == 256) {
      colours = pixel_mode;
      pixel_mode = -1;
    }
    int32_t conversion = kDitherFloydSteinberg;
    // The word is read after the pixel mode, so a count in the word can replace the one given
    // there.
    if (!parse_colour_count(mode_word, &colours, &conversion)) {
      *fatal = kSaveImageMsgBadExtension;
      return kSaveImageMsgMzWord;
    }
    // 256 colours need one exact size, whereas 16 colours are bound only by the limits in
    // format_size_limit_ok.
    if (colours == 256 && (width != kMz2500Width256 || height != kMz2500Height256)) {
      *fatal = kSaveImageMsgMz256;
      return reason_of(kSaveImageMsgMz256);
    }
    out->mz_colours = colours;
    out->mz_mode = conversion;
  }
  // Tested before the resize, so no work is spent on a picture whose target size would be refused.
  if (!image_save_size_ok(width, height) || !format_size_limit_ok(path, width, height)) {
    *fatal = kSaveImageMsgSizeRange;
    return kSaveImageMsgSizeRangeReason;
  }
  // An array without a recorded picture size is not resized; its elements are read in order as
  // width x height.
  if (array->width > 0 && array->height > 0 && (array->width != width || array->height != height)) {
    cmd_image_resize(kSaveResizeTemp, array_name, 0, "PIXEL", width, height, "BICUBIC");
    ArrayDesc* resized = array_find(kSaveResizeTemp);
    if (resized) array = resized;
  }
  int64_t pixels = static_cast<int64_t>(width) * height;
  int64_t usable = pix_usable_element_count(array);
  // Counted after the resize, on the array that will be read, so the samples of at least a grey
  // picture are there.
  if (usable < pixels) {
    *fatal = kSaveImageMsgBufferTooSmall;
    return kSaveImageMsgBufferTooSmallReason;
  }
  // The layout is told from the element count alone: at 100 x 50, 20000 or more elements are RGBA
  // and 5000 to 19999 are grey.
  out->rgba = usable >= pixels * 4;
  // A negative mode means the array's own, and an unusable value stored there becomes 1. An
  // explicit mode outside 0..2, such as 3, is refused below instead.
  if (pixel_mode < 0) {
    pixel_mode = array->image.pixelMode;
    if (pixel_mode < 0 || pixel_mode > 2) pixel_mode = 1;
  }
  if (pixel_mode < 0 || pixel_mode > 2) {
    *fatal = kSaveImageMsgInvalidMode;
    return kSaveImageMsgInvalidModeReason;
  }
  // These fields are filled only once the checks have passed, so after a failure the caller must
  // not use the result.
  out->array = array;
  out->width = width;
  out->height = height;
  out->pixel_mode = pixel_mode;
  out->quality = jpeg_quality_or_default(quality);
  // Only mode 0 needs the scan. Samples all within 0..1 are then read against 1 even if the
  // array's valueMax is 255, which would make them nearly black.
  bool unit = pixel_mode == 0 && samples_in_unit_range(array, out->rgba ? pixels * 4 : pixels);
  out->max = imgfile_value_max(array, pixel_mode, unit);
  return nullptr;
}

// The caller frees the buffer. An allocation failure raises an error here, so the result needs no
// null test.
unsigned char* build_rgba8(const SaveSource& s) {
  size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  auto* buf = static_cast<unsigned char*>(mem_alloc(pixels * 4));
  if (!buf) rt_raise_error(kSaveImageMsgOutOfMemory);
  const int64_t base = array_option_base();
  array_visit_slots(s.array, [&](auto span) {
    if (s.rgba) {
      for (size_t i = 0; i < pixels * 4; ++i)
        buf[i] = imgfile_scale_to_u8(sample_at(span, base, static_cast<int64_t>(i)), s.max);
    } else {
      for (size_t i = 0; i < pixels; ++i) {
        unsigned char g = imgfile_scale_to_u8(sample_at(span, base, static_cast<int64_t>(i)), s.max);
        // Grey goes into all three colour channels with full alpha, so the writers see one layout
        // whatever the array held.
        buf[i * 4] = buf[i * 4 + 1] = buf[i * 4 + 2] = g;
        buf[i * 4 + 3] = 255;
      }
    }
  });
  return buf;
}

// Eight bytes per pixel, owned by the caller. Samples are scaled straight to 16 bits, since going
// through build_rgba8 would lose the low half.
unsigned char* build_rgba16(const SaveSource& s) {
  size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  auto* buf = static_cast<unsigned char*>(mem_alloc(pixels * 8));
  if (!buf) rt_raise_error(kSaveImageMsgOutOfMemory);
  auto put = [buf](size_t at, uint16_t v) {
    // High byte first, as PNG stores 16-bit samples: 0x1234 becomes 0x12, 0x34.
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
  // Among the formats written from a byte buffer, PNG in mode 2 is the one that gets 16 bits per
  // channel; the others share the 8-bit buffer built below.
  if (format == Format::kPng && s.pixel_mode == 2) {
    unsigned char* buf = build_rgba16(s);
    bool ok = png_write_rgba(path, buf, s.width, s.height, 2, meta.resolutionX, meta.resolutionY, meta.resolutionUnit);
    mem_free(buf);
    return ok;
  }
  // Returns before build_rgba8 because the PSD writer reads the array itself and keeps its
  // precision.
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
      // Success is exactly 1. Any other code stays in avif_rc, from which avif_fatal later picks
      // the message.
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

// The statement form's fatal of an AVIF encoder result; its reason_of is the function form's
// reason.
const char* avif_fatal(int32_t rc) {
  // A code without its own case ends in the general write failure. Each text returned here must
  // begin with the common prefix, because the function form strips it.
  switch (rc) {
    case -3:
      return kSaveImageMsgOutOfMemory;
    case -2:
      return kSaveImageMsgAvifNoCodec;
    case -1:
      return kSaveImageMsgAvifMacOnly;
    default:
      return kSaveImageMsgAvifWrite;
  }
}

// Lib test and read-lock redirection of the function form. Returns the (possibly new)
// tracked target, or null with the reason reported.
char* apply_target_rules(char* target, int32_t report, int32_t basic_line, const char* reported_path) {
  // Takes over target: it is returned, or freed on the way to null or to a fallback path. The
  // caller must continue with the result and must not report a null again.
  if (file_is_lib_target(target)) {
    if (report) report_saveimage_failure(reported_path, basic_line, kSafeMsgLibDenied);
    mem_free(target);
    return nullptr;
  }
  if (file_is_read_locked(target)) {
    char reason[kReasonBytes] = "";
    char* fallback = file_read_lock_fallback_path(target, reason, sizeof reason);
    if (!fallback) {
      // Prefers the reason given by the fallback search and uses the general text only when that
      // left the buffer empty.
      if (report) report_saveimage_failure(reported_path, basic_line, reason[0] ? reason : kSafeMsgReadLockedSource);
      mem_free(target);
      return nullptr;
    }
    if (report) {
      char note[kSafeFilePathBytes + 64];
      std::snprintf(note, sizeof note, kSafeNoteFallback, fallback);
      log_saveimage_notice(target, basic_line, note);
    }
    // Freed only after the notice above, which still names the original target.
    mem_free(target);
    return fallback;
  }
  return target;
}

}  // namespace

// ---------------------------------------------------------------- scaling and checks

double imgfile_element_value(const Value* element) { return elem_to_number(element); }

int32_t imgfile_check_int_arg(double value) {
  if (!std::isfinite(value)) rt_raise_error(kSaveImageMsgIntArg);
  double t = std::trunc(value);
  // The range is tested after truncation, so 2147483647.5 is accepted as 2147483647 and -2.9
  // becomes -2.
  if (t < INT32_MIN || t > INT32_MAX) rt_raise_error(kSaveImageMsgIntArg);
  return static_cast<int32_t>(t);
}

int32_t jpeg_quality_or_default(double quality) {
  // The range is tested before rounding: 99.5 becomes 100, but 0.6 takes the default although it
  // would round to 1. NaN and infinity take the default too.
  if (std::isfinite(quality) && quality >= 1 && quality <= 100) return static_cast<int32_t>(std::floor(quality + 0.5));
  return kDefaultJpegQuality;
}

bool image_save_size_ok(int64_t width, int64_t height) {
  // The product is formed in 64 bits, so two large 32-bit sides do not wrap around the limit.
  return width > 0 && height > 0 && width * height <= kMaxSavePixels;
}

bool is_mz2500_path(const char* path) {
  if (!path) return false;
  const char* name = path_base_name(path);
  const char* dot = std::strrchr(name, '.');
  return dot && (text_ascii_equal_nocase(dot + 1, "mzg") || text_ascii_equal_nocase(dot + 1, "gsave"));
}

bool format_size_limit_ok(const char* path, int64_t width, int64_t height) {
  // Uses the path as given. Without a known extension no format limit applies, which suits a name
  // that is later completed with ".png", as PNG has none here either.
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
  if (!text_given(path)) return fail(kSafeMsgEmptyPath);
  // Plain text tests, stricter than a check by path component: "a../b" and "x/..hidden" are
  // refused as well, while "a..b" passes.
  if (std::strstr(path, "../") || std::strstr(path, "/..") || std::strcmp(path, "..") == 0)
    return fail(kSafeMsgParentPath);
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!*name) return fail(kSafeMsgInvalidName);
  // Searched in the file name only, so a dot in a folder name does not count as an extension.
  const char* dot = std::strrchr(name, '.');
  bool known = false;
  if (dot)
    for (const char* ext : kSaveableExtensions)
      if (text_ascii_equal_nocase(dot + 1, ext)) known = true;
  size_t len = std::strlen(path);
  // Five extra bytes hold ".png" and its terminator, whether or not they are used. The caller owns
  // the result.
  char* out = static_cast<char*>(mem_alloc(len + 5));
  if (!out) rt_raise_error(kSaveImageMsgOutOfMemory);
  std::memcpy(out, path, len + 1);
  // An unknown ending is kept and extended: "photo.v2" becomes "photo.v2.png".
  if (!known) std::memcpy(out + len, ".png", 5);
  return out;
}

char* resolve_image_save_path_or_fail(const char* path) {
  if (!text_given(path)) rt_raise_error(kSaveImageMsgEmptyPath);
  // Absolute paths skip the parent test and the completion, so "/tmp/x" keeps its missing
  // extension and check_statement_format refuses it.
  if (path[0] == '/') return mem_strdup(path);
  char reason[kReasonBytes];
  char* checked = validate_image_save_path(path, reason, sizeof reason);
  if (checked) return checked;
  // Recognises the refusal by its text, so validate_image_save_path must report the parent case
  // with exactly this message.
  if (std::strcmp(reason, kSafeMsgParentPath) == 0) rt_raise_error(kSaveImageMsgParentPath);
  // Only the parent test and the ".png" completion apply here: "dir/" becomes "dir/.png".
  size_t len = std::strlen(path);
  char* out = static_cast<char*>(mem_alloc(len + 5));
  std::memcpy(out, path, len);
  std::memcpy(out + len, ".png", 5);
  return out;
}

// ---------------------------------------------------------------- reporting

const char* imgfile_save_reason_detail(const char* reason) {
  // Looks for the Japanese text in three steps: after the tag inside the reason, then by a known
  // English phrase, then the general fallback. The result may point into reason, which must
  // outlive its use.
  if (!text_given(reason)) return kSaveImageMsgNoDetail;
  const char* tag = std::strstr(reason, kSaveImageMsgJapaneseTag);
  if (tag) return tag + std::strlen(kSaveImageMsgJapaneseTag);
  // The first row whose phrase occurs in the reason wins, so a longer phrase must stand before a
  // shorter one that it contains.
  for (const auto& row : kSaveImageDetailRows)
    if (std::strstr(reason, row.english)) return row.japanese;
  return kSaveImageMsgDetailFallback;
}

void imgfile_log_save_failure(const char* log_name, int32_t basic_line, const char* path,
                              const char* reason, bool is_notice) {
  const char* p = path ? path : "";
  // A notice may have no text, but a failure without a reason is logged as an unknown error.
  const char* r = text_given(reason) ? reason : (is_notice ? "" : kSaveImageMsgUnknownError);
  const char* detail = imgfile_save_reason_detail(r);
  char english[kLogReasonBytes];
  const char* tag = std::strstr(r, kSaveImageMsgJapaneseTag);
  if (tag) {
    // Cuts the reason at the tag, so the first log line carries the English half and the second
    // the Japanese one.
    size_t n = static_cast<size_t>(tag - r);
    if (n >= sizeof english) n = sizeof english - 1;
    std::memcpy(english, r, n);
    english[n] = 0;
  } else {
    std::snprintf(english, sizeof english, "%s", r);
  }
  // One event gives two log lines with the same BASIC line and path, one per language.
  log_printf(log_name, kSaveImageLogFailed, basic_line, is_notice ? kSaveImageLogNotice : kSaveImageLogSaveFailed, p, english);
  log_printf(log_name, kSaveImageLogFailedJa, basic_line, is_notice ? kSaveImageLogNoticeJa : kSaveImageLogSaveFailedJa, p, detail);
}

void report_saveimage_failure(const char* path, int32_t basic_line, const char* reason) {
  const char* r = text_given(reason) ? reason : kSaveImageMsgUnknownError;
  char english[kEnglishPartBytes];
  const char* tag = std::strstr(r, kSaveImageMsgJapaneseTag);
  size_t n = tag ? static_cast<size_t>(tag - r) : std::strlen(r);
  // Keeps room for the terminator; a longer English part is shortened, not refused.
  if (n >= sizeof english) n = sizeof english - 1;
  std::memcpy(english, r, n);
  english[n] = 0;
  char message[kRecordBytes];
  std::snprintf(message, sizeof message, kSaveImageMsgFailedReport, path ? path : kSaveImageMsgNoPath, english,
                imgfile_save_reason_detail(r));
  rt_record_recoverable_error(kSaveImageErrorCode, message, "SAVEIMAGE", rt_source_path, basic_line, "IMAGE");
  // Passes the whole reason with its tag, because the log function splits it again by itself.
  imgfile_log_save_failure(kSaveImageLog, basic_line, path, r, false);
}

void log_saveimage_notice(const char* path, int32_t basic_line, const char* text) {
  imgfile_log_save_failure(kSaveImageLog, basic_line, path, text, true);
}

// ---------------------------------------------------------------- function form

const char* imgfile_write_image(const char* path, const char* array_name, int32_t width, int32_t height,
                                int32_t pixel_mode, double quality, const char* mode_word, int32_t,
                                int32_t report, int32_t basic_line) {
  // The empty string is the failure value, and callers tell success by a non-empty result.
  const char* empty = temp_copy_short_string("");
  // Names the path as the caller gave it, not the completed or redirected target.
  auto refuse = [&](const char* reason) {
    if (report) report_saveimage_failure(path, basic_line, reason);
    return empty;
  };
  SaveSource src;
  // Filled by prepare_source but not used here; this form reports the returned reason.
  const char* fatal = nullptr;
  if (const char* reason =
          prepare_source(path, array_name, width, height, pixel_mode, quality, mode_word, &src, &fatal))
    return refuse(reason);

  char reason[kReasonBytes] = "";
  char* target = validate_image_save_path(path, reason, sizeof reason);
  if (!target) return refuse(reason);
  // Ownership passes to the call, which also reports its own refusals, so the null case below
  // returns without a second report.
  target = apply_target_rules(target, report, basic_line, path);
  if (!target) return empty;
  if (!file_make_parent_dirs(target, reason, sizeof reason)) {
    // The reason lies in the local buffer, so it stays valid after target is freed.
    mem_free(target);
    return refuse(reason);
  }

  // Taken from the final target and not from path, so "pic", completed to "pic.png", is written as
  // PNG.
  Format format = format_of(target);
  WriteChoice choice;
  const char* mode_reason = nullptr;
  // Each format accepts its own words, and a refusal is only noted so that target is freed in one
  // place below. PNG, BMP, TGA and JPEG ignore the word; for MZ-2500, prepare_source has already
  // read it.
  switch (format) {
    case Format::kGif:
      if (!parse_palette_mode(mode_word, &choice.gif_palette, &choice.gif_dither)) mode_reason = kSaveImageMsgGifMode;
      break;
    case Format::kMag:
      if (text_given(mode_word) && !word_is(mode_word, "NONE"))
        mode_reason = kSaveImageMsgMagCompression;
      break;
    case Format::kTiff:
      if (word_is(mode_word, "LZW"))
        choice.tiff_lzw = true;
      else if (text_given(mode_word) && !word_is(mode_word, "NONE"))
        mode_reason = kSaveImageMsgTiffCompression;
      break;
    case Format::kPsd:
      // 32-bit float files are written raw only: RLE gets its own message, and NONE or an empty
      // word leaves psd_rle false.
      if (src.pixel_mode == 0) {
        if (word_is(mode_word, "RLE"))
          mode_reason = kSaveImageMsgPsdFloatRle;
        else if (text_given(mode_word) && !word_is(mode_word, "NONE"))
          mode_reason = kSaveImageMsgPsdCompression;
      } else if (text_given(mode_word) && !word_is(mode_word, "RLE") && !word_is(mode_word, "NONE")) {
        mode_reason = kSaveImageMsgPsdCompression;
      } else {
        // PackBits is the default for 8 and 16 bits: an empty word or RLE turns it on, and only
        // NONE turns it off.
        choice.psd_rle = !word_is(mode_word, "NONE");
      }
      break;
    case Format::kAvif:
      if (text_given(mode_word) && !word_is(mode_word, "LOSSY") && !word_is(mode_word, "NONE"))
        mode_reason = kSaveImageMsgAvifCompression;
      break;
    case Format::kWebp:
      mode_reason = kSaveImageMsgWebpMissing;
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
    // AVIF reasons come from the result code, as kFormatTexts has no row for it.
    if (format == Format::kAvif) return refuse(reason_of(avif_fatal(avif_rc)));
    const FormatTexts* texts = texts_of(format);
    return refuse(texts ? texts->reason : kSaveImageMsgBadExtensionReason);
  }
  // The returned text is a temporary-string copy, so target can be freed before returning.
  const char* result = temp_copy_short_string(target);
  mem_free(target);
  return result;
}

namespace {

// One save of the function form as the driver's steps see it.
struct ImageSave {
  // The pointers are borrowed from the arguments of cmd_saveimage, which outlive the driver call.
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
  // The format is chosen from the name of the temporary file, so that name must keep the target's
  // extension; otherwise the data would be written in another format.
  const char* written = imgfile_write_image(write->temp, save->array_name, save->width, save->height,
                                            save->pixel_mode, save->quality, save->mode_word, save->reserved,
                                            save->report, save->basic_line);
  return text_given(written);
}

// RecoverableError 2002 and the log lines; the writer has reported its own failures.
void report_image_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const ImageSave*>(context);
  // imgfile_write_image has already reported a failed write, and reporting it here again would
  // record one failure twice.
  if (!save->report || failure.stage == SafeStage::kWrite) return;
  if (failure.stage != SafeStage::kCreate) {
    report_saveimage_failure(failure.path, save->basic_line, failure.reason);
    return;
  }
  // This stage is described through an error number instead of a ready text, so the reason is put
  // together here from strerror.
  char reason[kReasonBytes];
  std::snprintf(reason, sizeof reason, kSaveImageMsgTempSiblingError, kSaveImageMsgTempSibling,
                std::strerror(failure.error));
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
  // The driver returns the name it really wrote, which may lie in the fallback folder, or null on
  // failure. The string is owned here and freed after the copy.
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
  // Translates the index to an argument number first; a result of 0 stands for standard output and
  // not for a path.
  if (!file_resolve_argument_index(index, &arg, reason, sizeof reason)) {
    if (report) report_saveimage_failure("", basic_line, reason);
    return temp_copy_short_string("");
  }
  if (arg != 0)
    return cmd_saveimage(rt_argument_path(arg), array_name, width, height, pixel_mode, quality, mode_word,
                         reserved, report, basic_line);
  char* temp = file_make_temp_path(".png");
  // Reporting is switched off for the inner save, so a failure is reported once below, under "#0"
  // and not under the temporary name.
  const char* saved =
      cmd_saveimage(temp, array_name, width, height, pixel_mode, quality, mode_word, reserved, 0, basic_line);
  if (!text_given(saved)) {
    // A failed save may leave the temporary file behind, so both the file and its name are
    // released here.
    file_remove_temp(temp);
    mem_free(temp);
    if (report) report_saveimage_failure("#0", basic_line, kSaveImageMsgStdoutReason);
    return temp_copy_short_string("");
  }
  // This call also removes the file, so only the name is left to free, whatever the result.
  bool ok = file_copy_to_stdout_and_remove(temp, reason, sizeof reason);
  mem_free(temp);
  if (!ok) {
    if (report) report_saveimage_failure("#0", basic_line, reason);
    return temp_copy_short_string("");
  }
  // A non-empty result signals success, and there is no file name to return for standard output.
  return temp_copy_short_string("#0");
}

// ---------------------------------------------------------------- statement form

namespace {

// One save of the statement form as the driver's steps see it.
struct ImageStatementSave {
  // Points to the SaveSource local to save_image, which stays alive through the driver call. The
  // format is set by the prepare step and avif_rc by the write step; the report step reads both.
  const SaveSource* src;
  Format format;
  int32_t avif_rc;
};

bool check_statement_format(SafeWrite* write, void* context) {
  auto* save = static_cast<ImageStatementSave*>(context);
  // Must run before the write and report steps, which take the format from here. It looks at the
  // driver's target, so an ending added during path resolution counts.
  save->format = format_of(write->target);
  // GIF and TIFF have writers but are offered by the function form only, so they are refused here
  // like an unknown extension.
  const Format format = save->format;
  if (format == Format::kGif || format == Format::kTiff || format == Format::kWebp || format == Format::kNone)
    rt_raise_error(kSaveImageMsgBadExtension);
  return true;
}

bool write_statement_step(SafeWrite* write, void* context) {
  auto* save = static_cast<ImageStatementSave*>(context);
  // PSD: raw for 32-bit float samples, PackBits otherwise.
  WriteChoice choice;
  // This form has no mode word, so the sample depth decides: modes 1 and 2 are packed, mode 0 is
  // raw. The other choices keep their defaults.
  choice.psd_rle = save->src->pixel_mode != 0;
  return write_format(save->format, write->temp, *save->src, choice, &save->avif_rc);
}

// Every failure is fatal. A temporary file that cannot be created fails as the writer's
// own open would have.
void report_statement_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const ImageStatementSave*>(context);
  const FormatTexts* texts = texts_of(save->format);
  switch (failure.stage) {
    // There is no break between these cases because rt_raise_error does not return; a call that
    // did would run on into the next message.
    case SafeStage::kReadLocked:
      rt_raise_error(kSafeMsgReadLocked);
    case SafeStage::kCreate:
      rt_raise_error(texts ? texts->fatal : kSaveImageMsgBadExtension);
    case SafeStage::kWrite:
      // AVIF is tested first, as texts is null for it and the bad-extension text would hide the
      // encoder's reason.
      if (save->format == Format::kAvif) rt_raise_error(avif_fatal(save->avif_rc));
      rt_raise_error(texts ? texts->fatal : kSaveImageMsgBadExtension);
    case SafeStage::kReplace:
      rt_raise_error(kSaveImageMsgReplace);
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
  // Runs before the path is resolved, so with both a bad size and an empty path the size is
  // reported. The returned reason only signals failure here; the text raised is fatal.
  if (prepare_source(path, array_name, width, height, pixel_mode, quality, nullptr, &src, &fatal))
    rt_raise_error(fatal);
  char* target = resolve_image_save_path_or_fail(path);
  ImageStatementSave save{&src, Format::kNone, 0};
  // The written name is not needed and is freed at once; target is a separate string with its own
  // release.
  mem_free(safe_write_file(target, kImageStatementPolicy, write_statement_step, &save));
  mem_free(target);
}

void copy_temp_to_stdout(const char* temp_path) {
  FILE* in = temp_path ? file_open_utf8(temp_path, "rb") : nullptr;
  if (!in) rt_raise_error(kSaveImageMsgTempReopen);
  char block[kStdoutCopyBlock];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) break;
    if (std::fwrite(block, 1, n, stdout) != n) {
      // Closes and removes the temporary file before raising, since nothing after the raise would
      // run.
      std::fclose(in);
      file_remove_temp(temp_path);
      rt_raise_error(kSaveImageMsgStdout);
    }
  }
  std::fclose(in);
  // A full disk or closed pipe may show only at the flush. The result is kept so that the file is
  // removed first and the error raised afterwards.
  bool flushed = std::fflush(stdout) == 0;
  file_remove_temp(temp_path);
  if (!flushed) rt_raise_error(kSaveImageMsgStdout);
}

void save_image_by_index(int32_t index, const char* array_name, int32_t width, int32_t height,
                         int32_t pixel_mode, double quality) {
  // The index is used directly as an argument number, unlike in save_image_by_index_checked, which
  // resolves it first.
  if (index != 0) {
    save_image(rt_argument_path(index), array_name, width, height, pixel_mode, quality);
    return;
  }
  // The format follows from this extension, so standard output receives a PNG.
  char* temp = file_make_temp_path(".png");
  save_image(temp, array_name, width, height, pixel_mode, quality);
  // Removes the file itself after copying, which leaves only the name to free.
  copy_temp_to_stdout(temp);
  mem_free(temp);
}
