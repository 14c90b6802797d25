// The layouts PRINT and PRINT$ share, written once for any sink: a sink has
// put(const char* text) for NUL-terminated pieces. BlockSink collects standard-output
// bytes in 4096-byte blocks; BuilderSink appends to a TextBuilder.
#pragma once

#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"

namespace print_walk {

// Standard output in blocks of kBytes: few write(2) calls on an unbuffered terminal.
class BlockSink {
 public:
  static constexpr size_t kBytes = 4096;
  ~BlockSink() { flush(); }
  void put(const char* text) {
    size_t n = std::strlen(text);
    if (n > kBytes - used_) flush();
    if (n >= kBytes) {
      std::fwrite(text, 1, n, stdout);
      return;
    }
    std::memcpy(block_ + used_, text, n);
    used_ += n;
  }
  void flush() {
    if (used_) std::fwrite(block_, 1, used_, stdout);
    used_ = 0;
  }

 private:
  char block_[kBytes];
  size_t used_ = 0;
};

class BuilderSink {
 public:
  void put(const char* text) { text_builder_append(&builder_, text); }
  const char* result() const { return text_builder_result(&builder_); }

 private:
  TextBuilder builder_{};
};

inline bool is_hidden_key(const char* key) {
  return std::strstr(key, ".href") || std::strstr(key, ".src") || std::strstr(key, ".html");
}

template <class Sink>
void put_number(Sink& sink, double value) {
  char text[kNumberTextBytes];
  format_number_printed_into(text, sizeof text, value);
  sink.put(text);
}

// The text unchanged when all its bytes are ASCII, else "{C3,A9}"; null: the NULL text.
template <class Sink>
void put_escaped(Sink& sink, const char* text) {
  if (!text) {
    sink.put(opt_print_null());
    return;
  }
  if (!text_has_non_ascii(text)) {
    sink.put(text);
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  char piece[256];
  size_t used = 0;
  piece[used++] = '{';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (used + 4 >= sizeof piece) {
      piece[used] = 0;
      sink.put(piece);
      used = 0;
    }
    if (p != reinterpret_cast<const unsigned char*>(text)) piece[used++] = ',';
    piece[used++] = kHex[*p >> 4];
    piece[used++] = kHex[*p & 15];
  }
  piece[used++] = '}';
  piece[used] = 0;
  sink.put(piece);
}

// One array element: NULL text, number, or the text (escaped when asked).
template <class Sink>
void put_element(Sink& sink, const ArrayDesc* a, int64_t slot, bool escaped) {
  Value v = array_slot_peek(a, slot);
  if (v.type == kValueText) {
    if (escaped) put_escaped(sink, v.text);
    else sink.put(v.text);
  } else if (rt_is_null(v.number)) {
    sink.put(opt_print_null());
  } else {
    put_number(sink, v.number);
  }
}

// Every element from OPTION BASE to the upper index, the print delimiter between two.
template <class Sink>
void put_array(Sink& sink, const ArrayDesc* a, bool escaped) {
  const int64_t base = array_option_base();
  const char* delimiter = opt_print_delimiter();
  for (int64_t k = base; k <= a->upper_index; ++k) {
    if (k > base) sink.put(delimiter);
    put_element(sink, a, k, escaped);
  }
}

// Sorted "key<delimiter>value" lines with "\n" between two, hidden keys left out.
template <class Sink>
void put_hash(Sink& sink, HashVar* h) {
  if (h->view_stale || !h->sorted_entries) hash_rebuild_sorted_view(h);
  const char* delimiter = opt_print_delimiter();
  bool first = true;
  for (int32_t i = 0; i < h->sorted_count; ++i) {
    const HashEntry* e = h->sorted_entries[i];
    if (!e || is_hidden_key(e->key)) continue;
    if (!first) sink.put("\n");
    first = false;
    sink.put(e->key);
    sink.put(delimiter);
    if (e->value.type == kHashNumber) put_number(sink, e->value.number);
    else sink.put(hash_value_to_text(&e->value));
  }
}

}  // namespace print_walk
