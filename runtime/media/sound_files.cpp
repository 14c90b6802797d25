// LOADSOUND and SAVESOUND: the WAV and AIFF/AIFC chunk walkers (every bound taken in 64-bit
// arithmetic and cut to the bytes present), the sample decoders, the 80-bit rate, the sound
// arrays and the 16-bit writers behind the temporary sibling.
#include "runtime/media/sound_files.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/media/media_messages.h"

namespace {

// These names go with the iowatch calls as the operation being watched. kLoad is also the one
// raise_timeout reports, so raise_timeout serves only the reading side.
constexpr char kLoad[] = "LOADSOUND";
constexpr char kSave[] = "SAVESOUND";
constexpr char kStdinName[] = "<stdin>";
// The AIFF header write_header emits: 12 bytes of FORM and type, 26 of COMM with its chunk header,
// 16 of SSND up to the first sample. The WAV header is 44 bytes, so a length that fits with this
// figure fits both layouts.
constexpr int64_t kAiffHeaderBytes = 54;
constexpr int64_t kMaxRiffSize = 0xFFFFFFFFLL;
// The rate ends up in an int32_t, so this is the last accepted value. One more is still
// representable in the int64_t fields, which lets it serve as the out-of-range mark.
constexpr int64_t kMaxSampleRate = 2147483647;
constexpr uint32_t kWavFloat = 3;
constexpr uint32_t kWavExtensible = 0xFFFE;

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
uint32_t be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint64_t be64(const unsigned char* p) { return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4); }

// The format a chunk walk found, with the data range already cut to the file.
struct SoundFormat {
  int64_t channels = 0;
  int64_t rate = 0;  // rounded; kMaxSampleRate + 1 marks a rate outside the int32 range
  int64_t bits = 0;
  bool is_float = false;
  bool big_endian = false;
  bool unsigned_8 = false;
  // Stays 0 for WAV, whose frame count comes from the data size alone.
  int64_t comm_frames = 0;
  bool have_data = false;
  int64_t data_offset = 0;
  int64_t data_size = 0;
  bool data_cut = false;  // the chunk claimed more bytes than the file holds
};

// Chunk body range [body, body + avail): the claimed size cut to the bytes present.
int64_t available(int64_t body, int64_t claimed, int64_t size, bool* cut) {
  const int64_t present = size - body;
  if (claimed > present) {
    if (cut) *cut = true;
    return present < 0 ? 0 : present;
  }
  return claimed;
}

// Steps from chunk to chunk after the 12-byte RIFF/WAVE head and keeps only what it recognises.
// The format and data chunks may come in either order because nothing is decoded here; if one is
// repeated, the later one wins.
void walk_wav(const unsigned char* b, int64_t size, SoundFormat* f) {
  // The condition guarantees that the 8 bytes of id and length can be read, so body never lies
  // past size.
  for (int64_t pos = 12; pos + 8 <= size;) {
    const unsigned char* id = b + pos;
    const int64_t claimed = le32(b + pos + 4);
    const int64_t body = pos + 8;
    bool cut = false;
    const int64_t avail = available(body, claimed, size, &cut);
    // Both lengths are tested: claimed says the chunk is long enough to hold the fields, avail
    // says those bytes are really in the buffer. A shorter chunk is passed over and its fields
    // stay unset.
    if (std::memcmp(id, "fmt ", 4) == 0 && claimed >= 16 && avail >= 16) {
      const unsigned char* p = b + body;
      // WAVE_FORMAT_EXTENSIBLE carries the real tag at the head of its subformat GUID.
      const bool extensible = le16(p) == kWavExtensible && claimed >= 40 && avail >= 40;
      f->is_float = (extensible ? le16(p + 24) : le16(p)) == kWavFloat;
      f->channels = le16(p + 2);
      f->rate = le32(p + 4);
      f->bits = le16(p + 14);
      f->big_endian = false;
      f->unsigned_8 = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      f->have_data = true;
      f->data_offset = body;
      f->data_size = avail;
      f->data_cut = cut;
    }
    // Chunks are padded to an even length and the pad byte is not part of the claimed size: a
    // 5-byte body at 20 puts the next chunk at 26. Advancing by the claimed size, not the cut one,
    // carries pos beyond size after an overlong chunk and ends the loop. Each step is at least 8
    // bytes, so a zero length cannot stall it.
    pos = body + claimed + (claimed & 1);
  }
}

