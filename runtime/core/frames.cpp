// Variable frames and scalars: the frame chain, the name rules, scalar reads and writes.
// Lookups are linear scans of short per-frame lists, newest record first, allocation-free.
#include "runtime/core/frames.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"

// Moves when the current frame changes, a frame is freed, a numeric scalar is created or
// var_scope_changed is called. A numeric record found by name can be reused only while this number
// stays the same. Counting starts at 1, so a saved 0 differs from it.
uint64_t frames_detail::scope_epoch = 1;

namespace {

// Innermost frame of the chain. Reads of plain names start here and go outwards through outer;
// writes of plain names stay in this frame.
VarFrame* g_current = nullptr;

// Every change that can make a name resolve to another record moves the epoch.
void scope_changed() { ++frames_detail::scope_epoch; }
// Kept by callers through frame_set_count; frame_new and frame_free do not touch it, and only
// frame_free_all resets it.
int32_t g_frame_count = 0;

// Allows one '@', then one '_', and then needs a letter or another '_': "@_x" passes, while "_1",
// "@1" and a lone "_" fail. Later bytes are not looked at.
bool first_byte_rule(const char* name) {
  const char* p = name;
  if (*p == '@') ++p;
  if (*p == '_') ++p;
  unsigned char c = static_cast<unsigned char>(*p);
  return ascii_is_letter(c) || c == '_';
}

// The five system numbers a program may write.
const char* const kWritableSystemNumbers[] = {"__ARRAY_INDEX", "__ARRAY_PATTERN_INDEX",
                                              "__ARRAY_PATTERN_LEN", "__ARRAY_X", "__ARRAY_Y"};

bool is_writable_system_number(const char* name) {
  for (const char* w : kWritableSystemNumbers) {
    if (std::strcmp(name, w) == 0) return true;
  }
  return false;
}

VarFrame* require_current() {
  if (!g_current) rt_raise_error(kCoreMsgNoFrame);
  return g_current;
}

// Picks the only frame a write may touch: the outermost for '@' names, the current one for the
// rest. Raises an error instead of returning null.
VarFrame* write_frame_for(const char* name) {
  VarFrame* f = (name[0] == '@') ? frame_global() : g_current;
  if (!f) rt_raise_error(kCoreMsgNoFrame);
  return f;
}

}  // namespace

void var_scope_changed() { scope_changed(); }

// --- Name rules -----------------------------------------------------------------------

bool var_is_system_name(const char* name) { return name && name[0] == '_' && name[1] == '_'; }

// The '@' is skipped first, so "_PI" and "@_PI" are both constants. The result is stored in
// constant_flag when a record is created.
bool var_is_constant_name(const char* name) {
  if (!name) return false;
  const char* p = name[0] == '@' ? name + 1 : name;
  return *p == '_';
}

bool var_is_return_register(const char* name) {
  static const char kReg[] = "RETURN_REG";
  if (!name) return false;
  size_t i = 0;
  for (; kReg[i]; ++i) {
    // Letter case is ignored. A shorter name fails here at its terminator, so the loop does not
    // read past its end; a longer one fails the test after the loop.
    if (ascii_upper(name[i]) != kReg[i]) return false;
  }
  return name[i] == 0;
}

void var_check_scalar_name(const char* name) {
  if (!name || !name[0]) rt_raise_error(kCoreMsgInvalidScalarName);
  // These names have no first-byte test; callers that treat them specially do so after this check.
  if (var_is_system_name(name) || var_is_return_register(name)) return;
  if (!first_byte_rule(name)) rt_raise_error(kCoreMsgInvalidScalarName);
}

void var_check_array_name(const char* name) {
  if (!name || !name[0] || !first_byte_rule(name)) rt_raise_error(kCoreMsgInvalidArrayName);
}

bool var_name_matches(const char* stored, const char* name) {
  // Both sides count only their first kMaxNameBytes bytes, so a long name finds the
  // record it created.
  for (size_t i = 0; i < kMaxNameBytes; ++i) {
    if (stored[i] != name[i]) return false;
    if (stored[i] == 0) return true;
  }
  // Reached when all kMaxNameBytes bytes agree. Two long names that differ only after that point
  // therefore share one record.
  return stored[kMaxNameBytes] == 0;
}

