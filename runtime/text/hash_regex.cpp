// Regex selections over hash keys. One walk serves all four: the sorted view brought up to
// date, hidden keys left out, each composed key searched, and (except for the filtered copy)
// every key of a cell already taken skipped.
#include "runtime/text/hash_regex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/text/text_messages.h"

namespace {

// Selects hash entries whose keys match a regex and returns them as a count, a text listing, a
// filtered hash or array values. Each entry point finds its hash, compiles the pattern into a
// local CompiledRegex, hands walk_matching_keys a callback that receives the matching entries, and
// frees the regex afterwards. Merging rests on a cell number derived from the key itself or from
// the text linked under its ".complex" alias; the first key in sorted order stands for the cell. A
// missing hash or an empty pattern skips the walk and gives an empty result.
constexpr const char* kComplexSuffix = ".complex";
constexpr size_t kComplexSuffixBytes = 8;
constexpr int64_t kNoCell = -1;

// The cell numbers taken so far in one walk: an open-addressed table sized once for every
// entry of the hash, so the membership test stays constant whatever the number of keys.
class CellSet {
 public:
  explicit CellSet(int64_t entries) {
    // The capacity stays a power of two so that capacity_ - 1 works as a mask, and at least twice
    // the entries so that a probe always meets a free slot. Nine entries need 18, which gives 32
    // slots.
    capacity_ = 16;
    while (capacity_ < static_cast<uint64_t>(entries) * 2) capacity_ *= 2;
    slots_.assign(capacity_, kNoCell);
  }
  // Adds cell (non-negative); false when it was already there.
  bool insert(int64_t cell) {
    // The mask keeps only the low bits, so mix first folds the high ones into them.
    uint64_t i = mix(static_cast<uint64_t>(cell)) & (capacity_ - 1);
    while (slots_[i] != kNoCell) {
      if (slots_[i] == cell) return false;
      i = (i + 1) & (capacity_ - 1);
    }
    slots_[i] = cell;
    return true;
  }

 private:
  static uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
  }
  uint64_t capacity_;
  rt::vector<int64_t> slots_;
};

// A positive decimal integer made of digits only (an optional sign when signed is allowed);
// kNoCell otherwise, also for 0 and for values beyond int64.
int64_t read_positive(const char* p, size_t n, bool sign_allowed) {
  bool negative = false;
  if (sign_allowed && n > 0 && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
    --n;
  }
  if (n == 0) return kNoCell;
  int64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return kNoCell;
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a next
    // digit 7 still passes and gives INT64_MAX; an 8 lowers the limit to 922337203685477579 and is
    // refused.
    if (value > (INT64_MAX - (p[i] - '0')) / 10) return kNoCell;
    value = value * 10 + (p[i] - '0');
  }
  return (negative || value == 0) ? kNoCell : value;
}

// Walks the visible keys of hash in sorted order whose composed form rx matches, calling
// on_key(entry); with dedupe, a key whose cell was taken already is skipped.
template <class F>
void walk_matching_keys(HashVar* hash, const CompiledRegex* rx, bool dedupe, F&& on_key) {
  hash_rebuild_sorted_view(hash);
  // Sized after the rebuild, because sorted_count is the upper bound on insertions. Without dedupe
  // the set stays at its minimum and is not used.
  CellSet cells(dedupe ? hash->sorted_count : 0);
  for (int32_t i = 0; i < hash->sorted_count; ++i) {
    HashEntry* e = hash->sorted_entries[i];
    if (!hash_is_visible_key(e->key) || !hash_key_matches(rx, e)) continue;
    if (dedupe) {
      const int64_t cell = hash_key_cell_id(hash, e->key);
      // A key without a cell number (-1) is never merged, so it always reaches on_key; -1 must
      // also stay out of the set, where it marks a free slot.
      if (cell >= 0 && !cells.insert(cell)) continue;
    }
    on_key(e);
  }
}