// The big-endian counterpart of walk_wav. It also takes a frame count from COMM and has to skip
// the offset at the start of SSND, so the sample range is worked out here without the help of
// available().
void walk_aiff(const unsigned char* b, int64_t size, bool aifc, SoundFormat* f) {
  f->big_endian = true;
  f->unsigned_8 = false;
  for (int64_t pos = 12; pos + 8 <= size;) {
    const unsigned char* id = b + pos;
    const int64_t claimed = be32(b + pos + 4);
    const int64_t body = pos + 8;
    const int64_t avail = available(body, claimed, size, nullptr);
    // COMM holds channels (2 bytes), frames (4), bits (2) and the 10-byte rate, 18 in all. AIFC
    // adds a 4-byte compression type at offset 18, hence 22.
    const int64_t need = aifc ? 22 : 18;
    if (std::memcmp(id, "COMM", 4) == 0 && claimed >= need && avail >= need) {
      const unsigned char* p = b + body;
      f->channels = be16(p);
      f->comm_frames = be32(p + 2);
      f->bits = be16(p + 6);
      const double rate = sound_extended_to_double(p + 8);
      // Infinity and NaN must be caught before rounding, as converting them to an integer is
      // undefined. They get the out-of-range mark, which sound_read_layout refuses.
      if (!std::isfinite(rate)) {
        f->rate = kMaxSampleRate + 1;
      } else {
        const double r = std::round(rate);
        // The range is tested on the double, before the cast, for the same reason. A rate that
        // rounds below 1, negative ones included, becomes 0 and is refused as well.
        f->rate = r < 1 ? 0 : (r > static_cast<double>(kMaxSampleRate) ? kMaxSampleRate + 1 : static_cast<int64_t>(r));
      }
      f->is_float = false;
      f->big_endian = true;
      if (aifc) {
        const unsigned char* type = p + 18;
        // "sowt" is 16-bit style PCM with its bytes swapped, so only the byte order changes; the
        // two float types keep big-endian order.
        if (std::memcmp(type, "sowt", 4) == 0) {
          f->big_endian = false;
        } else if (std::memcmp(type, "fl32", 4) == 0 || std::memcmp(type, "fl64", 4) == 0) {
          f->is_float = true;
        }
      }
    } else if (std::memcmp(id, "SSND", 4) == 0 && claimed >= 8 && avail >= 8) {
      // The body opens with two 32-bit words, offset and block size, and the samples start offset
      // bytes after them. With body 40, claimed 108 and offset 4, start is 52 and data is 108 - 4
      // - 8 = 96. In a 100-byte file that is cut to 48 and marked as cut.
      const int64_t offset = be32(b + body);
      const int64_t start = body + 8 + offset;
      int64_t data = claimed - offset - 8;
      f->have_data = true;
      f->data_cut = false;
      // An offset larger than the chunk leaves nothing to read. Marking it as cut makes
      // sound_read_layout refuse the file instead of loading an empty sound.
      if (data < 0) {
        data = 0;
        f->data_cut = true;
      }
      if (start > size) {
        f->data_cut = f->data_cut || data > 0;
        data = 0;
      } else if (data > size - start) {
        data = size - start;
        f->data_cut = true;
      }
      // The offset is held at size, so the pointer later formed from it never goes beyond one past
      // the buffer's end, even with no samples.
      f->data_offset = start > size ? size : start;
      f->data_size = data;
    }
    pos = body + claimed + (claimed & 1);
  }
}

// The last index of an array of count samples: 4410 samples end at 4409 with base 0 and at 4410
// with base 1. An empty sound gives base - 1.
int32_t sound_upper_index(int64_t count) { return static_cast<int32_t>(array_option_base() + count - 1); }

// A guarded read of a file or a timeout raised as the recorded message.
[[noreturn]] void raise_timeout(const char* path, const char* outcome) {
  iowatch_report_timeout(kLoad, path, "READ", outcome, iowatch_last_wait_seconds);
  const RecoverableError* e = rt_recoverable_error();
  rt_raise_error(e && e->message[0] ? e->message : kLoadSoundMsgTimeout);
}

// Compares from the last dot on, so "take.v2.WAV" matches ".wav". A path without a dot matches
// nothing. path must not be null.
bool extension_is(const char* path, const char* ext) {
  const char* dot = std::strrchr(path, '.');
  return dot && text_ascii_equal_nocase(dot, ext);
}

enum class Layout { kNone, kWav, kAiff };

Layout layout_of(const char* path) {
  if (extension_is(path, ".wav")) return Layout::kWav;
  if (extension_is(path, ".aiff") || extension_is(path, ".aif")) return Layout::kAiff;
  return Layout::kNone;
}

// The checked operands of a save: the arrays, their rate and length.
struct SaveSource {
  const ArrayDesc* left;
  const ArrayDesc* right;
  int32_t channels;
  int32_t rate;
  int64_t count;
};

