// The one translation unit that compiles the stb image decoder and the stb JPEG encoder,
// with every allocation routed through the tracked allocator so the memory counters and
// the limit see the decoders' buffers. Both work from memory / callbacks only (no stdio).
// Beside them, the streaming JPEG decoder (jpeg_decoder.h), built from the decoder's parts.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include "runtime/core/memory.h"
#include "runtime/imagefile/jpeg_decoder.h"
#include "runtime/imagefile/stb_blocks.h"
#include "runtime/platform/system.h"

// The decoder's blocks, each kStbBlockLead bytes into its tracked allocation.
void* stb_block_alloc(size_t size) {
  auto* block = static_cast<unsigned char*>(mem_calloc(1, size + kStbBlockLead));
  if (size >= kPrefaultBytes) plat_prefault_block(block, size + kStbBlockLead);
  return block + kStbBlockLead;
}

namespace {

void stb_block_free(void* block) {
  if (block) mem_free(stb_tracked_block(block));
}
void* stb_block_realloc(void* block, size_t size) {
  if (!block) return stb_block_alloc(size);
  auto* grown = static_cast<unsigned char*>(mem_realloc(stb_tracked_block(block), size + kStbBlockLead));
  return grown ? grown + kStbBlockLead : nullptr;
}

}  // namespace

// stb's own side limit; LOADIMAGE then checks the pixel count with image_size_fits.
#define STBI_MAX_DIMENSIONS (1 << 24)
#define STBI_NO_STDIO
// The decoder's blocks come zeroed: a JPEG whose scan names quantisation or Huffman tables
// it never defined, or a PNM shorter than its header says, is then read from zeros instead
// of leftover heap bytes, so every decode of the same bytes gives the same pixels. It is
// cheap: calloc takes the largest blocks as fresh pages, zero without being written, and
// clearing the rest did not show against the noise of decoding a 12-megapixel JPEG.
// A grown block's new tail is not cleared: the PNG chunk gathering and the inflater, the
// only callers here, write those bytes before they read them. Every block has its zeroed
// lead in front (stb_blocks.h), so LOADIMAGE can adopt a decoded picture as storage.
#define STBI_MALLOC(size) stb_block_alloc(size)
#define STBI_REALLOC(block, size) stb_block_realloc(block, size)
#define STBI_FREE(block) stb_block_free(block)
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(size) mem_alloc(size)
#define STBIW_REALLOC(block, size) mem_realloc(block, size)
#define STBIW_FREE(block) mem_free(block)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// ---------------------------------------------------------------- streaming JPEG decoder
//
// Built only against the stb_image it was written for (the root CMakeLists.txt reads the
// header's version line and sets ORV_STB_JPEG_PLAIN for any other): it reaches into the
// decoder's private records, whose layout and arithmetic another version may change. Left
// out, jpeg_decode_rgba8 takes no picture and every JPEG goes to the general decoder.
#ifdef ORV_STB_JPEG_PLAIN

bool jpeg_streaming_built() { return false; }

unsigned char* jpeg_decode_rgba8(const unsigned char*, size_t, int32_t*, int32_t*, unsigned) { return nullptr; }

#else
//
// The picture is cut into groups of rows: a row of MCUs for an interleaved scan, a row of
// blocks for a greyscale one. The calling thread entropy-decodes group after group into a
// small ring of coefficient rows; the tasks after it run on helper threads (or on the
// calling thread when none start): the inverse transform of a group into a ring of sample
// strips, and the upsampling and colour conversion of a group's output rows straight into
// the picture. A group's output rows read the chroma rows of the groups on either side of
// it, so a group is converted once the group after it is transformed, and a strip is
// overwritten only once no conversion can read it any more. Every step is the general
// decoder's own code with its own arithmetic, and the upsamplers' row walk is the one its
// conversion loop takes, started at each group from the state it has there.

