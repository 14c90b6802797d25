// The one translation unit that compiles the stb image decoder and the stb JPEG encoder,
// with every allocation routed through the tracked allocator so the memory counters and
// the limit see the decoders' buffers. Both work from memory / callbacks only (no stdio).
#include <cstddef>

#include "runtime/core/memory.h"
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
