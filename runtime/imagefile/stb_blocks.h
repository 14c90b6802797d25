// How the stb decoder's blocks sit in the tracked allocator: every block it asks for is a
// tracked allocation with kStbBlockLead zeroed bytes in front of what the decoder sees, so
// a decoded picture can become an array's storage as it stands, with room in front for the
// slots below OPTION BASE.
#pragma once

#include <cstddef>

constexpr size_t kStbBlockLead = 16;

// Decoder buffers from this size on are written whole right after they are allocated (the
// picture, the file's bytes, a JPEG's component planes): their pages are made present on
// several threads first (plat_prefault_block).
constexpr size_t kPrefaultBytes = size_t{4} << 20;

// The tracked allocation behind a block the decoder handed out (stbi_image_free frees it).
inline void* stb_tracked_block(void* pixels) { return static_cast<unsigned char*>(pixels) - kStbBlockLead; }

// A zeroed block laid out as the decoder's own (kStbBlockLead zeroed bytes in front, freed
// by stbi_image_free): decoders beside stb hand their pictures back in it.
void* stb_block_alloc(size_t size);
