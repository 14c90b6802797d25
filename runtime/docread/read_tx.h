// Read transactions of the document readers: a stack of open transactions, each holding the
// buffers a reader tracked and a staging hash per target, so that the targets change only
// at the commit and an error or the end of the process releases whatever is left. Also the
// readers' shared vocabulary: the growable text StrBuf, HTML character references, the
// HTML void elements and ASCII lower-casing.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashVar;
struct VarFrame;

// One tracked buffer of a transaction.
struct TrackedBuffer {
  void* buffer;
  TrackedBuffer* next;  // newest first
};

// The staging record of one target hash name in one transaction.
struct StagingEntry {
  VarFrame* frame;     // owner of the target name when the entry was made
  HashVar* existing;   // that frame's hash of the name at that moment, or none
  HashVar* staging;    // private hash in no frame; none once committed
  StagingEntry* next;  // newest first
};

struct ReadTransaction {
  TrackedBuffer* buffers;
  StagingEntry* staging;
  ReadTransaction* outer;  // the enclosing transaction, none for the outermost
};

// Pushes a new empty transaction, which becomes the innermost, and returns it.
ReadTransaction* read_tx_begin();
// The innermost open transaction, or none.
ReadTransaction* read_tx_current();
// Number of open transactions.
int32_t read_tx_depth();
// Registers a non-null buffer with the innermost transaction (freed by its commit or pop);
// without an open transaction it stays an ordinary allocation. Returns the buffer.
void* read_tx_track(void* buffer);
// Tracked allocations: mem_alloc / mem_calloc / mem_strdup, then read_tx_track.
void* read_tx_alloc(size_t size);
void* tx_calloc(size_t count, size_t size);
char* read_tx_strdup(const char* text);
// Resizes a buffer wherever an open transaction tracks it (the record follows the new
// address); an untracked buffer is resized and stays untracked; null: read_tx_alloc.
void* read_tx_realloc(void* buffer, size_t size);
// Frees a buffer, unlinking its record when an open transaction tracks it; null: nothing.
void tx_free(void* buffer);
// Forgets a tracked buffer without freeing it (the caller keeps it); nothing when no open
// transaction tracks it.
void read_tx_untrack(void* buffer);
// The staging hash of a target name in the innermost transaction, made on first use in the
// frame that owns the name (frame_find_hash_owner); two stagings of one name share it.
// Fatal kReadTxMsgNotActive without an open transaction (read_tx_messages.h).
HashVar* read_tx_staging_hash(const char* name);
// key := text (its whole length) in the staging hash of the target name.
void read_tx_set_string(const char* name, const char* key, const char* text);
// Moves every staging hash of the innermost transaction over its target (an existing target
// keeps its record and its place in its frame; a new one joins the owner frame), then pops.
void read_tx_commit();
// Discards the innermost transaction: its buffers and uncommitted staging hashes are freed,
// the targets stay untouched. Nothing when none is open.
void read_tx_pop();
// Exit handler and fatal-error release: pops until no transaction is left.
void read_tx_pop_all_at_exit();

// Growable NUL-terminated text: 64 bytes at first, doubling. tracked != 0 allocates it as a
// tracked buffer of the innermost transaction.
struct StrBuf {
  char* data;
  uint64_t length;    // bytes in use, the NUL not counted
  uint64_t capacity;  // bytes allocated
  int32_t tracked;
};
constexpr uint64_t kStrBufFirstCapacity = 64;

StrBuf* strbuf_init(StrBuf* buffer);
// Makes room for added more bytes and the NUL.
void strbuf_reserve(StrBuf* buffer, uint64_t added);
void strbuf_push_char(StrBuf* buffer, char byte);
void strbuf_append(StrBuf* buffer, const char* bytes, uint64_t count);
// Appends the code point as 1 to 4 UTF-8 bytes; nothing above U+10FFFF.
void strbuf_push_utf8(StrBuf* buffer, uint32_t code_point);
// Hands the text over and leaves the StrBuf empty; a StrBuf that never received a byte
// gives a new "" (tracked or not as the StrBuf).
char* strbuf_take(StrBuf* buffer);

// U+FFFD, which the readers put for what decodes to no character.
constexpr uint32_t kReplacementCharacter = 0xFFFD;
// Longest name of a named character reference.
constexpr int32_t kHtmlEntityNameMax = 63;
// Decodes the reference at text (which holds '&'): "&#N;", "&#xH;" or one of the 21 names.
// True with the character appended to out and *consumed set to the bytes from '&' through
// ';'; false when there is no reference (nothing appended).
bool decode_html_entity(const char* text, size_t* consumed, StrBuf* out);
// True for the 14 HTML void elements (lower-case names, exact comparison).
bool is_void_html_element(const char* name);
// True when text is there and equals word exactly (a format or mode word of the readers).
bool read_word_is(const char* text, const char* word);
// True when the length bytes at name equal word, ASCII letters compared without case.
bool read_name_equal_nocase(const char* name, size_t length, const char* word);
