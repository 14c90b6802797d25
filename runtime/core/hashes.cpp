// Hashes: entry list (newest first) plus an FNV-1a bucket table that grows in powers of
// two at three-quarters load, and a byte-sorted view of the keys rebuilt on first use
// after a change. Every enumeration (FOR...IN, key-at-position, copy, merge, counts)
// walks that view.
#include "runtime/core/hashes.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/grapheme_arrays.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"

namespace {

// Keeps named hashes in the variable frames and carries out the operations on them, from set, get
// and delete to merging, slicing, splitting and FOR...IN. Writers find or create the hash by name,
// then the entry by key, and store a value that owns its text. The entry list holds the data,
// while the bucket table and the sorted view only point into it: code that frees an entry must
// drop both, and code that adds one marks the view stale. Walks by position first call
// hash_rebuild_sorted_view. FOR...IN keeps its place per loop id in the current frame.
constexpr const char* kArgsName = "ARGS";
constexpr int32_t kSplitMaxEntries = 99999;  // more than this many entries refuses a piece
constexpr size_t kSplitMaxKeyBytes = 64;
// Key of the piece after the last delimiter. It sorts behind the zero-padded positions of the
// other pieces, so the view ends with it.
constexpr const char* kSplitLastKey = "999999999999";
constexpr size_t kSliceTextBytes = 16384;
constexpr size_t kBadRangeNoteBytes = 512;

int32_t g_args_filled = 0;  // argc recorded by args_fill

bool is_args(const char* name) { return name && std::strcmp(name, kArgsName) == 0; }

// The runtime's own count wins when it is positive; otherwise the argc of the last args_fill is
// used.
int32_t args_count() {
  int32_t n = rt_argument_count();
  return n > 0 ? n : g_args_filled;
}

// A whole decimal integer key: optional '-', then digits only.
bool parse_integer_key(const char* key, long long* out) {
  if (!key || !*key) return false;
  const char* p = key;
  if (*p == '-') ++p;
  if (!*p) return false;
  // Checked before strtoll, which would accept leading spaces and stop quietly at a stray
  // character. "-" and "+5" are refused, while "007" gives 7.
  for (const char* q = p; *q; ++q) {
    if (*q < '0' || *q > '9') return false;
  }
  errno = 0;
  long long v = std::strtoll(key, nullptr, 10);
  // A number that does not fit is refused instead of being taken as the limit strtoll clamps it
  // to.
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

// Does not unlink: the caller takes the entry off the list and drops the table and the view, which
// may still point to the entry or its key.
void free_entry(HashEntry* e) {
  hash_value_clear(&e->value);
  mem_free(e->key);
  mem_free(e->normalized_key);
  mem_free(e);
}

// A deep copy: text gets a buffer of its own, so either hash can be cleared without touching the
// other.
void copy_value(HashValue* dst, const HashValue* src) {
  if (src->type == kHashText || src->type == kHashBytes) {
    hash_value_set_text(dst, src->bytes, src->length, src->type);
  } else if (src->type == kHashNumber) {
    hash_value_set_number(dst, src->number);
  } else {
    // Clearing turns the type into a number, so the source's type is put back afterwards and an
    // unset value stays unset.
    hash_value_clear(dst);
    dst->type = src->type;
  }
}

// Common step of the writers. A new entry starts out unset, and the callers store a value right
// after; a null hash or key ends in the error.
HashEntry* entry_get_or_create(HashVar* hash, const char* key) {
  HashEntry* e = hash_find_entry(hash, key);
  if (!e) e = hash_new_entry(hash, key);
  if (!e) rt_raise_error(kCoreMsgHashEntry);
  return e;
}

// A private copy of the visible keys of the hash's view, in order (a later deletion in
// that hash cannot pull them away).
rt::vector<rt::string> visible_keys_snapshot(HashVar* hash) {
  rt::vector<rt::string> keys;
  hash_rebuild_sorted_view(hash);
  keys.reserve(static_cast<size_t>(hash->sorted_count));
  for (int32_t i = 0; i < hash->sorted_count; ++i) {
    const char* k = hash->sorted_keys[i];
    if (hash_is_visible_key(k)) keys.emplace_back(k);
  }
  return keys;
}

}  // namespace

// --- Values ------------------------------------------------------------------------------

void hash_value_clear(HashValue* value) {
  if (!value) return;
  if ((value->type == kHashText || value->type == kHashBytes) && value->bytes) mem_free(value->bytes);
  // The type decides whether bytes is owned, so it must change once the buffer is freed. A second
  // clear then frees nothing.
  value->type = kHashNumber;
  value->number = 0.0;
  value->length = 0;
}

void hash_value_set_number(HashValue* value, double number) {
  hash_value_clear(value);
  value->type = kHashNumber;
  value->number = number;
}

void hash_value_set_text(HashValue* value, const char* bytes, uint64_t length, int32_t type) {
  if (!bytes) length = 0;
  if (length >= SIZE_MAX) rt_raise_error(kCoreMsgHashTextOutOfMemory);
  // The copy is made before the old value is cleared, so bytes may point into the very text being
  // replaced. The extra byte holds a terminator for the C string functions, while length keeps the
  // true size, because the data may contain zero bytes.
  char* copy = static_cast<char*>(mem_alloc(static_cast<size_t>(length) + 1));
  if (length) std::memcpy(copy, bytes, static_cast<size_t>(length));
  copy[length] = 0;
  hash_value_clear(value);
  // A type other than kHashText is stored as kHashBytes.
  value->type = type == kHashText ? kHashText : kHashBytes;
  value->bytes = copy;
  value->length = length;
}

// Text counts as a number only if strtod uses up all of it: " 12" gives 12, but "12 " and "12abc"
// give 0. A zero byte inside the text stops strtod early and so gives 0 too.
double hash_value_to_number(const HashValue* value) {
  if (!value) return 0.0;
  if (value->type == kHashNumber) return value->number;
  if ((value->type == kHashText || value->type == kHashBytes) && value->bytes && value->length) {
    // Decimal only: the platform conversion would also read hexadecimal.
    const char* p = value->bytes;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0;
    char* end = nullptr;
    double v = std::strtod(value->bytes, &end);
    if (end == value->bytes) return 0.0;
    if (static_cast<uint64_t>(end - value->bytes) != value->length) return 0.0;
    return v;
  }
  return 0.0;
}

// Text comes back as a pointer to the value's own buffer, which lasts only until that value is
// changed or freed. A number is written into a slot of the static ring instead, and an unset value
// is formatted as the number 0.
const char* hash_value_to_text(const HashValue* value) {
  static ResultRing<8, 128> ring;
  if (!value) return "";
  if (value->type == kHashText || value->type == kHashBytes) return value->bytes ? value->bytes : "";
  char* slot = ring.next();
  format_number_shortest(slot, 128, value->type == kHashNumber ? value->number : 0.0);
  return slot;
}

// The result is 1 for a number, 2 for text or bytes, and 0 for a null pointer, an unset value or a
// number that holds the runtime's null.
int hash_value_kind(const HashValue* value) {
  if (!value) return 0;
  if (value->type == kHashNumber) return rt_is_null(value->number) ? 0 : 1;
  if (value->type == kHashText || value->type == kHashBytes) return 2;
  return 0;
}

// --- Table and view -----------------------------------------------------------------------

uint64_t hash_key_code(const char* key) {
  uint64_t h = kHashFnvBasis;
  // Bytes are read as unsigned, so one of 0x80 or more hashes alike whether or not the platform's
  // char is signed.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key ? key : ""); *p; ++p) {
    h ^= *p;
    h *= kHashFnvPrime;
  }
  return h;
}