// Zeroes the elements from OPTION BASE to the upper index (storage made private first).
void zero_elements(ArrayDesc* a) {
  array_make_unique(a);
  const int64_t base = array_option_base();
  // Clamped to the slots that exist: base 1 with an element count of 10 and 11 slots zeroes 1 to
  // 10.
  const int64_t end = std::min<int64_t>(base + array_element_count(a), array_slot_count(a));
  for (int64_t k = base < 0 ? 0 : base; k < end; ++k) array_slot_set_number(a, k, 0.0);
}

}  // namespace

const char* hash_entry_normalized_key(HashEntry* entry) {
  if (!entry) return "";
  if (!entry->normalized_key) entry->normalized_key = text_normalize(entry->key);
  return entry->normalized_key;
}

bool hash_regex_compile(const char* pattern, const char* flags, CompiledRegex* rx) {
  rx->pattern = nullptr;
  rx->flags = 0;
  char* composed = text_normalize(pattern);
  if (!composed[0]) {
    mem_free(composed);
    return false;
  }
  int status = regex_compile_escaped(rx, composed, regex_parse_flags(flags));
  // regex_compile keeps its own copy of the pattern, so the composed text can go now, and it must
  // go before regex_fail, which does not come back.
  mem_free(composed);
  if (status != kRegexOk) regex_fail(status, rx);
  return true;
}

bool hash_key_matches(const CompiledRegex* rx, HashEntry* entry) {
  int status = regex_search(rx, hash_entry_normalized_key(entry), false, nullptr);
  if (status == kRegexOk) return true;
  if (status != kRegexNoMatch) regex_fail(status, nullptr);
  return false;
}

int64_t composite_key_cell_number(const char* key) {
  if (!key) return kNoCell;
  const char* first = std::strchr(key, ',');
  if (!first) return kNoCell;
  const char* second = std::strchr(first + 1, ',');
  if (!second) return kNoCell;
  // The bytes strictly between the two commas: "A,12,x" has them at 1 and 4, so n is 2 and the
  // cell is 12.
  const size_t n = static_cast<size_t>(second - first - 1);
  if (n == 0 || n >= kMaxCellFieldBytes) return kNoCell;
  return read_positive(first + 1, n, true);
}

const char* hash_key_composite(HashVar* hash, const char* key) {
  if (!key) return nullptr;
  const char* first = std::strchr(key, ',');
  if (first && std::strchr(first + 1, ',')) return key;
  const size_t n = std::strlen(key);
  rt::string alias;
  alias.reserve(n + kComplexSuffixBytes);
  alias.append(key, n).append(kComplexSuffix);
  HashEntry* link = hash_find_entry(hash, alias.c_str());
  if (!link || (link->value.type != kHashText && link->value.type != kHashBytes)) return nullptr;
  // A link with null bytes gives an empty text, not null, so callers still see it as a composite.
  return link->value.bytes ? link->value.bytes : "";
}

int64_t hash_key_cell_id(HashVar* hash, const char* key) {
  if (!key) return kNoCell;
  if (const char* composite = hash_key_composite(hash, key)) {
    const int64_t cell = composite_key_cell_number(composite);
    if (cell > 0) return cell;
  }
  // Reached when the composite gave no positive cell. A key with a comma ends here; a plain "12"
  // becomes cell 12 and so merges with a key such as "A,12,x".
  if (std::strchr(key, ',')) return kNoCell;
  return read_positive(key, std::strlen(key), false);
}

const char* hash_entry_line(HashVar* hash, const char* key, const char* value_text) {
  static TextRing ring;
  char* slot = ring.next();
  const char* shown = hash_key_composite(hash, key);
  std::snprintf(slot, TextRing::kBytes, "%s,%s", shown ? shown : (key ? key : ""), value_text ? value_text : "");
  return slot;
}

double hash_regex_count(const char* hash_name, const char* pattern, const char* flags) {
  HashVar* hash = hash_find(hash_name);
  CompiledRegex rx;
  if (!hash || !hash_regex_compile(pattern, flags, &rx)) return 0;
  double count = 0;
  walk_matching_keys(hash, &rx, true, [&](HashEntry*) { ++count; });
  regex_free(&rx);
  return count;
}

