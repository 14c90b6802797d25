// LOADSOUND and SAVESOUND: WAV and AIFF/AIFC files into sound arrays (one numeric array per
// channel, samples -1..1, the rate in SoundMeta) and one or two sound arrays out as 16-bit
// PCM WAV or AIFF. Every failure is fatal; every read of the file stays inside its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ArrayDesc;

// Largest file LOADSOUND reads (the position must fit a 32-bit signed value).
constexpr int64_t kSoundMaxFileBytes = 2147483647;
// Standard input is read in chunks of this size into a buffer starting at twice it.
constexpr size_t kSoundStdinChunk = 4096;
// The writer signals progress to the watchdog every so many samples.
constexpr int64_t kSoundProgressSamples = 4096;

// LOADSOUND path, left, right (may be null), rate variable, channels variable.
void cmd_loadsound(const char* path, const char* left, const char* right, const char* rate_var,
                   const char* channels_var);
// LOADSOUND #n: n != 0 the path of that command-line argument, n = 0 standard input.
void cmd_loadsound_by_index(int32_t n, const char* left, const char* right, const char* rate_var,
                            const char* channels_var);
// SAVESOUND path, left, right (null: mono). The extension (.wav, .aiff, .aif, any case)
// picks the layout; written through a temporary sibling and an atomic replace.
void cmd_savesound(const char* path, const char* left, const char* right);
// SAVESOUND #n: n > 0 that argument's path, n = 0 a WAV to standard output.
void cmd_savesound_by_index(int32_t n, const char* left, const char* right);

// The whole file as a new tracked buffer, its size in *size (fatal on every failure).
unsigned char* sound_read_file(const char* path, size_t* size);
// Where the samples of a WAV/AIFF/AIFC image lie and how they are stored. Every one of the
// frames lies inside the image: data_offset + frames x frame_bytes <= its size.
struct SoundLayout {
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t bits = 0;
  bool is_float = false;
  bool big_endian = false;
  bool unsigned_8 = false;  // 8-bit samples are unsigned (WAV)
  int64_t data_offset = 0;
  int64_t frame_bytes = 0;
  int64_t frames = 0;
};
// Walks the chunks of an image into *layout; returns null, or the fatal message that
// refuses it (the format, header and sample-format errors). Touches no array.
const char* sound_read_layout(const unsigned char* buffer, size_t size, SoundLayout* layout);
// Decodes a WAV/AIFF/AIFC image into the arrays and variables (right may be null).
void sound_parse_file(const unsigned char* buffer, size_t size, const char* left, const char* right,
                      const char* rate_var, const char* channels_var);
// Standard input copied to a new temporary file; returns its tracked path.
char* sound_stdin_to_temp();
// ".aiff" for a FORM/AIFF or FORM/AIFC header, else ".wav".
const char* sound_temp_extension(const unsigned char* buffer, size_t size);
// Writes the arrays to path in the layout of its extension (fatal on every failure).
void sound_write_file(const char* path, const char* left, const char* right);

// Releases and re-dimensions name to count samples at rate (private storage, channels 1).
ArrayDesc* sound_create_array(const char* name, int32_t sample_rate, int64_t count);
void sound_set_format(ArrayDesc* array, int32_t sample_rate, int32_t channels);
// The array, which must carry a positive sample rate (fatal otherwise).
ArrayDesc* sound_require_sound_array(const char* name);
// Samples of a sound array: upper index - OPTION BASE + 1, never below 0.
int64_t sound_sample_count(const ArrayDesc* array);
// Sample i (from 0); 0 outside 0..count - 1.
double sound_sample_at(const ArrayDesc* array, int64_t i);
// The 80-bit IEEE extended value of 10 big-endian bytes.
double sound_extended_to_double(const unsigned char* bytes);
// Writes value (a whole positive rate) as 10 big-endian extended bytes.
void sound_write_extended(FILE* stream, double value);
// The 10 bytes of value as an extended number.
void sound_encode_extended(double value, unsigned char out[10]);
// One integer sample of bits (8, 16, 24, 32) in the given byte order; unsigned_8 selects
// the WAV rule for 8-bit samples. Other widths are fatal.
double sound_decode_pcm_sample(const unsigned char* bytes, int32_t bits, bool big_endian, bool unsigned_8);
// One float sample of 32 or 64 bits; other widths are fatal.
double sound_decode_float_sample(const unsigned char* bytes, int32_t bits, bool big_endian);
// The 16-bit value SAVESOUND stores for x: round(clamp(x, -1, 1) * 32767), NULL as 0.
int16_t sound_sample_to_i16(double x);
