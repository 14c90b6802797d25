// Copy, invert, channel split and merge. Split converts each pixel with the forward colour
// conversion of its model and stores one scaled component; merge reads the channel arrays
// back, scales them into the model's range and converts with the inverse.
#include "runtime/imageproc/channels.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// Channel codes by model (the hundreds) and component.
enum : int32_t {
  // RGBA codes run from 1 in pixel order, so code - 1 is the offset inside a pixel.
  // parse_color_channel and image_channel_split both rely on kChanA being the largest of them.
  kChanR = 1, kChanG = 2, kChanB = 3, kChanA = 4,
  // These are bases, not codes a caller sees: the component number 1..3 (1..4 for CMYK) is added
  // to them. A new base in the 300s must be a multiple of ten and any other base a multiple of a
  // hundred, because split_component recovers the base by integer division.
  kChanHsv = 100, kChanHsl = 200, kChanYCbCr = 300, kChanYuv = 310, kChanYiq = 320,
  kChanCmyk = 400, kChanLab = 500, kChanXyz = 600, kChanLch = 700,
};

// Merge model codes.
enum : int32_t {
  // A separate numbering from the split channel codes. Zero is left free because parse_color_model
  // returns it for a word it does not find.
  kModelRgb = 1, kModelRgba = 2, kModelHsv = 3, kModelHsl = 4, kModelYCbCr = 5,
  kModelYuv = 6, kModelCmyk = 7, kModelXyz = 8, kModelLch = 9, kModelLab = 10, kModelYiq = 11,
};

// Room for the longest word list plus spare slots. Slots without a word are null pointers, which
// word_in skips.
constexpr int kMaxWords = 5;

// One channel of a split model: its code, the name reported in the record and the words that
// select it. A zero code marks an unfilled slot in a model with three channels.
struct ChannelWords {
  int32_t code;
  const char* name;
  const char* words[kMaxWords];
};

// One row per colour model. The words select the model, the name is what the record and hash
// report, and channels[0] is the one used when no channel word is given.
struct SplitModel {
  const char* name;
  const char* words[3];
  bool empty_word;  // an absent or empty model word selects it
  ChannelWords channels[4];
};

// Rows are searched from the top and the first match wins. Channel words are looked up only inside
// the chosen model, so the same word may mean different things: "B" is blue under RGBA, V under
// HSV and the third component under Lab. Only the RGBA row accepts a missing model word.
const SplitModel kSplitModels[] = {
    {"RGBA", {"RGBA"}, true,
     {{kChanR, "R", {"R", "RED", "赤"}},
      {kChanG, "G", {"G", "GREEN", "緑"}},
      {kChanB, "B", {"B", "BLUE", "青"}},
      {kChanA, "A", {"A", "ALPHA", "α", "アルファ"}}}},
    {"HSV", {"HSV", "HSB"}, false,
     {{kChanHsv + 1, "H", {"H", "色相"}},
      {kChanHsv + 2, "S", {"S", "彩度"}},
      {kChanHsv + 3, "V", {"V", "B", "明度", "明るさ"}}}},
    {"HSL", {"HSL"}, false,
     {{kChanHsl + 1, "H", {"H", "色相"}},
      {kChanHsl + 2, "S", {"S", "彩度"}},
      {kChanHsl + 3, "L", {"L", "輝度"}}}},
    {"YCbCr", {"YCBCR", "YCbCr"}, false,
     {{kChanYCbCr + 1, "Y", {"Y", "輝度", "明るさ"}},
      {kChanYCbCr + 2, "Cb", {"CB", "青差"}},
      {kChanYCbCr + 3, "Cr", {"CR", "赤差"}}}},
    {"YUV", {"YUV"}, false,
     {{kChanYuv + 1, "Y", {"Y", "輝度", "明るさ"}},
      {kChanYuv + 2, "U", {"U", "青差"}},
      {kChanYuv + 3, "V", {"V", "赤差"}}}},
    {"YIQ", {"YIQ"}, false,
     {{kChanYiq + 1, "Y", {"Y", "輝度", "明るさ"}},
      {kChanYiq + 2, "I", {"I", "同相"}},
      {kChanYiq + 3, "Q", {"Q", "直交"}}}},
    {"CMYK", {"CMYK"}, false,
     {{kChanCmyk + 1, "C", {"C", "シアン"}},
      {kChanCmyk + 2, "M", {"M", "マゼンタ"}},
      {kChanCmyk + 3, "Y", {"Y", "イエロー", "黄"}},
      {kChanCmyk + 4, "K", {"K", "ブラック", "黒", "墨"}}}},
    {"Lab", {"LAB", "Lab"}, false,
     {{kChanLab + 1, "L", {"L", "明度", "L値"}},
      {kChanLab + 2, "A", {"A", "赤緑", "a"}},
      {kChanLab + 3, "B", {"B", "黄青", "b"}}}},
    {"XYZ", {"XYZ"}, false,
     {{kChanXyz + 1, "X", {"X", "X値"}},
      {kChanXyz + 2, "Y", {"Y", "Y値"}},
      {kChanXyz + 3, "Z", {"Z", "Z値"}}}},
    {"Lch", {"LCH", "Lch"}, false,
     {{kChanLch + 1, "L", {"L", "明度", "L値"}},
      {kChanLch + 2, "C", {"C", "CHROMA", "クロマ", "彩度"}},
      {kChanLch + 3, "H", {"H", "HUE", "色相"}}}},
};