// Aims at two buckets or more per entry, up to the largest table. For n = 100 it wants 200 and
// stops at the first doubling that reaches it, which is 256 among powers of two.
int32_t hash_bucket_count(int64_t n) {
  int64_t want = n > 0 ? n * 2 : 0;
  int64_t b = kHashMinBuckets;
  while (b < want && b < kHashMaxBuckets) b <<= 1;
  return static_cast<int32_t>(b);
}

bool hash_is_visible_key(const char* key) {
  if (!key) return true;
  if (std::strncmp(key, "__svgmeta.", 10) == 0 || std::strncmp(key, "__sqlmeta.", 10) == 0) return false;
  // These endings match anywhere in the key, so "a.srcset" is hidden as well. The two prefixes
  // above count only at the start.
  return !(std::strstr(key, ".href") || std::strstr(key, ".src") || std::strstr(key, ".html") ||
           std::strstr(key, ".complex"));
}

namespace {

// The number a counted key raises the next free number to.
int64_t number_after(int64_t number) {
  // Numbers at or beyond the largest all give the largest plus 1, so the addition cannot overflow.
  // Zero and negative numbers give 1, the lowest free number there is.
  return number >= kHashMaxElementNumber ? kHashMaxElementNumber + 1 : std::max<int64_t>(number + 1, 1);
}

void numbering_key_added(HashVar* hash, const char* key) {
  int64_t number = 0;
  // With an invalid cache there is nothing to update, because hash_next_element_number will count
  // all entries afresh.
  if (!hash->numbering.valid || !hash_element_number(key, &number)) return;
  hash->numbering.next = std::max(hash->numbering.next, number_after(number));
}

// Removing a key below the largest number leaves the next free number as it is; removing
// the largest may lower it (another key may hold the same number), so it is recounted.
void numbering_key_removed(HashVar* hash, const char* key) {
  int64_t number = 0;
  if (!hash->numbering.valid || !hash_element_number(key, &number)) return;
  // With next at 8, removing number 7 gives 8 >= 8 and invalidates the cache; removing number 5
  // gives 6 and leaves it alone.
  if (number_after(number) >= hash->numbering.next) hash->numbering.valid = 0;
}

}  // namespace

bool hash_element_number(const char* key, int64_t* number) {
  if (!key || !hash_is_visible_key(key)) return false;
  const size_t length = std::strlen(key);
  int64_t value = 0;
  // A visible key of exactly 12 bytes counts whatever it holds: an optional sign is read, then
  // digits up to the first other character. "000000000005" gives 5, and twelve letters give 0.
  if (length == 12) {
    const char* p = key;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    while (ascii_is_digit(*p)) value = value * 10 + (*p++ - '0');
    *number = negative ? -value : value;
    return true;
  }
  // "5" is too short to have a number. A longer key must be all digits without a leading zero,
  // which rules out the repeat keys of hash_split_text such as "000000000004.000000000001".
  if (length < 12 || key[0] == '0') return false;
  for (const char* p = key; *p; ++p) {
    if (!ascii_is_digit(*p)) return false;
  }
  // More digits than the largest number has: beyond it, whatever the digits.
  if (length > 18) {
    *number = kHashMaxElementNumber + 1;
    return true;
  }
  // Between 13 and 18 digits get here, so the value fits in int64_t without an overflow check.
  for (const char* p = key; *p; ++p) value = value * 10 + (*p - '0');
  *number = value;
  return true;
}

// The list is scanned only while the cache is invalid. Afterwards inserts raise the number, and
// removing its largest holder through hash_delete_key invalidates it again.
int64_t hash_next_element_number(HashVar* hash) {
  if (!hash) return 1;
  if (!hash->numbering.valid) {
    int64_t next = 1;
    int64_t number = 0;
    for (HashEntry* e = hash->entries; e; e = e->next) {
      if (hash_element_number(e->key, &number)) next = std::max(next, number_after(number));
    }
    hash->numbering.next = next;
    hash->numbering.valid = 1;
  }
  return hash->numbering.next;
}

// Looks in the given frame alone, unlike hash_find, which walks outward. A new hash is put at the
// head of that frame's list with its view marked stale, so the first enumeration builds one.
HashVar* hash_get_or_create(VarFrame* frame, const char* name) {
  var_check_array_name(name);
  if (!frame) rt_raise_error(kCoreMsgNoHashFrame);
  if (HashVar* h = frame_find_hash(frame, name)) return h;
  auto* h = static_cast<HashVar*>(mem_calloc(1, sizeof(HashVar)));
  var_store_name(h->name, name);
  h->view_stale = 1;
  h->next = frame->hashes;
  frame->hashes = h;
  return h;
}

// The nearest hash wins, searching from the current frame outward. Nothing is created, so a null
// result means that no frame on the way has the name.
HashVar* hash_find(const char* name) {
  if (!name) return nullptr;
  // The hash rule in one walk ('@' names: the global frame only).
  if (name[0] == '@') return frame_find_hash(frame_global(), name);
  for (VarFrame* f = frame_current(); f; f = f->outer) {
    if (HashVar* h = frame_find_hash(f, name)) return h;
  }
  return nullptr;
}

HashVar* hash_find_or_create(const char* name) {
  var_check_array_name(name);
  if (HashVar* h = hash_find(name)) return h;
  return hash_get_or_create(frame_find_hash_owner(name), name);
}

// A hash may have entries but no table, as after a deletion. The second loop then walks the whole
// list and gives the same answer more slowly.
HashEntry* hash_find_entry(HashVar* hash, const char* key) {
  if (!hash || !key) return nullptr;
  if (hash->buckets && hash->bucket_count > 0) {
    uint64_t b = hash_key_code(key) % static_cast<uint64_t>(hash->bucket_count);
    for (HashEntry* e = hash->buckets[b]; e; e = e->bucket_next) {
      if (std::strcmp(e->key, key) == 0) return e;
    }
    return nullptr;
  }
  for (HashEntry* e = hash->entries; e; e = e->next) {
    if (std::strcmp(e->key, key) == 0) return e;
  }
  return nullptr;
}

