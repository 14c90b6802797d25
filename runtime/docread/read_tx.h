// Read transactions of the structured readers: a stack of open transactions, each holding
// the tracked buffers and the uncommitted staging hashes a reader made so far, so that an
// error or the end of the process can release them. Readers push one per read, register
// what they allocate, and pop it when done (after committing the staging hashes they keep).
#pragma once

#include <cstdint>

struct HashVar;

// Opens a transaction on top of the stack.
void read_tx_push();
// Number of open transactions.
int32_t read_tx_depth();
// Registers a tracked block with the innermost transaction (freed by its pop). Without an
// open transaction nothing is registered.
void read_tx_track_buffer(void* block);
// Forgets a registered block (the reader freed or kept it itself).
void read_tx_untrack_buffer(void* block);
// Registers a staging hash (not in any frame) that the pop clears and destroys unless it
// was committed first.
void read_tx_track_staging_hash(HashVar* hash);
// The reader keeps the staging hash: the pop no longer touches it.
void read_tx_commit_staging_hash(HashVar* hash);
// Pops the innermost transaction: frees its registered blocks and its uncommitted staging
// hashes (each cleared first) and the record itself; nothing when none is open.
void read_tx_pop();
// Exit handler and fatal-error clean-up: pops until no transaction is left.
void read_tx_pop_all_at_exit();
