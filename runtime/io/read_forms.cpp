// READ #n, READLINE and READDATA over the input sources, READDATA SKIP, and the target
// service that makes a statement's assignments all-or-nothing.
#include "runtime/io/read_forms.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/grapheme_arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/input_statement.h"
#include "runtime/io/read_messages.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/streams.h"

namespace {

// Bounds the token slots of one ReadDataTokenBlock and the stack array in
// readdata_numbers_default, so the entry points that fill either one check their count against it
// first. The readdata_all_* readers grow their arrays instead and do not use it.
constexpr int32_t kMaxFields = 256;

bool missing_is_fill() { return opt_code(kOptReaddataMissing) != 0; }

// Splits line in place at the current delimiter: calls f(field) for every field, the empty
// ones included. An empty line has none. Returns the number of fields.
template <class F>
int32_t split_fields(char* line, F&& f) {
  // The line is overwritten: each delimiter's first byte becomes the terminator of the field
  // before it, so f gets pointers into line that live only as long as line does. With delimiter
  // "," the line "a,,b" gives "a", "" and "b" and returns 3, while "a," gives "a" and "" and
  // returns 2. An f that raises an error would leave the caller's line unfreed, so the callers
  // note a refusal and raise it afterwards.
  if (!line || !*line) return 0;
  const char* delimiter = opt_data_delimiter();
  const size_t dlen = std::strlen(delimiter);
  int32_t fields = 0;
  char* p = line;
  for (;;) {
    // strstr would match an empty delimiter at once without moving forward, so an empty one is
    // never searched for and the whole line becomes a single field.
    char* hit = dlen ? std::strstr(p, delimiter) : nullptr;
    if (hit) *hit = '\0';
    ++fields;
    f(p);
    if (!hit) break;
    p = hit + dlen;
  }
  return fields;
}

// --- Pending lists ---------------------------------------------------------------------------

struct ReadDataTokenBlock {
  char** out;
  char* line;
  char* tokens[kMaxFields];
  ReadDataTokenBlock* next;
};
// Blocks are linked here, newest first, before the work that can stop fatally, so that the
// read_free_pending_* functions can still reach memory whose statement never finished.
ReadDataTokenBlock* g_tokens = nullptr;
ReadDataTargetBlock* g_targets = nullptr;

// The block comes from mem_calloc, so slots without a field are null and are passed to mem_free as
// such. The caller's out array still holds the old pointers afterwards and must not be read.
void free_token_block(ReadDataTokenBlock* block) {
  mem_free(block->line);
  for (char* t : block->tokens) mem_free(t);
  mem_free(block);
}

// Walks the links rather than the nodes, so removing the head needs no special case. A node that
// is not in the list leaves it unchanged, and the node itself is not freed.
template <class T>
void unlink(T** head, T* node) {
  for (T** p = head; *p; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      return;
    }
  }
}

template <class T>
int32_t list_length(const T* head) {
  int32_t n = 0;
  for (; head; head = head->next) ++n;
  return n;
}

}  // namespace

// Staging entry: one per variable a target block touches.
struct ReadDataStaging {
  int32_t cls;  // 0 numeric scalar, 1 string scalar, 2 array, 4 hash
  const char* name;
  // Frame found when the target was set. Together with cls and the name it identifies the staging
  // entry, so equal names in different frames stay apart.
  VarFrame* owner;
  // class 0 and 1
  double number;
  char* text;
  // class 2
  ArrayDesc* existing;
  ArrayDesc* copy;  // private record with private storage
  // Non-zero when the commit moves the private storage into the target; zero when it copies the
  // slots into the storage the target already has.
  int32_t fresh;
  // Becomes the array's used_count at commit. Element targets only ever raise it, while a
  // whole-array target sets it to the number of graphemes stored.
  int32_t used;
  // class 4: staged keys and values, newest first
  struct HashItem {
    char* key;
    char* text;  // none: the number
    double number;
    HashItem* next;
  }* items;
  ReadDataStaging* next;
};

// One link of a READLINE destination list. A target block holds kReadDataBlockTargets entries, so
// longer lists continue in a further node; count is the number of entries already staged in this
// one.
struct ReadLineNode {
  ReadDataTargetBlock* block;
  int32_t count;
  ReadLineNode* next;
};
// One READLINE statement: the line read, and the nodes whose destinations all receive that same
// line.
struct ReadLineBatch {
  char* line;
  ReadLineNode* nodes;
  ReadLineBatch* next;
};

