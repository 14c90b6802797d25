// Element-wise ARRAY() operations over the usable elements of their sources.
#include "runtime/numeric/vectorops.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/bits.h"

namespace {

// Computes a new numeric array from one or two source arrays, element by element. For the scalar
// and two-array forms the operation's text is first turned into a Word, which picks both the
// arithmetic in apply and the treatment of invalid elements. Each operation looks up its sources,
// builds its result in a local descriptor from create_result_array, fills it inside nested slot
// visits that supply the typed element storage, copies the source's shape and ends in
// assign_result_array. That last call must come after all reading, because it re-dimensions the
// target.
enum class Word {
  kAdd, kSub, kMul, kDiv, kMod, kLower, kUpper,
  // The words from kAnd to kBitTest must stay together and in this range, because is_bit_word
  // tests the two ends only. A bit word added outside it would get the arithmetic treatment of
  // invalid elements.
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

// A null or unlisted word gives kUnknown, which is neither a bit word nor a limit word. Case
// counts: "add" is not "ADD".
Word parse_word(const char* w) {
  if (!w) return Word::kUnknown;
  for (const WordEntry& e : kWords) {
    if (std::strcmp(e.text, w) == 0) return e.word;  // exact, byte for byte
  }
  return Word::kUnknown;
}

bool is_bit_word(Word w) { return w >= Word::kAnd && w <= Word::kBitTest; }
bool is_limit_word(Word w) { return w == Word::kLower || w == Word::kUpper; }

// A number that is not NULL, held by an element that exists.
template <class Slot>
bool valid(const Slot* v) {
  // The order of the tests matters: the slot must exist before it is read, and must not be a text
  // before its number is taken.
  return v && !slot_is_text(*v) && !rt_is_null(slot_number(*v));
}

// Callers pass only operands that passed valid, the scalar argument, or the 0 that stands in for
// an element past the end of the shorter array.
double apply(Word w, double x, double y) {
  switch (w) {
    case Word::kAdd: return x + y;
    case Word::kSub: return x - y;
    case Word::kMul: return x * y;
    // A zero divisor gives 0 here and in MOD, so neither an infinity nor a NaN gets into the
    // result that way.
    case Word::kDiv: return y == 0 ? 0.0 : x / y;
    case Word::kMod: return y == 0 ? 0.0 : std::fmod(x, y);
    // The lower limit is the larger of the two values and the upper limit the smaller: for x = 3
    // and y = 5, LOWER_LIMIT gives 5 and UPPER_LIMIT gives 3.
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
  rt_raise_error(kArrayMsgVectorOp);
}

void copy_shape(ArrayDesc* r, const ArrayDesc* source) {
  r->width = source->width;
  r->height = source->height;
  r->fft = source->fft;
}

}  // namespace

// Slots below OPTION BASE are reserved too, so elements can be addressed directly as base + i.
// With base 1 and n = 3 there are 4 slots, upper_index is 3 and used_count is 3.
void create_result_array(ArrayDesc* desc, int32_t n) {
  std::memset(desc, 0, sizeof *desc);
  int64_t base = array_option_base();
  uint64_t slots = static_cast<uint64_t>(base + static_cast<int64_t>(n));
  // The sum is unsigned by now, so a negative one would appear as a huge number and be refused
  // here as well.
  if (slots > kMaxResultSlots) rt_raise_error(kArrayMsgResultOverflow);
  // Base 0 with no elements would ask for no storage at all; one slot is reserved instead, while
  // used_count stays 0.
  if (slots == 0) slots = 1;
  array_reserve_slots(desc, static_cast<int64_t>(slots), kArrayMsgResultOverflow);
  desc->upper_index = static_cast<int32_t>(base + n - 1);
  desc->used_count = n;
}

// Takes the storage out of desc, so the caller has nothing left to release. The shape fields are
// set separately, after the move.
ArrayDesc* assign_result_array(const char* target, ArrayDesc* desc) {
  ArrayDesc* t = cmd_dim(target, static_cast<double>(desc->upper_index));
  // The storage DIM just made is replaced by the result's.
  array_move_storage(t, desc);
  t->width = desc->width;
  t->height = desc->height;
  t->fft = desc->fft;
  return t;
}

// Applies the word with y as the right operand of every valid element. For a source of 5, a text
// and NULL, ADD 2 gives 7, 0, 0; a bit word gives NULL for the last two; a limit word leaves those
// two as they were.
void array_op_scalar(const char* target, const char* word, const char* source, double y) {
  ArrayDesc* src = array_find_or_error(source);
  Word w = parse_word(word);
  int32_t n = pix_usable_element_count(src);
  ArrayDesc r;
  create_result_array(&r, n > 0 ? n : 0);
  const int64_t base = array_option_base();
  // Results are any numbers; a limit word keeps an invalid element as it is (a text too).
  const ElemKind need = is_limit_word(w) ? elem_kind_max(ElemKind::kF64, array_elem_kind(src)) : ElemKind::kF64;
  array_visit_slots_mut(&r, need, [&](auto out) {
    array_visit_slots(src, [&](auto in) {
      for (int32_t i = 0; i < n; ++i) {
        const auto* v = span_slot(in, base + i);
        auto& o = out.slots[base + i];
        if (!valid(v)) {
          if (is_bit_word(w)) {
            slot_set_number(o, rt_null_value());
          } else if (is_limit_word(w) && v) {
            const Value kept = array_slot_peek(src, base + i);
            array_slot_set_value(&r, base + i, &kept);
          } else {
            slot_set_number(o, 0);
          }
          continue;
        }
        slot_set_number(o, apply(w, slot_number(*v), y));
      }
    });
  });
  // The shape is read before the target is dimensioned, because the target may be this very
  // source.
  copy_shape(&r, src);
  assign_result_array(target, &r);
}

// The result is as long as the longer source. Past the end of the shorter one, arithmetic and
// limit words read 0, while bit words give NULL: {1,2,3} ADD {10} is {11,2,3}, and {1,2,3} AND
// {10} has NULL in its last two places. The shape comes from the left source in either case.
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
  const int64_t base = array_option_base();
  // Results are any numbers; a limit word keeps an invalid left element as it is.
  const ElemKind need = is_limit_word(w) ? elem_kind_max(ElemKind::kF64, array_elem_kind(l)) : ElemKind::kF64;
  array_visit_slots_mut(&r, need, [&](auto out) {
    array_visit_slots(l, [&](auto ls) {
      array_visit_slots(rt, [&](auto rs) {
        for (int32_t i = 0; i < n; ++i) {
          bool lv = false, rv = false;
          double x = 0, y = 0;
          if (i < nl) {
            const auto* v = span_slot(ls, base + i);
            lv = valid(v);
            if (lv) x = slot_number(*v);
          } else {
            // x is still 0 here, so marking it valid makes the missing element act as a zero,
            // except for bit words.
            lv = !bit;
          }
          if (i < nr) {
            const auto* v = span_slot(rs, base + i);
            rv = valid(v);
            if (rv) y = slot_number(*v);
          } else {
            rv = !bit;
          }
          auto& o = out.slots[base + i];
          if (lv && rv) {
            slot_set_number(o, apply(w, x, y));
          } else if (bit) {
            slot_set_number(o, rt_null_value());
          } else if (is_limit_word(w) && i < nl) {
            // When the left element does not exist, the result slot is left with the zero it was
            // created with.
            if (span_slot(ls, base + i)) {
              const Value kept = array_slot_peek(l, base + i);
              array_slot_set_value(&r, base + i, &kept);
            }
          } else {
            slot_set_number(o, 0);
          }
        }
      });
    });
  });
  copy_shape(&r, l);
  assign_result_array(target, &r);
}

// NULL and text elements become NULL before the word is looked at. The first valid element then
// decides: NOT goes on, and another word, or a null one, stops the loop.
void array_op_unary(const char* target, const char* word, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  int32_t n = pix_usable_element_count(src);
  ArrayDesc r;
  create_result_array(&r, n > 0 ? n : 0);
  const int64_t base = array_option_base();
  const bool is_not = word && std::strcmp(word, "NOT") == 0;
  const bool done = array_visit_slots_mut(&r, ElemKind::kF64, [&](auto out) {
    return array_visit_slots(src, [&](auto in) {
      for (int32_t i = 0; i < n; ++i) {
        const auto* v = span_slot(in, base + i);
        auto& o = out.slots[base + i];
        if (!valid(v)) {
          slot_set_number(o, rt_null_value());
          continue;
        }
        // The false travels out through both visits, so that the scratch array can be released
        // before the error is raised.
        if (!is_not) return false;
        slot_set_number(o, vec_bit_not(slot_number(*v)));
      }
      return true;
    });
  });
  if (!done) {
    array_release(&r);  // numbers only so far: nothing else to release
    rt_raise_error(kArrayMsgUnaryOp);
  }
  copy_shape(&r, src);
  assign_result_array(target, &r);
}

// Works in two passes, so that the result can be created at its exact size: the first counts the
// valid numbers, the second copies them in order. A source of 4, a text, 7 and NULL gives 4, 7.
void array_compact_numbers(const char* target, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  int32_t n = pix_usable_element_count(src);
  const int64_t base = array_option_base();
  int32_t kept = array_visit_slots(src, [&](auto in) {
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) k += valid(span_slot(in, base + i)) ? 1 : 0;
    return k;
  });
  ArrayDesc r;
  create_result_array(&r, kept);
  array_visit_slots_mut(&r, ElemKind::kF64, [&](auto out) {
    array_visit_slots(src, [&](auto in) {
      int32_t k = 0;
      for (int32_t i = 0; i < n && k < kept; ++i) {
        const auto* v = span_slot(in, base + i);
        // k moves on only when a number is stored, which closes the gaps left by skipped elements.
        if (valid(v)) slot_set_number(out.slots[base + k++], slot_number(*v));
      }
    });
  });
  copy_shape(&r, src);
  assign_result_array(target, &r);
}