namespace {

constexpr int kStripGroups = 4;   // sample strips per component: groups g-1..g+1 and one ahead
constexpr int kCoeffGroups = 8;   // coefficient rows between the entropy decoder and the helpers
constexpr unsigned kMaxLanes = kJpegMaxHelpers + 1;

struct StreamComponent {
  int hs = 1, vs = 1;     // expansion factors
  int w_lores = 0;        // samples per row before expansion
  int blocks_w = 0;       // blocks per block row of a group
  int blocks_v = 0;       // block rows per group
  int rows = 0;           // sample rows per group
  int stride = 0;         // bytes per sample row of a strip
  int sample_rows = 0;    // rows of real samples (the upsampler's last row)
  void* strip_block = nullptr;  // the allocations behind the 16-byte aligned views
  void* coeff_block = nullptr;
  stbi_uc* strips = nullptr;
  short* coeffs = nullptr;   // aligned for the transform's loads
  resample_row_func resample = nullptr;
};

// The upsampler's row walk at one output row (rows as indices into the component).
struct RowWalk {
  int ystep = 0, ypos = 0, line0 = 0, line1 = 0;
};

struct JpegStream {
  stbi__jpeg* z = nullptr;
  int ncomp = 0;
  int width = 0, height = 0;
  int groups = 0;
  int group_rows = 0;     // output rows per group
  bool is_rgb = false;
  StreamComponent comp[3];
  RowWalk* walks = nullptr;  // [group][component] at the group's first output row
  stbi_uc* linebufs = nullptr;
  size_t linebuf_bytes = 0;
  stbi_uc* output = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  int decoded = 0;        // groups whose coefficients are ready
  int transform_next = 0, transform_prefix = 0;
  int convert_next = 0, convert_prefix = 0;
  unsigned char* transformed = nullptr;  // per group: done
  unsigned char* converted = nullptr;
  bool stop = false;
};

enum class TaskKind { kNone, kTransform, kConvert };

template <typename T>
T* aligned16(void* block) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
}

stbi_uc* strip_row(const StreamComponent& c, int row) {
  int group = row / c.rows;
  return c.strips + (static_cast<size_t>(group % kStripGroups) * c.rows + row % c.rows) * c.stride;
}

short* coeff_group(const StreamComponent& c, int group) {
  return c.coeffs + static_cast<size_t>(group % kCoeffGroups) * c.blocks_v * c.blocks_w * 64;
}

// The upsampler's walk from one output row to the next.
void step_walk(RowWalk* r, const StreamComponent& c) {
  if (++r->ystep >= c.vs) {
    r->ystep = 0;
    r->line0 = r->line1;
    if (++r->ypos < c.sample_rows) ++r->line1;
  }
}

void transform_group(JpegStream* s, int group) {
  for (int k = 0; k < s->ncomp; ++k) {
    const StreamComponent& c = s->comp[k];
    short* data = coeff_group(c, group);
    for (int by = 0; by < c.blocks_v; ++by) {
      stbi_uc* out = strip_row(c, group * c.rows + by * 8);
      for (int bx = 0; bx < c.blocks_w; ++bx, data += 64) s->z->idct_block_kernel(out + bx * 8, c.stride, data);
    }
  }
}

void convert_group(JpegStream* s, int group, unsigned lane) {
  RowWalk walk[3];
  stbi_uc* coutput[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < s->ncomp; ++k) walk[k] = s->walks[static_cast<size_t>(group) * s->ncomp + k];
  stbi_uc* lines = s->linebufs + lane * s->linebuf_bytes * 3;
  const int first = group * s->group_rows;
  const int last = std::min(s->height, first + s->group_rows);
  for (int j = first; j < last; ++j) {
    stbi_uc* out = s->output + static_cast<size_t>(4) * s->width * j;
    for (int k = 0; k < s->ncomp; ++k) {
      const StreamComponent& c = s->comp[k];
      RowWalk& r = walk[k];
      int y_bot = r.ystep >= (c.vs >> 1);
      coutput[k] = c.resample(lines + k * s->linebuf_bytes, strip_row(c, y_bot ? r.line1 : r.line0),
                              strip_row(c, y_bot ? r.line0 : r.line1), c.w_lores, c.hs);
      step_walk(&r, c);
    }
    if (s->ncomp == 3) {
      if (s->is_rgb) {
        for (int i = 0; i < s->width; ++i, out += 4) {
          out[0] = coutput[0][i];
          out[1] = coutput[1][i];
          out[2] = coutput[2][i];
          out[3] = 255;
        }
      } else {
        s->z->YCbCr_to_RGB_kernel(out, coutput[0], coutput[1], coutput[2], s->width, 4);
      }
    } else {
      for (int i = 0; i < s->width; ++i, out += 4) {
        out[0] = out[1] = out[2] = coutput[0][i];
        out[3] = 255;
      }
    }
  }
}

