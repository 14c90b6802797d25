// Read transactions: popping frees the registered blocks and the uncommitted staging
// hashes, leaves committed ones alone, and the exit release empties the whole stack.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/read_tx.h"
#include "support/runtime_fixture.h"

namespace {

// A staging hash outside every frame, holding a few entries.
HashVar* staging_hash(int entries) {
  auto* h = static_cast<HashVar*>(mem_calloc(1, sizeof(HashVar)));
  for (int i = 0; i < entries; ++i) {
    hash_new_entry(h, std::to_string(i).c_str());  // creates and links the entry
  }
  return h;
}

}  // namespace

using ReadTx = orvtest::RuntimeTest;

TEST_F(ReadTx, PopFreesWhatTheTransactionHolds) {
  uint64_t before = mem_used_bytes();
  read_tx_pop();  // none open: nothing
  read_tx_push();
  EXPECT_EQ(read_tx_depth(), 1);
  read_tx_track_buffer(mem_alloc(1000));
  read_tx_track_buffer(mem_alloc(2000));
  void* kept = mem_alloc(300);
  read_tx_track_buffer(kept);
  read_tx_untrack_buffer(kept);  // the reader keeps this one
  read_tx_track_staging_hash(staging_hash(5));
  EXPECT_GT(mem_used_bytes(), before + 3000);
  read_tx_pop();
  EXPECT_EQ(read_tx_depth(), 0);
  mem_free(kept);
  EXPECT_EQ(mem_used_bytes(), before);
}

TEST_F(ReadTx, CommittedStagingHashSurvivesThePop) {
  read_tx_push();
  HashVar* h = staging_hash(3);
  read_tx_track_staging_hash(h);
  read_tx_commit_staging_hash(h);
  read_tx_pop();
  EXPECT_EQ(h->entry_count, 3);
  hash_destroy(h);
}

TEST_F(ReadTx, ExitReleaseEmptiesNestedTransactions) {
  uint64_t before = mem_used_bytes();
  for (int depth = 0; depth < 20; ++depth) {
    read_tx_push();
    for (int i = 0; i < 10; ++i) read_tx_track_buffer(mem_alloc(64));
  }
  EXPECT_EQ(read_tx_depth(), 20);
  read_tx_pop_all_at_exit();
  EXPECT_EQ(read_tx_depth(), 0);
  EXPECT_EQ(mem_used_bytes(), before);
  read_tx_pop_all_at_exit();  // again: nothing left, nothing happens
  read_tx_track_buffer(nullptr);
}
