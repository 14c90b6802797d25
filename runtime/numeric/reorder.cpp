// REVERSE, SHUFFLE/UNSHUFFLE, UNIQUE and the pixel palette of distinct colours. Results are
// built completely in scratch lists before a target is re-dimensioned, so a target may name
// its own source.
#include "runtime/numeric/reorder.h"

#include <bit>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/random.h"

namespace {

constexpr uint64_t kColourHashBasis = 0x14650fb0739d0383ull;
constexpr uint64_t kColourHashPrime = 0x100000001b3ull;
// A NaN bit pattern shared by every NULL channel, so NULLs hash alike whatever their own bits are.
constexpr uint64_t kColourNullKey = 0x7ff8000000000001ull;
constexpr int64_t kFirstColourCapacity = 8;
constexpr int32_t kChannels = 4;

// A list of n zeroed Values (the number 0 each), ready to be written by position.
ValueList sized_list(int32_t n) {
  ValueList list{};
  if (n <= 0) return list;
  list.items = static_cast<Value*>(mem_calloc(static_cast<size_t>(n), sizeof(Value)));
  list.count = n;
  list.capacity = n;
  return list;
}

// The offset counts from 0 whatever OPTION BASE is: with base 1, offset 0 reads index 1.
void copy_element(Value* to, const ArrayDesc* a, int64_t offset) {
  const Value v = array_slot_peek(a, array_option_base() + offset);
  elem_copy(to, &v);
}

ValueList build_reverse_list(const char* source) {
  const ArrayDesc* a = array_find(source);
  const int32_t n = pix_usable_element_count(a);
  ValueList list = sized_list(n);
  // With n = 3, list positions 0, 1, 2 take source offsets 2, 1, 0.
  for (int32_t i = 0; i < n; ++i) copy_element(&list.items[i], a, n - 1 - i);
  return list;
}

void deliver_empty(const char* target) {
  ValueList none{};
  valuelist_to_array(target, &none);
}

// SHUFFLE and UNSHUFFLE and their string variants.
void shuffle(const char* target, const char* source, bool inverse, bool pixels_allowed) {
  // Both directions draw the same permutation and differ only in how it is applied, so UNSHUFFLE
  // undoes SHUFFLE only with the same generator state and the same number of units.
  const ArrayDesc* src = array_find(source);
  const int32_t n = pix_usable_element_count(src);
  if (n <= 0) {
    deliver_empty(target);
    return;
  }
  // One element per unit unless the source qualifies as pixels. For a 2 x 2 picture the test is 4
  // <= n / 4: 16 elements move as four pixels, 15 fall back to single elements, and 18 pass the
  // test but are fatal because two are left over.
  int64_t unit = 1;
  // n >= 4 * width * height, without a product that could pass 64 bits.
  if (pixels_allowed && src->width > 0 && src->height > 0 &&
      int64_t{src->width} * src->height <= n / kChannels) {
    if (n % kChannels != 0) {
      rt_raise_error(inverse ? kArrayMsgUnshufflePixels : kArrayMsgShufflePixels);
    }
    unit = kChannels;
  }
  const auto units = static_cast<int32_t>(n / unit);
  auto* perm = static_cast<int32_t*>(mem_calloc(static_cast<size_t>(units), sizeof(int32_t)));
  for (int32_t k = 0; k < units; ++k) perm[k] = k;
  // Fisher-Yates from the top down. The bound i + 1 is at least 2, so each round takes exactly one
  // generator step and 5 units take 4. Changing the direction or the number of draws would break
  // the pairing with arrays shuffled earlier.
  for (int32_t i = units - 1; i >= 1; --i) {
    const int32_t j = rng_random_below(i + 1);
    const int32_t t = perm[i];
    perm[i] = perm[j];
    perm[j] = t;
  }
  ValueList list = sized_list(n);
  for (int32_t k = 0; k < units; ++k) {
    // With perm = {2, 0, 1}, SHUFFLE fills position 0 from source unit 2, and UNSHUFFLE sends
    // source unit 0 back to position 2. The channels inside a unit keep their order.
    const int64_t to = (inverse ? perm[k] : k) * unit;
    const int64_t from = (inverse ? k : perm[k]) * unit;
    for (int64_t c = 0; c < unit; ++c) copy_element(&list.items[to + c], src, from + c);
  }
  mem_free(perm);
  if (unit == 1) {
    valuelist_to_array(target, &list);
  } else {
    ShuffleMetadata saved;
    // Must come before the delivery: when target names the source, re-dimensioning it replaces the
    // blocks being saved. From the delivery on, src is no longer used.
    shuffle_save_metadata(src, &saved);
    valuelist_to_array(target, &list);
    // The target is looked up by name only now, because the delivery is what creates or
    // re-dimensions it.
    shuffle_restore_metadata(array_find_or_error(target), &saved);
    shuffle_free_metadata(&saved);
  }
  valuelist_free(&list);
}

// Open-addressing index over the kept elements of UNIQUE: slots hold kept position + 1.
struct UniqueIndex {
  // Zero marks a free slot, which is why positions are stored plus one and why a zero-filled
  // allocation is already an empty table.
  int32_t* slots = nullptr;
  uint64_t mask = 0;
  ~UniqueIndex() { mem_free(slots); }
};

// Spreads every input bit over the low bits the table's mask keeps: the doubles of small
// integers differ only in their high bits.
uint64_t mix_bits(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Elements that elem_equal treats as equal must hash alike, or UNIQUE would keep both. Numbers
// therefore go through colour_hash_key, which merges 0 and -0, and texts are hashed byte by byte
// up to their NUL; a null text hashes like an empty one.
uint64_t value_key_hash(const Value* v) {
  uint64_t h = kColourHashBasis;
  if (v->type == kValueText) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(v->text); p && *p; ++p) {
      h = (h ^ *p) * kColourHashPrime;
    }
    return mix_bits(h ^ 0x5bd1e995u);  // texts and numbers apart
  }
  return mix_bits(colour_hash_key(v->number));
}

}  // namespace