// Does not look for an existing entry, so a caller that skips hash_find_entry could put the same
// key in twice. The hash takes ownership of the entry, and its value is unset until the caller
// stores one.
HashEntry* hash_new_entry(HashVar* hash, const char* key) {
  if (!hash || !key) return nullptr;
  auto* e = static_cast<HashEntry*>(mem_calloc(1, sizeof(HashEntry)));
  e->key = mem_strdup(key);
  e->value.type = kHashUnset;
  hash_insert_entry(hash, e);
  return e;
}

void hash_insert_entry(HashVar* hash, HashEntry* entry) {
  // Must run before the entry is linked. A rebuild places every listed entry in the table, so this
  // one would be put in front of itself below and its chain would never end. The call also makes
  // sure there is a table, without which the modulo would divide by zero.
  hash_grow_if_needed(hash, static_cast<int64_t>(hash->entry_count) + 1);
  entry->next = hash->entries;
  hash->entries = entry;
  uint64_t b = hash_key_code(entry->key) % static_cast<uint64_t>(hash->bucket_count);
  entry->bucket_next = hash->buckets[b];
  hash->buckets[b] = entry;
  hash->entry_count += 1;
  // Only a mark: the arrays of the old view stay allocated until the next rebuild or invalidation.
  hash->view_stale = 1;
  numbering_key_added(hash, entry->key);
}

void hash_grow_if_needed(HashVar* hash, int64_t n) {
  // This covers a new hash as well as one that lost its table to a deletion.
  if (!hash->buckets) {
    hash_rehash(hash, n);
    return;
  }
  // At the largest table a rebuild would give the same size again: rebuilding on every
  // insert past three quarters of it would make each insert walk every entry.
  if (4 * n >= 3 * static_cast<int64_t>(hash->bucket_count) && hash->bucket_count < kHashMaxBuckets) {
    // A table of 64 buckets gets here at n = 48, where 4 * 48 reaches 3 * 64, and is replaced by
    // one of 128, the first doubling that holds 2 * 48.
    hash_rehash(hash, n);
  }
}

void hash_rehash(HashVar* hash, int64_t n) {
  int32_t count = hash_bucket_count(std::max<int64_t>(n, hash->entry_count));
  auto** table = static_cast<HashEntry**>(mem_calloc(static_cast<size_t>(count), sizeof(HashEntry*)));
  // Chains are built from the entry list and not from the old table, so each bucket_next is simply
  // overwritten and a missing table makes no difference.
  for (HashEntry* e = hash->entries; e; e = e->next) {
    uint64_t b = hash_key_code(e->key) % static_cast<uint64_t>(count);
    e->bucket_next = table[b];
    table[b] = e;
  }
  mem_free(hash->buckets);
  hash->buckets = table;
  hash->bucket_count = count;
}

// Needed whenever an entry is freed, because sorted_keys borrows the key strings of the entries
// and sorted_entries the entries themselves.
void hash_view_invalidate(HashVar* hash) {
  if (!hash) return;
  mem_free(hash->sorted_keys);
  mem_free(hash->sorted_entries);
  hash->sorted_keys = nullptr;
  hash->sorted_entries = nullptr;
  hash->sorted_count = 0;
  hash->view_stale = 1;
}

// Returns at once while the view is current, so callers may call it freely. Hidden keys are part
// of the view, and callers that do not want them must filter with hash_is_visible_key. The order
// is by bytes, which puts "10" before "2".
void hash_rebuild_sorted_view(HashVar* hash) {
  if (!hash || !hash->view_stale) return;
  hash_view_invalidate(hash);
  size_t n = static_cast<size_t>(hash->entry_count);
  // At least one element is requested, so an empty hash gets a built view of count 0 like any
  // other.
  auto** entries = static_cast<HashEntry**>(mem_calloc(n ? n : 1, sizeof(HashEntry*)));
  auto** keys = static_cast<char**>(mem_calloc(n ? n : 1, sizeof(char*)));
  size_t i = 0;
  for (HashEntry* e = hash->entries; e && i < n; e = e->next) entries[i++] = e;
  std::sort(entries, entries + i,
            [](const HashEntry* a, const HashEntry* b) { return std::strcmp(a->key, b->key) < 0; });
  for (size_t k = 0; k < i; ++k) keys[k] = entries[k]->key;
  hash->sorted_entries = entries;
  hash->sorted_keys = keys;
  hash->sorted_count = static_cast<int32_t>(i);
  hash->view_stale = 0;
}

// Deletions discard the whole table instead of mending one chain, since a chain may still lead to
// a freed entry. Lookups use the list until the next insert builds a table again.
void hash_buckets_drop(HashVar* hash) {
  if (!hash) return;
  mem_free(hash->buckets);
  hash->buckets = nullptr;
  hash->bucket_count = 0;
}

// The hash is not unlinked from its frame here, so the caller must already have taken it off the
// list or be discarding the whole list.
void hash_destroy(HashVar* hash) {
  if (!hash) return;
  hash_clear(hash);
  mem_free(hash);
}

void hash_destroy_list(HashVar* head) {
  while (head) {
    // Read before the record that holds it is freed.
    HashVar* next = head->next;
    hash_destroy(head);
    head = next;
  }
}

// --- Writing -------------------------------------------------------------------------------

void hash_set_number(const char* name, const char* key, double number) {
  if (!key) rt_raise_error(kCoreMsgHashKeyNull);
  HashEntry* e = entry_get_or_create(hash_find_or_create(name), key);
  hash_value_set_number(&e->value, number);
}

void hash_set_string(const char* name, const char* key, const char* text) {
  hash_set_bytes(name, key, text, text ? std::strlen(text) : 0);
}

void hash_set_bytes(const char* name, const char* key, const char* bytes, uint64_t length) {
  if (!key) rt_raise_error(kCoreMsgHashKeyNull);
  HashEntry* e = entry_get_or_create(hash_find_or_create(name), key);
  // hash_set_string arrives here too, so its texts are also stored as kHashBytes.
  hash_value_set_text(&e->value, bytes, length, kHashBytes);
}

// Empties the hash but keeps the record, its name and its place in the frame, so pointers to the
// HashVar stay valid while pointers to its entries, keys and texts do not.
void hash_clear(HashVar* hash) {
  if (!hash) return;
  for (HashEntry* e = hash->entries; e;) {
    HashEntry* next = e->next;
    free_entry(e);
    e = next;
  }
  hash->entries = nullptr;
  hash->entry_count = 0;
  // An empty hash is known to have 1 as its next number, so the cache is valid without a scan.
  hash->numbering = {1, 1};
  hash_buckets_drop(hash);
  hash_view_invalidate(hash);
}