// Under the lock: the next task whose inputs are ready, conversions first.
TaskKind take_task(JpegStream* s, int* group) {
  if (s->stop) return TaskKind::kNone;
  if (s->convert_next < s->groups && s->transform_prefix >= std::min(s->convert_next + 2, s->groups)) {
    *group = s->convert_next++;
    return TaskKind::kConvert;
  }
  // A strip is taken over once the conversions that read its old group are done.
  if (s->transform_next < s->decoded && s->convert_prefix >= s->transform_next - kStripGroups + 2) {
    *group = s->transform_next++;
    return TaskKind::kTransform;
  }
  return TaskKind::kNone;
}

// Under the lock: records a finished task.
void finish_task(JpegStream* s, TaskKind kind, int group) {
  if (kind == TaskKind::kTransform) {
    s->transformed[group] = 1;
    while (s->transform_prefix < s->groups && s->transformed[s->transform_prefix]) ++s->transform_prefix;
  } else {
    s->converted[group] = 1;
    while (s->convert_prefix < s->groups && s->converted[s->convert_prefix]) ++s->convert_prefix;
  }
  s->changed.notify_all();
}

// Runs a task taken under the lock outside it, and records it done.
void run_task(JpegStream* s, TaskKind kind, int group, unsigned lane, std::unique_lock<std::mutex>* lock) {
  lock->unlock();
  if (kind == TaskKind::kTransform) {
    transform_group(s, group);
  } else {
    convert_group(s, group, lane);
  }
  lock->lock();
  finish_task(s, kind, group);
}

// Runs tasks on one lane: until every group is converted (or the decode stops) when wait,
// else only while one is ready.
void run_tasks(JpegStream* s, unsigned lane, bool wait) {
  std::unique_lock<std::mutex> lock(s->mutex);
  for (;;) {
    int group = 0;
    TaskKind kind = take_task(s, &group);
    if (kind == TaskKind::kNone) {
      if (!wait || s->stop || s->convert_prefix == s->groups) return;
      s->changed.wait(lock);
      continue;
    }
    run_task(s, kind, group, lane, &lock);
  }
}

void helper_lane(void* arg, unsigned lane) { run_tasks(static_cast<JpegStream*>(arg), lane, true); }

// Counts one MCU down the restart interval as the general decoder does. False when the
// interval ends without a restart marker before the last MCU: the general decoder then
// leaves the rest of the picture unwritten, a case left to it.
bool count_restart(stbi__jpeg* z, bool last) {
  if (--z->todo <= 0) {
    if (z->code_bits < 24) stbi__grow_buffer_unsafe(z);
    if (!STBI__RESTART(z->marker)) return last;
    stbi__jpeg_reset(z);
  }
  return true;
}