// A model that merge can build from. The channels field counts the arrays it reads: 3 or 4, with
// the fourth being alpha for RGBA and K for CMYK.
struct MergeModel {
  int32_t code;
  const char* name;
  int32_t channels;
  const char* words[2];
};

// Unlike the split table, no row stands for a missing word, so merge has to be told its model.
const MergeModel kMergeModels[] = {
    {kModelRgb, "RGB", 3, {"RGB"}},           {kModelRgba, "RGBA", 4, {"RGBA"}},
    {kModelHsv, "HSV", 3, {"HSV", "HSB"}},    {kModelHsl, "HSL", 3, {"HSL"}},
    {kModelYCbCr, "YCbCr", 3, {"YCBCR"}},     {kModelYuv, "YUV", 3, {"YUV"}},
    {kModelYiq, "YIQ", 3, {"YIQ"}},           {kModelCmyk, "CMYK", 4, {"CMYK"}},
    {kModelXyz, "XYZ", 3, {"XYZ"}},           {kModelLch, "Lch", 3, {"LCH"}},
    {kModelLab, "Lab", 3, {"LAB"}},
};

// Metres per inch.
constexpr double kMetresPerInch = 0.0254;
// Used wherever a resolution is missing or not positive, in the records as well as in the merged
// picture.
constexpr double kDefaultDpi = 72.0;

// The list size N is deduced from the array, so the same helper serves the model lists of three
// and two words and the channel lists of kMaxWords.
template <size_t N>
bool word_in(const char* word, const char* const (&words)[N]) {
  // Lists shorter than N end in null pointers, which must not reach the comparison.
  for (const char* w : words) {
    if (w != nullptr && image_word_is(word, w)) return true;
  }
  return false;
}

// Full scale by pixel mode: 0 gives 1.0, 2 gives 65535 and everything else, including mode 1,
// gives 255. Merge falls back on it when the metadata holds no positive maximum.
double default_value_max(int32_t pixel_mode) {
  return pixel_mode == 0 ? 1.0 : pixel_mode == 2 ? 65535.0 : 255.0;
}