void hash_clear_by_name(const char* name) { hash_clear(hash_find_or_create(name)); }

void hash_delete_key(HashVar* hash, const char* key) {
  if (!hash || !key) return;
  // link is the address of the pointer that leads to the current entry, so the first entry is
  // taken out in the same way as a later one. An absent key leaves everything untouched, including
  // the table and the view.
  HashEntry** link = &hash->entries;
  while (*link && std::strcmp((*link)->key, key) != 0) link = &(*link)->next;
  if (!*link) return;
  HashEntry* e = *link;
  *link = e->next;
  // Has to come before free_entry, because the key is still read here.
  numbering_key_removed(hash, e->key);
  free_entry(e);
  hash->entry_count -= 1;
  hash_buckets_drop(hash);
  hash_view_invalidate(hash);
}

// Takes out all unset entries in one pass, so the table is rebuilt once and not dropped for each
// key as hash_delete_key would do. If nothing was unset, the table and view are kept.
int32_t hash_drop_unset_entries(HashVar* hash) {
  if (!hash) return 0;
  int32_t dropped = 0;
  for (HashEntry** link = &hash->entries; *link;) {
    HashEntry* e = *link;
    if (e->value.type != kHashUnset) {
      link = &e->next;
      continue;
    }
    *link = e->next;
    free_entry(e);
    ++dropped;
  }
  if (dropped == 0) return 0;
  hash->entry_count -= dropped;
  // The table is rebuilt at once: without one every lookup would walk the whole list.
  hash_buckets_drop(hash);
  if (hash->entry_count > 0) hash_rehash(hash, hash->entry_count);
  hash_view_invalidate(hash);
  return dropped;
}

// The result is the size of the source's view, hidden keys included, and not the number of keys
// deleted. The target is created even when the source does not exist.
int32_t hash_delete_keys_of(const char* target, const char* source) {
  HashVar* dst = hash_find_or_create(target);
  HashVar* src = hash_find(source);
  if (!src) return 0;
  hash_rebuild_sorted_view(src);
  int32_t viewed = src->sorted_count;
  // Deleting from the target frees the source's view when both are the same hash, so
  // the keys are copied out before the first deletion.
  rt::vector<rt::string> keys = visible_keys_snapshot(src);
  for (const rt::string& k : keys) hash_delete_key(dst, k.c_str());
  return viewed;
}

// A value from the source replaces the one the target has under the same key. Hidden keys are not
// copied, yet they count in the result.
int32_t hash_merge(const char* target, const char* source) {
  HashVar* dst = hash_find_or_create(target);
  HashVar* src = hash_find(source);
  if (!src) return 0;
  hash_rebuild_sorted_view(src);
  int32_t viewed = src->sorted_count;
  if (src == dst) return viewed;
  // Source and target differ here, so the inserts below cannot disturb the view being walked.
  for (int32_t i = 0; i < src->sorted_count; ++i) {
    HashEntry* se = src->sorted_entries[i];
    if (!hash_is_visible_key(se->key)) continue;
    HashEntry* de = entry_get_or_create(dst, se->key);
    copy_value(&de->value, &se->value);
  }
  return viewed;
}

// Replaces what the global ARGS hash held. An argc of 3 gives the keys "0", "1" and "2", and a
// null argument is stored as an empty text.
int32_t args_fill(int32_t argc, const char* const* argv) {
  VarFrame* global = frame_global();
  HashVar* args = hash_get_or_create(global, kArgsName);
  hash_clear(args);
  char key[32];
  for (int32_t i = 0; i < argc; ++i) {
    std::snprintf(key, sizeof key, "%d", i);
    const char* text = argv && argv[i] ? argv[i] : "";
    HashEntry* e = entry_get_or_create(args, key);
    hash_value_set_text(&e->value, text, std::strlen(text), kHashBytes);
  }
  g_args_filled = argc;
  return argc;
}

// --- Reading -------------------------------------------------------------------------------

const char* hash_resolve_args_key(const char* name, const char* key) {
  static ResultRing<8, 32> ring;
  if (!key || !is_args(name)) return key;
  long long v = 0;
  // Only a negative integer is rewritten; other keys, "-0" among them, are returned as they came.
  if (key[0] != '-' || !parse_integer_key(key, &v) || v >= 0) return key;
  long long argc = args_count();
  long long target = argc + v;  // argc - k
  // With an argc of 4, "-1" becomes "3", the last argument, and "-3" becomes "1". "-4" would reach
  // entry "0", which cannot be addressed from the end, so the result is null and the readers treat
  // the key as missing.
  if (target < 1 || target > argc - 1) return nullptr;
  char* slot = ring.next();
  std::snprintf(slot, 32, "%lld", target);
  return slot;
}

double hash_get_number(const char* name, const char* key) {
  if (!key) rt_raise_error(kCoreMsgHashKeyNull);
  const char* k = hash_resolve_args_key(name, key);
  if (!k) return 0.0;
  // Reading a number can change the hash: a missing hash is created here, and a missing entry is
  // stored below with the value 0. The readers that go through lookup create nothing.
  HashVar* h = hash_find_or_create(name);
  HashEntry* e = hash_find_entry(h, k);
  if (!e) {
    // ARGS is exempt, so asking for an argument that was not given does not add one.
    if (is_args(name)) return 0.0;
    e = entry_get_or_create(h, k);
    hash_value_set_number(&e->value, 0.0);
  }
  return hash_value_to_number(&e->value);
}

namespace {
// Finds an entry without creating the hash or the key. A null result covers a null key, an ARGS
// position out of range, a missing hash and a missing key alike.
HashEntry* lookup(const char* name, const char* key) {
  if (!key) return nullptr;
  const char* k = hash_resolve_args_key(name, key);
  if (!k) return nullptr;
  return hash_find_entry(hash_find(name), k);
}
}  // namespace

const char* hash_get_text(const char* name, const char* key) {
  HashEntry* e = lookup(name, key);
  return e ? hash_value_to_text(&e->value) : "";
}

const char* hash_get_key(const char* name, const char* key) {
  HashEntry* e = lookup(name, key);
  return e ? e->key : "";
}

void hash_get_into_value(Value* value, const char* name, const char* key) {
  if (!value) return;
  elem_clear(value);
  HashEntry* e = lookup(name, key);
  if (!e) {
    // A missing entry gives null, whereas an entry that exists but is unset gives 0 in the last
    // branch.
    elem_set_number(value, rt_null_value());
  } else if (e->value.type == kHashText || e->value.type == kHashBytes) {
    elem_set_string(value, e->value.bytes ? e->value.bytes : "");
  } else if (e->value.type == kHashNumber) {
    elem_set_number(value, e->value.number);
  } else {
    elem_set_number(value, 0.0);
  }
}