// Entropy-decodes one group into its coefficient row.
bool decode_group(JpegStream* s, int group) {
  stbi__jpeg* z = s->z;
  const bool last_group = group == s->groups - 1;
  if (z->scan_n == 1) {
    int n = z->order[0];
    StreamComponent& c = s->comp[n];
    short* data = coeff_group(c, group);
    int ha = z->img_comp[n].ha;
    for (int i = 0; i < c.blocks_w; ++i, data += 64) {
      if (!stbi__jpeg_decode_block(z, data, z->huff_dc + z->img_comp[n].hd, z->huff_ac + ha, z->fast_ac[ha], n,
                                   z->dequant[z->img_comp[n].tq]))
        return false;
      if (!count_restart(z, last_group && i == c.blocks_w - 1)) return false;
    }
    return true;
  }
  for (int i = 0; i < z->img_mcu_x; ++i) {
    for (int k = 0; k < z->scan_n; ++k) {
      int n = z->order[k];
      StreamComponent& c = s->comp[n];
      short* base = coeff_group(c, group);
      int ha = z->img_comp[n].ha;
      for (int y = 0; y < z->img_comp[n].v; ++y) {
        for (int x = 0; x < z->img_comp[n].h; ++x) {
          short* data = base + (static_cast<size_t>(y) * c.blocks_w + i * z->img_comp[n].h + x) * 64;
          if (!stbi__jpeg_decode_block(z, data, z->huff_dc + z->img_comp[n].hd, z->huff_ac + ha, z->fast_ac[ha], n,
                                       z->dequant[z->img_comp[n].tq]))
            return false;
        }
      }
    }
    if (!count_restart(z, last_group && i == z->img_mcu_x - 1)) return false;
  }
  return true;
}

// Reads the markers between scans as the general decoder does, up to the next scan or the
// end: SOS or EOI, or 0 where the general decoder fails.
int next_scan_or_end(stbi__jpeg* z) {
  int m = stbi__get_marker(z);
  while (!stbi__EOI(m) && !stbi__SOS(m)) {
    if (stbi__DNL(m)) {
      int ld = stbi__get16be(z->s);
      stbi__uint32 nl = stbi__get16be(z->s);
      if (ld != 4 || nl != z->s->img_y) return 0;
    } else if (!stbi__process_marker(z, m)) {
      return 0;
    }
    m = stbi__get_marker(z);
  }
  return m;
}

bool is_rgb_picture(const stbi__jpeg* z) {
  return z->s->img_n == 3 && (z->rgb == 3 || (z->app14_color_transform == 0 && !z->jfif));
}