// dst needs room for kMaxNameBytes + 1 bytes. Longer names are cut here, and var_name_matches
// compares under the same limit.
void var_store_name(char* dst, const char* name) {
  size_t n = 0;
  while (n < kMaxNameBytes && name[n]) ++n;
  std::memcpy(dst, name, n);
  dst[n] = 0;
}

// --- Frames ---------------------------------------------------------------------------

namespace {

// Lookup cache for numeric scalars. Compiled statements name a variable by the same
// literal on every pass, so (frame, name pointer) finds its record without walking the
// frame's list. A hit is confirmed by the stored name; the whole cache is dropped when
// any frame is freed, so no entry outlives its record. Trivially destructible on purpose.
struct NumberCacheEntry {
  const VarFrame* frame;
  const char* name;
  NumericScalar* scalar;
};
// Must be a power of two, because number_cache_slot masks with this value minus one.
constexpr size_t kNumberCacheSlots = 256;
NumberCacheEntry g_number_cache[kNumberCacheSlots];

// Mixes both pointers and folds higher bits into the low ones: a key of 0x1200 becomes 0x1209 and
// lands in slot 9. Pairs that share a slot simply replace each other.
size_t number_cache_slot(const VarFrame* frame, const char* name) {
  auto key = reinterpret_cast<uintptr_t>(name) ^ (reinterpret_cast<uintptr_t>(frame) >> 4);
  return (key ^ (key >> 9)) & (kNumberCacheSlots - 1);
}

void number_cache_clear() { std::memset(g_number_cache, 0, sizeof g_number_cache); }

// The cached record of name in frame, or none; never walks the list. A record only ever
// exists under a name that passed the scalar-name check and is no system or return-register
// name, so a hit needs neither test again.
NumericScalar* number_cache_probe(const VarFrame* frame, const char* name) {
  const NumberCacheEntry& slot = g_number_cache[number_cache_slot(frame, name)];
  // A cleared entry has a null frame, so the test of frame itself keeps a null frame from matching
  // it and reading through a null scalar. The name comparison comes last because the same address
  // may hold other text by now.
  if (slot.frame == frame && slot.name == name && frame && var_name_matches(slot.scalar->name, name)) {
    return slot.scalar;
  }
  return nullptr;
}

}  // namespace

// Only links the new frame to outer. It is not searched until frame_set_current makes it current.
VarFrame* frame_new(VarFrame* outer) {
  auto* f = static_cast<VarFrame*>(mem_calloc(1, sizeof(VarFrame)));
  f->return_reg.type = kValueNumber;
  // Zeroed memory would make the register read as the number 0; an unset register has to read as
  // null.
  f->return_reg.number = rt_null_value();
  f->outer = outer;
  return f;
}

// Releases the frame with its scalars, arrays, hashes, loop and iteration lists and return
// register. It does not unlink the frame, so the caller must already have moved the current frame
// elsewhere, as frame_free_all does.
void frame_free(VarFrame* frame) {
  if (!frame) return;
  // Done before the first record goes, since cache entries hold bare pointers to numeric records.
  number_cache_clear();
  scope_changed();
  for (NumericScalar* n = frame->numbers; n;) {
    NumericScalar* next = n->next;
    mem_free(n);
    n = next;
  }
  for (StringScalar* s = frame->strings; s;) {
    StringScalar* next = s->next;
    mem_free(s->text);
    mem_free(s);
    s = next;
  }
  // The scalar lists are emptied before the other destroy functions run, so the frame no longer
  // points to freed records while they work.
  frame->numbers = nullptr;
  frame->strings = nullptr;
  if (frame->arrays) array_destroy_list(frame->arrays);
  if (frame->hashes) hash_destroy_list(frame->hashes);
  if (frame->loops) loop_state_free_list(frame->loops);
  if (frame->forins) forin_state_free_list(frame->forins);
  frame->arrays = nullptr;
  frame->hashes = nullptr;
  frame->loops = nullptr;
  frame->forins = nullptr;
  // The register may hold a value of its own, which has to be released before the frame that
  // contains it.
  elem_clear(&frame->return_reg);
  mem_free(frame);
}