const char* hash_get_html_text(const char* name, const char* key) {
  static ResultRing<8, 256> ring;
  if (!key) rt_raise_error(kCoreMsgHashKeyNull);
  HashVar* h = hash_find(name);
  if (!h) return "";
  // The entry under the key with ".html" added is preferred, and the plain key is the fallback.
  // The suffixed name is one that hash_is_visible_key hides, so it does not show up in counts or
  // merges.
  char* html_key = ring.next();
  std::snprintf(html_key, 256, "%s.html", key);
  HashEntry* e = hash_find_entry(h, html_key);
  if (!e) e = hash_find_entry(h, key);
  if (!e) return "";
  // The result is a C string, which would end at the first zero byte and lose the rest without
  // notice, so such a value raises an error.
  if ((e->value.type == kHashText || e->value.type == kHashBytes) && e->value.bytes &&
      std::memchr(e->value.bytes, 0, static_cast<size_t>(e->value.length))) {
    rt_raise_error(kCoreMsgReadHtmlNul);
  }
  return hash_value_to_text(&e->value);
}

int hash_element_type(const char* name, const char* key) {
  HashEntry* e = lookup(name, key);
  return e ? hash_value_kind(&e->value) : 0;
}

int hash_exists_code(const char* name) { return hash_find(name) ? 5 : 0; }

int32_t hash_count(const char* name) {
  HashVar* h = hash_find(name);
  if (!h) return 0;
  bool args = is_args(name);
  int32_t n = 0;
  for (HashEntry* e = h->entries; e; e = e->next) {
    if (!hash_is_visible_key(e->key)) continue;
    // Entry "0" of ARGS is left out, so the count covers the arguments from "1" on.
    if (args && std::strcmp(e->key, "0") == 0) continue;
    ++n;
  }
  return n;
}

// Measured by the largest integer key and not by the number of entries: with base 1, the keys "2"
// and "10" give 10. Hidden, negative and non-integer keys have no influence, and the result is
// capped at INT32_MAX. A null hash is accepted.
int32_t hash_numeric_length(HashVar* hash) {
  long long m = 0;
  if (hash) {
    for (HashEntry* e = hash->entries; e; e = e->next) {
      long long v = 0;
      if (hash_is_visible_key(e->key) && parse_integer_key(e->key, &v) && v > m) m = v;
    }
  }
  long long base = array_option_base();
  if (m < base) return 0;
  long long n = m - base + 1;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

const char* hash_key_at(const char* name, double position) {
  HashVar* h = hash_find(name);
  // The range is checked before the cast to int32_t, which is undefined for a double that does not
  // fit. The fraction is cut off, so with base 1 a position of 2.9 gives the second key of the
  // view, hidden keys included.
  if (!h || !std::isfinite(position) || position < INT32_MIN || position > INT32_MAX) return "";
  hash_rebuild_sorted_view(h);
  long long i = static_cast<long long>(static_cast<int32_t>(position)) - array_option_base();
  if (i < 0 || i >= h->sorted_count) return "";
  return h->sorted_keys[i];
}

// Passes a hash by value: the parameter gets its own copy of the source's visible entries, so
// later changes to it do not reach the source. If the source is not found, the parameter ends up
// empty.
void gosub_copy_hash_param(const char* parameter, const char* source) {
  VarFrame* current = frame_current();
  HashVar* src = nullptr;
  if (source && source[0] == '@') {
    src = frame_find_hash(frame_global(), source);
  } else if (current) {
    // The search begins one frame out, so a hash of the same name in the current frame, possibly
    // the parameter itself, is not taken for the source.
    for (VarFrame* f = current->outer; f && !src; f = f->outer) src = frame_find_hash(f, source);
  }
  VarFrame* target_frame = (parameter && parameter[0] == '@') ? frame_global() : current;
  HashVar* dst = hash_get_or_create(target_frame, parameter);
  // Both can be the same global hash. Clearing the target would then destroy the entries to be
  // copied.
  if (dst == src) return;
  hash_clear(dst);
  if (!src) return;
  hash_rebuild_sorted_view(src);
  for (int32_t i = 0; i < src->sorted_count; ++i) {
    HashEntry* se = src->sorted_entries[i];
    if (!hash_is_visible_key(se->key)) continue;
    HashEntry* de = hash_find_entry(dst, se->key);
    if (!de) de = hash_new_entry(dst, se->key);
    if (!de) rt_raise_error(kCoreMsgHashParamEntry);
    copy_value(&de->value, &se->value);
  }
}

// --- Selections ------------------------------------------------------------------------------

bool hash_resolve_slice(int64_t length, double start, double second, int32_t kind,
                        int64_t* first, int64_t* last) {
  // The selection is half open and counted from 0: *first belongs to it, *last does not. False
  // means that nothing is selected, and both outputs are then left as they were.
  if (length <= 0 || rt_is_null(start)) return false;
  const int64_t base = array_option_base();
  // Turns an index into a position from 0. With length 10 and base 1, 3 gives 2, -1 gives 9 and 0
  // gives 0. Values near the limit of int64_t are sorted out first, because casting a double
  // beyond it is undefined.
  auto map = [&](double x) -> int64_t {
    double fl = std::floor(x);
    if (fl >= 9.2e18) return length;  // far beyond any length
    if (fl <= -9.2e18) return -1;
    int64_t v = static_cast<int64_t>(fl);
    if (v >= base) return v - base;
    if (v < 0) return v + length;
    return 0;
  };
  int64_t f = map(start);
  // A start before the first element moves up to it, while one past the end selects nothing.
  if (f < 0) f = 0;
  if (f >= length) return false;
  int64_t g = 0;
  if (kind == kSliceIndex) {
    g = f + 1;
  } else if (kind == kSliceStartEnd) {
    if (rt_is_null(second)) return false;
    int64_t e = map(second);
    // The end is inclusive, hence the + 1 below. With length 10 and base 1, start 2 and end 4 give
    // f = 1, e = 3 and g = 4, which is three elements.
    if (e > length - 1) e = length - 1;
    g = e + 1;
  } else {
    if (rt_is_null(second)) return false;
    double hf = std::floor(second);
    if (hf == 0) return false;
    if (hf > 0) {
      // Counts forward from the start: start 3 with count 4 at base 1 gives f = 2 and g = 6. A
      // count of the whole length or more is not cast, and g is cut back to length below.
      g = hf >= static_cast<double>(length) ? length + f : f + static_cast<int64_t>(hf);
    } else {
      // A negative count runs backward and includes the start. Start 5 with count -3 at base 1 has
      // f = 4, so g becomes 5 and f becomes 2, which selects elements 3 to 5. g must be set first,
      // as it needs the old f.
      g = f + 1;
      f = hf <= -static_cast<double>(length) - 1 ? -1 : f + static_cast<int64_t>(hf) + 1;
    }
  }
  if (f < 0) f = 0;
  if (g > length) g = length;
  if (f >= g) return false;
  *first = f;
  *last = g;
  return true;
}

// Reads letters as a number in base 26 whose digits run from 1 to 26, followed by the row. "AB12"
// gives column 1 * 26 + 2 = 28 and row 12. Lower case counts the same, and either output may be
// null.
bool parse_a1_reference(const char* cell, int64_t* column, int64_t* row) {
  if (!cell) return false;
  const char* p = cell;
  int64_t col = 0;
  int letters = 0;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
    int v = (*p >= 'a' ? *p - 'a' : *p - 'A') + 1;
    // Tested before multiplying, because overflow of a signed integer is undefined.
    if (col > (INT64_MAX - v) / 26) return false;
    col = col * 26 + v;
    ++letters;
    ++p;
  }
  if (letters == 0) return false;
  int64_t r = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (r > (INT64_MAX - 9) / 10) return false;
    r = r * 10 + (*p - '0');
    ++digits;
    ++p;
  }
  // Row 0, a missing row and anything after the digits are refused, so "A0", "A" and "A1x" all
  // fail.
  if (digits == 0 || *p || col <= 0 || r <= 0) return false;
  if (column) *column = col;
  if (row) *row = r;
  return true;
}

