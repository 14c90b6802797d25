// PRINT of characters, escaped texts, arrays, hashes, elements and slices. The whole-value
// forms go through the shared layouts of print_walk.h into 4096-byte blocks of standard
// output; the text forms build the same layouts in a TextBuilder.
#include "runtime/io/print_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/io/console.h"
#include "runtime/io/print_walk.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/text/strings.h"

namespace {

using print_walk::BlockSink;
using print_walk::BuilderSink;

// Bytes of a hash slice key: a number, or an A1 cell name.
constexpr size_t kSliceKeyBytes = 64;

// Writes one hash value of a slice list: missing entry the NULL text, a number as PRINT
// shows it, any other value its text.
template <class Sink>
void put_hash_value(Sink& sink, HashVar* h, const char* key) {
  // A missing hash is treated like a missing entry, so a key asked of a hash that does not exist
  // still shows the NULL text instead of vanishing from the list.
  HashEntry* e = h ? hash_find_entry(h, key) : nullptr;
  if (!e) {
    sink.put(opt_print_null());
  } else if (e->value.type == kHashNumber) {
    print_walk::put_number(sink, e->value.number);
  } else {
    sink.put(hash_value_to_text(&e->value));
  }
}

// The argument arrays run in parallel: entry i of kinds decides whether keys, second_keys or the
// two numbers at i are read. A null array stands for defaults (index kind, null texts, zeros), so
// a caller passes only the arrays its slices need. One template serves both sinks, which keeps the
// printed and the text form identical.
template <class Sink>
void put_hash_slices(Sink& sink, const char* name, int32_t n, const double* firsts,
                     const double* seconds, const int32_t* kinds, const char* const* keys,
                     const char* const* second_keys) {
  HashVar* h = hash_find(name);
  const int64_t length = h ? hash_numeric_length(h) : 0;
  const int64_t base = array_option_base();
  const char* delimiter = opt_print_delimiter();
  bool first = true;
  // The first flag belongs to the whole list, not to one slice. The delimiter goes out only when
  // another value follows, so a slice that is skipped or selects nothing leaves no doubled or
  // trailing delimiter.
  auto emit = [&](const char* key) {
    if (!first) sink.put(delimiter);
    first = false;
    put_hash_value(sink, h, key);
  };
  // One buffer is reused for every generated key. That works because emit finishes the lookup and
  // the output before the next name overwrites it.
  char key[kSliceKeyBytes];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t kind = kinds ? kinds[i] : kSliceIndex;
    const char* text_a = keys ? keys[i] : nullptr;
    const char* text_b = second_keys ? second_keys[i] : nullptr;
    if (kind == kSliceKey) {
      // A null key is looked up as the empty key, so the slice still yields one value.
      emit(text_a ? text_a : "");
    } else if (kind == kSliceA1) {
      int64_t c0, c1, r0, r1;
      // A range that cannot be parsed is logged and dropped; the remaining slices are still
      // written.
      if (!hash_parse_a1_range(text_a, text_b, &c0, &c1, &r0, &r1)) {
        log_notice_bad_a1_range(name, text_a, text_b);
        continue;
      }
      // Both ends are included and c runs fastest, so one r is finished before the next begins.
      // Cells without an entry appear as the NULL text, which keeps every value at its expected
      // place in the sequence.
      for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) emit(hash_a1_cell_name(c, r, key, sizeof key));
    } else {
      int64_t from = 0, to = 0;
      const double second = seconds ? seconds[i] : 0;
      if (!hash_resolve_slice(length, firsts ? firsts[i] : 0, second, kind, &from, &to)) continue;
      // Positions count from 0 and exclude the end, while the keys follow OPTION BASE. With base
      // 1, from 0 and to 3 read the keys "1", "2" and "3".
      for (int64_t p = from; p < to; ++p) {
        std::snprintf(key, sizeof key, "%lld", static_cast<long long>(p + base));
        emit(key);
      }
    }
  }
}

// Unlike the hash form, a missing array is fatal here, and firsts is read without a null test, so
// it must hold n entries. Null seconds or kinds count as zeros.
template <class Sink>
void put_array_slices(Sink& sink, const char* name, int32_t n, const double* firsts,
                      const double* seconds, const int32_t* kinds) {
  ArrayDesc* a = array_find_or_error(name);
  const int64_t base = array_option_base();
  const char* delimiter = opt_print_delimiter();
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    int64_t lo = 0, hi = 0;
    if (!arrayop_resolve_slice(a, firsts[i], seconds ? seconds[i] : 0, kinds ? kinds[i] : 0, &lo, &hi))
      continue;
    // The resolved range is half open and relative to the base: lo 2 and hi 4 with base 1 write
    // slots 3 and 4.
    for (int64_t p = lo; p < hi; ++p) {
      if (!first) sink.put(delimiter);
      first = false;
      print_walk::put_element(sink, a, base + p, true);
    }
  }
}

// One element as a character: NULL text, the text, CHR of a positive number's floor.
template <class Sink>
void put_element_char(Sink& sink, const ArrayDesc* a, int64_t slot) {
  // Zero and negative numbers match no branch and write nothing, so they leave no gap or
  // placeholder in the output.
  Value v = array_slot_peek(a, slot);
  if (v.type == kValueText) {
    sink.put(v.text);
  } else if (rt_is_null(v.number)) {
    sink.put(opt_print_null());
  } else if (v.number > 0) {
    sink.put(text_char_from_code(std::floor(v.number)));
  }
}

}  // namespace