namespace {
ReadLineBatch* g_batches = nullptr;

// The name is borrowed and is not freed. The copy's record is destroyed here even after a commit
// has moved its storage into the target.
void free_staging(ReadDataStaging* s) {
  mem_free(s->text);
  if (s->copy) array_destroy(s->copy);
  while (s->items) {
    auto* next = s->items->next;
    mem_free(s->items->key);
    mem_free(s->items->text);
    mem_free(s->items);
    s->items = next;
  }
  mem_free(s);
}

void free_target_block(ReadDataTargetBlock* block) {
  while (block->staging) {
    ReadDataStaging* next = block->staging->next;
    free_staging(block->staging);
    block->staging = next;
  }
  for (auto& t : block->targets) mem_free(t.key);
  mem_free(block);
}

void free_batch(ReadLineBatch* batch) {
  while (batch->nodes) {
    ReadLineNode* next = batch->nodes->next;
    if (batch->nodes->block) {
      // A batch's blocks are also linked in g_targets, so each must leave that list before it is
      // freed, or the list would keep a dangling entry.
      unlink(&g_targets, batch->nodes->block);
      free_target_block(batch->nodes->block);
    }
    mem_free(batch->nodes);
    batch->nodes = next;
  }
  mem_free(batch->line);
  mem_free(batch);
}
}  // namespace

void read_free_pending_tokens() {
  while (g_tokens) {
    ReadDataTokenBlock* next = g_tokens->next;
    free_token_block(g_tokens);
    g_tokens = next;
  }
}
// Must run before read_free_pending_targets when both lists hold entries: batch nodes point at
// blocks that are also in g_targets, and freeing those first would leave free_batch with dangling
// pointers to free a second time.
void read_free_pending_batches() {
  while (g_batches) {
    ReadLineBatch* next = g_batches->next;
    free_batch(g_batches);
    g_batches = next;
  }
}
// Frees the staged values without assigning them, so variables of a statement that stopped before
// its commit keep their old contents.
void read_free_pending_targets() {
  while (g_targets) {
    ReadDataTargetBlock* next = g_targets->next;
    free_target_block(g_targets);
    g_targets = next;
  }
}
int32_t read_pending_token_blocks() { return list_length(g_tokens); }
int32_t read_pending_target_blocks() { return list_length(g_targets); }
int32_t read_pending_batches() { return list_length(g_batches); }

// --- Line reads --------------------------------------------------------------------------------

char* read_line_stream(FILE* stream, const char* eof_text, const char* fail_text) {
  int32_t status = 0;
  char* line = input_read_unit(stream, kReadModeLine, &status);
  if (!line) input_raise_status(status, eof_text, fail_text);
  return line;
}
char* read_line_n(int32_t n, const char* eof_text, const char* fail_text) {
  return read_line_stream(input_source_stream(n), eof_text, fail_text);
}

// The caller owns the returned line. A NUL byte in the input has its own message, so that status
// is tested before the general end-of-input and failure handling.
char* readline_from_source(FILE* stream) {
  int32_t status = 0;
  char* line = input_read_unit(stream, kReadModeReadline, &status);
  if (!line) {
    if (status == kInputReadNul) rt_raise_error(kReadMsgLineNul);
    input_raise_status(status, kReadMsgLineEof, kReadMsgLineFailed);
  }
  return line;
}
char* readline_text_n(int32_t n) { return readline_from_source(input_source_stream(n)); }

// Same contract as readline_from_source, but in data mode and with the caller's texts for end of
// input and failure. The line comes back whole; splitting at the delimiter is left to the callers.
char* readdata_line_stream(FILE* stream, const char* eof_text, const char* fail_text) {
  int32_t status = 0;
  char* line = input_read_unit(stream, kReadModeData, &status);
  if (!line) {
    if (status == kInputReadNul) rt_raise_error(kReadMsgDataNul);
    input_raise_status(status, eof_text, fail_text);
  }
  return line;
}
char* readdata_line_n(int32_t n, const char* eof_text, const char* fail_text) {
  return readdata_line_stream(input_source_stream(n), eof_text, fail_text);
}

// --- Number rule -----------------------------------------------------------------------------

bool readdata_parse_number(const char* text, double* value) {
  *value = rt_null_value();
  // False means only that the number is out of range; text that is no number is accepted and
  // yields null. So " 42 " gives 42, while "", "12abc" and a NaN give null with a true result.
  // Callers that must tell text from an empty field therefore look at the text as well.
  if (!text) return true;
  while (ascii_is_space(*text)) ++text;
  if (!*text) return true;
  char* end = nullptr;
  // strtod reports a range error only through errno and never clears it, so it is zeroed before
  // the call and saved straight after it.
  errno = 0;
  const double x = plat_strtod_c(text, &end);
  const int err = errno;
  if (end == text) return true;
  while (ascii_is_space(*end)) ++end;
  // Tested before the range, so a field with trailing characters counts as text even if its
  // leading digits would overflow.
  if (*end) return true;
  if (err == ERANGE || std::isinf(x)) return false;
  if (!std::isnan(x)) *value = x;
  return true;
}

// For callers with nothing of their own to free: a range error is raised from here and does not
// come back to them.
double readdata_field_number(const char* text) {
  double x;
  if (!readdata_parse_number(text, &x)) rt_raise_error(kReadMsgDataRange);
  return x;
}