// The two cells may be any opposite corners: "C5" and "A2" give columns 1 to 3 and rows 2 to 5.
bool hash_parse_a1_range(const char* cell_a, const char* cell_b, int64_t* col_lo,
                         int64_t* col_hi, int64_t* row_lo, int64_t* row_hi) {
  int64_t ca = 0, ra = 0, cb = 0, rb = 0;
  if (!parse_a1_reference(cell_a, &ca, &ra) || !parse_a1_reference(cell_b, &cb, &rb)) return false;
  *col_lo = std::min(ca, cb);
  *col_hi = std::max(ca, cb);
  *row_lo = std::min(ra, rb);
  *row_hi = std::max(ra, rb);
  return true;
}

// The reverse of parse_a1_reference. The buffer is left as an empty string when column or row is
// below 1 or the name does not fit.
const char* hash_a1_cell_name(int64_t column, int64_t row, char* buffer, size_t size) {
  if (!buffer || size == 0) return "";
  buffer[0] = 0;
  if (column <= 0 || row <= 0) return buffer;
  char letters[64];
  int n = 0;
  // Subtracting 1 maps the digits 1 to 26 onto A to Z. Column 28 gives 27 % 26 = 1, so B, then c =
  // 1 gives A; the letters come out last first and are turned round when copied.
  for (int64_t c = column; c > 0 && n < 63; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  char digits[24];
  int dn = std::snprintf(digits, sizeof digits, "%" PRId64, row);
  if (static_cast<size_t>(n + dn) + 1 > size) return buffer;
  for (int i = 0; i < n; ++i) buffer[i] = letters[n - 1 - i];
  std::memcpy(buffer + n, digits, static_cast<size_t>(dn) + 1);
  return buffer;
}

void log_notice_bad_a1_range(const char* name, const char* cell_a, const char* cell_b) {
  char line[kBadRangeNoteBytes];
  std::snprintf(line, sizeof line, kCoreLogBadA1Range,
                static_cast<int>(rt_basic_line), name ? name : "", cell_a ? cell_a : "",
                cell_b ? cell_b : "");
  log_warning(line);
}

// Counts what hash_slice_text would write for the same items without looking at the entries, so
// missing keys count as well. An invalid range is logged and adds nothing.
double hash_slice_count(const char* name, const HashSliceItem* items, int32_t count) {
  HashVar* h = hash_find(name);
  int64_t length = hash_numeric_length(h);
  double total = 0;
  for (int32_t i = 0; items && i < count; ++i) {
    const HashSliceItem& it = items[i];
    if (it.kind == kSliceKey) {
      total += 1;
    } else if (it.kind == kSliceA1) {
      int64_t c0, c1, r0, r1;
      if (hash_parse_a1_range(it.text_a, it.text_b, &c0, &c1, &r0, &r1)) {
        // Multiplied as doubles because the number of cells in a large range can exceed int64_t.
        total += static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1);
      } else {
        log_notice_bad_a1_range(name, it.text_a, it.text_b);
      }
    } else {
      int64_t f, g;
      if (hash_resolve_slice(length, it.start, it.second, it.kind, &f, &g)) total += static_cast<double>(g - f);
    }
  }
  return total;
}

namespace {
struct SliceWriter {
  char* out;
  size_t len = 0;
  bool first = true;
  const char* delimiter = nullptr;
  void append(const char* text) {
    size_t n = std::strlen(text);
    // len never exceeds kSliceTextBytes - 1, so the subtraction cannot wrap, and one byte is
    // always left for the terminator.
    if (n > kSliceTextBytes - 1 - len) rt_raise_error(kCoreMsgHashSliceTooLong);
    std::memcpy(out + len, text, n);
    len += n;
    out[len] = 0;
  }
  void item(const char* text) {
    // A flag is used and not len == 0, because the first item may be an empty text and still needs
    // a delimiter after it.
    if (!first) append(delimiter);
    first = false;
    append(text);
  }
};
}  // namespace

// The text is built in a slot of the static ring, so the caller does not free it and should not
// keep it across many further calls. A missing hash is allowed: each key asked for then prints as
// the null text.
const char* hash_slice_text(const char* name, const HashSliceItem* items, int32_t count) {
  static ResultRing<8, kSliceTextBytes> ring;
  HashVar* h = hash_find(name);
  int64_t length = hash_numeric_length(h);
  const int64_t base = array_option_base();
  const char* null_text = var_get_string_constant("__PRINT_NULL");
  SliceWriter w{ring.next()};
  w.out[0] = 0;
  w.delimiter = var_get_string_constant("__PRINT_DELIMITER");
  char number[128];
  auto emit_key = [&](const char* key) {
    HashEntry* e = hash_find_entry(h, key);
    if (!e) {
      w.item(null_text);
    } else if (e->value.type == kHashText || e->value.type == kHashBytes) {
      w.item(e->value.bytes ? e->value.bytes : "");
    } else {
      format_number_shortest(number, sizeof number, e->value.type == kHashNumber ? e->value.number : 0.0);
      w.item(number);
    }
  };
  char key[96];
  for (int32_t i = 0; items && i < count; ++i) {
    const HashSliceItem& it = items[i];
    if (it.kind == kSliceKey) {
      emit_key(it.text_a ? it.text_a : "");
    } else if (it.kind == kSliceA1) {
      int64_t c0, c1, r0, r1;
      if (!hash_parse_a1_range(it.text_a, it.text_b, &c0, &c1, &r0, &r1)) {
        log_notice_bad_a1_range(name, it.text_a, it.text_b);
        continue;
      }
      for (int64_t r = r0; r <= r1; ++r) {
        // Cells are written row by row, so "A1" to "B2" gives A1, B1, A2, B2.
        for (int64_t c = c0; c <= c1; ++c) emit_key(hash_a1_cell_name(c, r, key, sizeof key));
      }
    } else {
      int64_t f, g;
      if (!hash_resolve_slice(length, it.start, it.second, it.kind, &f, &g)) continue;
      for (int64_t p = f; p < g; ++p) {
        // Adding the base turns the position back into a key: with base 1, position 2 is looked up
        // as "3".
        std::snprintf(key, sizeof key, "%lld", static_cast<long long>(p + base));
        emit_key(key);
      }
    }
  }
  return w.out;
}

