// Element-wise ARRAY() operations over the usable elements of their sources.
#include "runtime/numeric/vectorops.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/bits.h"

namespace {

enum class Word {
  kAdd, kSub, kMul, kDiv, kMod, kLower, kUpper,
  kAnd, kOr, kXor, kShl, kShr, kRol, kRor, kRotate, kBitSet, kBitClr, kBitToggle, kBitTest,
  kUnknown,
};

struct WordEntry {
  const char* text;
  Word word;
};

constexpr WordEntry kWords[] = {
    {"ADD", Word::kAdd},         {"SUB", Word::kSub},         {"MUL", Word::kMul},
    {"DIV", Word::kDiv},         {"MOD", Word::kMod},         {"LOWER_LIMIT", Word::kLower},
    {"UPPER_LIMIT", Word::kUpper}, {"AND", Word::kAnd},       {"OR", Word::kOr},
    {"XOR", Word::kXor},         {"SHL", Word::kShl},         {"SHR", Word::kShr},
    {"ROL", Word::kRol},         {"ROR", Word::kRor},         {"ROTATE", Word::kRotate},
    {"BITSET", Word::kBitSet},   {"BITCLR", Word::kBitClr},   {"BITTOGGLE", Word::kBitToggle},
    {"BITTEST", Word::kBitTest},
};

Word parse_word(const char* w) {
  if (!w) return Word::kUnknown;
  for (const WordEntry& e : kWords) {
    if (std::strcmp(e.text, w) == 0) return e.word;  // exact, byte for byte
  }
  return Word::kUnknown;
}

bool is_bit_word(Word w) { return w >= Word::kAnd && w <= Word::kBitTest; }
bool is_limit_word(Word w) { return w == Word::kLower || w == Word::kUpper; }

int64_t reachable_slots(const ArrayDesc* a) {
  if (!a || !a->elements) return 0;
  int64_t n = static_cast<int64_t>(a->upper_index) + 1;
  return n < a->capacity ? n : a->capacity;
}

const Value* element(const ArrayDesc* a, int64_t i) {
  int64_t slot = static_cast<int64_t>(array_option_base()) + i;
  if (i < 0 || slot < 0 || slot >= reachable_slots(a)) return nullptr;
  return &a->elements[slot];
}

Value* result_slot(ArrayDesc* r, int64_t i) {
  return &r->elements[static_cast<int64_t>(array_option_base()) + i];
}

bool valid(const Value* v) { return v && v->type == kValueNumber && !rt_is_null(v->number); }

double apply(Word w, double x, double y) {
  switch (w) {
    case Word::kAdd: return x + y;
    case Word::kSub: return x - y;
    case Word::kMul: return x * y;
    case Word::kDiv: return y == 0 ? 0.0 : x / y;
    case Word::kMod: return y == 0 ? 0.0 : std::fmod(x, y);
    case Word::kLower: return y > x ? y : x;
    case Word::kUpper: return x > y ? y : x;
    case Word::kAnd: return vec_bit_logic(x, y, 0);
    case Word::kOr: return vec_bit_logic(x, y, 1);
    case Word::kXor: return vec_bit_logic(x, y, 2);
    case Word::kShl: return vec_bit_shift(x, y, true);
    case Word::kShr: return vec_bit_shift(x, y, false);
    case Word::kRol: return vec_bit_rotate_dir(x, y, true);
    case Word::kRor: return vec_bit_rotate_dir(x, y, false);
    case Word::kRotate: return vec_bit_rotate(x, y);
    case Word::kBitSet: return vec_bit_set(x, y);
    case Word::kBitClr: return vec_bit_clear(x, y);
    case Word::kBitToggle: return vec_bit_toggle(x, y);
    case Word::kBitTest: return vec_bit_test(x, y);
    case Word::kUnknown: break;
  }
  rt_raise_error("Unsupported ARRAY() vector operation");
}

void copy_shape(ArrayDesc* r, const ArrayDesc* source) {
  r->width = source->width;
  r->height = source->height;
  r->fft = source->fft;
}

}  // namespace

void create_result_array(ArrayDesc* desc, int32_t n) {
  std::memset(desc, 0, sizeof *desc);
  int64_t base = array_option_base();
  uint64_t slots = static_cast<uint64_t>(base + static_cast<int64_t>(n));
  if (slots > kMaxResultSlots) rt_raise_error("ARRAY() result size overflow");
  if (slots == 0) slots = 1;
  desc->elements = static_cast<Value*>(mem_calloc(static_cast<size_t>(slots), sizeof(Value)));
  desc->capacity = static_cast<int64_t>(slots);
  desc->upper_index = static_cast<int32_t>(base + n - 1);
  desc->used_count = n;
}