// Checks the arrays before anything is written. A null or empty right name means mono and leaves
// s.right null, which write_samples uses to decide whether to interleave. A second array must
// agree in rate and length, because the file has one rate field and whole frames.
SaveSource prepare_save_source(const char* left, const char* right) {
  SaveSource s{};
  s.left = sound_require_sound_array(left);
  s.count = sound_sample_count(s.left);
  s.rate = s.left->sound.sampleRate;
  s.channels = 1;
  if (right && *right) {
    s.right = sound_require_sound_array(right);
    if (s.right->sound.sampleRate != s.rate) rt_raise_error(kSaveSoundMsgRateMismatch);
    if (sound_sample_count(s.right) != s.count) rt_raise_error(kSaveSoundMsgLengthMismatch);
    s.channels = 2;
  }
  const int64_t data = s.count * s.channels * 2;
  // The size field after RIFF or FORM counts the file without its first 8 bytes and is 32 bits
  // wide. The limit is therefore 2147483624 samples in mono and 1073741812 in stereo. The sum is
  // done in 64 bits; write_header relies on this check when it narrows the result.
  if (data + kAiffHeaderBytes - 8 > kMaxRiffSize) rt_raise_error(kSaveSoundMsgTooLong);
  return s;
}

// The WAV header's byte rate (rate x channels x 2) and block align (channels x 2) must fit
// their u32 and u16 fields; AIFF stores the rate as an 80-bit number and has neither.
constexpr int64_t kMaxWavByteRate = 0xFFFFFFFFLL;
constexpr int64_t kMaxWavBlockAlign = 0xFFFF;

// In stereo the block align is 4, so a rate of 1073741823 still passes and 1073741824 is refused.
// In mono the largest int32 rate gives 4294967294, which fits.
void check_rate_fits(const SaveSource& s, Layout layout) {
  if (layout != Layout::kWav) return;
  const int64_t block_align = int64_t{s.channels} * 2;
  if (block_align > kMaxWavBlockAlign || int64_t{s.rate} * block_align > kMaxWavByteRate)
    rt_raise_error(kSoundMsgBadRate);
}

// Used on the direct path through write_sound. cmd_savesound has the same two refusals made
// through kSoundPolicy.
void check_target_rules(const char* path) {
  if (file_is_lib_target(path)) rt_raise_error(kSaveSoundMsgLib);
  if (file_is_read_locked(path)) rt_raise_error(kSaveSoundMsgLocked);
}

void put16(unsigned char* p, int16_t v, bool big_endian) {
  const uint16_t u = static_cast<uint16_t>(v);
  if (big_endian) {
    p[0] = static_cast<unsigned char>(u >> 8);
    p[1] = static_cast<unsigned char>(u);
  } else {
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
  }
}

// Expects operands that passed prepare_save_source and, for WAV, check_rate_fits; otherwise the
// 32-bit sums and products here would wrap. Lengths are written up front from the sample count, so
// write_samples must follow with exactly that many samples. No pad byte is needed since 16-bit
// data is always even in length.
void write_header(FILE* out, const SaveSource& s, Layout layout) {
  const uint32_t data = static_cast<uint32_t>(s.count * s.channels * 2);
  const auto rate = static_cast<uint32_t>(s.rate);
  const auto channels = static_cast<uint32_t>(s.channels);
  if (layout == Layout::kWav) {
    fwrite_all(out, "RIFF", 4);
    // What follows the size field, samples aside: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header.
    fwrite_u32_le(out, 36 + data);
    fwrite_all(out, "WAVEfmt ", 8);
    fwrite_u32_le(out, 16);
    fwrite_u16_le(out, 1);
    fwrite_u16_le(out, channels);
    fwrite_u32_le(out, rate);
    fwrite_u32_le(out, rate * channels * 2);
    fwrite_u16_le(out, channels * 2);
    fwrite_u16_le(out, 16);
    fwrite_all(out, "data", 4);
    fwrite_u32_le(out, data);
  } else {
    fwrite_all(out, "FORM", 4);
    // 4 for "AIFF", 26 for the COMM chunk and 16 for the SSND header with its two words.
    fwrite_u32_be(out, 46 + data);
    fwrite_all(out, "AIFFCOMM", 8);
    fwrite_u32_be(out, 18);
    fwrite_u16_be(out, channels);
    fwrite_u32_be(out, static_cast<uint32_t>(s.count));
    fwrite_u16_be(out, 16);
    sound_write_extended(out, s.rate);
    fwrite_all(out, "SSND", 4);
    // The chunk length includes the offset and block size words, both written as zero, so the
    // samples start right after them.
    fwrite_u32_be(out, data + 8);
    fwrite_u32_be(out, 0);
    fwrite_u32_be(out, 0);
  }
}