// --- Single targets ------------------------------------------------------------------------------

double readdata_number_stream(FILE* stream) {
  char* line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  const char* delimiter = opt_data_delimiter();
  // Only the first field counts and the rest of the line is dropped: with delimiter "," the line
  // "7,8" gives 7. An empty line gives null rather than an error.
  if (*delimiter) {
    if (char* hit = std::strstr(line, delimiter)) *hit = '\0';
  }
  double x;
  const bool ok = readdata_parse_number(line, &x);
  // Freed before the range error is raised, because control does not return here after it.
  mem_free(line);
  if (!ok) rt_raise_error(kReadMsgDataRange);
  return x;
}
double readdata_number_n(int32_t n) { return readdata_number_stream(input_source_stream(n)); }

// Stores the whole line, delimiters included; no splitting takes place for a single string
// variable.
void readdata_string_stream(const char* name, FILE* stream) {
  char* line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  var_set_string(name, line);
  mem_free(line);
}

void readdata_var_n(const char* name, int32_t n) {
  // A trailing '$' marks a string variable. Any other name is treated as an array that receives
  // the line one grapheme per element, not as a number to be parsed.
  const size_t len = name ? std::strlen(name) : 0;
  if (len && name[len - 1] == '$') {
    readdata_string_stream(name, input_source_stream(n));
    return;
  }
  char* line = readdata_line_n(n, kReadMsgDataEof, kReadMsgDataFailed);
  text_ensure_grapheme_array(name, line, 256);
  text_graphemes_to_array(name, line);
  mem_free(line);
}

// Picks the stored type from the text: "42" becomes the number 42, "abc" stays text, and a null or
// empty text becomes the null number. An out-of-range number is fatal before the hash is touched.
void readdata_hash_store(const char* hash, const char* key, const char* text) {
  if (!text || !*text) {
    hash_set_number(hash, key, rt_null_value());
    return;
  }
  const double x = readdata_field_number(text);
  if (rt_is_null(x)) {
    hash_set_string(hash, key, text);
  } else {
    hash_set_number(hash, key, x);
  }
}

namespace {
void hash_elem_from(const char* hash, const char* key, FILE* stream) {
  char* slot[1] = {nullptr};
  const int32_t fields = readdata_texts_stream(slot, 1, stream);
  // Only a wholly empty line has no fields. With delimiter ",", the line ",5" has an empty first
  // field, so it passes this test and stores null.
  if (fields == 0 && !missing_is_fill()) rt_raise_error(kReadMsgDataFewer);
  readdata_hash_store(hash, key, fields ? slot[0] : nullptr);
  // Comes after the store, because slot[0] points into memory that the token block owns.
  readdata_token_block_release(slot);
}
}  // namespace

void readdata_hash_elem_n(const char* hash, const char* key, int32_t n) {
  hash_elem_from(hash, key, input_source_stream(n));
}
void readdata_hash_elem_stream(const char* hash, const char* key, FILE* stream) {
  hash_elem_from(hash, key, stream);
}

void readdata_char_elem_n(const char* name, double index, int32_t n) {
  char* slot[1] = {nullptr};
  const int32_t fields = readdata_texts_n(slot, 1, n);
  // An empty line is fatal here whatever missing_is_fill() says, unlike in hash_elem_from.
  if (fields == 0) rt_raise_error(kReadMsgDataFewer);
  elem_set_grapheme(name, index, slot[0]);
  readdata_token_block_release(slot);
}

// --- Lists ----------------------------------------------------------------------------------------

int32_t readdata_numbers_stream(double* out, int32_t count, FILE* stream) {
  char* line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  // The refusal is only noted during the split and raised once the line has been freed. Later
  // fields are still counted but no longer parsed or stored.
  bool refused = false;
  int32_t i = 0;
  const int32_t fields = split_fields(line, [&](const char* field) {
    if (i < count && !refused) {
      double x;
      if (!readdata_parse_number(field, &x)) refused = true;
      out[i] = x;
    }
    ++i;
  });
  mem_free(line);
  if (refused) rt_raise_error(kReadMsgDataRange);
  return fields;
}
int32_t readdata_numbers_n(double* out, int32_t count, int32_t n) {
  return readdata_numbers_stream(out, count, input_source_stream(n));
}

int32_t readdata_numbers_default(int32_t count, ...) {
  if (count < 0 || count > kMaxFields) rt_raise_error(kReadMsgDataVariableCount);
  double values[kMaxFields];
  const int32_t fields = readdata_numbers_n(values, count, input_default_source());
  // Tested before the first pointer is written, so a short line leaves all the variables
  // unchanged. Extra fields are ignored.
  if (fields < count) rt_raise_error(kReadMsgDataFewer);
  va_list args;
  va_start(args, count);
  for (int32_t k = 0; k < count; ++k) *va_arg(args, double*) = values[k];
  va_end(args);
  return count;
}