// Reads the headers up to the first scan as the general decoder does and lays out the
// groups. False for every picture left to the general decoder.
bool stream_setup(JpegStream* s) {
  stbi__jpeg* z = s->z;
  z->restart_interval = 0;
  if (!stbi__decode_jpeg_header(z, STBI__SCAN_header)) return false;
  stbi__context* ctx = z->s;
  if (z->progressive || (ctx->img_n != 1 && ctx->img_n != 3)) return false;
  if (!stbi__mad3sizes_valid(ctx->img_x, ctx->img_y, ctx->img_n, 0)) return false;
  int h_max = 1, v_max = 1;
  for (int i = 0; i < ctx->img_n; ++i) {
    h_max = std::max(h_max, z->img_comp[i].h);
    v_max = std::max(v_max, z->img_comp[i].v);
  }
  for (int i = 0; i < ctx->img_n; ++i) {
    if (h_max % z->img_comp[i].h != 0 || v_max % z->img_comp[i].v != 0) return false;
  }
  z->img_h_max = h_max;
  z->img_v_max = v_max;
  z->img_mcu_w = h_max * 8;
  z->img_mcu_h = v_max * 8;
  z->img_mcu_x = (ctx->img_x + z->img_mcu_w - 1) / z->img_mcu_w;
  z->img_mcu_y = (ctx->img_y + z->img_mcu_h - 1) / z->img_mcu_h;
  for (int i = 0; i < ctx->img_n; ++i) {
    z->img_comp[i].x = (ctx->img_x * z->img_comp[i].h + h_max - 1) / h_max;
    z->img_comp[i].y = (ctx->img_y * z->img_comp[i].v + v_max - 1) / v_max;
  }
  if (!stbi__SOS(next_scan_or_end(z)) || !stbi__process_scan_header(z)) return false;
  // Every component exactly once: a scan naming one twice leaves another unwritten.
  if (z->scan_n != ctx->img_n) return false;
  for (int i = 0; i < z->scan_n; ++i) {
    for (int k = 0; k < i; ++k) {
      if (z->order[k] == z->order[i]) return false;
    }
  }
  if (!stbi__mad3sizes_valid(4, ctx->img_x, ctx->img_y, 1)) return false;

  s->ncomp = ctx->img_n;
  s->width = static_cast<int>(ctx->img_x);
  s->height = static_cast<int>(ctx->img_y);
  s->is_rgb = is_rgb_picture(z);
  if (s->ncomp == 1) {
    // One component is one scan of blocks in rows, whatever its sampling factors.
    StreamComponent& c = s->comp[0];
    c.blocks_w = (z->img_comp[0].x + 7) >> 3;
    c.blocks_v = 1;
    s->groups = (z->img_comp[0].y + 7) >> 3;
  } else {
    for (int k = 0; k < 3; ++k) {
      s->comp[k].blocks_w = z->img_mcu_x * z->img_comp[k].h;
      s->comp[k].blocks_v = z->img_comp[k].v;
    }
    s->groups = z->img_mcu_y;
  }
  for (int k = 0; k < s->ncomp; ++k) {
    StreamComponent& c = s->comp[k];
    c.hs = h_max / z->img_comp[k].h;
    c.vs = v_max / z->img_comp[k].v;
    c.w_lores = (s->width + c.hs - 1) / c.hs;
    c.rows = c.blocks_v * 8;
    c.stride = c.blocks_w * 8;
    c.sample_rows = z->img_comp[k].y;
    if (c.hs == 1 && c.vs == 1) c.resample = resample_row_1;
    else if (c.hs == 1 && c.vs == 2) c.resample = stbi__resample_row_v_2;
    else if (c.hs == 2 && c.vs == 1) c.resample = stbi__resample_row_h_2;
    else if (c.hs == 2 && c.vs == 2) c.resample = z->resample_row_hv_2_kernel;
    else c.resample = stbi__resample_row_generic;
  }
  s->group_rows = s->comp[0].rows * s->comp[0].vs;
  for (int k = 1; k < s->ncomp; ++k) {
    if (s->comp[k].rows * s->comp[k].vs != s->group_rows) return false;
  }
  return static_cast<int64_t>(s->groups) * s->group_rows >= s->height;
}

// The upsamplers' walk at the first output row of every group.
void plan_walks(JpegStream* s) {
  RowWalk walk[3];
  for (int k = 0; k < s->ncomp; ++k) walk[k].ystep = s->comp[k].vs >> 1;
  for (int j = 0; j < s->height; ++j) {
    for (int k = 0; k < s->ncomp; ++k) {
      if (j % s->group_rows == 0) s->walks[static_cast<size_t>(j / s->group_rows) * s->ncomp + k] = walk[k];
      step_walk(&walk[k], s->comp[k]);
    }
  }
}

// After the scan: the markers up to the end, as the general decoder reads them. False when
// it would read more (another scan) or fail, or when a marker changed the colour handling.
bool stream_finish(JpegStream* s) {
  stbi__jpeg* z = s->z;
  stbi__context* ctx = z->s;
  if (z->marker == STBI__MARKER_none) {
    while (!stbi__at_eof(ctx)) {
      int x = stbi__get8(ctx);
      if (x == 255) {
        z->marker = stbi__get8(ctx);
        break;
      }
    }
  }
  return stbi__EOI(next_scan_or_end(z)) && is_rgb_picture(z) == s->is_rgb;
}

// Entropy-decodes every group, handing the rest to the lanes; false when it stopped.
bool stream_run(JpegStream* s, unsigned max_helpers) {
  unsigned helpers_wanted = std::min(max_helpers, plat_processors_online() - 1);
  PlatHelpers helpers;
  unsigned started = helpers_wanted ? plat_helpers_start(&helpers, helpers_wanted, helper_lane, s) : 0;
  bool ok = true;
  stbi__jpeg_reset(s->z);
  for (int g = 0; g < s->groups && ok; ++g) {
    {
      // The coefficient row is free once its previous group is transformed.
      std::unique_lock<std::mutex> lock(s->mutex);
      while (s->transform_prefix < g - kCoeffGroups + 1) {
        int group = 0;
        TaskKind kind = take_task(s, &group);
        if (kind == TaskKind::kNone) {
          s->changed.wait(lock);
          continue;
        }
        run_task(s, kind, group, 0, &lock);
      }
    }
    ok = decode_group(s, g);
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      if (ok) {
        s->decoded = g + 1;
      } else {
        s->stop = true;
      }
      s->changed.notify_all();
    }
    if (ok && started == 0) run_tasks(s, 0, false);
  }
  if (ok) run_tasks(s, 0, true);
  plat_helpers_join(&helpers);
  return ok && s->convert_prefix == s->groups;
}