// --- Splitting and VALS -------------------------------------------------------------------

namespace {

enum { kSplitStored = 0, kSplitPartLimit = 1, kSplitBudget = 2, kSplitNoMemory = 3 };

// Adds a piece without checking for duplicates or touching a table, so the caller must supply
// distinct keys and build the table afterwards.
int hash_split_insert(HashVar* hash, uint64_t* budget, const char* key, const char* piece,
                      uint64_t piece_length) {
  if (hash->entry_count > kSplitMaxEntries) return kSplitPartLimit;
  size_t key_length = std::strlen(key);
  if (piece_length > kMaxTextBytes || key_length >= kSplitMaxKeyBytes) return kSplitBudget;
  int32_t buckets = hash_bucket_count(static_cast<int64_t>(hash->entry_count) + 1);
  // Only the increase is charged, so over all pieces the charges add up to the final table.
  uint64_t grow = buckets > hash->bucket_count ? 8ull * static_cast<uint64_t>(buckets - hash->bucket_count) : 0;
  const uint64_t charges[] = {56, key_length + 1, key_length + 1, piece_length + 1, 16, grow};
  // All charges are made before the first allocation, so a refused piece leaves nothing half added
  // to the hash.
  for (uint64_t c : charges) {
    if (!text_budget_add(budget, c)) return kSplitBudget;
  }
  // Here this is only the size charged so far. buckets stays null until hash_split_text allocates
  // the table.
  hash->bucket_count = buckets;
  auto* e = static_cast<HashEntry*>(mem_calloc(1, sizeof(HashEntry)));
  e->key = mem_strdup(key);
  e->value.type = kHashUnset;
  hash_value_set_text(&e->value, piece, piece_length, kHashBytes);
  e->next = hash->entries;
  hash->entries = e;
  hash->entry_count += 1;
  return kSplitStored;
}

// Frees a detached hash record with its entries.
void free_detached(HashVar* h) {
  hash_clear(h);
  mem_free(h);
}

}  // namespace

// Each piece is keyed by the grapheme position of the delimiter that ends it, padded to 12 digits.
// "a,b,,c" split at "," stores "a" under 2, "b" under 4, an empty piece under 5, and "c" under
// kSplitLastKey. An empty delimiter gives the whole text as that last piece.
void hash_split_text(const char* name, const char* text, const char* delimiter) {
  var_check_array_name(name);
  VarFrame* frame = frame_find_hash_owner(name);
  if (!frame) rt_raise_error(kCoreMsgNoHashFrame);
  if (!text) text = "";
  if (!delimiter) delimiter = "";
  uint64_t text_length = text_length_checked(text);
  uint64_t delim_length = text_length_checked(delimiter);
  uint64_t budget = 0;
  if (!text_budget_add(&budget, 96)) rt_raise_error(kCoreMsgSplitMemory);

  // The result is built apart and put in place only when complete. An error on the way leaves the
  // old hash as it was, and text may even belong to that hash.
  auto* fresh = static_cast<HashVar*>(mem_calloc(1, sizeof(HashVar)));
  auto insert = [&](const char* key, const char* piece, uint64_t length) {
    int r = hash_split_insert(fresh, &budget, key, piece, length);
    if (r == kSplitStored) return;
    // Raising an error leaves this method, so the unfinished hash, which no frame knows yet, must
    // be freed first.
    free_detached(fresh);
    if (r == kSplitPartLimit) rt_raise_error(kCoreMsgSplitParts);
    if (r == kSplitBudget) rt_raise_error(kCoreMsgSplitMemory);
    rt_raise_error(kCoreMsgSplitOutOfMemory);
  };

  char key[kSplitMaxKeyBytes + 32];
  uint64_t piece_start = 0;
  uint64_t cursor = 0;     // grapheme boundary walked so far
  uint64_t clusters = 0;   // clusters starting before cursor
  unsigned long long last_position = 0;
  unsigned long long repeat = 0;
  if (delim_length > 0) {
    const char* found = nullptr;
    while ((found = std::strstr(text + piece_start, delimiter)) != nullptr) {
      uint64_t at = static_cast<uint64_t>(found - text);
      // Goes on from the previous delimiter, so the text is measured once and not from its start
      // for each piece. If a delimiter begins inside a cluster, cursor ends up beyond it.
      while (cursor < at) {
        size_t g = text_grapheme_length(text + cursor);
        if (g == 0) break;
        cursor += g;
        ++clusters;
      }
      unsigned long long position = clusters + 1;
      if (position == last_position) {
        // Two delimiters share a position when cursor already stands at or beyond the second one,
        // as when both lie in one cluster. The suffix keeps the keys distinct and in order:
        // "000000000004" sorts before "000000000004.000000000001", and that before "000000000005".
        ++repeat;
        std::snprintf(key, sizeof key, "%012llu.%012llu", position, repeat);
      } else {
        repeat = 0;
        std::snprintf(key, sizeof key, "%012llu", position);
      }
      last_position = position;
      insert(key, text + piece_start, at - piece_start);
      piece_start = at + delim_length;
    }
  }
  insert(kSplitLastKey, text + piece_start, text_length - piece_start);

  // The lookup table is built once, for the final size.
  fresh->bucket_count = hash_bucket_count(fresh->entry_count);
  fresh->buckets = static_cast<HashEntry**>(mem_calloc(static_cast<size_t>(fresh->bucket_count), sizeof(HashEntry*)));
  for (HashEntry* e = fresh->entries; e; e = e->next) {
    uint64_t b = hash_key_code(e->key) % static_cast<uint64_t>(fresh->bucket_count);
    e->bucket_next = fresh->buckets[b];
    fresh->buckets[b] = e;
  }
  fresh->view_stale = 1;

  // An existing record stays linked in its frame and only its contents are exchanged. hash_clear
  // also drops the old table and view, which would otherwise point to freed entries.
  if (HashVar* existing = frame_find_hash(frame, name)) {
    hash_clear(existing);
    existing->entries = fresh->entries;
    existing->entry_count = fresh->entry_count;
    existing->buckets = fresh->buckets;
    existing->bucket_count = fresh->bucket_count;
    existing->view_stale = 1;
    // The new keys were linked without numbering_key_added, so the next free number has to be
    // counted again on demand.
    existing->numbering.valid = 0;
    // Frees just the empty shell, since the entries and the table now belong to the existing hash.
    mem_free(fresh);
  } else {
    var_store_name(fresh->name, name);
    fresh->next = frame->hashes;
    frame->hashes = fresh;
  }
}