// The texts in out belong to a token block, not to the caller, and stay valid until
// readdata_token_block_release(out) is called with the same address. As in
// readdata_numbers_stream, the result counts every field, even those past count.
int32_t readdata_texts_stream(char** out, int32_t count, FILE* stream) {
  if (count < 1 || count > kMaxFields) rt_raise_error(kReadMsgDataTargetCount);
  auto* block = static_cast<ReadDataTokenBlock*>(mem_calloc(1, sizeof(ReadDataTokenBlock)));
  block->out = out;
  block->next = g_tokens;
  // Linked before the read, so that a fatal end of input or read failure leaves the block where
  // read_free_pending_tokens finds it.
  g_tokens = block;
  block->line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  int32_t i = 0;
  const int32_t fields = split_fields(block->line, [&](const char* field) {
    if (i < count) {
      block->tokens[i] = mem_strdup(field);
      out[i] = block->tokens[i];
    }
    ++i;
  });
  mem_free(block->line);
  block->line = nullptr;
  return fields;
}
int32_t readdata_texts_n(char** out, int32_t count, int32_t n) {
  // Repeats the check of the stream form so that a bad count is reported before the source is
  // looked up.
  if (count < 1 || count > kMaxFields) rt_raise_error(kReadMsgDataTargetCount);
  return readdata_texts_stream(out, count, input_source_stream(n));
}

// New blocks go to the head of the list, so if an abandoned block was registered under the same
// address, the current one is found first. Only one block is released per call, and an unknown
// address does nothing.
void readdata_token_block_release(char** out) {
  for (ReadDataTokenBlock* b = g_tokens; b; b = b->next) {
    if (b->out == out) {
      unlink(&g_tokens, b);
      free_token_block(b);
      return;
    }
  }
}

namespace {
// Appends to an owned array that starts at 16 entries and doubles.
template <class T>
void push_grow(T** items, int32_t* count, int32_t* capacity, T value) {
  if (*count == *capacity) {
    // Capacities run 16, 32, 64 and so on, so the array is reallocated only when it is full. It
    // stays null until the first value arrives.
    const int32_t c = *capacity ? *capacity * 2 : 16;
    *items = static_cast<T*>(mem_realloc(*items, sizeof(T) * static_cast<size_t>(c)));
    *capacity = c;
  }
  (*items)[(*count)++] = value;
}
}  // namespace

// The caller frees the returned array. An empty line gives a null pointer and a count of 0.
double* readdata_all_numbers_stream(FILE* stream, int32_t* count) {
  char* line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  double* items = nullptr;
  int32_t n = 0;
  int32_t capacity = 0;
  bool refused = false;
  split_fields(line, [&](const char* field) {
    double x = rt_null_value();
    if (!refused && !readdata_parse_number(field, &x)) refused = true;
    push_grow(&items, &n, &capacity, x);
  });
  mem_free(line);
  if (refused) {
    mem_free(items);
    rt_raise_error(kReadMsgDataRange);
  }
  *count = n;
  return items;
}
double* readdata_all_numbers_n(int32_t n, int32_t* count) {
  return readdata_all_numbers_stream(input_source_stream(n), count);
}

// The caller owns both the array and each text in it. An empty line gives a null pointer and a
// count of 0.
char** readdata_all_texts_stream(FILE* stream, int32_t* count) {
  char* line = readdata_line_stream(stream, kReadMsgDataEof, kReadMsgDataFailed);
  char** items = nullptr;
  int32_t n = 0;
  int32_t capacity = 0;
  split_fields(line, [&](const char* field) { push_grow(&items, &n, &capacity, mem_strdup(field)); });
  mem_free(line);
  *count = n;
  return items;
}
char** readdata_all_texts_n(int32_t n, int32_t* count) {
  return readdata_all_texts_stream(input_source_stream(n), count);
}

// --- Whole containers ---------------------------------------------------------------------------------

