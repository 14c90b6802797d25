// DATA items and the read position. The program's own table is read in place; only blocks
// built at run time live in the runtime list, which grows by doubling from 16 items.
#include "runtime/io/data_items.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/values.h"
#include "runtime/io/read_messages.h"

namespace {

// Null items means there is no current block. Otherwise position up to but not including end is
// what remains to be read, as indexes into items.
DataCursor g_cursor = {nullptr, 0, 0, 0, -1, 0};
// Owns the item array and the text copies in it; data_list_free releases both.
DataItem* g_list = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;

// data_position_restore uses the cursor straight after this call, so the program's hook must have
// placed it at the start of the block.
void load_block(int32_t block) {
  const ProgramData* data = program_data();
  if (!data->load_block) rt_raise_error(kReadMsgRestoreNoData);
  data->load_block(block);
}

void block_range(int32_t block, int32_t* start, int32_t* count) {
  *start = 0;
  *count = 0;
  const ProgramData* data = program_data();
  if (data->block_range) data->block_range(block, start, count);
}

// Without a hook the answer is -1, which ends the chain of blocks.
int32_t next_block(int32_t block) {
  const ProgramData* data = program_data();
  return data->next_block ? data->next_block(block) : -1;
}

// Leaves started alone: once the data has run out, data_ensure_started must not begin again at the
// first block.
void empty_cursor() {
  g_cursor.items = nullptr;
  g_cursor.position = 0;
  g_cursor.end = 0;
  g_cursor.list_mode = 0;
  g_cursor.block = -1;
}

void skip_exhausted() {
  while (g_cursor.items && g_cursor.position >= g_cursor.end) data_advance_block();
}

int32_t append(int32_t kind, double number, const char* text, const char* copy_failure) {
  // Must come before the reference is taken, since growing can move the list.
  data_list_reserve(g_count + 1);
  DataItem& item = g_list[g_count];
  item.kind = kind;
  item.number = kind == 1 ? number : 0.0;
  item.text = nullptr;
  if (kind != 1) {
    char* copy = mem_strdup(text ? text : "");
    // The count goes up only at the end, so a failed copy leaves no half-made item for
    // data_list_free to release.
    if (!copy) rt_raise_error(copy_failure);
    item.text = copy;
  }
  return ++g_count;
}

}  // namespace

const DataCursor* data_cursor() { return &g_cursor; }

void data_list_free() {
  for (int32_t i = 0; i < g_count; ++i) mem_free(const_cast<char*>(g_list[i].text));
  mem_free(g_list);
  g_list = nullptr;
  g_count = 0;
  g_capacity = 0;
  // A cursor on the list would point into freed memory; one on the program's table is left where
  // it is.
  if (g_cursor.list_mode) empty_cursor();
}

int32_t data_list_reserve(int32_t minimum) {
  if (g_capacity < minimum) {
    // Doubling is done in 64 bits so that it cannot overflow. A minimum of 17 gives 32; anything
    // above 1073741824 would need 2147483648 and is refused.
    int64_t c = g_capacity > 0 ? g_capacity : 16;
    while (c < minimum) c *= 2;
    if (c > INT32_MAX) rt_raise_error(kReadMsgDataOutOfMemory);
    auto* grown = static_cast<DataItem*>(mem_realloc(g_list, sizeof(DataItem) * static_cast<size_t>(c)));
    if (!grown) rt_raise_error(kReadMsgDataOutOfMemory);
    const bool moved = grown != g_list;
    g_list = grown;
    g_capacity = static_cast<int32_t>(c);
    // The cursor holds a raw pointer into the list, so it has to follow a move. Its end is not
    // changed here.
    if (moved && g_cursor.list_mode) g_cursor.items = g_list;
  }
  return g_capacity;
}

