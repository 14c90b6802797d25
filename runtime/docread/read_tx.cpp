// The read-transaction stack: records, tracked-buffer records and staging entries from the
// tracked allocator, linked newest first. Committing copies each staging record over its
// target in place; popping frees whatever the transaction still holds. Also StrBuf and the
// HTML vocabulary the readers share.
#include "runtime/docread/read_tx.h"

#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/read_tx_messages.h"

namespace {

// Keeps the open transactions as a linked stack whose head and depth change together, on begin and
// on pop. Buffers made through the tracked helpers get a record in the innermost transaction,
// while resizing, freeing and untracking search outward through the enclosing ones too. Target
// writes gather in private staging hashes until a commit installs them and then pops, so tracked
// buffers end at a commit just as at a discard unless they were untracked first. StrBuf joins in
// through its tracked flag, and the reference decoder writes its characters into a StrBuf.
ReadTransaction* g_top = nullptr;
int32_t g_depth = 0;

// The record of buffer in any open transaction, innermost first; *link is the pointer that
// points at it, for unlinking.
TrackedBuffer** find_tracked(void* buffer) {
  for (ReadTransaction* tx = g_top; tx; tx = tx->outer) {
    for (TrackedBuffer** link = &tx->buffers; *link; link = &(*link)->next) {
      if ((*link)->buffer == buffer) return link;
    }
  }
  return nullptr;
}

// Only for a hash that no frame links to: nothing is unlinked here, the entries go first and then
// the record allocated in read_tx_staging_hash.
void free_staging_hash(HashVar* hash) {
  hash_clear(hash);
  mem_free(hash);
}

}  // namespace

ReadTransaction* read_tx_begin() {
  // Zeroed memory is what makes both lists start empty.
  auto* tx = static_cast<ReadTransaction*>(mem_calloc(1, sizeof(ReadTransaction)));
  tx->outer = g_top;
  g_top = tx;
  ++g_depth;
  return tx;
}

ReadTransaction* read_tx_current() { return g_top; }

int32_t read_tx_depth() { return g_depth; }

// A buffer may be registered only once while it is tracked, because a pop frees the buffer of each
// record it finds.
void* read_tx_track(void* buffer) {
  if (g_top == nullptr || buffer == nullptr) return buffer;
  auto* record = static_cast<TrackedBuffer*>(mem_alloc(sizeof(TrackedBuffer)));
  record->buffer = buffer;
  record->next = g_top->buffers;
  g_top->buffers = record;
  return buffer;
}

void* read_tx_alloc(size_t size) { return read_tx_track(mem_alloc(size)); }

void* tx_calloc(size_t count, size_t size) { return read_tx_track(mem_calloc(count, size)); }

char* read_tx_strdup(const char* text) { return static_cast<char*>(read_tx_track(mem_strdup(text))); }

void* read_tx_realloc(void* buffer, size_t size) {
  if (buffer == nullptr) return read_tx_alloc(size);
  // The record has to be found before the resize, while the old address is still the one stored in
  // it. The link stays usable afterwards because resizing the buffer does not touch the record
  // list.
  TrackedBuffer** link = find_tracked(buffer);
  if (size == 0) size = 1;  // keep the record pointing at a live block
  void* grown = mem_realloc(buffer, size);
  if (link != nullptr) (*link)->buffer = grown;
  return grown;
}

void tx_free(void* buffer) {
  if (buffer == nullptr) return;
  // The record goes before the buffer does; left in the list, it would make a later pop free the
  // same block again.
  if (TrackedBuffer** link = find_tracked(buffer)) {
    TrackedBuffer* record = *link;
    *link = record->next;
    mem_free(record);
  }
  mem_free(buffer);
}

// From here the caller owns the buffer and it outlives both commit and pop, as a result handed out
// of a transaction must.
void read_tx_untrack(void* buffer) {
  if (buffer == nullptr) return;
  if (TrackedBuffer** link = find_tracked(buffer)) {
    TrackedBuffer* record = *link;
    *link = record->next;
    mem_free(record);
  }
}

HashVar* read_tx_staging_hash(const char* name) {
  if (g_top == nullptr) rt_raise_error(kReadTxMsgNotActive);
  var_check_array_name(name);
  VarFrame* owner = frame_find_hash_owner(name);
  if (owner == nullptr) rt_raise_error(kReadTxMsgNoHashFrame);
  // The stored name is cut to kMaxNameBytes, so compare the way every name lookup does:
  // an exact comparison would never match a longer name.
  for (StagingEntry* e = g_top->staging; e; e = e->next) {
    // Both frame and name must match, since hashes of the same name can belong to different
    // frames.
    if (e->frame == owner && e->staging != nullptr && var_name_matches(e->staging->name, name)) {
      return e->staging;
    }
  }
  auto* entry = static_cast<StagingEntry*>(mem_calloc(1, sizeof(StagingEntry)));
  entry->frame = owner;
  entry->existing = frame_find_hash(owner, name);
  auto* staging = static_cast<HashVar*>(mem_calloc(1, sizeof(HashVar)));
  var_store_name(staging->name, name);
  staging->view_stale = 1;
  entry->staging = staging;
  // The entry joins the list only when it is complete, so a walk over the list never meets a
  // half-filled one.
  entry->next = g_top->staging;
  g_top->staging = entry;
  return staging;
}