void frame_free_all() {
  while (g_current) {
    VarFrame* outer = g_current->outer;
    VarFrame* f = g_current;
    // Unlink first: a fatal error raised while freeing must not see a half-freed frame.
    g_current = outer;
    frame_free(f);
  }
  g_frame_count = 0;
}

VarFrame* frame_current() { return g_current; }
void frame_set_current(VarFrame* frame) {
  // Setting the same frame again leaves name lookup unchanged, so the epoch stays and saved
  // lookups remain usable.
  if (frame != g_current) scope_changed();
  g_current = frame;
}
int32_t frame_count() { return g_frame_count; }
void frame_set_count(int32_t count) { g_frame_count = count; }

// Walks to the outermost frame, which is where '@' names live. Null when there is no frame at all.
VarFrame* frame_global() {
  VarFrame* f = g_current;
  if (!f) return nullptr;
  while (f->outer) f = f->outer;
  return f;
}

VarFrame* frame_select_for_name(const char* name) {
  if (name && name[0] == '@') return frame_global();
  return g_current;
}

// Searches this frame alone. A hit from the list fills the cache slot; a miss is not remembered,
// so the list is walked again next time.
NumericScalar* frame_find_number(VarFrame* frame, const char* name) {
  if (!frame || !name) return nullptr;
  NumberCacheEntry& slot = g_number_cache[number_cache_slot(frame, name)];
  // A cached record stays right for this frame, because creation looks for the name first and so
  // never adds a second record for it.
  if (slot.frame == frame && slot.name == name && var_name_matches(slot.scalar->name, name)) return slot.scalar;
  for (NumericScalar* n = frame->numbers; n; n = n->next) {
    if (var_name_matches(n->name, name)) {
      slot = {frame, name, n};
      return n;
    }
  }
  return nullptr;
}

StringScalar* frame_find_string(VarFrame* frame, const char* name) {
  if (!frame || !name) return nullptr;
  for (StringScalar* s = frame->strings; s; s = s->next) {
    if (var_name_matches(s->name, name)) return s;
  }
  return nullptr;
}

// The nearest frame wins, so an inner variable hides an outer one of the same name.
NumericScalar* frame_chain_find_number(VarFrame* frame, const char* name) {
  for (VarFrame* f = frame; f; f = f->outer) {
    if (NumericScalar* n = frame_find_number(f, name)) return n;
  }
  return nullptr;
}

StringScalar* frame_chain_find_string(VarFrame* frame, const char* name) {
  for (VarFrame* f = frame; f; f = f->outer) {
    if (StringScalar* s = frame_find_string(f, name)) return s;
  }
  return nullptr;
}

// A new record starts as null, not as 0, and goes to the head of the list. The lookup before
// creation keeps each name unique within its frame.
NumericScalar* var_number_get_or_create(VarFrame* frame, const char* name) {
  var_check_scalar_name(name);
  if (!frame) rt_raise_error(kCoreMsgNoFrame);
  if (NumericScalar* n = frame_find_number(frame, name)) return n;
  auto* n = static_cast<NumericScalar*>(mem_calloc(1, sizeof(NumericScalar)));
  var_store_name(n->name, name);
  n->value = 0.0;
  n->null_flag = 1;
  // The flag is set at creation, before a value is stored. var_set_number therefore tests it only
  // on a record that already existed, which lets a constant take its first value.
  n->constant_flag = var_is_constant_name(name) ? 1 : 0;
  n->next = frame->numbers;
  frame->numbers = n;
  // The new record may hide one of the same name in an outer frame, so saved lookups must be made
  // again.
  scope_changed();
  return n;
}

// A new string has a null text, which var_get_string reports as not found until a text is stored.
StringScalar* var_string_get_or_create(VarFrame* frame, const char* name) {
  var_check_scalar_name(name);
  if (!frame) rt_raise_error(kCoreMsgNoFrame);
  if (StringScalar* s = frame_find_string(frame, name)) return s;
  auto* s = static_cast<StringScalar*>(mem_calloc(1, sizeof(StringScalar)));
  var_store_name(s->name, name);
  s->constant_flag = var_is_constant_name(name) ? 1 : 0;
  s->next = frame->strings;
  frame->strings = s;
  return s;
}