// The forward conversion of a split channel code on RGB in 0..1, scaled for the array.
double split_component(int32_t code, double r, double g, double b, double vm) {
  // Four slots because CMYK fills all of them; the other models leave the last at 0.
  double c[4] = {0, 0, 0, 0};
  // The luma/chroma models share the 300s in steps of ten; the others own a hundred.
  const int32_t family = code < 300 || code >= 400 ? code / 100 * 100 : code / 10 * 10;
  // Zero-based component within the family. Code 312 gives family 310 and index 1, the U of YUV;
  // code 403 gives family 400 and index 2, the Y of CMYK.
  const int32_t index = code - family - 1;
  // Components are stretched to 0..vm style array values by default. Hue, Lab and Lch are stored
  // just as the conversion returns them, and merge reads those same components back without
  // dividing by vm. The two sides have to change together or a split followed by a merge no longer
  // restores the picture.
  double scale = vm;
  switch (family) {
    case kChanHsv:
      color_rgb_to_hsv(r, g, b, &c[0], &c[1], &c[2]);
      // Only the hue keeps its own unit; S and V (or L below) are still scaled by vm.
      if (index == 0) scale = 1.0;
      break;
    case kChanHsl:
      color_rgb_to_hsl(r, g, b, &c[0], &c[1], &c[2]);
      if (index == 0) scale = 1.0;
      break;
    case kChanYCbCr: rgb_to_ycbcr(r, g, b, &c[0], &c[1], &c[2]); break;
    case kChanYuv: color_rgb_to_yuv(r, g, b, &c[0], &c[1], &c[2]); break;
    case kChanYiq: rgb_to_yiq(r, g, b, &c[0], &c[1], &c[2]); break;
    case kChanCmyk: rgb_to_cmyk(r, g, b, &c[0], &c[1], &c[2], &c[3]); break;
    case kChanXyz: rgb_to_xyz(r, g, b, &c[0], &c[1], &c[2]); break;
    case kChanLab:
      color_rgb_to_lab(r, g, b, &c[0], &c[1], &c[2]);
      scale = 1.0;
      break;
    case kChanLch:
      rgb_to_lch(r, g, b, &c[0], &c[1], &c[2]);
      scale = 1.0;
      break;
    // RGBA codes have family 0 and end here; image_channel_split copies those directly and does
    // not call this function for them.
    default: return 0.0;
  }
  return c[index] * scale;
}

// A channel array resolved once for the merge loop.
struct ChannelSource {
  // Null means the channel was not supplied, and channel_value then answers with the fallback for
  // every pixel.
  const ArrayDesc* array = nullptr;
  int64_t usable = 0;
};

// Does the name lookup once per channel, so the merge loop only indexes. A channel that is flagged
// as given and named but cannot be found raises an error here, while an unflagged or unnamed one
// is simply absent.
ChannelSource resolve_channel(const char* name, int32_t given) {
  ChannelSource s;
  if (given == 0 || !text_given(name)) return s;
  s.array = array_find_or_error(name);
  s.usable = pix_usable_element_count(s.array);
  return s;
}

// The index counts pixels from 0 and the option base is added for the array access. A channel
// array shorter than the picture is allowed: pixels past its usable elements, like NULL elements,
// take the fallback.
double channel_value(const ChannelSource& s, int64_t index, double fallback) {
  if (s.array == nullptr || index < 0 || index >= s.usable) return fallback;
  const double v = array_slot_number(s.array, image_option_base() + index);
  return rt_is_null(v) ? fallback : v;
}

}  // namespace

// Works in two steps, first the model row and then the channel within it. The model name is
// written as soon as the row is found, so a known model with an unknown channel returns 0 but
// still reports the model. The channel name and offset are written only on success.
int32_t parse_color_channel(const char* model, const char* channel, const char** model_name,
                            const char** channel_name, int32_t* rgba_offset) {
  const SplitModel* found = nullptr;
  for (const SplitModel& m : kSplitModels) {
    if ((m.empty_word && !text_given(model)) || word_in(model, m.words)) {
      found = &m;
      break;
    }
  }
  if (found == nullptr) return 0;
  if (model_name != nullptr) *model_name = found->name;
  const ChannelWords* pick = nullptr;
  if (!text_given(channel)) {
    pick = &found->channels[0];
  } else {
    for (const ChannelWords& c : found->channels) {
      // A zero code marks an unfilled fourth slot, which must not be picked.
      if (c.code != 0 && word_in(channel, c.words)) {
        pick = &c;
        break;
      }
    }
  }
  if (pick == nullptr) return 0;
  if (channel_name != nullptr) *channel_name = pick->name;
  // For RGBA, code 3 (B) gives offset 2. Other models report 0, which carries no meaning for them.
  if (rgba_offset != nullptr) *rgba_offset = pick->code <= kChanA ? pick->code - 1 : 0;
  return pick->code;
}