// Samples in blocks of kSoundProgressSamples, read in bulk from the arrays.
bool write_samples(FILE* out, const SaveSource& s, Layout layout, const char* path) {
  constexpr int64_t kBlock = kSoundProgressSamples;
  double left[kBlock];
  double right[kBlock];
  // Four bytes per position is the stereo case, two samples of 16 bits; mono fills half of it.
  unsigned char bytes[kBlock * 4];
  const int64_t base = array_option_base();
  const bool big = layout == Layout::kAiff;
  for (int64_t i = 0; i < s.count; i += kBlock) {
    iowatch_progress();
    const int64_t n = s.count - i < kBlock ? s.count - i : kBlock;
    // Array positions start at OPTION BASE while i counts from 0, hence base + i.
    array_read_numbers(s.left, base + i, n, left);
    if (s.right) array_read_numbers(s.right, base + i, n, right);
    size_t o = 0;
    for (int64_t k = 0; k < n; ++k) {
      put16(bytes + o, sound_sample_to_i16(left[k]), big);
      o += 2;
      if (s.right) {
        put16(bytes + o, sound_sample_to_i16(right[k]), big);
        o += 2;
      }
    }
    if (iowatch_fwrite(bytes, 1, o, out, kSave, path) != o) return false;
  }
  return true;
}

// Writes straight to path, with no sibling to fall back on, so a failed write removes the file.
// The checks and the parent folders come before the open; a refusal there leaves an existing file
// untouched.
void write_sound(const char* path, const SaveSource& s, Layout layout) {
  char reason[kSafeFallbackReasonBytes] = "";
  check_rate_fits(s, layout);
  check_target_rules(path);
  if (!file_make_parent_dirs(path, reason, sizeof reason)) rt_raise_errorf(kSaveSoundMsgFailed, reason);
  FILE* out = file_open_output(path);
  if (!out) rt_raise_error(kSaveSoundMsgOpen);
  iowatch_begin(kSave, path, "WRITE");
  write_header(out, s, layout);
  bool ok = write_samples(out, s, layout, path);
  // The flush is called first in the expression so that it runs even when the samples failed.
  // ferror also picks up errors from write_header, which returns no result, and has to be read
  // while the stream is still open.
  ok = iowatch_fflush(out, kSave, path) == 0 && ok && !std::ferror(out);
  // Again the call stands before ok, so the stream is closed on the failing path too. The file can
  // then be removed.
  ok = iowatch_fclose(out, kSave, path) == 0 && ok;
  iowatch_end();
  if (!ok) {
    file_remove_temp(path);
    rt_raise_error(kSaveSoundMsgClose);
  }
}

// The rate and channel variables are optional; a null or empty name skips the assignment.
void set_sound_var(const char* name, double value) {
  if (name && *name) var_set_number(name, value);
}

}  // namespace

// ---- Samples and the 80-bit rate ----

double sound_extended_to_double(const unsigned char* bytes) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  const uint64_t mantissa = be64(bytes + 2);
  if (exponent == 0 && mantissa == 0) return 0.0;
  // The top exponent yields an infinity or NaN, and walk_aiff turns either into a refused rate.
  if (exponent == 0x7FFF) return mantissa == 0 ? (negative ? -INFINITY : INFINITY) : NAN;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -value : value;
}

// Values below 1, and NaN, come out as ten zero bytes; the negated comparison is what catches NaN.
// For 44100, frexp gives e = 16, so the exponent is 16383 + 15 = 0x400E and the mantissa begins AC
// 44.
void sound_encode_extended(double value, unsigned char out[10]) {
  std::memset(out, 0, 10);
  if (!(value >= 1)) return;
  int e = 0;
  const double m = std::frexp(value, &e);  // value = m * 2^e, 0.5 <= m < 1
  const int exponent = 16383 + e - 1;
  // m is below 1, so the scaled value stays below 2^64 and fits; being at least 0.5, it has the
  // top bit set, as the explicit integer bit requires.
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  out[0] = static_cast<unsigned char>((exponent >> 8) & 0x7F);
  out[1] = static_cast<unsigned char>(exponent);
  for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
}

void sound_write_extended(FILE* stream, double value) {
  unsigned char bytes[10];
  sound_encode_extended(value, bytes);
  fwrite_all(stream, bytes, sizeof bytes);
}