ArrayDesc* frame_find_array(VarFrame* frame, const char* name) {
  if (!frame || !name) return nullptr;
  for (ArrayDesc* a = frame->arrays; a; a = a->next) {
    if (var_name_matches(a->name, name)) return a;
  }
  return nullptr;
}

HashVar* frame_find_hash(VarFrame* frame, const char* name) {
  if (!frame || !name) return nullptr;
  for (HashVar* h = frame->hashes; h; h = h->next) {
    if (var_name_matches(h->name, name)) return h;
  }
  return nullptr;
}

ArrayDesc* frame_chain_find_array(VarFrame* frame, const char* name) {
  for (VarFrame* f = frame; f; f = f->outer) {
    if (ArrayDesc* a = frame_find_array(f, name)) return a;
  }
  return nullptr;
}

// Falls back to the current frame when no frame has the array, so the result does not prove that
// it exists. For '@' names the global frame is returned without a search.
VarFrame* frame_find_array_owner(const char* name) {
  if (name && name[0] == '@') return frame_global();
  for (VarFrame* f = g_current; f; f = f->outer) {
    if (frame_find_array(f, name)) return f;
  }
  return g_current;
}

// Follows the same rule as frame_find_array_owner, including the fallback to the current frame.
VarFrame* frame_find_hash_owner(const char* name) {
  if (name && name[0] == '@') return frame_global();
  for (VarFrame* f = g_current; f; f = f->outer) {
    if (frame_find_hash(f, name)) return f;
  }
  return g_current;
}

// --- Scalars --------------------------------------------------------------------------

double var_get_number(const char* name) {
  if (name) {
    // The frame a read searches first: the global one for '@' names, else the current.
    if (NumericScalar* n = number_cache_probe(name[0] == '@' ? frame_global() : g_current, name)) {
      return var_number_value(n);
    }
  }
  var_check_scalar_name(name);
  if (var_is_system_name(name)) return sysconst_get_number(name);
  if (var_is_return_register(name)) return elem_to_number(&require_current()->return_reg);
  NumericScalar* n = (name[0] == '@') ? frame_find_number(frame_global(), name)
                                      : frame_chain_find_number(g_current, name);
  // An undefined number reads as null and raises no error, unlike a string, and the read creates
  // no record.
  if (!n || n->null_flag) return rt_null_value();
  return n->value;
}