// A missing word and an unknown word end the same way: code 0 with "RGBA" and 4 as outputs. The
// code is what tells them from a real RGBA match, which returns 2, so callers must test the result
// and not the name.
int32_t parse_color_model(const char* model, const char** model_name, int32_t* channel_count) {
  if (text_given(model)) {
    for (const MergeModel& m : kMergeModels) {
      if (word_in(model, m.words)) {
        if (model_name != nullptr) *model_name = m.name;
        if (channel_count != nullptr) *channel_count = m.channels;
        return m.code;
      }
    }
  }
  if (model_name != nullptr) *model_name = "RGBA";
  if (channel_count != nullptr) *channel_count = 4;
  return 0;
}

// The comparison is negated so that a NaN resolution also takes the default. With unit 1, 2835 per
// metre gives 2835 * 0.0254 = 72.009 dpi.
double image_resolution_dpi(double resolution_x, int32_t resolution_unit) {
  if (!(resolution_x > 0)) return kDefaultDpi;
  return resolution_unit == 1 ? resolution_x * kMetresPerInch : resolution_x;
}

// Inverse of the unit 1 case above, but rounded to a whole number: 72 / 0.0254 = 2834.65 becomes
// 2835, so a dpi that passes through both functions can come back slightly changed.
int32_t dpi_to_pixels_per_metre(double dpi) {
  if (!(dpi > 0)) return 0;
  int32_t out = 0;
  // A resolution beyond int32 cannot be stored; it is held at the largest one.
  if (!image_checked_int32(dpi / kMetresPerInch, ImageRounding::kHalfAwayFromZero, &out)) {
    return 2147483647;
  }
  return out;
}

// Creates the hash when it does not exist yet, so after this call the name refers to an empty hash
// even if nothing is ever written to it.
void hash_clear_named(const char* hash_name) {
  if (!text_given(hash_name)) return;
  hash_clear(hash_find_or_create(hash_name));
}

// The upper bound passed to cmd_dim is base + count - 1: with base 1 and 6 elements it is 6, with
// base 0 it is 5. A count of 0 asks for a bound one below the base. The image fields are zeroed so
// that an array that held a picture before is no longer taken for one.
void image_channel_resize_plain(const char* name, int64_t count) {
  if (count < 0) count = 0;
  const int32_t base = image_option_base();
  ArrayDesc* a = cmd_dim(name, static_cast<double>(base) + static_cast<double>(count) - 1.0);
  a->used_count = static_cast<int32_t>(count);
  set_image_metadata(a, 0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0, 0, 0);
}

// Lets a value be found under either of two spellings. An entry that is unset or NULL counts as
// missing, so it does not hide a good value under the second key. The hash is only searched, not
// created.
double hash_number_two_keys(const char* hash_name, const char* first, const char* second,
                            double fallback) {
  if (!text_given(hash_name)) return fallback;
  HashVar* hash = hash_find(hash_name);
  if (hash == nullptr) return fallback;
  for (const char* key : {first, second}) {
    if (key == nullptr) continue;
    const HashEntry* e = hash_find_entry(hash, key);
    if (e == nullptr || e->value.type == kHashUnset) continue;
    const double v = hash_value_to_number(&e->value);
    if (!rt_is_null(v)) return v;
  }
  return fallback;
}

// NULL is passed down as the fallback so that "not found" can be told apart from a stored number.
// The integer fallback is then returned as it is, without passing through a double or the
// rounding.
int64_t hash_int_two_keys(const char* hash_name, const char* first, const char* second,
                          int64_t fallback) {
  const double v = hash_number_two_keys(hash_name, first, second, rt_null_value());
  if (rt_is_null(v)) return fallback;
  return image_size_held(v);
}

// Resolves the name again on each call, which suits single lookups. Loops should call
// resolve_channel once and then channel_value, as merge does.
double channel_array_value(const char* name, int32_t given, int64_t index, double fallback) {
  return channel_value(resolve_channel(name, given), index, fallback);
}

// Value initialisation leaves valid at 0, so a record that is reset but not completed is not
// written to a hash. The strings point at literals and must not be freed.
void image_channel_split_info_reset(ChannelSplitInfo* info) {
  if (info == nullptr) return;
  *info = ChannelSplitInfo{};
  info->colorType = "RGBA";
  info->channel = "R";
  info->pixelMode = 1;
  info->resolution = kDefaultDpi;
}

void image_channel_merge_info_reset(ChannelMergeInfo* info) {
  if (info == nullptr) return;
  *info = ChannelMergeInfo{};
  info->colorType = "RGBA";
  info->pixelMode = 1;
  info->resolution = kDefaultDpi;
}