// Divides by the negative full scale of each width, so the lowest code maps to exactly -1 and the
// highest stays just under 1. Unsigned 8-bit bytes are centred on 128: 0 gives -1, 128 gives 0,
// 255 gives 0.9921875.
double sound_decode_pcm_sample(const unsigned char* p, int32_t bits, bool big_endian, bool unsigned_8) {
  switch (bits) {
    case 8:
      return unsigned_8 ? (p[0] - 128) / 128.0 : static_cast<int8_t>(p[0]) / 128.0;
    case 16: {
      const uint32_t u = big_endian ? be16(p) : le16(p);
      return static_cast<int16_t>(u) / 32768.0;
    }
    case 24: {
      uint32_t u = big_endian ? (p[0] << 16) | (p[1] << 8) | p[2] : p[0] | (p[1] << 8) | (p[2] << 16);
      // Copies bit 23 into the upper byte, as there is no 24-bit type to do it: 0x800000 becomes
      // 0xFF800000, which is -8388608 and decodes to -1.
      const int32_t v = (u & 0x800000u) ? static_cast<int32_t>(u | 0xFF000000u) : static_cast<int32_t>(u);
      return v / 8388608.0;
    }
    case 32: {
      const uint32_t u = big_endian ? be32(p) : le32(p);
      return static_cast<int32_t>(u) / 2147483648.0;
    }
    default:
      rt_raise_error(kLoadSoundMsgPcmDepth);
  }
}

// Reorders the bytes least significant first, the order a little-endian host expects, and copies
// them into the value, which avoids alignment and aliasing trouble. The result is not clamped, so
// a loaded sample may lie outside -1..1 until sound_sample_to_i16 limits it.
double sound_decode_float_sample(const unsigned char* p, int32_t bits, bool big_endian) {
  unsigned char b[8];
  if (bits == 32) {
    for (int i = 0; i < 4; ++i) b[i] = big_endian ? p[3 - i] : p[i];
    float f;
    std::memcpy(&f, b, 4);
    return f;
  }
  if (bits == 64) {
    for (int i = 0; i < 8; ++i) b[i] = big_endian ? p[7 - i] : p[i];
    double d;
    std::memcpy(&d, b, 8);
    return d;
  }
  rt_raise_error(kLoadSoundMsgFloatDepth);
}

int16_t sound_sample_to_i16(double x) {
  // Only NaN differs from itself. It must be dealt with here because it would pass through the
  // clamp below unchanged, and its conversion to an integer is undefined.
  if (x != x) return 0;  // NULL is silence, not a full-scale click
  x = x < -1 ? -1 : (x > 1 ? 1 : x);
  // Scaling by 32767 keeps both ends inside 16 bits: 1 gives 32767 and -1 gives -32767. Halves
  // round away from zero, so 0.5 (16383.5) becomes 16384. Decoding divides by 32768, so a load
  // followed by a save is not bit-exact: -32768 returns as -32767.
  return static_cast<int16_t>(std::round(x * 32767.0));
}

// ---- Sound arrays ----

int64_t sound_sample_count(const ArrayDesc* array) { return array ? array_element_count(array) : 0; }

double sound_sample_at(const ArrayDesc* array, int64_t i) {
  if (i < 0 || i >= sound_sample_count(array)) return 0;
  return array_slot_number(array, array_option_base() + i);
}

void sound_set_format(ArrayDesc* array, int32_t sample_rate, int32_t channels) {
  array->sound.sampleRate = sample_rate;
  array->sound.channels = channels;
}

// A positive rate is the only mark that sets a sound array apart from an ordinary one. A missing
// name, an unknown array and a plain array end in the same error.
ArrayDesc* sound_require_sound_array(const char* name) {
  ArrayDesc* array = name && *name ? array_find(name) : nullptr;
  if (!array || array->sound.sampleRate <= 0) rt_raise_error(kSoundMsgNotSound);
  return array;
}

// The arguments are checked before the old contents are released, so a refused call leaves an
// existing array of that name intact.
ArrayDesc* sound_create_array(const char* name, int32_t sample_rate, int64_t count) {
  if (sample_rate <= 0) rt_raise_error(kSoundMsgBadRate);
  if (count < 0 || array_option_base() + count - 1 > INT32_MAX) rt_raise_error(kSoundMsgBadLength);
  ArrayDesc* existing = array_find_or_create(name);
  array_release(existing);
  ArrayDesc* array = cmd_dim(name, sound_upper_index(count));
  // Samples are doubles: storage of that kind from the start, not widened at the first one.
  if (count > 0) array_install_new_storage(array, sound_upper_index(count), ElemKind::kF64);
  array_make_unique(array);
  // Done after the array has been dimensioned; this rate is what lets sound_require_sound_array
  // accept it. The channel count is 1 because each channel gets its own array.
  sound_set_format(array, sample_rate, 1);
  array->used_count = static_cast<int32_t>(count);
  return array;
}

// ---- Reading ----