const char* hash_regex_text(const char* hash_name, const char* pattern, const char* flags) {
  static HashRegexRing ring;
  char* out = ring.next();
  out[0] = 0;
  HashVar* hash = hash_find(hash_name);
  CompiledRegex rx;
  if (!hash || !hash_regex_compile(pattern, flags, &rx)) return out;
  size_t length = 0;  // never above kHashRegexTextMaxBytes
  walk_matching_keys(hash, &rx, true, [&](HashEntry* e) {
    char number[128];
    const char* value = "";
    if (e->value.type == kHashNumber) {
      format_number_shortest(number, sizeof number, e->value.number);
      value = number;
    } else if ((e->value.type == kHashText || e->value.type == kHashBytes) && e->value.bytes) {
      value = e->value.bytes;
    }
    const char* line = hash_entry_line(hash, e->key, value);
    const size_t n = std::strlen(line);
    // Compared by subtraction, which cannot wrap because length never passes the limit. The 1 is
    // for the line feed; at length 32760 a line of 6 bytes just fits and one of 7 stops the
    // program.
    if (n + 1 > kHashRegexTextMaxBytes - length) {
      // Freed here because the raise skips the regex_free after the walk.
      regex_free(&rx);
      rt_raise_error(kRegexMsgHashTooLong);
    }
    char* end = std::copy_n(line, n, out + length);
    *end++ = '\n';
    *end = 0;
    length += n + 1;
  });
  regex_free(&rx);
  return out;
}

void hash_regex_filter(const char* target_name, const char* source_name, const char* pattern, const char* flags) {
  HashVar* source = hash_find(source_name);
  // Cleared before the source and pattern are checked, so a missing source or an empty pattern
  // leaves an empty target.
  hash_clear(hash_find_or_create(target_name));
  CompiledRegex rx;
  if (!source || !hash_regex_compile(pattern, flags, &rx)) return;
  walk_matching_keys(source, &rx, false, [&](HashEntry* e) {
    if (e->value.type == kHashNumber) {
      hash_set_number(target_name, e->key, e->value.number);
    } else {
      const bool text = e->value.type == kHashText || e->value.type == kHashBytes;
      // Anything but a number is stored as a string, empty when the entry holds no bytes.
      hash_set_string(target_name, e->key, text && e->value.bytes ? e->value.bytes : "");
    }
  });
  regex_free(&rx);
}

void hash_regex_values_to_array(const char* array_name, const char* hash_name, const char* pattern,
                                const char* flags) {
  HashVar* hash = hash_find(hash_name);
  ArrayDesc* array = array_find(array_name);
  const int64_t base = array_option_base();
  auto empty_result = [&] {
    if (array) {
      zero_elements(array);
      array->used_count = 0;
    } else {
      // An upper index one below the base asks for an array with no elements.
      cmd_dim(array_name, static_cast<double>(base - 1));
    }
  };
  CompiledRegex rx;
  if (!hash || !hash_regex_compile(pattern, flags, &rx)) {
    empty_result();
    return;
  }
  int64_t n = 0;
  // A first walk only counts, since the array must be sized before values are stored; the second
  // must use the same dedupe setting to visit the same n keys.
  walk_matching_keys(hash, &rx, true, [&](HashEntry*) { ++n; });
  if (n == 0) {
    regex_free(&rx);
    empty_result();
    return;
  }
  if (array && array_element_count(array) >= n) {
    zero_elements(array);
  } else {
    // With base 1 and three values the upper index is 3; with base 0 it is 2.
    array = cmd_dim(array_name, static_cast<double>(base + n - 1));
  }
  int64_t k = 0;
  walk_matching_keys(hash, &rx, true, [&](HashEntry* e) {
    const double value = e->value.type == kHashNumber ? e->value.number : rt_null_value();
    array_slot_set_number(array, base + k, value);
    ++k;
  });
  array->used_count = static_cast<int32_t>(n);
  regex_free(&rx);
}