// The value holds a temporary copy rather than the caller's pointer, and its number is the text's
// length in graphemes, not bytes: the two bytes C3 A9 count as 1. Counting on the copy also covers
// null, which has already become the empty text with length 0.
TaggedValue print_value_from_text(const char* text) {
  TaggedValue v{};
  v.kind = 1;
  v.text = temp_copy_string(text ? text : "");
  v.number = static_cast<double>(text_grapheme_count(v.text));
  return v;
}

// The text pointer is null for this kind, so readers have to look at kind before using text.
TaggedValue print_value_from_number(double number) {
  TaggedValue v{};
  v.kind = 0;
  v.number = number;
  v.text = nullptr;
  return v;
}

// The code is passed on as given; print_char_value does the NULL test and the floor for its
// callers. An empty result returns early, without a flush.
void print_char_code(double code) {
  const char* text = text_char_from_code(code);
  if (!text || !*text) return;
  std::fputs(text, stdout);
  con_flush_if_tty();
}

void print_char_value(double value) {
  // This test comes first so that NULL shows its own text instead of being judged as a number.
  if (rt_is_null(value)) {
    std::fputs(opt_print_null(), stdout);
  } else if (value > 0) {
    print_char_code(std::floor(value));
  }
}

void print_text_escaped(const char* text) {
  BlockSink sink;
  print_walk::put_escaped(sink, text);
}

void print_array_escaped(const char* name) {
  ArrayDesc* a = array_find(name);
  // The fallback runs before a sink exists here, since print_hash makes its own. The hash is then
  // printed in its normal, unescaped form.
  if (!a) {
    print_hash(name);
    return;
  }
  BlockSink sink;
  print_walk::put_array(sink, a, true);
}

void print_array(const char* name) {
  ArrayDesc* a = array_find(name);
  if (!a) {
    print_hash(name);
    return;
  }
  BlockSink sink;
  print_walk::put_array(sink, a, false);
}

void print_array_element(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  BlockSink sink;
  print_walk::put_element(sink, a, array_resolve_index_of(a, index), false);
}

// A missing array prints nothing, whereas print_element_char treats it as fatal. The characters
// follow each other without a delimiter, so an array holding 72 and 105 prints "Hi".
void print_array_chars(const char* name) {
  ArrayDesc* a = array_find(name);
  if (!a) return;
  BlockSink sink;
  for (int64_t k = array_option_base(); k <= a->upper_index; ++k) put_element_char(sink, a, k);
  // The sink gathers output in blocks, so it must hand over what it holds before the terminal
  // flush; in the other order the last characters would not be part of that flush.
  sink.flush();
  con_flush_if_tty();
}

void print_element_char(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  BlockSink sink;
  put_element_char(sink, a, array_resolve_index_of(a, index));
  sink.flush();
  con_flush_if_tty();
}

void print_hash(const char* name) {
  HashVar* h = hash_find(name);
  if (!h) return;
  BlockSink sink;
  print_walk::put_hash(sink, h);
}

void print_hash_element(const char* name, const char* key) {
  HashVar* h = hash_find(name);
  if (!h || !key) return;
  // The key is translated for this hash name before the lookup, and a null result is treated like
  // an absent entry. Absent entries print nothing here, unlike in slices, where they show the NULL
  // text.
  const char* resolved = hash_resolve_args_key(name, key);
  HashEntry* e = resolved ? hash_find_entry(h, resolved) : nullptr;
  if (!e) return;
  if (e->value.type == kHashNumber) print_number(e->value.number);
  else std::fputs(hash_value_to_text(&e->value), stdout);
}

// A missing hash, a null key and an absent entry all give the empty text, so the caller cannot
// tell them from an entry whose text is empty.
const char* text_hash_element(const char* name, const char* key) {
  HashVar* h = hash_find(name);
  HashEntry* e = h && key ? hash_find_entry(h, key) : nullptr;
  if (!e) return "";
  if (e->value.type == kHashNumber) return format_number_as_printed(e->value.number);
  return hash_value_to_text(&e->value);
}

void print_hash_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                       const int32_t* kinds, const char* const* keys, const char* const* second_keys) {
  BlockSink sink;
  put_hash_slices(sink, name, n, firsts, seconds, kinds, keys, second_keys);
}

const char* text_hash_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                             const int32_t* kinds, const char* const* keys,
                             const char* const* second_keys) {
  BuilderSink sink;
  put_hash_slices(sink, name, n, firsts, seconds, kinds, keys, second_keys);
  return sink.result();
}

void print_array_slice(const char* name, double first, double second, int32_t second_is_last) {
  const int32_t kind = second_is_last ? kSliceModeEnd : kSliceModeLength;
  // A single slice is passed as a list of one by taking the addresses of the parameters and the
  // local kind. These live only until this function returns, which is enough because the list is
  // consumed within the call.
  print_array_slices(name, 1, &first, &second, &kind);
}

void print_array_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                        const int32_t* kinds) {
  BlockSink sink;
  put_array_slices(sink, name, n, firsts, seconds, kinds);
}

const char* text_array_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                              const int32_t* kinds) {
  BuilderSink sink;
  put_array_slices(sink, name, n, firsts, seconds, kinds);
  return sink.result();
}