const char* sound_temp_extension(const unsigned char* buffer, size_t size) {
  // The size test comes first so that the comparisons do not read past a short buffer.
  if (size >= 12 && std::memcmp(buffer, "FORM", 4) == 0 &&
      (std::memcmp(buffer + 8, "AIFF", 4) == 0 || std::memcmp(buffer + 8, "AIFC", 4) == 0))
    return ".aiff";
  return ".wav";
}

// Measures the file by seeking to its end, then reads it in one go. Errors here do not return, so
// each failing branch closes the file and frees the buffer before raising. The caller releases the
// returned buffer with mem_free.
unsigned char* sound_read_file(const char* path, size_t* size) {
  if (!path) rt_raise_error(kLoadSoundMsgPathResolve);
  FILE* f = file_open_utf8(path, "rb");
  if (!f) rt_raise_error(kLoadSoundMsgOpen);
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    rt_raise_error(kLoadSoundMsgSeek);
  }
  const long end = std::ftell(f);
  if (end < 0 || end > kSoundMaxFileBytes) {
    std::fclose(f);
    rt_raise_error(kLoadSoundMsgTell);
  }
  std::rewind(f);
  // An empty file still gets a one-byte buffer. It loads with size 0 and is turned down later by
  // sound_read_layout as an unknown format.
  auto* buffer = static_cast<unsigned char*>(mem_alloc(end > 0 ? static_cast<size_t>(end) : 1));
  if (!iowatch_wait_readable(f, 0, kLoad, path)) {
    std::fclose(f);
    mem_free(buffer);
    raise_timeout(path, "NOT_APPLIED");
  }
  const size_t got = iowatch_fread(buffer, 1, static_cast<size_t>(end), f, kLoad, path);
  iowatch_fclose(f, kLoad, path);
  if (got < static_cast<size_t>(end)) {
    mem_free(buffer);
    rt_raise_error(kLoadSoundMsgRead);
  }
  *size = static_cast<size_t>(end);
  return buffer;
}

// Picks the walker from the 12-byte head, then applies the limits the walkers leave open: one or
// two channels, a rate within int32, a data chunk present. *layout is written only after the last
// refusal, so on an error it keeps its former contents.
const char* sound_read_layout(const unsigned char* b, size_t size_in, SoundLayout* layout) {
  const auto size = static_cast<int64_t>(size_in);
  SoundFormat f;
  bool aiff = false;
  if (size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0) {
    walk_wav(b, size, &f);
  } else if (size >= 12 && std::memcmp(b, "FORM", 4) == 0 &&
             (std::memcmp(b + 8, "AIFF", 4) == 0 || std::memcmp(b + 8, "AIFC", 4) == 0)) {
    aiff = true;
    walk_aiff(b, size, std::memcmp(b + 8, "AIFC", 4) == 0, &f);
  } else {
    return kLoadSoundMsgFormat;
  }
  if (f.channels < 1 || f.channels > 2 || f.rate <= 0 || f.rate > kMaxSampleRate || f.bits <= 0 || !f.have_data)
    return kLoadSoundMsgHeader;
  const int64_t bytes_per_sample = f.bits / 8;
  const int64_t frame_bytes = f.channels * bytes_per_sample;
  // Widths of 1 to 7 bits give zero whole bytes and are stopped here, before the division below.
  if (bytes_per_sample == 0 || frame_bytes <= 0) return kLoadSoundMsgSampleFormat;
  // A trailing partial frame is dropped: 1002 data bytes of 16-bit stereo are 250 frames with 2
  // bytes left over.
  const int64_t whole_frames = f.data_size / frame_bytes;
  // A COMM count lower than the data holds is respected, and the surplus is ignored; a count of 0
  // falls back to the data size.
  int64_t count = aiff && f.comm_frames > 0 ? f.comm_frames : whole_frames;
  if (count > whole_frames) count = whole_frames;  // a frame count past the data reads what is there
  // An intact but empty data chunk is a valid sound of no samples. It is an error only if
  // truncation is what left no complete frame.
  if (count == 0 && f.data_cut) return kLoadSoundMsgHeader;
  layout->rate = static_cast<int32_t>(f.rate);
  layout->channels = static_cast<int32_t>(f.channels);
  layout->bits = static_cast<int32_t>(f.bits);
  layout->is_float = f.is_float;
  layout->big_endian = f.big_endian;
  layout->unsigned_8 = f.unsigned_8;
  layout->data_offset = f.data_offset;
  layout->frame_bytes = frame_bytes;
  layout->frames = count;
  return nullptr;
}