namespace {

// The fields split and merge both report, in this order; split names its channel after the
// colour type. False (the hash only cleared) when there is no valid record to report.
template <class Info>
bool put_channel_info(const char* hash_name, const Info* info, const char* channel) {
  // The result also tells the merge writer whether to go on and add its used flags.
  if (!text_given(hash_name)) return false;
  hash_clear_named(hash_name);
  // The clear comes before this test, so an invalid record leaves an empty hash instead of values
  // from an earlier call.
  if (info == nullptr || info->valid == 0) return false;
  hash_set_number(hash_name, "width", info->width);
  hash_set_number(hash_name, "height", info->height);
  // The key names here are the first keys that image_channel_merge looks up in its metadata hash.
  // Renaming one breaks feeding a split's information into a merge.
  hash_set_string(hash_name, "colorType", info->colorType != nullptr ? info->colorType : "RGBA");
  if (channel != nullptr) hash_set_string(hash_name, "channel", channel);
  hash_set_number(hash_name, "imageValueMax", info->imageValueMax);
  hash_set_number(hash_name, "pixelMode", info->pixelMode);
  hash_set_number(hash_name, "resolution", info->resolution);
  hash_set_number(hash_name, "sampleCount", static_cast<double>(info->sampleCount));
  return true;
}

}  // namespace

void image_channel_split_info_hash(const char* hash_name, const ChannelSplitInfo* info) {
  const char* channel = info != nullptr && info->channel != nullptr ? info->channel : "R";
  put_channel_info(hash_name, info, channel);
}

// Adds the four used flags only after the shared fields went in; for an invalid record the hash
// stays empty.
void image_channel_merge_info_hash(const char* hash_name, const ChannelMergeInfo* info) {
  if (!put_channel_info(hash_name, info, nullptr)) return;
  hash_set_number(hash_name, "usedR", info->usedR);
  hash_set_number(hash_name, "usedG", info->usedG);
  hash_set_number(hash_name, "usedB", info->usedB);
  hash_set_number(hash_name, "usedA", info->usedA);
}

void image_copy(const char* destination, const char* source) {
  // The source is looked up first, so an unknown source raises an error before the destination is
  // touched.
  ArrayDesc* src = array_find_or_error(source);
  // One array under two names ("@x" and "x") is the same array: nothing to copy.
  if (image_resolve_destination(destination) == src) return;
  if (!text_given(destination)) return;
  const int32_t usable = pix_usable_element_count(src);
  const int32_t base = image_option_base();
  // Dimensioned for the usable elements only, with the same base on both sides, so element numbers
  // match between source and copy.
  ArrayDesc* dst = cmd_dim(destination, static_cast<double>(base) + usable - 1.0);
  if (usable > 0) array_slots_copy(dst, base, src, base, usable);
  // The counts and sizes are set after cmd_dim, which has just given the destination a new shape.
  dst->used_count = src->used_count;
  dst->width = src->width;
  dst->height = src->height;
  array_copy_draw_state(dst, src);
  dst->image.resolutionX = src->image.resolutionX;
  dst->image.resolutionY = src->image.resolutionY;
  dst->image.resolutionUnit = src->image.resolutionUnit;
  dst->image.pixelMode = src->image.pixelMode;
  dst->image.valueMax = src->image.valueMax;
  // The old text is released before the block assignment below overwrites the only pointer to it.
  mem_free(dst->qr.qrText);
  dst->qr = src->qr;
  // The assignment above copied the source's pointer. It is dropped before duplicating, so the two
  // arrays do not own one string, and a failed duplication does not leave the destination pointing
  // at the source's text.
  dst->qr.qrText = nullptr;
  if (src->qr.qrText != nullptr) {
    dst->qr.qrText = mem_strdup(src->qr.qrText);
    if (dst->qr.qrText == nullptr) rt_raise_error(kImageMsgCopyOutOfMemory);
  }
  dst->fft = src->fft;
}