// If the numbers 12 and 3 are found in "ab12cd3", "ab" is stored under "1" and "cd" under "2", and
// the result is 2. The keys are not padded, so from ten pieces on "10" comes before "2" in the
// view.
int32_t cmd_vals_hash(const char* name, const char* text) {
  HashVar* h = hash_find_or_create(name);
  hash_clear(h);
  if (!text) text = "";
  int32_t stored = 0;
  char key[32];
  auto store = [&](const char* from, const char* to) {
    // Empty stretches, such as before a leading number, are skipped and use up no key.
    if (to <= from) return;
    std::snprintf(key, sizeof key, "%d", stored + 1);
    HashEntry* e = entry_get_or_create(h, key);
    hash_value_set_text(&e->value, from, static_cast<uint64_t>(to - from), kHashBytes);
    ++stored;
  };
  // The texts between the numbers are kept; the numbers themselves separate them.
  const char* start = nullptr;
  const char* end = nullptr;
  while (rt_vals_next_number(text, &start, &end, nullptr)) {
    store(text, start);
    text = end;
  }
  store(text, text + std::strlen(text));
  return stored;
}

// --- FOR...IN ---------------------------------------------------------------------------------

ForInState* forin_state_find(VarFrame* frame, int32_t loop_id) {
  for (ForInState* s = frame ? frame->forins : nullptr; s; s = s->next) {
    if (s->loop_id == loop_id) return s;
  }
  return nullptr;
}

// Removing a loop that has no state does nothing, so callers need not check first.
void forin_state_remove(VarFrame* frame, int32_t loop_id) {
  if (!frame) return;
  for (ForInState** link = &frame->forins; *link; link = &(*link)->next) {
    if ((*link)->loop_id == loop_id) {
      ForInState* s = *link;
      *link = s->next;
      mem_free(s);
      return;
    }
  }
}

void forin_state_free_list(ForInState* head) {
  while (head) {
    ForInState* next = head->next;
    mem_free(head);
    head = next;
  }
}

namespace {
bool is_string_name(const char* name) {
  size_t n = std::strlen(name);
  return n > 0 && name[n - 1] == '$';
}

// A name ending in '$' is a string variable. Another name is taken as a character array, which is
// created with an upper index of at least 256 if missing and then filled with one grapheme per
// element.
void assign_text(const char* var, const char* text) {
  if (is_string_name(var)) {
    var_set_string(var, text);
  } else {
    text_ensure_grapheme_array(var, text, 256);
    text_graphemes_to_array(var, text);
  }
}
}  // namespace

// Puts the key and value at a position of the view into the loop variables, skipping a variable
// whose name is null or empty. Returns 0 when the hash is gone or the position lies outside the
// view, which ends the loop.
int forin_assign(const char* hash_name, int32_t position, const char* key_var,
                 const char* value_var, int text_flag) {
  HashVar* h = hash_find(hash_name);
  if (!h) return 0;
  // The view is brought up to date on every step, so position refers to the hash as it is now and
  // not as it was when the loop began.
  hash_rebuild_sorted_view(h);
  if (position < 0 || position >= h->sorted_count) return 0;
  HashEntry* e = h->sorted_entries[position];
  if (!e) return 0;
  // Copies: assigning a variable may run code that changes the hash.
  rt::string key(e->key);
  bool is_text = e->value.type == kHashText || e->value.type == kHashBytes;
  rt::string value_text(is_text ? (e->value.bytes ? e->value.bytes : "") : hash_value_to_text(&e->value));
  double number = e->value.type == kHashNumber ? e->value.number : 0.0;
  if (key_var && *key_var) assign_text(key_var, key.c_str());
  if (value_var && *value_var) {
    if (text_flag) {
      assign_text(value_var, value_text.c_str());
    } else if (is_text) {
      // A numeric variable receives the length of a text value in graphemes and not the text
      // converted to a number.
      var_set_number(value_var, static_cast<double>(text_grapheme_count(value_text.c_str())));
    } else {
      var_set_number(value_var, number);
    }
  }
  return 1;
}

int forin_begin(int32_t loop_id, const char* hash_name, const char* key_var,
                const char* value_var, int text_flag) {
  HashVar* h = hash_find(hash_name);
  if (h) hash_rebuild_sorted_view(h);
  if (h && h->sorted_count > 0) {
    VarFrame* frame = frame_current();
    if (!frame) rt_raise_error(kCoreMsgForInNoFrame);
    // A state left by an earlier run of the same loop, for example one that was jumped out of, is
    // reused and starts again at position 0.
    ForInState* s = forin_state_find(frame, loop_id);
    if (!s) {
      s = static_cast<ForInState*>(mem_calloc(1, sizeof(ForInState)));
      s->loop_id = loop_id;
      s->next = frame->forins;
      frame->forins = s;
    }
    var_store_name(s->hash_name, hash_name);
    s->position = 0;
    // Fixed for the whole loop, so keys added in the body cannot make it run for more steps.
    s->key_count = h->sorted_count;
    int r = forin_assign(hash_name, 0, key_var, value_var, text_flag);
    if (!r) forin_state_remove(frame_current(), loop_id);
    return r;
  }
  // With nothing to walk, a state left over from an earlier run of this loop is removed as well.
  forin_state_remove(frame_current(), loop_id);
  return 0;
}

// Advances the state forin_begin set up in the same frame; calling it without that state is an
// error. The state is removed when the loop ends.
int forin_next(int32_t loop_id, const char* key_var, const char* value_var, int text_flag) {
  VarFrame* frame = frame_current();
  ForInState* s = forin_state_find(frame, loop_id);
  if (!s) rt_raise_error(kCoreMsgForInState);
  s->position += 1;
  if (s->position < s->key_count) {
    char name[kMaxNameBytes + 1];
    // A local copy, so that forin_assign does not depend on the state staying alive while it
    // assigns variables.
    std::memcpy(name, s->hash_name, sizeof name);
    int r = forin_assign(name, s->position, key_var, value_var, text_flag);
    // A 0 here means that the hash has disappeared or shrunk during the loop, which then ends
    // early.
    if (r) return r;
  }
  forin_state_remove(frame, loop_id);
  return 0;
}