// --- REVERSE -----------------------------------------------------------------------------------

void cmd_array_reverse_to_array(const char* target, const char* source) {
  ValueList list = build_reverse_list(source);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_reverse_to_hash(const char* hash, const char* source) {
  ValueList list = build_reverse_list(source);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

void cmd_array_reverse_print(const char* source) {
  ValueList list = build_reverse_list(source);
  valuelist_print(&list);
  valuelist_free(&list);
}

// --- SHUFFLE -----------------------------------------------------------------------------------

void cmd_array_shuffle(const char* target, const char* source) { shuffle(target, source, false, true); }
void cmd_array_unshuffle(const char* target, const char* source) { shuffle(target, source, true, true); }
void cmd_string_array_shuffle(const char* target, const char* source) {
  shuffle(target, source, false, false);
}
void cmd_string_array_unshuffle(const char* target, const char* source) {
  shuffle(target, source, true, false);
}

void shuffle_save_metadata(const ArrayDesc* source, ShuffleMetadata* saved) {
  std::memset(saved, 0, sizeof *saved);
  // An upper index one below the base describes an array without elements, so the scratch
  // descriptor carries metadata only.
  saved->scratch.upper_index = array_option_base() - 1;
  array_copy_metadata(&saved->scratch, source);
  saved->qr = source->qr;
  // The struct copy above shares the source's text pointer; the duplicate gives the saved block a
  // text of its own that outlives a re-dimensioned source.
  saved->qr.qrText = source->qr.qrText ? mem_strdup(source->qr.qrText) : nullptr;
}

void shuffle_restore_metadata(ArrayDesc* target, ShuffleMetadata* saved) {
  // What DIM left in the blocks the shuffle does not carry.
  ImageMeta image = target->image;
  const SoundMeta sound = target->sound;
  const BitCursor bits = target->bits;
  // This overwrites the target's blocks, hence the copies taken above. Sound and bit cursor are
  // put back whole, while the image block keeps what DIM left except for the five fields taken
  // from the saved picture.
  array_copy_metadata(target, &saved->scratch);
  image.resolutionX = saved->scratch.image.resolutionX;
  image.resolutionY = saved->scratch.image.resolutionY;
  image.resolutionUnit = saved->scratch.image.resolutionUnit;
  image.pixelMode = saved->scratch.image.pixelMode;
  image.valueMax = saved->scratch.image.valueMax;
  target->image = image;
  target->sound = sound;
  target->bits = bits;
  // The target's old text is released before the assignment drops the last pointer to it here.
  mem_free(target->qr.qrText);
  target->qr = saved->qr;
  saved->qr.qrText = nullptr;  // now the target's
}

void shuffle_free_metadata(ShuffleMetadata* saved) {
  // After a restore this pointer is already null, so the text handed to the target is not freed a
  // second time.
  mem_free(saved->qr.qrText);
  saved->qr.qrText = nullptr;
  array_release(&saved->scratch);
}

// --- UNIQUE ------------------------------------------------------------------------------------

ValueList arrayop_build_unique_list(const char* source) {
  // Each element is looked up in the hash index and appended only when no equal one is kept, so
  // the list stays in first-seen order.
  const ArrayDesc* a = array_find(source);
  const int32_t n = pix_usable_element_count(a);
  ValueList kept{};
  if (n <= 0) return kept;
  // An index over the kept elements answers what comparing a new element with every kept
  // one would: same equality, same first occurrence.
  UniqueIndex index;
  // A power of two lets the mask replace a modulo, and at least twice n slots leaves half of them
  // free, so a probe always reaches an empty one. For n = 5 that is 16 slots and mask 15.
  const uint64_t table = std::bit_ceil(static_cast<uint64_t>(n) * 2);
  index.slots = static_cast<int32_t*>(mem_calloc(static_cast<size_t>(table), sizeof(int32_t)));
  index.mask = table - 1;
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    const Value v = array_slot_peek(a, base + i);
    uint64_t slot = value_key_hash(&v) & index.mask;
    bool seen = false;
    // Linear probing: entries are never removed, so the first free slot proves that the value is
    // new. Equal hashes are not enough, so each occupied slot on the way is compared by value.
    while (index.slots[slot] != 0) {
      if (elem_equal(&kept.items[index.slots[slot] - 1], &v)) {
        seen = true;
        break;
      }
      slot = (slot + 1) & index.mask;
    }
    if (seen) continue;
    array_push_value(&kept, &v);
    // The slot is still the free one that ended the probe, and count after the push is the new
    // element's position plus one.
    index.slots[slot] = kept.count;
  }
  return kept;
}

void cmd_array_unique_to_array(const char* target, const char* source) {
  ValueList list = arrayop_build_unique_list(source);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_unique_to_hash(const char* hash, const char* source) {
  ValueList list = arrayop_build_unique_list(source);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

void cmd_array_unique_print(const char* source) {
  ValueList list = arrayop_build_unique_list(source);
  valuelist_print(&list);
  valuelist_free(&list);
}

// --- Distinct colours --------------------------------------------------------------------------

uint64_t colour_hash_key(double channel) {
  if (rt_is_null(channel)) return kColourNullKey;
  // The comparison also holds for -0, whose bits would otherwise give a different key.
  if (channel == 0) return 0;
  return std::bit_cast<uint64_t>(channel);
}

uint64_t colour_hash(double r, double g, double b, double a, bool rgb) {
  uint64_t h = kColourHashBasis;
  h = (h ^ colour_hash_key(r)) * kColourHashPrime;
  h = (h ^ colour_hash_key(g)) * kColourHashPrime;
  h = (h ^ colour_hash_key(b)) * kColourHashPrime;
  // RGB mode has to leave alpha out here as well as in the comparison; otherwise pixels differing
  // only in alpha would land in different buckets and never meet.
  if (!rgb) h = (h ^ colour_hash_key(a)) * kColourHashPrime;
  return h;
}

bool is_rgb_mode(const char* mode) {
  if (mode == nullptr || mode[0] == '\0' || text_ascii_equal_nocase(mode, "RGBA")) return false;
  if (text_ascii_equal_nocase(mode, "RGB")) return true;
  rt_raise_error(kArrayMsgDedupeMode);
}

int32_t arrayop_unique_pixels(const char* target, const char* source, bool rgb) {
  const ArrayDesc* src = array_find(source);
  if (src == nullptr || src->width < 1 || src->height < 1) {
    rt_raise_error(kArrayMsgDedupePixels);
  }
  const int32_t n = pix_usable_element_count(src);
  if (n % kChannels != 0) {
    rt_raise_error(kArrayMsgDedupeSize);
  }
  const int64_t pixels = n / kChannels;
  // Twice the pixel count plus one keeps the chains short: 3 pixels get 7 buckets. No pixels still
  // gives one bucket, so the allocation is not empty.
  const int64_t buckets = pixels > 0 ? 2 * pixels + 1 : 1;
  auto* heads = static_cast<int32_t*>(mem_alloc(static_cast<size_t>(buckets) * sizeof(int32_t)));
  // Chains end at -1 because 0 is a valid colour index.
  for (int64_t i = 0; i < buckets; ++i) heads[i] = -1;
  int64_t capacity = kFirstColourCapacity;
  auto* colours = static_cast<double*>(mem_alloc(static_cast<size_t>(capacity) * kChannels * sizeof(double)));
  auto* chain = static_cast<int32_t*>(mem_alloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
  int32_t kept = 0;
  const int64_t base = array_option_base();
  for (int64_t p = 0; p < pixels; ++p) {
    double c[kChannels];
    for (int32_t k = 0; k < kChannels; ++k) c[k] = array_slot_number(src, base + p * kChannels + k);
    const uint64_t bucket = colour_hash(c[0], c[1], c[2], c[3], rgb) % static_cast<uint64_t>(buckets);
    bool found = false;
    // Different colours can share a bucket, so the channels themselves decide, with alpha counted
    // only outside RGB mode.
    for (int32_t at = heads[bucket]; at >= 0; at = chain[at]) {
      const double* kc = colours + int64_t{at} * kChannels;
      if (rt_equal(kc[0], c[0]) && rt_equal(kc[1], c[1]) && rt_equal(kc[2], c[2]) &&
          (rgb || rt_equal(kc[3], c[3]))) {
        found = true;
        break;
      }
    }
    if (found) continue;
    // Both lists grow together, 8, 16, 32 colours and so on. Heads and chain hold indices rather
    // than pointers, so they stay valid when the colours move.
    if (kept == capacity) {
      capacity *= 2;
      colours = static_cast<double*>(mem_realloc(colours, static_cast<size_t>(capacity) * kChannels * sizeof(double)));
      chain = static_cast<int32_t*>(mem_realloc(chain, static_cast<size_t>(capacity) * sizeof(int32_t)));
    }
    std::memcpy(colours + int64_t{kept} * kChannels, c, sizeof c);
    // The new colour goes to the front of its bucket's chain. This affects only the search; the
    // palette order comes from the colours list.
    chain[kept] = heads[bucket];
    heads[bucket] = kept;
    ++kept;
  }
  // Read before cmd_dim, since target may be the source itself and src must not be used after that
  // call.
  const int32_t pixel_mode = src->image.pixelMode;
  const double value_max = src->image.valueMax;
  const int64_t count = int64_t{kept} * kChannels;
  // The upper index is base + count - 1: 3 colours at base 1 give 12 elements, indices 1 to 12.
  // With no colours it is one below the base.
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base) + static_cast<double>(count) - 1);
  if (count > 0) array_write_numbers(t, base, count, colours);
  t->used_count = static_cast<int32_t>(count);
  // The reset has to precede the size, pixel mode and value range set below, or it would wipe
  // them. The result is one row of kept pixels, or 0 x 0 when there are none.
  array_reset_metadata(t);
  t->width = kept;
  t->height = kept > 0 ? 1 : 0;
  t->image.pixelMode = pixel_mode;
  t->image.valueMax = value_max;
  mem_free(heads);
  mem_free(colours);
  mem_free(chain);
  return kept;
}

void cmd_array_pixel_unique(const char* target, const char* source, const char* mode) {
  arrayop_unique_pixels(target, source, is_rgb_mode(mode));
}