void image_invert(const char* destination, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  if (src->width < 0 || src->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  // Negative sizes have already raised an error above; a source without usable elements has
  // nothing to invert and is handed on as it is.
  if (pix_usable_element_count(src) <= 0) {
    image_pass_through(destination, source);
    return;
  }
  const int64_t pixels = image_pixel_area(src);
  const double vm = pix_value_max(src);
  ArrayDesc* target = image_same_size_prepare(destination, src);
  // The map reads and writes the target, so the target has to be prepared from the source first.
  // With a maximum of 255, 200 becomes 55. Nothing is clamped here: a value above the maximum
  // turns negative, and inverting again brings it back.
  image_map_pixels(target, pixels, kPixelMaskRGB, [vm](double* px) {
    px[0] = vm - px[0];
    px[1] = vm - px[1];
    px[2] = vm - px[2];
  });
  image_same_size_finish(target, src);
}

// Fills the record, then writes the samples and the hash on request. The array and the hash are
// independent outputs, and the record is filled even when neither is wanted. Destination and hash
// count as wanted only when the flag is set and a name is given.
void image_channel_split(const char* destination, const char* info_hash, const char* source,
                         const char* model, const char* channel, int32_t write_result,
                         int32_t write_info, ChannelSplitInfo* info) {
  ChannelSplitInfo local;
  // A caller that passes no record still needs one for the hash, so a local stands in.
  ChannelSplitInfo* rec = info != nullptr ? info : &local;
  image_channel_split_info_reset(rec);
  ArrayDesc* src = array_find_or_error(source);
  const double vm = pix_value_max(src);
  rec->width = src->width > 0 ? src->width : 0;
  rec->height = src->height > 0 ? src->height : 0;
  rec->colorType = "RGBA";
  rec->imageValueMax = vm;
  rec->pixelMode = src->image.pixelMode;
  rec->resolution = image_resolution_dpi(src->image.resolutionX, src->image.resolutionUnit);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  const bool to_array = write_result != 0 && text_given(destination);
  // Cleared before any of the checks, so every early return below leaves an empty hash.
  if (to_hash) hash_clear_named(info_hash);

  const char* model_name = nullptr;
  const char* channel_name = nullptr;
  int32_t offset = 0;
  const int32_t code = parse_color_channel(model, channel, &model_name, &channel_name, &offset);
  if (model_name != nullptr) rec->colorType = model_name;
  // Unknown words and a source without a positive width and height end quietly. The record stays
  // invalid but keeps the size, maximum and resolution already filled in.
  if (code == 0 || src->width <= 0 || src->height <= 0) {
    if (to_array) image_channel_resize_plain(destination, 0);
    return;
  }
  // Widened before multiplying, because the product of two int32 sizes can exceed int32.
  const int64_t pixels = static_cast<int64_t>(src->width) * src->height;
  if (pix_usable_element_count(src) < pixels * kImageChannels) {
    rt_raise_error(kImageMsgBufferTooSmall);
  }
  rec->valid = 1;
  rec->channel = channel_name;
  rec->sampleCount = pixels;

  if (to_array) {
    // Samples go into a separate buffer and the destination is re-dimensioned only after the loop.
    // If the destination is the source array itself, its pixels have therefore all been read
    // before they are replaced.
    double* out = static_cast<double*>(mem_alloc(static_cast<size_t>(pixels) * sizeof(double)));
    if (out == nullptr) rt_raise_error(kImageMsgOutOfMemory);
    int64_t i = 0;
    image_read_pixels(src, pixels, [&](double r, double g, double b, double a) {
      // RGBA channels are copied raw, without the division and multiplication by vm, so their
      // values come out exactly as stored.
      if (code <= kChanA) {
        const double px[4] = {r, g, b, a};
        out[i++] = px[offset];
      } else {
        out[i++] = split_component(code, r / vm, g / vm, b / vm, vm);
      }
    });
    image_channel_resize_plain(destination, pixels);
    // Looked up by name after the resize, since the resize helper does not return the array.
    ArrayDesc* dst = array_find_or_error(destination);
    array_write_numbers(dst, image_option_base(), pixels, out);
    mem_free(out);
  }
  if (to_hash) image_channel_split_info_hash(info_hash, rec);
}

void image_channel_merge(const char* destination, const char* info_hash, const char* model,
                         int32_t take_size_from_hash, const char* metadata_hash, double width,
                         double height, const char* channel1, int32_t given1,
                         const char* channel2, int32_t given2, const char* channel3,
                         int32_t given3, const char* channel4, int32_t given4,
                         int32_t write_result, int32_t write_info, ChannelMergeInfo* info) {
  ChannelMergeInfo local;
  ChannelMergeInfo* rec = info != nullptr ? info : &local;
  image_channel_merge_info_reset(rec);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  const bool to_array = write_result != 0 && text_given(destination);
  if (to_hash) hash_clear_named(info_hash);
  // Ends a call that has nothing to build. The information hash needs no work here because it was
  // already cleared above.
  auto quiet_end = [&] {
    if (to_array) pix_make_empty(destination);
  };

  const char* model_name = nullptr;
  const int32_t code = parse_color_model(model, &model_name, nullptr);
  if (code == 0) return quiet_end();

  int64_t w = 0, h = 0;
  int64_t pixel_mode = 1;
  double vm = 0.0;
  double dpi = kDefaultDpi;
  // With a metadata hash the size, pixel mode, maximum and dpi all come from it, and the width and
  // height arguments are ignored. Without one, only the size is given and the rest keeps its
  // defaults.
  if (take_size_from_hash != 0 && text_given(metadata_hash)) {
    w = hash_int_two_keys(metadata_hash, "width", "width", 0);
    h = hash_int_two_keys(metadata_hash, "height", "height", 0);
    pixel_mode = hash_int_two_keys(metadata_hash, "pixelMode", "image_pixel_mode", 1);
    // A mode outside 0..2 is treated as 1 for choosing the default maximum. The mode itself is
    // corrected in the same way further down, after both branches.
    const int32_t mode_for_default =
        pixel_mode >= 0 && pixel_mode <= 2 ? static_cast<int32_t>(pixel_mode) : 1;
    vm = hash_number_two_keys(metadata_hash, "imageValueMax", "image_value_max",
                              default_value_max(mode_for_default));
    dpi = hash_number_two_keys(metadata_hash, "resolution", "image_resolution", kDefaultDpi);
  } else {
    if (rt_is_null(width) || rt_is_null(height)) return quiet_end();
    w = image_size_held(width);
    h = image_size_held(height);
  }
  if (pixel_mode < 0 || pixel_mode > 2) pixel_mode = 1;
  // Also covers the branch without metadata, where vm is still 0 and the mode is 1, giving 255.
  if (!(vm > 0)) vm = default_value_max(static_cast<int32_t>(pixel_mode));
  if (!(dpi > 0)) dpi = kDefaultDpi;
  if (w <= 0 || h <= 0) return quiet_end();
  // Compared by division first, so no product of two huge sizes can overflow.
  if (w > kChannelMergeMaxElements / kImageChannels / h) rt_raise_error(kImageMsgSizeOverflow);
  const int64_t pixels = w * h;

  rec->valid = 1;
  rec->width = static_cast<int32_t>(w);
  rec->height = static_cast<int32_t>(h);
  rec->colorType = model_name;
  rec->imageValueMax = vm;
  rec->pixelMode = static_cast<int32_t>(pixel_mode);
  rec->resolution = dpi;
  rec->sampleCount = pixels;
  // The flags repeat what the caller declared as given, not whether the array held enough values.
  // usedA speaks of alpha only, so the K array of a CMYK merge does not set it.
  rec->usedR = given1 != 0 ? 1 : 0;
  rec->usedG = given2 != 0 ? 1 : 0;
  rec->usedB = given3 != 0 ? 1 : 0;
  rec->usedA = code == kModelRgba && given4 != 0 ? 1 : 0;

  if (to_array) {
    // Resolved before the buffer is allocated, so an unknown channel name raises its error while
    // there is no buffer to release.
    const ChannelSource c1 = resolve_channel(channel1, given1);
    const ChannelSource c2 = resolve_channel(channel2, given2);
    const ChannelSource c3 = resolve_channel(channel3, given3);
    const ChannelSource c4 = resolve_channel(channel4, given4);
    const int64_t count = pixels * kImageChannels;
    double* out = static_cast<double*>(mem_alloc(static_cast<size_t>(count) * sizeof(double)));
    if (out == nullptr) rt_raise_error(kImageMsgOutOfMemory);
    for (int64_t i = 0; i < pixels; ++i) {
      double* px = out + i * kImageChannels;
      double r = 0, g = 0, b = 0;
      // Pixels are opaque by default; only the RGBA model replaces this, and even there a missing
      // alpha value falls back to vm.
      px[3] = vm;
      switch (code) {
        case kModelRgb:
        case kModelRgba:
          px[0] = channel_value(c1, i, 0.0);
          px[1] = channel_value(c2, i, 0.0);
          px[2] = channel_value(c3, i, 0.0);
          if (code == kModelRgba) px[3] = channel_value(c4, i, vm);
          // RGB values are already in array range, so this skips the conversion results and the
          // scaling at the end of the loop, which would overwrite them with 0.
          continue;
        case kModelHsv:
          // Hue is passed unscaled and the other two components are divided by vm, mirroring
          // split_component.
          color_hsv_to_rgb(channel_value(c1, i, 0.0), channel_value(c2, i, 0.0) / vm,
                           channel_value(c3, i, 0.0) / vm, &r, &g, &b);
          break;
        case kModelHsl:
          color_hsl_to_rgb(channel_value(c1, i, 0.0), channel_value(c2, i, 0.0) / vm,
                           channel_value(c3, i, 0.0) / vm, &r, &g, &b);
          break;
        case kModelYCbCr:
          // Missing chroma defaults to the middle of the range, which is neutral for this model:
          // with vm 255, 127.5 / 255 = 0.5. A merge from the Y array alone therefore gives a grey
          // picture. YUV and YIQ below use 0 instead.
          ycbcr_to_rgb(channel_value(c1, i, 0.0) / vm, channel_value(c2, i, 0.5 * vm) / vm,
                       channel_value(c3, i, 0.5 * vm) / vm, &r, &g, &b);
          break;
        case kModelYuv:
          color_yuv_to_rgb(channel_value(c1, i, 0.0) / vm, channel_value(c2, i, 0.0) / vm,
                           channel_value(c3, i, 0.0) / vm, &r, &g, &b);
          break;
        case kModelYiq:
          yiq_to_rgb(channel_value(c1, i, 0.0) / vm, channel_value(c2, i, 0.0) / vm,
                     channel_value(c3, i, 0.0) / vm, &r, &g, &b);
          break;
        case kModelXyz:
          xyz_to_rgb(channel_value(c1, i, 0.0) / vm, channel_value(c2, i, 0.0) / vm,
                     channel_value(c3, i, 0.0) / vm, &r, &g, &b);
          break;
        case kModelCmyk:
          cmyk_to_rgb(channel_value(c1, i, 0.0) / vm, channel_value(c2, i, 0.0) / vm,
                      channel_value(c3, i, 0.0) / vm, channel_value(c4, i, 0.0) / vm, &r, &g,
                      &b);
          break;
        case kModelLch:
          // Lch and Lab components are passed in their own units, as split stored them, so vm
          // plays no part until the final scaling.
          lch_to_rgb(channel_value(c1, i, 0.0), channel_value(c2, i, 0.0),
                     channel_value(c3, i, 0.0), &r, &g, &b);
          break;
        default:  // Lab
          lab_to_rgb(channel_value(c1, i, 0.0), channel_value(c2, i, 0.0),
                     channel_value(c3, i, 0.0), &r, &g, &b);
          break;
      }
      px[0] = r * vm;
      px[1] = g * vm;
      px[2] = b * vm;
    }
    const int32_t base = image_option_base();
    // The destination is dimensioned only after every channel has been read, so it may be one of
    // the channel arrays.
    ArrayDesc* dst = cmd_dim(destination, static_cast<double>(base) + count - 1.0);
    array_write_numbers(dst, base, count, out);
    mem_free(out);
    dst->used_count = static_cast<int32_t>(count);
    // Stored per metre with unit 1. A dpi so small that it rounds to 0 per metre is stored with
    // unit 0, which image_resolution_dpi reads back as the default.
    const int32_t ppm = dpi_to_pixels_per_metre(dpi);
    set_image_metadata(dst, rec->width, rec->height, ppm, ppm, ppm > 0 ? 1 : 0, rec->pixelMode,
                       vm, 0, 0, 0, 0, 0, 0, 0);
  }
  if (to_hash) image_channel_merge_info_hash(info_hash, rec);
}