namespace {
// Checks the name and frame before reading, and reads the whole line before touching the array, so
// an error in either step leaves the old elements in place.
int32_t array_fill(const char* name, FILE* stream, bool texts) {
  VarFrame* owner = frame_find_array_owner(name);
  var_check_array_name(name);
  if (!owner) rt_raise_error(kCoreMsgNoFrame);
  int32_t fields = 0;
  double* numbers = nullptr;
  char** items = nullptr;
  if (texts) {
    items = readdata_all_texts_stream(stream, &fields);
  } else {
    numbers = readdata_all_numbers_stream(stream, &fields);
  }
  const int32_t base = array_option_base();
  // Computed in 64 bits so that the sum cannot overflow. With base 1, three fields need upper
  // index 3; with base 0 they need 2.
  if (static_cast<int64_t>(base) + fields - 1 > kMaxDimUpperIndex) {
    for (int32_t i = 0; i < fields && items; ++i) mem_free(items[i]);
    mem_free(items);
    mem_free(numbers);
    rt_raise_error(kReadMsgDataArrayOutOfMemory);
  }
  ArrayDesc* a = frame_find_array(owner, name);
  if (!a) a = array_get_or_create(owner, name);
  // The elements are replaced: whatever picture the array held ends as with DIM, so the
  // drawing code never indexes past the new storage.
  array_reset_metadata(a);
  array_install_new_storage(a, base + fields - 1, texts ? ElemKind::kValue : ElemKind::kU8);
  if (texts) {
    // Each text is handed over to its slot, so below only the pointer array is freed and not the
    // strings.
    for (int32_t i = 0; i < fields; ++i) array_slot_adopt_text(a, base + i, items[i]);
  } else if (fields) {
    array_write_numbers(a, base, fields, numbers);
  }
  mem_free(items);
  mem_free(numbers);
  a->by_reference = 0;
  a->used_count = fields;
  return fields;
}

// Replaces the hash's contents with the fields under the keys base, base + 1 and so on. With base
// 1 and delimiter ",", the line "a,5," stores "a" under "1", 5 under "2" and null under "3". An
// empty line leaves an empty hash.
void hash_fill(const char* name, FILE* stream) {
  VarFrame* owner = frame_find_hash_owner(name);
  var_check_array_name(name);
  if (!owner) rt_raise_error(kCoreMsgNoHashFrame);
  int32_t fields = 0;
  char** items = readdata_all_texts_stream(stream, &fields);
  // Every field is converted before the hash changes.
  double* numbers = fields ? static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(fields))) : nullptr;
  for (int32_t i = 0; i < fields; ++i) {
    if (!readdata_parse_number(items[i], &numbers[i])) {
      for (int32_t k = 0; k < fields; ++k) mem_free(items[k]);
      mem_free(items);
      mem_free(numbers);
      rt_raise_error(kReadMsgDataRange);
    }
  }
  HashVar* hash = frame_find_hash(owner, name);
  if (hash) {
    hash_clear(hash);
  } else {
    hash_get_or_create(owner, name);
  }
  const int32_t base = array_option_base();
  char key[16];
  for (int32_t i = 0; i < fields; ++i) {
    std::snprintf(key, sizeof key, "%d", base + i);
    // A null number from a non-empty field means text; from an empty field it means a missing
    // value and is stored as null.
    if (items[i][0] && rt_is_null(numbers[i])) {
      hash_set_string(name, key, items[i]);
    } else {
      hash_set_number(name, key, numbers[i]);
    }
    mem_free(items[i]);
  }
  mem_free(items);
  mem_free(numbers);
}
}  // namespace

int32_t readdata_num_array_n(const char* name, int32_t n) { return array_fill(name, input_source_stream(n), false); }
int32_t readdata_num_array_stream(const char* name, FILE* stream) { return array_fill(name, stream, false); }
int32_t readdata_str_array_n(const char* name, int32_t n) { return array_fill(name, input_source_stream(n), true); }
int32_t readdata_str_array_stream(const char* name, FILE* stream) { return array_fill(name, stream, true); }
void readdata_hash_n(const char* name, int32_t n) { hash_fill(name, input_source_stream(n)); }
void readdata_hash_stream(const char* name, FILE* stream) { hash_fill(name, stream); }

// --- SKIP ------------------------------------------------------------------------------------------------

int64_t readdata_skip_count(double count) {
  if (rt_is_null(count) || count <= 0.0) return 0;
  if (std::isinf(count)) rt_raise_error(kReadMsgDataSkipFinite);
  // Range-checked before any conversion: 2^63 and above does not fit.
  if (count >= 9223372036854775808.0) rt_raise_error(kReadMsgDataSkipRange);
  return num_trunc_int64_sat(count);
}

void readdata_skip_stream(FILE* stream, double count) {
  if (!stream) return;
  if (rt_is_null(count)) return;
  const int64_t k = readdata_skip_count(count);
  if (k == 0) return;
  const char* display = input_source_name(stream);
  // Regular files are read directly with getc; other streams may block, so every byte there goes
  // through the watchdog, which can time out.
  const bool regular = plat_stream_kind(stream) == kStreamRegular;
  for (int64_t line = 0; line < k; ++line) {
    for (;;) {
      int c;
      if (regular) {
        c = std::getc(stream);
      } else {
        if (!iowatch_wait_readable(stream, 0, "READDATA", display)) {
          iowatch_report_timeout("READDATA", display, "READ", "PARTIAL", iowatch_last_wait_seconds);
          input_raise_status(kInputReadTimedOut, kReadMsgDataEof, kReadMsgDataFailed);
        }
        c = iowatch_fgetc(stream, "READDATA", display);
      }
      if (c == EOF) {
        // Running out of lines is no error for a skip. The end-of-file mark is cleared so that it
        // does not stay set on the stream, and the next read finds the end for itself.
        std::clearerr(stream);
        return;
      }
      if (c == '\n') break;
    }
  }
}
void readdata_skip_n(int32_t n, double count) { readdata_skip_stream(input_source_stream(n), count); }

