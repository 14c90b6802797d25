// The read-transaction stack: records from the tracked allocator, each with two growable
// lists (blocks and staging hashes). Popping releases whatever is still registered.
#include "runtime/docread/read_tx.h"

#include <cstring>

#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"

namespace {

struct ReadTransaction {
  void** blocks;
  int32_t block_count;
  int32_t block_capacity;
  HashVar** hashes;
  int32_t hash_count;
  int32_t hash_capacity;
  ReadTransaction* outer;
};

ReadTransaction* g_top = nullptr;
int32_t g_depth = 0;

template <class T>
void append(T*& items, int32_t& count, int32_t& capacity, T item) {
  if (count == capacity) {
    int32_t grown = capacity == 0 ? 8 : capacity * 2;
    items = static_cast<T*>(mem_realloc(items, sizeof(T) * static_cast<size_t>(grown)));
    capacity = grown;
  }
  items[count++] = item;
}

template <class T>
void remove_item(T* items, int32_t& count, T item) {
  for (int32_t i = count - 1; i >= 0; --i) {
    if (items[i] == item) {
      std::memmove(items + i, items + i + 1, sizeof(T) * static_cast<size_t>(count - i - 1));
      --count;
      return;
    }
  }
}

}  // namespace

void read_tx_push() {
  auto* tx = static_cast<ReadTransaction*>(mem_calloc(1, sizeof(ReadTransaction)));
  tx->outer = g_top;
  g_top = tx;
  ++g_depth;
}

int32_t read_tx_depth() { return g_depth; }

void read_tx_track_buffer(void* block) {
  if (g_top != nullptr && block != nullptr) append(g_top->blocks, g_top->block_count, g_top->block_capacity, block);
}

void read_tx_untrack_buffer(void* block) {
  if (g_top != nullptr) remove_item(g_top->blocks, g_top->block_count, block);
}

void read_tx_track_staging_hash(HashVar* hash) {
  if (g_top != nullptr && hash != nullptr) append(g_top->hashes, g_top->hash_count, g_top->hash_capacity, hash);
}

void read_tx_commit_staging_hash(HashVar* hash) {
  if (g_top != nullptr) remove_item(g_top->hashes, g_top->hash_count, hash);
}

void read_tx_pop() {
  ReadTransaction* tx = g_top;
  if (tx == nullptr) return;
  g_top = tx->outer;
  --g_depth;
  for (int32_t i = 0; i < tx->block_count; ++i) mem_free(tx->blocks[i]);
  for (int32_t i = 0; i < tx->hash_count; ++i) {
    hash_clear(tx->hashes[i]);
    hash_destroy(tx->hashes[i]);
  }
  mem_free(tx->blocks);
  mem_free(tx->hashes);
  mem_free(tx);
}

void read_tx_pop_all_at_exit() {
  while (g_top != nullptr) read_tx_pop();
}
