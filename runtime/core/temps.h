// Short-lived result storage of the text functions: statement temporaries (a chain of
// blocks freed in one sweep before every statement), result rings (per-function static
// buffers used in turn) and text builders (growable texts kept in statement temporaries).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/text.h"

// Largest payload of one statement temporary: 64 MiB of text plus its terminator.
inline constexpr uint64_t kMaxTempBytes = kMaxTextBytes + 1;
// Size of the temporary that temp_copy_short_string makes; a text must be shorter.
inline constexpr size_t kShortTempBytes = 8192;

// One block of the chain: the link to the block allocated before it, then the payload.
// The header is padded to 16 bytes so every payload is aligned for any scalar type.
struct StatementTemp {
  alignas(16) StatementTemp* link;
};

// Allocates a statement temporary with room for n payload bytes and returns the payload.
// It stays valid until the next temp_free_all. n above kMaxTempBytes is the fatal
// "Text input exceeds 64 MiB limit".
void* temp_alloc(uint64_t n);
// Frees every statement temporary. Called by the statement loop before each statement and
// at exit; does nothing (and allocates nothing) when the chain is empty, which is answered
// inline: compiled statements call it on entry.
namespace temps_detail {
extern StatementTemp* head;
void free_chain();
}  // namespace temps_detail
inline void temp_free_all() {
  if (temps_detail::head != nullptr) temps_detail::free_chain();
}
// Number of blocks currently on the chain (diagnostics and tests).
uint64_t temp_block_count();

// Copy of text (null reads as the empty text) in a new statement temporary; a text over
// 64 MiB is the fatal "Text input exceeds 64 MiB limit".
char* temp_copy_string(const char* text);
// Copy of text in a new kShortTempBytes statement temporary; a text of kShortTempBytes
// bytes or more is the fatal "Temporary string too long / 【文字列処理】一時文字列が長すぎます。".
char* temp_copy_short_string(const char* text);

// Growable buffers that become statement temporaries once finished: the buffer keeps room
// for the chain link in front of its payload, so adopting it onto the chain copies nothing.
// temp_buffer_new/resize give a payload of capacity bytes (capacity at most kMaxTempBytes,
// else the same fatal as temp_alloc); temp_buffer_adopt pushes the finished buffer onto the
// chain and returns its payload; temp_buffer_discard frees a buffer that was never adopted.
char* temp_buffer_new(uint64_t capacity);
char* temp_buffer_resize(char* payload, uint64_t capacity);
char* temp_buffer_adopt(char* payload);
void temp_buffer_discard(char* payload);

// A function's result ring: Count static slots of Bytes each, used in turn. A result holds
// at most Bytes - 1 bytes and stays valid until the same function has been called Count
// more times. Declare one as a function-local static; its index starts at 0 and is never
// reset.
template <int Count, size_t Bytes>
struct ResultRing {
  static constexpr int kCount = Count;
  static constexpr size_t kBytes = Bytes;
  char slots[Count][Bytes];
  int index;
  // The slot for this call; the index advances modulo Count.
  char* next() {
    char* slot = slots[index];
    index = (index + 1) % Count;
    return slot;
  }
};

// The ring sizes of the text functions.
using NumberTextRing = ResultRing<16, 128>;   // format_number_ring
using CharRing = ResultRing<8, 16>;           // text_char_from_code (CHR)
using TextRing = ResultRing<8, 8192>;         // text_left/right/mid/slice, replace, repeat,
                                              // lower/upper, trims, shuffles, hash_entry_line
using HashRegexRing = ResultRing<8, 32768>;   // hash_regex_text

// A text being built by appending, held in statement temporaries. Start it zeroed
// (TextBuilder b{};); it is never released explicitly.
struct TextBuilder {
  char* data;         // the text so far, NUL-terminated; null before the first append
  uint64_t length;    // bytes used
  uint64_t capacity;  // bytes of data; 0 until the first append
};

// Appends text (null appends nothing). The capacity starts at 256 and doubles; a result
// beyond 64 MiB is the fatal "PRINT$ result exceeds 64 MiB limit". Returns the buffer.
char* text_builder_append(TextBuilder* builder, const char* text);
// Appends the number as PRINT shows it ("%.15g", "NULL" for NULL).
char* text_builder_append_number(TextBuilder* builder, double value);
// The built text, or the empty text when nothing was appended.
const char* text_builder_result(const TextBuilder* builder);