// --- Target service -----------------------------------------------------------------------------------------

ReadDataTargetBlock* readdata_targets_new() {
  auto* block = static_cast<ReadDataTargetBlock*>(mem_calloc(1, sizeof(ReadDataTargetBlock)));
  block->next = g_targets;
  g_targets = block;
  return block;
}

// Resolves where the value will go but changes no value. The name is kept as a pointer, so the
// caller must keep it alive until the commit; the key is copied.
void readdata_target_set(ReadDataTargetBlock* block, int32_t i, int32_t kind, const char* name,
                         double index, const char* key) {
  if (!block || i < 0 || i >= kReadDataBlockTargets) rt_raise_error(kReadMsgDataTargetCount);
  ReadDataTarget& t = block->targets[i];
  // An entry may be set again. Its old key has to go first, since the reset on the next line drops
  // the pointer.
  mem_free(t.key);
  t = ReadDataTarget{};
  t.kind = kind;
  t.name = name;
  switch (kind) {
    case kTargetNumber:
    case kTargetString:
      var_check_writable(name, kind == kTargetString ? 1 : 0);
      t.owner = frame_select_for_name(name);
      if (!t.owner) rt_raise_error(kCoreMsgNoFrame);
      break;
    case kTargetHashElem:
      var_check_array_name(name);
      t.owner = frame_find_hash_owner(name);
      if (!t.owner) rt_raise_error(kCoreMsgNoHashFrame);
      t.key = mem_strdup(key ? key : "");
      break;
    default:
      var_check_array_name(name);
      t.owner = frame_find_array_owner(name);
      if (!t.owner) rt_raise_error(kCoreMsgNoFrame);
      t.array = array_find(name);
      // The index is resolved now, so a whole-array target, which has none, is left out.
      if (kind != kTargetCharArray) t.slot = array_resolve_index(name, index);
      break;
  }
}

namespace {
// Scalar and hash kinds serve as their own class, which ties their values to the 0, 1 and 4 that
// ReadDataStaging and the commit switch use. The array kinds share class 2 so that targets in one
// array meet in one private copy.
int32_t staging_class(int32_t kind) {
  if (kind == kTargetNumber || kind == kTargetString || kind == kTargetHashElem) return kind;
  return 2;
}

// Returns the entry that already covers the target's variable, or makes one. Sharing lets several
// targets in the same array or hash build on each other's staged values. The text matters only for
// sizing an array that does not exist yet.
ReadDataStaging* find_staging(ReadDataTargetBlock* block, const ReadDataTarget& t, const char* text) {
  const int32_t cls = staging_class(t.kind);
  for (ReadDataStaging* s = block->staging; s; s = s->next) {
    if (s->cls == cls && s->owner == t.owner && var_name_matches(s->name, t.name)) return s;
    // An array bound by reference to one already staged shares its private copy, so both
    // targets land in the one storage they share.
    if (cls == 2 && s->cls == 2 && t.array && s->existing && !s->fresh && t.array->store &&
        t.array->store == s->existing->store && (t.array->by_reference || array_has_alias(t.array))) {
      return s;
    }
  }
  auto* s = static_cast<ReadDataStaging*>(mem_calloc(1, sizeof(ReadDataStaging)));
  s->cls = cls;
  s->name = t.name;
  s->owner = t.owner;
  s->number = rt_null_value();
  if (cls == 2) {
    ArrayDesc* existing = t.array;
    auto* copy = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
    var_store_name(copy->name, t.name);
    array_reset_paint(copy);
    const int32_t base = array_option_base();
    // Linked first so that a fatal stop below frees it with the block.
    s->copy = copy;
    s->next = block->staging;
    block->staging = s;
    if (existing) {
      copy->upper_index = existing->upper_index;
      // The copy starts with all the current slots, so elements the statement does not name
      // survive when the copy replaces or overwrites the original.
      array_install_new_storage(copy, existing->upper_index,
                                array_has_storage(existing) ? array_elem_kind(existing) : ElemKind::kU8);
      array_slots_copy(copy, 0, existing, 0, array_slot_count(existing));
      s->used = existing->used_count;
      // In-place writing is ruled out when there is no storage to write into, or when others hold
      // the same storage although this array is neither a reference nor aliased. Moving in new
      // storage then keeps the change from reaching those other holders.
      s->fresh = !array_has_storage(existing) ||
                 (!existing->by_reference && !array_has_alias(existing) && array_storage_holders(existing) > 1);
    } else {
      // A new array gets upper index 256 at least: with base 1, 5 graphemes still give 256, while
      // 300 give 300.
      int64_t upper = static_cast<int64_t>(base) + text_grapheme_count(text) - 1;
      if (upper < 256) upper = 256;
      if (upper > kMaxDimUpperIndex) rt_raise_error(kReadMsgDataArrayOverflow);
      array_install_new_storage(copy, static_cast<int32_t>(upper));
      s->fresh = 1;
    }
    s->existing = existing;
    return s;
  }
  s->next = block->staging;
  block->staging = s;
  return s;
}

void stage_graphemes(ArrayDesc* copy, const char* text, int32_t* used) {
  const int32_t base = array_option_base();
  const int64_t slots = array_slot_count(copy);
  // All slots from base up are zeroed first, so a short text leaves nothing of a longer earlier
  // one behind.
  for (int64_t s = base; s < slots; ++s) array_slot_set_number(copy, s, 0.0);
  int64_t slot = base;
  int32_t stored = 0;
  const char* p = text ? text : "";
  char piece[kMaxGraphemeElementBytes + 1];
  // Text beyond the last slot is dropped without an error, since the array is not enlarged here.
  // With base 1, "abc" fills slots 1 to 3 and sets used to 3.
  while (*p && slot < slots) {
    size_t len = text_grapheme_length(p);
    // A zero length would never advance p, so at least one byte is taken.
    if (len == 0) len = 1;
    if (len > kMaxGraphemeElementBytes) rt_raise_error(kCoreMsgGraphemeTooLarge);
    std::memcpy(piece, p, len);
    piece[len] = '\0';
    array_slot_set_text(copy, slot, piece);
    p += len;
    ++slot;
    ++stored;
  }
  *used = stored;
}
}  // namespace