int32_t data_add_number(double number) { return append(1, number, nullptr, nullptr); }
int32_t data_add_string(const char* text) { return append(2, 0.0, text, kReadMsgDataStringOutOfMemory); }
int32_t data_add_datatext(const char* text) {
  return append(3, 0.0, text, kReadMsgDatatextOutOfMemory);
}
int32_t data_list_count() { return g_count; }
int32_t data_list_capacity() { return g_capacity; }

// Returns the first problem found, or null when the bytes are well-formed UTF-8 with no control
// characters below 0x20 but tab, line feed and carriage return.
const char* datatext_problem(const char* text, uint64_t length) {
  if (length > kMaxDatatextBytes) return kReadMsgDatatextTooLarge;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  uint64_t i = 0;
  while (i < length) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return kReadMsgDatatextControl;
      ++i;
      continue;
    }
    // Lead byte: the number of continuation bytes and the range of the first one.
    int more = 0;
    // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
    // code points above U+10FFFF (after F4). E0 80 80 fails because 80 is below A0. C0 and C1
    // could only start overlong forms and fall to the last branch.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b == 0xE0) {
      more = 2;
      lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      more = 2;
    } else if (b == 0xED) {
      more = 2;
      hi = 0x9F;
    } else if (b == 0xF0) {
      more = 3;
      lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      more = 3;
    } else if (b == 0xF4) {
      more = 3;
      hi = 0x8F;
    } else {
      return kReadMsgDatatextUtf8;
    }
    for (int k = 1; k <= more; ++k) {
      // A sequence cut off by the end of the text: E3 81 with length 2 fails at k = 2.
      if (i + k >= length) return kReadMsgDatatextUtf8;
      const unsigned char c = p[i + k];
      const unsigned char min = k == 1 ? lo : 0x80;
      const unsigned char max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) return kReadMsgDatatextUtf8;
    }
    i += static_cast<uint64_t>(more) + 1;
  }
  return nullptr;
}

const char* datatext_validate_bytes(const char* text, uint64_t length) {
  if (const char* problem = datatext_problem(text, length)) rt_raise_error(problem);
  return text;
}

const char* datatext_validate(const char* text) {
  if (!text) return "";
  return datatext_validate_bytes(text, std::strlen(text));
}

void data_cursor_set_program(int32_t start, int32_t end, int32_t block) {
  g_cursor.items = program_data()->items;
  g_cursor.position = start;
  g_cursor.end = end;
  g_cursor.list_mode = 0;
  g_cursor.block = block;
}

void data_cursor_set_list(int32_t block) {
  g_cursor.items = g_list;
  g_cursor.position = 0;
  // Fixes the end at the present count; items appended later are not seen until the cursor is set
  // again.
  g_cursor.end = g_count;
  g_cursor.list_mode = 1;
  g_cursor.block = block;
}

void data_advance_block() {
  const int32_t n = next_block(g_cursor.block);
  if (n < 0) {
    empty_cursor();
  } else {
    load_block(n);
  }
}

void data_ensure_started() {
  // The cursor may have been placed before the first read; that counts as started, and the first
  // block is not loaded over it.
  if (g_cursor.items) {
    g_cursor.started = 1;
    return;
  }
  if (g_cursor.started) return;
  g_cursor.started = 1;
  const int32_t first = program_data()->first_block;
  if (first >= 0) load_block(first);
}

void data_position_save(int32_t slot) {
  if (slot < 0) return;
  const ProgramData* data = program_data();
  // A position at the end of a block is saved as the start of the next block that has items.
  skip_exhausted();
  if (slot >= data->slot_count || !data->slot_blocks || !data->slot_offsets) return;
  if (!g_cursor.items) {
    // Block -1 records that the data had run out; data_position_restore raises the past-end error
    // for it.
    data->slot_blocks[slot] = -1;
    data->slot_offsets[slot] = 0;
    return;
  }
  data->slot_blocks[slot] = g_cursor.block;
  if (g_cursor.list_mode) {
    data->slot_offsets[slot] = g_cursor.position;
  } else {
    int32_t start = 0;
    int32_t count = 0;
    block_range(g_cursor.block, &start, &count);
    // Program positions index the whole table, so the block's start is taken off: position 43 in a
    // block starting at 40 is saved as 3. List positions already count from 0.
    data->slot_offsets[slot] = g_cursor.position - start;
  }
}