void stream_release(JpegStream* s) {
  for (auto& c : s->comp) {
    mem_free(c.strip_block);
    mem_free(c.coeff_block);
  }
  mem_free(s->walks);
  mem_free(s->linebufs);
  mem_free(s->transformed);
  mem_free(s->converted);
}

}  // namespace

bool jpeg_streaming_built() { return true; }

unsigned char* jpeg_decode_rgba8(const unsigned char* bytes, size_t length, int32_t* width, int32_t* height,
                                 unsigned max_helpers) {
  if (!bytes || length < 2 || length > static_cast<size_t>(INT32_MAX) || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return nullptr;
  stbi__context ctx;
  stbi__start_mem(&ctx, bytes, static_cast<int>(length));
  // Zeroed as the general decoder's own record: tables a picture never defines read as zeros.
  auto* z = static_cast<stbi__jpeg*>(mem_calloc(1, sizeof(stbi__jpeg)));
  z->s = &ctx;
  stbi__setup_jpeg(z);
  JpegStream* s = new (mem_calloc(1, sizeof(JpegStream))) JpegStream;
  s->z = z;
  unsigned char* result = nullptr;
  if (stream_setup(s)) {
    bool ready = true;
    for (int k = 0; k < s->ncomp && ready; ++k) {
      StreamComponent& c = s->comp[k];
      size_t strip_bytes = static_cast<size_t>(kStripGroups) * c.rows * c.stride;
      size_t coeff_bytes = static_cast<size_t>(kCoeffGroups) * c.blocks_v * c.blocks_w * 64 * sizeof(short);
      // 16 bytes of slack past the last row for the vector upsampler's reads.
      c.strip_block = mem_alloc(strip_bytes + 15 + 16);
      c.coeff_block = mem_alloc(coeff_bytes + 15);
      ready = c.strip_block && c.coeff_block;
      if (ready) {
        c.strips = aligned16<stbi_uc>(c.strip_block);
        c.coeffs = aligned16<short>(c.coeff_block);
      }
    }
    s->walks = static_cast<RowWalk*>(mem_alloc(sizeof(RowWalk) * s->groups * s->ncomp));
    // Room for upsampling off the right edge by up to 4, as the general decoder leaves.
    s->linebuf_bytes = static_cast<size_t>(s->width) + 3;
    s->linebufs = static_cast<stbi_uc*>(mem_alloc(s->linebuf_bytes * 3 * kMaxLanes));
    s->transformed = static_cast<unsigned char*>(mem_calloc(1, s->groups));
    s->converted = static_cast<unsigned char*>(mem_calloc(1, s->groups));
    // Its pages are made present at once, on several threads: first writes page by page
    // from the lanes measured slower, even beside the entropy decoder.
    s->output = static_cast<stbi_uc*>(stb_block_alloc(static_cast<size_t>(4) * s->width * s->height));
    if (ready && s->walks && s->linebufs && s->transformed && s->converted && s->output) {
      plan_walks(s);
      if (stream_run(s, max_helpers) && stream_finish(s)) {
        result = s->output;
        s->output = nullptr;
        *width = s->width;
        *height = s->height;
      }
    }
    if (s->output) stb_block_free(s->output);
  }
  stream_release(s);
  s->~JpegStream();
  mem_free(s);
  mem_free(z);
  return result;
}

#endif  // ORV_STB_JPEG_PLAIN