void var_set_number(const char* name, double value) {
  if (name) {
    if (NumericScalar* n = number_cache_probe(name[0] == '@' ? frame_global() : g_current, name)) {
      if (n->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
      var_number_store(n, value);
      return;
    }
  }
  // System names and the return register have no numeric record to write here, so both are handled
  // before a frame is chosen.
  var_check_scalar_name(name);
  if (var_is_system_name(name)) {
    if (!is_writable_system_number(name)) rt_raise_error(kCoreMsgReadOnlyConstant);
    sysconst_set_array_number(name, value);
    return;
  }
  if (var_is_return_register(name)) {
    elem_set_number(&require_current()->return_reg, value);
    return;
  }
  // Only the write frame is searched. If an outer frame has X = 1 and the current one has no X,
  // storing 5 creates a new X here and the outer one keeps 1.
  VarFrame* f = write_frame_for(name);
  NumericScalar* n = frame_find_number(f, name);
  // Tested before creation, so the first store to "_PI" succeeds and the second raises the error.
  if (n && n->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  if (!n) n = var_number_get_or_create(f, name);
  var_number_store(n, value);
}

// The two targets below answer exactly what the slow paths of var_get_number and
// var_set_number would find, and none wherever those do anything else.
namespace {
bool is_plain_scalar_name(const char* name) {
  return name && name[0] && first_byte_rule(name) && !var_is_system_name(name) && !var_is_return_register(name);
}
}  // namespace

// Returns null where var_get_number would raise an error, use a system value or find nothing. A
// record it does return may still have null_flag set.
NumericScalar* var_number_read_target(const char* name) {
  if (!is_plain_scalar_name(name)) return nullptr;
  return name[0] == '@' ? frame_find_number(frame_global(), name) : frame_chain_find_number(g_current, name);
}

// Looks only in the write frame and returns null for a missing record or a constant. Creating the
// record or raising the error is left to var_set_number.
NumericScalar* var_number_write_target(const char* name) {
  if (!is_plain_scalar_name(name)) return nullptr;
  VarFrame* f = name[0] == '@' ? frame_global() : g_current;
  NumericScalar* n = frame_find_number(f, name);
  return (n && !n->constant_flag) ? n : nullptr;
}

// The returned text still belongs to the variable: the next var_set_string on that variable frees
// it, and so does freeing its frame.
const char* var_get_string(const char* name) {
  var_check_scalar_name(name);
  if (var_is_system_name(name)) return var_get_string_constant(name);
  StringScalar* s = (name[0] == '@') ? frame_find_string(frame_global(), name)
                                     : frame_chain_find_string(g_current, name);
  if (!s || !s->text) rt_raise_error(kCoreMsgStringNotFound);
  return s->text;
}

void var_set_string(const char* name, const char* text) {
  (void)text_length_checked(text);
  var_check_scalar_name(name);
  if (var_is_system_name(name)) rt_raise_error(kCoreMsgReadOnlyConstant);
  VarFrame* f = write_frame_for(name);
  // As with numbers, an existing constant is refused, while a new one is created and takes its
  // first text.
  StringScalar* s = frame_find_string(f, name);
  if (s && s->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  if (!s) s = var_string_get_or_create(f, name);
  // Copy before freeing: the new text may be the old one or part of it.
  char* copy = text ? mem_strdup(text) : nullptr;
  // A null text leaves the variable without a value, so a later read raises the not-found error.
  mem_free(s->text);
  s->text = copy;
}

// Makes the setters' checks without storing or creating anything. is_string chooses the list, as a
// number and a string of the same name are separate records. System names are all refused here,
// including the five that var_set_number accepts.
void var_check_writable(const char* name, int is_string) {
  var_check_scalar_name(name);
  if (var_is_system_name(name)) rt_raise_error(kCoreMsgReadOnlyConstant);
  VarFrame* f = write_frame_for(name);
  if (is_string) {
    StringScalar* s = frame_find_string(f, name);
    if (s && s->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  } else {
    NumericScalar* n = frame_find_number(f, name);
    if (n && n->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  }
}

void var_swap_number(const char* a, const char* b) {
  // Equal names return before the checks, so nothing is created and a constant swapped with itself
  // raises no error.
  if (a && b && std::strcmp(a, b) == 0) return;
  var_check_scalar_name(a);
  var_check_scalar_name(b);
  // A missing variable is created as null and takes part in the swap: with a = 3 and b undefined,
  // a ends as null and b as 3.
  NumericScalar* na = var_number_get_or_create(write_frame_for(a), a);
  NumericScalar* nb = var_number_get_or_create(write_frame_for(b), b);
  if (na->constant_flag || nb->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  double v = na->value;
  // The null flag has to travel with the value; otherwise a null would arrive as a plain number.
  int32_t nf = na->null_flag;
  na->value = nb->value;
  na->null_flag = nb->null_flag;
  nb->value = v;
  nb->null_flag = nf;
}

void var_swap_string(const char* a, const char* b) {
  if (a && b && std::strcmp(a, b) == 0) return;
  var_check_scalar_name(a);
  var_check_scalar_name(b);
  StringScalar* sa = var_string_get_or_create(write_frame_for(a), a);
  StringScalar* sb = var_string_get_or_create(write_frame_for(b), b);
  if (sa->constant_flag || sb->constant_flag) rt_raise_error(kCoreMsgConstantReassigned);
  // Only the pointers change places, so nothing is copied or freed and each record owns the text
  // it receives. A variable without a value passes its null on to the other.
  char* t = sa->text;
  sa->text = sb->text;
  sb->text = t;
}