void read_tx_set_string(const char* name, const char* key, const char* text) {
  // Checked before the staging hash is requested, so a null key does not leave behind an empty
  // staging hash that a commit would install.
  if (key == nullptr) rt_raise_error(kReadTxMsgNullKey);
  HashVar* staging = read_tx_staging_hash(name);
  // The lookup makes a repeated key overwrite its earlier value instead of gaining a second entry.
  HashEntry* entry = hash_find_entry(staging, key);
  if (entry == nullptr) entry = hash_new_entry(staging, key);
  hash_value_set_text(&entry->value, text, text ? std::strlen(text) : 0, kHashBytes);
}

void read_tx_commit() {
  ReadTransaction* tx = g_top;
  if (tx == nullptr) return;
  for (StagingEntry* e = tx->staging; e; e = e->next) {
    HashVar* staging = e->staging;
    if (staging == nullptr) continue;
    // The target is looked up again: an inner transaction may have made it since staging,
    // and linking a second hash of the same name would hide one of them.
    HashVar* target = frame_find_hash(e->frame, staging->name);
    // The commit replaces the target and does not merge: keys that were not staged disappear. The
    // contents are copied into the existing record, so pointers to that record stay valid. Its
    // next pointer is saved first because the struct copy overwrites it, and afterwards only the
    // staging shell is freed, as its contents now belong to the target.
    if (target != nullptr) {
      HashVar* link = target->next;
      hash_clear(target);
      *target = *staging;
      target->next = link;
      mem_free(staging);
    } else {
      staging->next = e->frame->hashes;
      e->frame->hashes = staging;
    }
    // Without this the pop below would free a hash that now belongs to a frame, or a shell that is
    // already freed.
    e->staging = nullptr;
  }
  read_tx_pop();
}

void read_tx_pop() {
  ReadTransaction* tx = g_top;
  if (tx == nullptr) return;
  // The transaction leaves the stack before anything in it is freed, so g_top does not point at
  // one that is being taken apart.
  g_top = tx->outer;
  --g_depth;
  for (TrackedBuffer* b = tx->buffers; b;) {
    TrackedBuffer* next = b->next;
    mem_free(b->buffer);
    mem_free(b);
    b = next;
  }
  for (StagingEntry* e = tx->staging; e;) {
    StagingEntry* next = e->next;
    if (e->staging != nullptr) free_staging_hash(e->staging);
    mem_free(e);
    e = next;
  }
  mem_free(tx);
}

void read_tx_pop_all_at_exit() {
  while (g_top != nullptr) read_tx_pop();
}

// --- StrBuf ------------------------------------------------------------------------------

StrBuf* strbuf_init(StrBuf* buffer) {
  // No memory is taken until the first byte arrives. A caller that wants a tracked buffer sets the
  // flag after this call and before that byte, since resizing an untracked buffer leaves it
  // untracked.
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
  buffer->tracked = 0;
  return buffer;
}

void strbuf_reserve(StrBuf* buffer, uint64_t added) {
  uint64_t needed = 0;
  // Both the sum and the extra byte for the NUL are checked, as a wrapped size would pass the
  // capacity test below. For example, length 60 plus 10 more needs 71, so a capacity of 64 doubles
  // to 128.
  if (mem_add_overflows(buffer->length, added, &needed) || mem_add_overflows(needed, 1, &needed)) {
    rt_fatal_memory_error(3, UINT64_MAX);
  }
  if (buffer->capacity >= needed) return;
  uint64_t capacity = buffer->capacity == 0 ? kStrBufFirstCapacity : buffer->capacity;
  while (capacity < needed) {
    if (mem_mul_overflows(capacity, 2, &capacity)) rt_fatal_memory_error(3, UINT64_MAX);
  }
  buffer->data = static_cast<char*>(buffer->tracked ? read_tx_realloc(buffer->data, capacity)
                                                    : mem_realloc(buffer->data, capacity));
  buffer->capacity = capacity;
}

// The bytes must not lie inside this StrBuf, because making room may move its data. An empty
// append leaves a fresh StrBuf without any block, a case strbuf_take handles.
void strbuf_append(StrBuf* buffer, const char* bytes, uint64_t count) {
  if (count == 0) return;
  strbuf_reserve(buffer, count);
  std::memcpy(buffer->data + buffer->length, bytes, count);
  buffer->length += count;
  buffer->data[buffer->length] = 0;
}