void sound_parse_file(const unsigned char* b, size_t size_in, const char* left, const char* right,
                      const char* rate_var, const char* channels_var) {
  SoundLayout f;
  // Raised before the arrays are created, so a file refused for its layout does not disturb
  // existing arrays or variables.
  if (const char* refusal = sound_read_layout(b, size_in, &f)) rt_raise_error(refusal);
  const int64_t count = f.frames;
  const int64_t frame_bytes = f.frame_bytes;
  const int64_t bytes_per_sample = f.bits / 8;
  const int32_t rate = f.rate;
  ArrayDesc* l = sound_create_array(left, rate, count);
  ArrayDesc* r = right && *right ? sound_create_array(right, rate, count) : nullptr;
  // l was obtained before the right array was created, so it is looked up again by name before its
  // slots are used.
  l = array_find(left);
  const int64_t base = array_option_base();
  const unsigned char* data = b + f.data_offset;
  const bool stereo = f.channels == 2;
  const int32_t bits = f.bits;
  auto decode = [&](const unsigned char* p) {
    return f.is_float ? sound_decode_float_sample(p, bits, f.big_endian)
                      : sound_decode_pcm_sample(p, bits, f.big_endian, f.unsigned_8);
  };
  array_visit_slots_mut(l, ElemKind::kF64, [&](auto span) {
    // Frames are interleaved with the left sample first. In 16-bit stereo frame_bytes is 4, so
    // frame 10 has its left sample at byte 40 and its right one at 42.
    for (int64_t i = 0; i < count; ++i) slot_set_number(span.slots[base + i], decode(data + i * frame_bytes));
  });
  // For a mono file the right array still gets the full length, filled with silence. For a stereo
  // file loaded without a right name, the second channel is dropped.
  if (r) {
    r = array_find(right);
    array_visit_slots_mut(r, ElemKind::kF64, [&](auto span) {
      for (int64_t i = 0; i < count; ++i)
        slot_set_number(span.slots[base + i], stereo ? decode(data + i * frame_bytes + bytes_per_sample) : 0.0);
    });
  }
  set_sound_var(rate_var, rate);
  // This is the channel count of the file, so it is 2 for a stereo file even when only the left
  // array was asked for.
  set_sound_var(channels_var, static_cast<double>(f.channels));
}

// Collects standard input in memory first, because the extension depends on its head and empty
// input must be refused before a file is made. On success the caller owns both the file and the
// path string: it removes the one and frees the other.
char* sound_stdin_to_temp() {
  size_t capacity = kSoundStdinChunk * 2;
  size_t used = 0;
  auto* buffer = static_cast<unsigned char*>(mem_alloc(capacity));
  for (;;) {
    // Keeps room for a whole chunk before each read. The buffer starts at 8192 bytes; after two
    // full chunks nothing is free and it grows to 16384.
    if (capacity - used < kSoundStdinChunk) {
      capacity *= 2;
      buffer = static_cast<unsigned char*>(mem_realloc(buffer, capacity));
    }
    if (!iowatch_wait_readable(stdin, 0, kLoad, kStdinName)) {
      mem_free(buffer);
      raise_timeout(kStdinName, used > 0 ? "PARTIAL" : "NOT_APPLIED");
    }
    const size_t got = iowatch_fread(buffer + used, 1, kSoundStdinChunk, stdin, kLoad, kStdinName);
    used += got;
    // A short count can mean an error or the end of input, so the error flag is tested before the
    // short count is taken as the end.
    if (std::ferror(stdin)) {
      mem_free(buffer);
      rt_raise_error(kLoadSoundMsgStdinRead);
    }
    if (got < kSoundStdinChunk) break;
  }
  if (used == 0) {
    mem_free(buffer);
    rt_raise_error(kLoadSoundMsgStdinEmpty);
  }
  char* path = file_make_temp_path(sound_temp_extension(buffer, used));
  FILE* out = file_open_output(path);
  if (!out) {
    mem_free(buffer);
    file_remove_temp(path);
    rt_raise_error(kLoadSoundMsgTempOpen);
  }
  bool ok = iowatch_fwrite(buffer, 1, used, out, kLoad, path) == used;
  // Closing comes first in the expression, so it happens after a failed write too, and an error
  // that only shows on closing still counts.
  ok = iowatch_fclose(out, kLoad, path) == 0 && ok;
  mem_free(buffer);
  if (!ok) {
    file_remove_temp(path);
    mem_free(path);
    rt_raise_error(kLoadSoundMsgTempWrite);
  }
  return path;
}

void cmd_loadsound(const char* path, const char* left, const char* right, const char* rate_var,
                   const char* channels_var) {
  size_t size = 0;
  unsigned char* buffer = sound_read_file(path, &size);
  sound_parse_file(buffer, size, left, right, rate_var, channels_var);
  mem_free(buffer);
}

