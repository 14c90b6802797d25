// Statement temporaries, kept as a singly linked chain of tracked blocks whose head is the
// most recent one, and the text builder that grows inside them.
#include "runtime/core/temps.h"

#include <cstring>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/text.h"

namespace {

// Hands out memory that lives until the statement's temporaries are freed. Each block is a
// StatementTemp header followed directly by its payload, and callers see only the payload.
// temp_alloc links a block into the chain at once, whereas temp_buffer_new leaves it unlinked, so
// its caller must end with temp_buffer_adopt or temp_buffer_discard. The text builder takes its
// storage from the chain and therefore needs no release of its own.
constexpr uint64_t kBuilderFirstCapacity = 256;
constexpr uint64_t kBuilderJumpThreshold = 33554432;  // past 32 MiB jump to the maximum

StatementTemp*& g_temp_head = temps_detail::head;
uint64_t g_temp_count = 0;

// Valid only for the exact pointer handed out as payload; an address inside the text would yield a
// false header.
inline StatementTemp* block_of(char* payload) {
  return reinterpret_cast<StatementTemp*>(payload - sizeof(StatementTemp));
}
inline char* payload_of(StatementTemp* block) { return reinterpret_cast<char*>(block) + sizeof(StatementTemp); }

// The size is checked before the header is added, and the block is returned unlinked.
StatementTemp* new_block(uint64_t n) {
  if (n > kMaxTempBytes) rt_raise_error(kCoreMsgTextInputTooLong);
  auto* block = static_cast<StatementTemp*>(mem_alloc(sizeof(StatementTemp) + static_cast<size_t>(n)));
  block->link = nullptr;
  return block;
}

void push_block(StatementTemp* block) {
  block->link = g_temp_head;
  g_temp_head = block;
  ++g_temp_count;
}

}  // namespace

void* temp_alloc(uint64_t n) {
  StatementTemp* block = new_block(n);
  push_block(block);
  return payload_of(block);
}

StatementTemp* temps_detail::head = nullptr;

void temps_detail::free_chain() {
  while (g_temp_head) {
    StatementTemp* block = g_temp_head;
    // The link is read before the block is freed, since it lives inside that block.
    g_temp_head = block->link;
    mem_free(block);
  }
  g_temp_count = 0;
}

uint64_t temp_block_count() { return g_temp_count; }

char* temp_copy_string(const char* text) {
  uint64_t n = text_length_checked(text);
  char* copy = static_cast<char*>(temp_alloc(n + 1));
  if (n) std::memcpy(copy, text, static_cast<size_t>(n));
  copy[n] = 0;
  return copy;
}

char* temp_copy_short_string(const char* text) {
  const char* source = text ? text : "";
  // strnlen stops at kShortTempBytes, so an overlong text is not scanned to its end. The longest
  // accepted text is one byte shorter, leaving room for the terminator.
  size_t n = strnlen(source, kShortTempBytes);
  if (n >= kShortTempBytes) rt_raise_error(kCoreMsgTempTooLong);
  char* copy = static_cast<char*>(temp_alloc(kShortTempBytes));
  std::memcpy(copy, source, n);
  copy[n] = 0;
  return copy;
}

char* temp_buffer_new(uint64_t capacity) { return payload_of(new_block(capacity)); }

// Only for buffers not yet adopted: the block may move, and a chain entry would keep pointing to
// the old place. Use the returned pointer afterwards.
char* temp_buffer_resize(char* payload, uint64_t capacity) {
  if (!payload) return temp_buffer_new(capacity);
  if (capacity > kMaxTempBytes) rt_raise_error(kCoreMsgTextInputTooLong);
  void* moved = mem_realloc(block_of(payload), sizeof(StatementTemp) + static_cast<size_t>(capacity));
  return payload_of(static_cast<StatementTemp*>(moved));
}

// Adopt a buffer once only; linking the head block again would make it point to itself.
char* temp_buffer_adopt(char* payload) {
  if (!payload) return nullptr;
  push_block(block_of(payload));
  return payload;
}

// Not for adopted buffers, which free_chain would free a second time.
void temp_buffer_discard(char* payload) {
  if (payload) mem_free(block_of(payload));
}

char* text_builder_append(TextBuilder* builder, const char* text) {
  uint64_t n = text_length_checked(text);
  // Written as a subtraction so that a large n cannot overflow the sum.
  if (kMaxTextBytes - builder->length < n) rt_raise_error(kCoreMsgPrintResultTooLong);
  uint64_t need = builder->length + n + 1;
  if (builder->capacity < need) {
    uint64_t capacity = builder->capacity ? builder->capacity : kBuilderFirstCapacity;
    while (capacity < need) {
      capacity *= 2;
      // From 32 MiB, a need of 40 MiB is met by doubling to 64, but a need of 100 MiB goes
      // straight to kMaxTempBytes.
      if (capacity > kBuilderJumpThreshold && capacity < need) capacity = kMaxTempBytes;
    }
    if (capacity > kMaxTempBytes) capacity = kMaxTempBytes;
    // The outgrown buffer stays on the chain until the statement ends.
    char* grown = static_cast<char*>(temp_alloc(capacity));
    if (builder->length) std::memcpy(grown, builder->data, static_cast<size_t>(builder->length));
    builder->data = grown;
    builder->capacity = capacity;
  }
  if (n) std::memcpy(builder->data + builder->length, text, static_cast<size_t>(n));
  builder->length += n;
  builder->data[builder->length] = 0;
  return builder->data;
}

char* text_builder_append_number(TextBuilder* builder, double value) {
  char buffer[kNumberTextBytes];
  format_number_printed_into(buffer, sizeof buffer, value);
  return text_builder_append(builder, buffer);
}

// A null builder, or one that never received an append, reads as the empty text.
const char* text_builder_result(const TextBuilder* builder) {
  return builder && builder->data ? builder->data : "";
}