void strbuf_push_char(StrBuf* buffer, char byte) { strbuf_append(buffer, &byte, 1); }

// U+2013, for example, takes the three-byte branch and becomes E2 80 93. Surrogates are not
// filtered here, so a caller has to replace them first, as decode_html_entity does.
void strbuf_push_utf8(StrBuf* buffer, uint32_t cp) {
  char bytes[4];
  uint64_t n = 0;
  if (cp < 0x80) {
    bytes[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  strbuf_append(buffer, bytes, n);
}

// A tracked text keeps its record after the handover, so it is still freed with its transaction
// unless it is untracked, and an early release belongs to tx_free.
char* strbuf_take(StrBuf* buffer) {
  char* text = buffer->data;
  if (text == nullptr) {
    text = static_cast<char*>(buffer->tracked ? read_tx_alloc(1) : mem_alloc(1));
    text[0] = 0;
  }
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
  return text;
}

// --- HTML vocabulary -----------------------------------------------------------------------

namespace {

struct NamedReference {
  const char* name;
  uint32_t code_point;
};

const NamedReference kNamedReferences[] = {
    {"lt", '<'},         {"gt", '>'},         {"quot", '"'},       {"apos", '\''},
    {"nbsp", ' '},       {"ensp", ' '},       {"emsp", 0x3000},    {"copy", 0x00A9},
    {"reg", 0x00AE},     {"deg", 0x00B0},     {"times", 0x00D7},   {"middot", 0x00B7},
    {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},
    {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bull", 0x2022},    {"hellip", 0x2026},
    {"amp", '&'},
};

const char* const kVoidElements[] = {"area", "base", "br",   "col",    "embed", "hr",    "img",
                                     "input", "link", "meta", "param", "source", "track", "wbr"};

constexpr uint32_t kLastCodePoint = 0x10FFFF;

// The negative result for a non-digit, the closing NUL included, is what ends the digit loop in
// decode_html_entity.
int digit_value(char c, bool hex) {
  if (hex) return ascii_hex_value(c);
  return ascii_is_digit(c) ? c - '0' : -1;
}

}  // namespace

// For "&#x41;" the digits start at offset 3 and give 65, the ';' sits at offset 5, and 6 bytes are
// reported as consumed.
bool decode_html_entity(const char* text, size_t* consumed, StrBuf* out) {
  if (text == nullptr || text[0] != '&') return false;
  if (text[1] == '#') {
    bool hex = text[2] == 'x' || text[2] == 'X';
    size_t pos = hex ? 3 : 2;
    size_t digits = 0;
    uint32_t value = 0;
    bool overflowed = false;
    for (int d; (d = digit_value(text[pos], hex)) >= 0; ++pos, ++digits) {
      uint64_t next = static_cast<uint64_t>(value) * (hex ? 16 : 10) + static_cast<uint64_t>(d);
      // After an overflow the remaining digits are still read, so the whole reference is consumed
      // and gives one replacement character. The value itself never passes the last code point, so
      // the multiplication cannot wrap.
      if (overflowed || next > kLastCodePoint) {
        overflowed = true;
      } else {
        value = static_cast<uint32_t>(next);
      }
    }
    if (digits == 0 || text[pos] != ';') return false;
    if (overflowed || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) value = kReplacementCharacter;
    strbuf_push_utf8(out, value);
    *consumed = pos + 1;
    return true;
  }
  size_t length = 0;
  while (text[1 + length] != 0 && text[1 + length] != ';') {
    // The bound keeps a bare '&' in running text from causing a scan to the next distant ';'.
    if (++length > static_cast<size_t>(kHtmlEntityNameMax)) return false;
  }
  if (length == 0 || text[1 + length] != ';') return false;
  for (const NamedReference& ref : kNamedReferences) {
    // Names match by exact bytes, so case counts: "&amp;" is decoded and consumes 5 bytes, while
    // "&AMP;" is left to the caller as plain text.
    if (std::strlen(ref.name) == length && std::memcmp(ref.name, text + 1, length) == 0) {
      strbuf_push_utf8(out, ref.code_point);
      *consumed = length + 2;
      return true;
    }
  }
  return false;
}

bool read_word_is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }

bool read_name_equal_nocase(const char* name, size_t length, const char* word) {
  // Equal lengths keep the loop inside word, and name needs no NUL of its own.
  if (std::strlen(word) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (ascii_lower(name[i]) != ascii_lower(word[i])) return false;
  }
  return true;
}

bool is_void_html_element(const char* name) {
  if (name == nullptr) return false;
  for (const char* element : kVoidElements) {
    if (std::strcmp(element, name) == 0) return true;
  }
  return false;
}