void data_position_restore(int32_t block, int32_t offset) {
  if (block < 0) rt_raise_error(kReadMsgPastEnd);
  load_block(block);
  if (offset < 0) offset = 0;
  // Added in 64 bits, then held at the end of the block, so an offset that is too large means an
  // exhausted block and not a wild index.
  const int64_t position = static_cast<int64_t>(g_cursor.position) + offset;
  g_cursor.position = position > g_cursor.end ? g_cursor.end : static_cast<int32_t>(position);
}

const DataItem* data_next_item() {
  data_ensure_started();
  skip_exhausted();
  if (!g_cursor.items || g_cursor.position >= g_cursor.end) return nullptr;
  // The pointer leads into the table or the list itself, so it must not be kept across a call that
  // can grow or free the list.
  return &g_cursor.items[g_cursor.position++];
}

const char* data_item_text(const DataItem* item) {
  if (!item) return "";
  if (item->kind == 1) return format_number_temp(item->number);
  return item->text ? item->text : "";
}

void data_read_hash(const char* name) {
  data_ensure_started();
  skip_exhausted();
  while (g_cursor.items) {
    const DataItem* key_item = data_next_item();
    if (!key_item) return;
    // Copied because the text may be a temporary or belong to the list, and fetching the value can
    // load another block. Key and value may lie in different blocks.
    char* key = mem_strdup(data_item_text(key_item));
    if (!key) rt_raise_error(kReadMsgHashAllocation);
    const DataItem* value = data_next_item();
    if (!value) {
      mem_free(key);
      rt_raise_error(kReadMsgHashPairs);
    }
    if (value->kind == 3) {
      mem_free(key);
      rt_raise_error(kReadMsgDatatextTarget);
    }
    if (value->kind == 1) {
      hash_set_number(name, key, value->number);
    } else {
      hash_set_string(name, key, value->text ? value->text : "");
    }
    mem_free(key);
    skip_exhausted();
  }
}

void data_read_array(const char* name) {
  data_ensure_started();
  skip_exhausted();
  // Takes only the rest of the current block, unlike data_read_hash, which reads on through the
  // following ones.
  const int32_t count = g_cursor.items ? g_cursor.end - g_cursor.position : 0;
  const int32_t base = array_option_base();
  if (count <= 0) {
    // An upper bound one below the base stands for no elements: -1 for base 0, 0 for base 1.
    ArrayDesc* a = cmd_dim(name, static_cast<double>(base) - 1);
    a->used_count = 0;
    return;
  }
  const DataItem* items = g_cursor.items + g_cursor.position;
  if (count == 1 && items[0].kind == 3) {
    if (g_cursor.list_mode && program_data()->block_flag) program_data()->block_flag(g_cursor.block);
    rt_raise_error(kReadMsgDatatextTarget);
  }
  // The bound is inclusive: three items give an upper bound of 2 with base 0 and 3 with base 1.
  ArrayDesc* a = cmd_dim(name, static_cast<double>(base) + count - 1);
  for (int32_t i = 0; i < count; ++i) {
    const DataItem& item = items[i];
    if (item.kind == 3) rt_raise_error(kReadMsgDatatextTarget);
    if (item.kind == 1) {
      array_slot_set_number(a, static_cast<int64_t>(base) + i, item.number);
    } else {
      array_slot_set_text(a, static_cast<int64_t>(base) + i, item.text ? item.text : "");
    }
  }
  a->used_count = count;
  // Moves on only after every item is stored; an error in the loop leaves the position unchanged.
  g_cursor.position = g_cursor.end;
}

void data_reset() {
  data_list_free();
  // Needed as well as data_list_free, which empties the cursor only when it is on the list. With
  // started cleared too, the next read begins at the first block.
  empty_cursor();
  g_cursor.started = 0;
}