// Converts and stages one value. Any fatal error, such as a number out of range, comes before a
// variable is changed, because only readdata_targets_commit writes to them.
void readdata_target_assign(ReadDataTargetBlock* block, int32_t i, const char* text) {
  if (!block || i < 0 || i >= kReadDataBlockTargets) rt_raise_error(kReadMsgDataTargetCount);
  ReadDataTarget& t = block->targets[i];
  ReadDataStaging* s = find_staging(block, t, text);
  t.staging = s;
  const char* value = text ? text : "";
  const int32_t base = array_option_base();
  switch (t.kind) {
    case kTargetNumber:
      s->number = readdata_field_number(value);
      break;
    case kTargetString: {
      // Duplicated before the old text is freed, so the entry never holds a freed pointer if the
      // copy fails. When a variable is named twice, the later value wins.
      char* copy = mem_strdup(value);
      mem_free(s->text);
      s->text = copy;
      break;
    }
    case kTargetNumberElem:
      array_slot_set_number(s->copy, t.slot, readdata_field_number(value));
      break;
    case kTargetStringElem:
      array_slot_set_text(s->copy, t.slot, value);
      break;
    case kTargetCharElem: {
      if (!*value && !missing_is_fill()) rt_raise_error(kCoreMsgStringArrayEmpty);
      const size_t len = text_grapheme_length(value);
      // Only the first grapheme of the field is stored, and its size is checked before it is
      // copied into the fixed buffer.
      if (len > kMaxGraphemeElementBytes) rt_raise_error(kCoreMsgGraphemeTooLarge);
      char piece[kMaxGraphemeElementBytes + 1];
      std::memcpy(piece, value, len);
      piece[len] = '\0';
      array_slot_set_text(s->copy, t.slot, piece);
      break;
    }
    case kTargetHashElem: {
      const double x = readdata_field_number(value);
      // A key staged earlier in the statement is reused, so the hash gets one entry per key with
      // the last value, in the place of the first mention.
      ReadDataStaging::HashItem* item = s->items;
      for (; item; item = item->next) {
        if (std::strcmp(item->key, t.key) == 0) break;
      }
      if (!item) {
        item = static_cast<ReadDataStaging::HashItem*>(mem_calloc(1, sizeof(ReadDataStaging::HashItem)));
        item->key = mem_strdup(t.key);
        item->next = s->items;
        s->items = item;
      }
      mem_free(item->text);
      item->text = (*value && rt_is_null(x)) ? mem_strdup(value) : nullptr;
      item->number = x;
      break;
    }
    case kTargetCharArray:
      stage_graphemes(s->copy, value, &s->used);
      break;
    default:
      break;
  }
  if (t.kind == kTargetNumberElem || t.kind == kTargetStringElem || t.kind == kTargetCharElem) {
    // Number of elements from base up to this slot: slot 5 with base 1 covers 5, with base 0 it
    // covers 6.
    const int64_t covered = static_cast<int64_t>(t.slot) - base + 1;
    if (covered > s->used) s->used = static_cast<int32_t>(covered);
  }
}