ArrayDesc* assign_result_array(const char* target, ArrayDesc* desc) {
  ArrayDesc* t = cmd_dim(target, static_cast<double>(desc->upper_index));
  // The storage DIM just made is replaced by the result's; the record keeps its count.
  int64_t fresh = reachable_slots(t);
  for (int64_t i = 0; i < fresh; ++i) elem_clear(&t->elements[i]);
  mem_free(t->elements);
  t->elements = desc->elements;
  t->capacity = desc->capacity;
  desc->elements = nullptr;
  desc->capacity = 0;
  t->used_count = desc->used_count;
  t->width = desc->width;
  t->height = desc->height;
  t->fft = desc->fft;
  return t;
}

void array_op_scalar(const char* target, const char* word, const char* source, double y) {
  ArrayDesc* src = array_find_or_error(source);
  Word w = parse_word(word);
  int32_t n = pix_usable_element_count(src);
  ArrayDesc r;
  create_result_array(&r, n > 0 ? n : 0);
  for (int32_t i = 0; i < n; ++i) {
    const Value* v = element(src, i);
    Value* out = result_slot(&r, i);
    if (!valid(v)) {
      if (is_bit_word(w)) elem_set_number(out, rt_null_value());
      else if (is_limit_word(w) && v) elem_copy(out, v);
      else elem_set_number(out, 0);
      continue;
    }
    elem_set_number(out, apply(w, v->number, y));
  }
  copy_shape(&r, src);
  assign_result_array(target, &r);
}

void array_op_array(const char* target, const char* word, const char* left, const char* right) {
  ArrayDesc* l = array_find_or_error(left);
  ArrayDesc* rt = array_find_or_error(right);
  Word w = parse_word(word);
  int32_t nl = pix_usable_element_count(l);
  int32_t nr = pix_usable_element_count(rt);
  int32_t n = nl > nr ? nl : nr;
  ArrayDesc r;
  create_result_array(&r, n > 0 ? n : 0);
  bool bit = is_bit_word(w);
  for (int32_t i = 0; i < n; ++i) {
    bool lv = false, rv = false;
    double x = 0, y = 0;
    if (i < nl) {
      const Value* v = element(l, i);
      lv = valid(v);
      if (lv) x = v->number;
    } else {
      lv = !bit;
    }
    if (i < nr) {
      const Value* v = element(rt, i);
      rv = valid(v);
      if (rv) y = v->number;
    } else {
      rv = !bit;
    }
    Value* out = result_slot(&r, i);
    if (lv && rv) {
      elem_set_number(out, apply(w, x, y));
    } else if (bit) {
      elem_set_number(out, rt_null_value());
    } else if (is_limit_word(w) && i < nl) {
      const Value* v = element(l, i);
      if (v) elem_copy(out, v);
    } else {
      elem_set_number(out, 0);
    }
  }
  copy_shape(&r, l);
  assign_result_array(target, &r);
}

void array_op_unary(const char* target, const char* word, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  int32_t n = pix_usable_element_count(src);
  ArrayDesc r;
  create_result_array(&r, n > 0 ? n : 0);
  for (int32_t i = 0; i < n; ++i) {
    const Value* v = element(src, i);
    Value* out = result_slot(&r, i);
    if (!valid(v)) {
      elem_set_number(out, rt_null_value());
      continue;
    }
    if (!word || std::strcmp(word, "NOT") != 0) {
      mem_free(r.elements);  // numbers only so far: nothing else to release
      rt_raise_error("Unsupported ARRAY() unary operation");
    }
    elem_set_number(out, vec_bit_not(v->number));
  }
  copy_shape(&r, src);
  assign_result_array(target, &r);
}

void array_compact_numbers(const char* target, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  int32_t n = pix_usable_element_count(src);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) kept += valid(element(src, i)) ? 1 : 0;
  ArrayDesc r;
  create_result_array(&r, kept);
  int32_t k = 0;
  for (int32_t i = 0; i < n && k < kept; ++i) {
    const Value* v = element(src, i);
    if (valid(v)) elem_set_number(result_slot(&r, k++), v->number);
  }
  copy_shape(&r, src);
  assign_result_array(target, &r);
}