void cmd_loadsound_by_index(int32_t n, const char* left, const char* right, const char* rate_var,
                            const char* channels_var) {
  if (n != 0) {
    cmd_loadsound(rt_argument_path(rt_resolve_argv_index(n)), left, right, rate_var, channels_var);
    return;
  }
  char* temp = sound_stdin_to_temp();
  size_t size = 0;
  unsigned char* buffer = sound_read_file(temp, &size);
  // Once the bytes are in memory the temporary file is not needed. Removing it before parsing
  // means that a fatal format error leaves no file behind.
  file_remove_temp(temp);
  mem_free(temp);
  sound_parse_file(buffer, size, left, right, rate_var, channels_var);
  mem_free(buffer);
}

// ---- Writing ----

void sound_write_file(const char* path, const char* left, const char* right) {
  const SaveSource s = prepare_save_source(left, right);
  const Layout layout = path ? layout_of(path) : Layout::kNone;
  if (layout == Layout::kNone) rt_raise_error(kSaveSoundMsgExtension);
  write_sound(path, s, layout);
}

namespace {

// One SAVESOUND as the driver's steps see it.
struct SoundSave {
  const char* left;
  const char* right;
  SaveSource source;
  Layout layout;
};

// Every refusal comes before the sibling exists, so a refused save leaves nothing behind.
bool check_sound(SafeWrite* write, void* context) {
  auto* save = static_cast<SoundSave*>(context);
  save->source = prepare_save_source(save->left, save->right);
  // The layout follows the target's name and not the name of the sibling being written.
  save->layout = layout_of(write->target);
  if (save->layout == Layout::kNone) rt_raise_error(kSaveSoundMsgExtension);
  check_rate_fits(save->source, save->layout);
  return true;
}

// Every failure is fatal.
void report_sound(const SafeFailure& failure, void*) {
  switch (failure.stage) {
    case SafeStage::kLib:
      rt_raise_error(kSaveSoundMsgLib);
    case SafeStage::kReadLocked:
      rt_raise_error(kSaveSoundMsgLocked);
    case SafeStage::kFolders:
      rt_raise_errorf(kSaveSoundMsgFailed, failure.reason);
    case SafeStage::kCreate:
      rt_raise_error(kSaveSoundMsgTempPath);
    case SafeStage::kOpen:
      rt_raise_error(kSaveSoundMsgOpen);
    case SafeStage::kWrite:
    case SafeStage::kFlush:
    case SafeStage::kClose:
      rt_raise_error(kSaveSoundMsgClose);
    case SafeStage::kReplace:
      rt_raise_errorf(kSaveSoundMsgReplace, std::strerror(failure.error));
    default:
      break;
  }
}

const SafePolicy kSoundPolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .folders = SafeFolders::kMake,
    .stream = true,
    .watch = kSave,
    .check = check_sound,
    .report = report_sound,
};

}  // namespace

// safe_write_begin runs the checks and opens the sibling; the header and samples then go to its
// stream, and only the commit puts the result in place of the target. After a failed write the
// abort is called instead, so the commit is never reached with incomplete data.
void cmd_savesound(const char* path, const char* left, const char* right) {
  if (!path || !*path) rt_raise_error(kSaveSoundMsgEmptyPath);
  SoundSave save{left, right, {}, Layout::kNone};
  SafeWrite write;
  if (!safe_write_begin(&write, path, kSoundPolicy, &save)) return;
  iowatch_begin(kSave, write.temp, "WRITE");
  write_header(write.stream, save.source, save.layout);
  const bool written = write_samples(write.stream, save.source, save.layout, write.temp);
  iowatch_end();
  if (!written) {
    safe_write_abort(&write);
    return;
  }
  safe_write_commit(&write);
}

// An index that resolves to 0 means standard output. The sound is then written as a WAV to a
// temporary file and copied from there, so an error while writing it comes up before any of it has
// been sent.
void cmd_savesound_by_index(int32_t n, const char* left, const char* right) {
  char reason[kSafeFallbackReasonBytes] = "";
  int32_t index = 0;
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) rt_raise_error(reason);
  if (index != 0) {
    cmd_savesound(rt_argument_path(index), left, right);
    return;
  }
  const SaveSource s = prepare_save_source(left, right);
  check_rate_fits(s, Layout::kWav);  // before the temporary file exists
  char* temp = file_make_temp_path(".wav");
  write_sound(temp, s, Layout::kWav);
  const bool ok = file_copy_to_stdout_and_remove(temp, reason, sizeof reason);
  // The path string is freed before the result is examined, because raising the error would skip
  // it.
  mem_free(temp);
  if (!ok) rt_raise_error(kSaveSoundMsgStdoutWrite);
}