// Writes each staged variable once, then unlinks and frees the block, so the caller must not use
// the pointer again.
void readdata_targets_commit(ReadDataTargetBlock* block, int32_t count) {
  if (!block) return;
  for (ReadDataStaging* s = block->staging; s; s = s->next) {
    switch (s->cls) {
      case 0:
        var_set_number(s->name, s->number);
        break;
      case 1:
        var_set_string(s->name, s->text ? s->text : "");
        break;
      case 4: {
        // Oldest key first, so the hash's own order follows the statement's.
        ReadDataStaging::HashItem* reversed = nullptr;
        while (s->items) {
          auto* next = s->items->next;
          s->items->next = reversed;
          reversed = s->items;
          s->items = next;
        }
        // The list is hung back on the entry so that free_staging still frees the items.
        s->items = reversed;
        if (!frame_find_hash(s->owner, s->name)) hash_get_or_create(s->owner, s->name);
        for (auto* item = s->items; item; item = item->next) {
          if (item->text) {
            hash_set_string(s->name, item->key, item->text);
          } else {
            hash_set_number(s->name, item->key, item->number);
          }
        }
        break;
      }
      case 2: {
        ArrayDesc* target = s->existing;
        if (!target) {
          // Looked up again because the array may have come into being since the target was set.
          target = frame_find_array(s->owner, s->name);
          if (!target) target = array_get_or_create(s->owner, s->name);
          array_move_storage(target, s->copy);
        } else if (s->fresh) {
          array_move_storage(target, s->copy);
          target->by_reference = 0;
        } else {
          // The storage may be shared with by-reference aliases: write into it in place.
          array_slots_copy(target, 0, s->copy, 0, array_slot_count(s->copy));
        }
        target->used_count = s->used;
        break;
      }
      default:
        break;
    }
  }
  // Targets bound by reference share the staging entry of another array, and the loop above
  // updated only that array's record. Here each target's own record gets its used_count raised,
  // never lowered.
  for (int32_t i = 0; i < count && i < kReadDataBlockTargets; ++i) {
    const ReadDataTarget& t = block->targets[i];
    if ((t.kind == kTargetNumberElem || t.kind == kTargetStringElem || t.kind == kTargetCharElem) && t.array &&
        t.staging && t.staging->used > t.array->used_count) {
      t.array->used_count = t.staging->used;
    }
  }
  unlink(&g_targets, block);
  free_target_block(block);
}

// --- READLINE into variables ------------------------------------------------------------------------------------

ReadLineBatch* readline_batch_new() {
  auto* batch = static_cast<ReadLineBatch*>(mem_calloc(1, sizeof(ReadLineBatch)));
  batch->next = g_batches;
  g_batches = batch;
  return batch;
}

// Must come before the first readline_add_destination, which copies batch->line. The new line is
// read before the old one is freed, so a fatal read leaves the batch intact for cleanup.
void readline_batch_bind(ReadLineBatch* batch, FILE* stream) {
  char* line = readline_from_source(stream);
  mem_free(batch->line);
  batch->line = line;
}

void readline_add_destination(ReadLineBatch* batch, const char* name, int32_t array_flag) {
  ReadLineNode* last = batch->nodes;
  while (last && last->next) last = last->next;
  if (!last || last->count >= kReadDataBlockTargets) {
    auto* node = static_cast<ReadLineNode*>(mem_calloc(1, sizeof(ReadLineNode)));
    if (last) {
      last->next = node;
    } else {
      batch->nodes = node;
    }
    node->block = readdata_targets_new();
    last = node;
  }
  readdata_target_set(last->block, last->count, array_flag ? kTargetCharArray : kTargetString, name, 0.0, nullptr);
  readdata_target_assign(last->block, last->count, batch->line ? batch->line : "");
  // Counted only after both calls have succeeded, so the commit is never given a half-prepared
  // entry.
  ++last->count;
}

void readline_commit(ReadLineBatch* batch) {
  for (ReadLineNode* node = batch->nodes; node; node = node->next) {
    readdata_targets_commit(node->block, node->count);
    // The commit has just freed the block; clearing the pointer keeps free_batch from freeing it
    // again.
    node->block = nullptr;
  }
  unlink(&g_batches, batch);
  free_batch(batch);
}

void readline_into(const char* name, FILE* stream, int32_t array_flag) {
  ReadLineBatch* batch = readline_batch_new();
  readline_batch_bind(batch, stream);
  readline_add_destination(batch, name, array_flag);
  readline_commit(batch);
}

void readline_var_stream(const char* name, FILE* stream) { readline_into(name, stream, 0); }
void readline_array_n(const char* name, int32_t, int32_t n) { readline_into(name, input_source_stream(n), 1); }
void readline_array_stream(const char* name, int32_t, FILE* stream) { readline_into(name, stream, 1); }
// Same naming rule as readdata_var_n: a trailing '$' takes the line as one string, any other name
// takes it as an array of graphemes.
void readline_var_n(const char* name, int32_t n) {
  const size_t len = name ? std::strlen(name) : 0;
  readline_into(name, input_source_stream(n), (len && name[len - 1] == '$') ? 0 : 1);
}
