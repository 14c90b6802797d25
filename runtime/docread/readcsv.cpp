// READCSV and READTSV: the doubling read under the I/O watchdog, the field grammar over the
// converted text, the keyed storing into the target's staging hash and the lines form.
#include "runtime/docread/readcsv.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/input_decoding.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readcsv_messages.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/streams.h"

namespace {


// Loads a delimited text and delivers it in one of three forms: the whole text in a variable, its
// lines in an array, or its cells in a hash. For cells, the parser flattens the rows into one
// list, and the storing step recovers row and column from the position alone, which works because
// rows of unequal width are rejected. Cells reach their target only at the commit, whereas the
// variable and the array are written directly. Working buffers belong to the transaction opened at
// the start, except the raw read buffer, which is freed by hand until the read is complete.
constexpr int kBinaryDigitsMax = 64;
// Enough for two signed 64-bit numbers, a comma and the NUL: at most 42 bytes.
constexpr size_t kCellKeyBytes = 64;

// Returns null on success or the message text, leaving it to the caller to raise it, so that the
// parser can first release its scratch buffer.
const char* append_cell(CsvCellList* list, const char* bytes, uint64_t length, int32_t quoted) {
  if (list->count >= kCsvMaxCells) return kReadCsvMsgCellLimit;
  if (list->count == list->capacity) {
    uint64_t grown = list->capacity == 0 ? kCsvFirstCellCapacity : list->capacity * 2;
    if (grown > kCsvMaxCells) grown = kCsvMaxCells;
    list->cells = static_cast<CsvCell*>(read_tx_realloc(list->cells, static_cast<size_t>(grown) * sizeof(CsvCell)));
    list->capacity = grown;
  }
  // A million cells would be a million allocations: the texts share larger blocks, all
  // owned by the transaction like the rest of the read.
  char* text;
  // A text above a quarter of a block gets its own allocation. When a smaller one no longer fits,
  // the abandoned rest of the shared block is therefore less than a quarter of it. Cell texts can
  // point into the middle of a block, so they must not be freed one by one.
  if (length + 1 > kCsvCellBlockBytes / 4) {
    text = static_cast<char*>(read_tx_alloc(static_cast<size_t>(length) + 1));
  } else {
    if (list->arena_left < length + 1) {
      list->arena = static_cast<char*>(read_tx_alloc(kCsvCellBlockBytes));
      list->arena_left = kCsvCellBlockBytes;
    }
    text = list->arena;
    list->arena += length + 1;
    list->arena_left -= length + 1;
  }
  if (length != 0) std::memcpy(text, bytes, static_cast<size_t>(length));
  text[length] = 0;
  list->cells[list->count].text = text;
  list->cells[list->count].quoted = quoted;
  ++list->count;
  return nullptr;
}

// Closes a stream this reader opened; 0 or EOF as fclose.
int close_owned(FILE* stream, bool owned) {
  // A stream the reader was merely given stays open for its other users and counts as closed
  // without error.
  if (!owned || stream == nullptr) return 0;
  // Has to come before fclose, after which the stream pointer may no longer be used.
  plat_stream_forget(stream);
  return std::fclose(stream);
}

// The read buffer has no transaction record yet, so it must be freed here before the error is
// raised; a pop would not find it.
[[noreturn]] void fail_read(FILE* stream, bool owned, uint8_t* buffer, const char* message) {
  close_owned(stream, owned);
  mem_free(buffer);
  rt_raise_error(message);
}

// Stores a text of known length under key in a staging hash.
void put_text(HashVar* hash, const char* key, const char* text, uint64_t length) {
  // Adds without a lookup, so the key must not be in the hash yet.
  HashEntry* entry = hash_new_entry(hash, key);
  hash_value_set_text(&entry->value, text, length, kHashBytes);
}

// Every key of a table is new in the emptied staging hash (the styles' key forms never
// coincide), so no lookup comes first.
void put_cell(HashVar* hash, const char* key, const CsvCell& cell, int32_t as_text) {
  HashEntry* entry = hash_new_entry(hash, key);
  // Only an unquoted cell may become a number: 12 is stored as a number, but "12" in quotes stays
  // text, and an unquoted empty cell becomes the null value. With as_text set, each cell stays
  // text.
  if (as_text == 0 && cell.quoted == 0) {
    if (cell.text[0] == 0) {
      hash_value_set_number(&entry->value, rt_null_value());
      return;
    }
    double number = 0;
    if (parse_number_text(cell.text, &number)) {
      hash_value_set_number(&entry->value, number);
      return;
    }
  }
  hash_value_set_text(&entry->value, cell.text, std::strlen(cell.text), kHashBytes);
}

}  // namespace

uint8_t* read_csv_input(const char* path, int32_t source, size_t* length, const char* command) {
  *length = 0;
  FILE* stream;
  bool owned = path != nullptr;
  const char* display;
  if (owned) {
    file_register_read_path(path);
    // Opened without waiting in the open itself, so that a FIFO nobody writes to meets the
    // readability wait below instead of blocking the open for ever.
    stream = file_open_utf8_nowait(path);
    display = path;
  } else {
    stream = input_source_stream(source);
    display = input_source_name(stream);
  }
  if (stream == nullptr) rt_raise_error(kReadCsvMsgOpen);
  uint8_t* buffer = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  while (true) {
    if (used == capacity) {
      if (used > kCsvMaxInputBytes) fail_read(stream, owned, buffer, kReadCsvMsgInputTooLarge);
      size_t grown = capacity == 0 ? kCsvFirstReadBlock : capacity * 2;
      // The buffer may grow to one byte past the limit. Reading that extra byte is how an input
      // that is too long is told from one that ends exactly at the limit.
      if (grown > kCsvMaxInputBytes + 1) grown = kCsvMaxInputBytes + 1;
      auto* bigger = static_cast<uint8_t*>(mem_realloc(buffer, grown));
      if (bigger == nullptr) fail_read(stream, owned, buffer, kReadCsvMsgReadMemory);
      buffer = bigger;
      capacity = grown;
    }
    // Each round waits for data before reading, and a result of 0 means the wait timed out.
    if (iowatch_wait_readable(stream, 0, command, display) == 0) {
      // Copied before the cleanup, so that closing the stream cannot influence the time that is
      // reported.
      double elapsed = iowatch_last_wait_seconds;
      close_owned(stream, owned);
      mem_free(buffer);
      // The report tells a read that had already received bytes from one that received none.
      iowatch_report_timeout(command, display, "READ", used > 0 ? "PARTIAL" : "NOT_APPLIED", elapsed);
      rt_raise_error(kReadCsvMsgTimeout);
    }
    size_t got = iowatch_fread(buffer + used, 1, capacity - used, stream, command, display);
    used += got;
    if (std::ferror(stream)) fail_read(stream, owned, buffer, kReadCsvMsgInput);
    if (std::feof(stream)) {
      if (close_owned(stream, owned) != 0) {
        mem_free(buffer);
        rt_raise_error(kReadCsvMsgClose);
      }
      // Covers an end of input reported by the same read that fetched the byte past the limit; the
      // check at the top of the loop is not reached then.
      if (used > kCsvMaxInputBytes) {
        mem_free(buffer);
        rt_raise_error(kReadCsvMsgInputTooLarge);
      }
      // A completely filled buffer needs one more byte for the NUL.
      if (used == capacity) buffer = static_cast<uint8_t*>(mem_realloc(buffer, capacity + 1));
      buffer[used] = 0;
      *length = used;
      return static_cast<uint8_t*>(read_tx_track(buffer));
    }
    // No bytes, no error and no end of input would otherwise repeat this loop for ever.
    if (got == 0) fail_read(stream, owned, buffer, kReadCsvMsgNoProgress);
  }
}

char* readcsv_load_text(const char* path, int32_t source, const char* encoding, const char* command,
                        uint64_t* length) {
  size_t raw_length = 0;
  uint8_t* raw = read_csv_input(path, source, &raw_length, command);
  DecodedText decoded;
  // On failure the raw bytes are still tracked, so they are released with the transaction.
  if (!input_decode_bytes(raw, raw_length, encoding, kScanNone, &decoded)) rt_raise_error(decoded.error);
  tx_free(raw);  // the raw bytes are not needed past the conversion
  *length = decoded.length;
  return decoded.text;
}

// Fills the list row by row and returns null or the message of the first error. After an error the
// list can hold the cells read so far, but columns stays 0.
const char* csv_parse_cells_status(const char* text, uint64_t length, char d, CsvCellList* list) {
  list->columns = 0;
  list->rows = 0;
  if (length == 0) return nullptr;
  int64_t expected = -1;
  int64_t fields = 0;
  uint64_t pos = 0;
  StrBuf unquoted;
  strbuf_init(&unquoted);
  // Set before the first byte arrives, so that the scratch buffer is tracked from its first
  // allocation.
  unquoted.tracked = 1;
  const char* error = nullptr;
  while (error == nullptr) {
    // A quote opens a quoted field only as the very first byte of the field; later in an unquoted
    // field it is an error.
    if (pos < length && text[pos] == '"') {
      // Resets the length but keeps the memory, so one scratch buffer serves all quoted fields.
      unquoted.length = 0;
      uint64_t p = pos + 1;
      bool closed = false;
      while (p < length) {
        uint64_t run = p;
        while (p < length && text[p] != '"') ++p;
        strbuf_append(&unquoted, text + run, p - run);
        if (p >= length) break;
        // A doubled quote stands for one quote and the field goes on: "a""b" is collected as a,
        // then a quote, then b. Delimiters and line ends inside the quotes are copied like other
        // bytes.
        if (p + 1 < length && text[p + 1] == '"') {
          strbuf_push_char(&unquoted, '"');
          p += 2;
          continue;
        }
        ++p;
        closed = true;
        break;
      }
      if (!closed) {
        error = kReadCsvMsgUnmatchedQuote;
        break;
      }
      // After the closing quote only a delimiter, a line end or the end of the text may follow;
      // even a space is refused.
      if (p < length && text[p] != d && text[p] != '\r' && text[p] != '\n') {
        error = kReadCsvMsgAfterQuote;
        break;
      }
      // The scratch buffer has no data while no quoted field has produced a byte, as with a
      // leading "".
      error = append_cell(list, unquoted.data ? unquoted.data : "", unquoted.length, 1);
      pos = p;
    } else {
      uint64_t start = pos;
      while (pos < length && text[pos] != d && text[pos] != '\r' && text[pos] != '\n') {
        if (text[pos] == '"') {
          error = kReadCsvMsgQuoteInField;
          break;
        }
        ++pos;
      }
      if (error != nullptr) break;
      error = append_cell(list, text + start, pos - start, 0);
    }
    if (error != nullptr) break;
    ++fields;
    // Going round again after a delimiter yields a field even at the end of the text, so "a," has
    // two cells, the second one empty.
    if (pos < length && text[pos] == d) {
      ++pos;
      continue;
    }
    // A line end or the end of the text closes the row.
    if (pos < length) pos += (text[pos] == '\r' && pos + 1 < length && text[pos + 1] == '\n') ? 2 : 1;
    // The first row fixes the width. A blank line counts as a row of one empty field, so it passes
    // in a one-column text and fails in a wider one.
    if (expected < 0) {
      expected = fields;
    } else if (fields != expected) {
      error = kReadCsvMsgColumnCounts;
      break;
    }
    ++list->rows;
    fields = 0;
    // A final line end does not open another row: "a,b" followed by a line feed is one row.
    if (pos >= length) break;
  }
  // Reached on success and on error alike, and it also drops the scratch buffer's transaction
  // record.
  tx_free(strbuf_take(&unquoted));
  if (error == nullptr) list->columns = expected < 0 ? 0 : static_cast<int32_t>(expected);
  return error;
}

void csv_parse_cells(const char* text, uint64_t length, char delimiter, CsvCellList* list) {
  if (const char* error = csv_parse_cells_status(text, length, delimiter, list)) rt_raise_error(error);
}

void csv_cells_append(CsvCellList* list, const char* bytes, uint64_t length, int32_t quoted) {
  if (const char* error = append_cell(list, bytes, length, quoted)) rt_raise_error(error);
}

void csv_store_cells(const char* target, const CsvCellList* list, int32_t key_style, int32_t as_text) {
  HashVar* hash = read_tx_staging_hash(target);
  // Clearing first lets a repeated store in one transaction start over, and it is what allows
  // put_cell to add keys without a lookup. With no columns, the empty hash left here empties the
  // target at the commit.
  hash_clear(hash);
  if (list->columns <= 0) return;
  int32_t style = key_style >= kCellKeyIndex && key_style <= kCellKeyComposite ? key_style : kCellKeyAll;
  uint64_t columns = static_cast<uint64_t>(list->columns);
  // Every key is a new one in an empty hash: size the table once.
  int64_t keys_per_cell = style == kCellKeyAll ? 7 : 1;
  hash_grow_if_needed(hash, static_cast<int64_t>(list->count) * keys_per_cell);
  char a1[kCellKeyBytes], index[kCellKeyBytes], column_row[kCellKeyBytes];
  char composite[kCellKeyBytes * 2];
  char complex_key[kCellKeyBytes * 2 + 16];
  for (uint64_t i = 0; i < list->count; ++i) {
    const CsvCell& cell = list->cells[i];
    // With 3 columns, i = 5 gives row 2, column 3 and position 6. The column_row key is then
    // "3,2", column first, and the composite key is the A1 name followed by ",6,3,2".
    int64_t row = static_cast<int64_t>(i / columns) + 1;
    int64_t column = static_cast<int64_t>(i % columns) + 1;
    uint64_t position = i + 1;
    if (style == kCellKeyIndex || style == kCellKeyAll) std::snprintf(index, sizeof index, "%" PRIu64, position);
    // The composite style needs the A1 name too, because its key begins with it.
    if (style != kCellKeyIndex && style != kCellKeyColumnRow) hash_a1_cell_name(column, row, a1, sizeof a1);
    if (style == kCellKeyColumnRow || style == kCellKeyAll) {
      std::snprintf(column_row, sizeof column_row, "%" PRId64 ",%" PRId64, column, row);
    }
    if (style == kCellKeyComposite || style == kCellKeyAll) {
      std::snprintf(composite, sizeof composite, "%s,%" PRIu64 ",%" PRId64 ",%" PRId64, a1, position, column, row);
    }
    switch (style) {
      case kCellKeyIndex:
        put_cell(hash, index, cell, as_text);
        break;
      case kCellKeyA1:
        put_cell(hash, a1, cell, as_text);
        break;
      case kCellKeyColumnRow:
        put_cell(hash, column_row, cell, as_text);
        break;
      case kCellKeyComposite:
        put_cell(hash, composite, cell, as_text);
        break;
      default: {
        put_cell(hash, a1, cell, as_text);
        put_cell(hash, index, cell, as_text);
        put_cell(hash, column_row, cell, as_text);
        put_cell(hash, composite, cell, as_text);
        // Each ".complex" entry holds the composite key as text, so a cell found by one short key
        // leads to its other coordinates.
        uint64_t composite_length = std::strlen(composite);
        for (const char* key : {a1, index, column_row}) {
          std::snprintf(complex_key, sizeof complex_key, "%s.complex", key);
          put_text(hash, complex_key, composite, composite_length);
        }
        break;
      }
    }
  }
}

// Succeeds only when the whole text is a number, and writes the result only then, so a caller's
// value survives a failure.
bool parse_number_text(const char* text, double* number) {
  if (text == nullptr || text[0] == 0) return false;
  if ((text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) || (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) {
    const char* rest = text + 2;
    char* end = nullptr;
    // errno is cleared to detect a range error in this call and then put back, so the caller does
    // not see a change.
    int saved = errno;
    errno = 0;
    unsigned long long value = plat_strtoull_c(rest, &end, 16);
    bool overflow = errno == ERANGE;
    errno = saved;
    if (*end != 0 || overflow) return false;
    *number = static_cast<double>(value);
    return true;
  }
  if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B') && text[2] != 0) {
    uint64_t value = 0;
    int significant = 0;
    for (const char* p = text + 2; *p; ++p) {
      if (*p != '0' && *p != '1') return false;
      // Leading zeros do not count towards the 64-digit limit, so the shift below cannot lose a
      // set bit. For "0b0101" three digits count and the value is 5.
      if (significant > 0 || *p == '1') {
        if (++significant > kBinaryDigitsMax) return false;
      }
      value = value << 1 | static_cast<uint64_t>(*p - '0');
    }
    *number = static_cast<double>(value);
    return true;
  }
  char* end = nullptr;
  int saved = errno;
  errno = 0;
  double value = plat_strtod_c(text, &end);
  bool out_of_range = errno == ERANGE;
  errno = saved;
  // Refuses a text with nothing converted, trailing bytes as in "12kg", a range error, and NaN,
  // the one value that differs from itself.
  if (end == text || *end != 0 || out_of_range || value != value) return false;
  *number = value;
  return true;
}

void readcsv_lines_to_array(const char* target, const char* text) {
  var_check_array_name(target);
  uint64_t lines = 0;
  uint64_t length = std::strlen(text);
  if (length != 0) {
    lines = 1;
    for (uint64_t i = 0; i < length; ++i) {
      // A CR directly before an LF is not counted, so a CRLF pair adds one line, at its LF.
      // Looking one byte past the last CR reads the closing NUL.
      if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++lines;
    }
    // A final line end does not begin another line. For a, CRLF, b, LF the count goes from 1 to 3
    // and back to 2.
    if (text[length - 1] == '\n' || text[length - 1] == '\r') --lines;
  }
  int64_t base = array_option_base();
  // The highest index is checked in 64 bits before the casts to 32 bits below: 5 lines end at
  // index 4 with base 0 and at 5 with base 1.
  if (static_cast<int64_t>(lines) + base - 1 > kMaxArrayIndex) {
    rt_raise_error(kReadCsvMsgArrayMemory);
  }
  VarFrame* owner = frame_find_array_owner(target);
  ArrayDesc* array = array_get_or_create(owner, target);
  if (lines == 0) {
    array_release(array);
    return;
  }
  array_install_new_storage(array, static_cast<int32_t>(base + static_cast<int64_t>(lines) - 1));
  array->used_count = static_cast<int32_t>(lines);
  uint64_t pos = 0;
  // This pass must split exactly as the counting pass did, since the storage was sized from that
  // count.
  for (uint64_t k = 0; k < lines; ++k) {
    uint64_t start = pos;
    while (pos < length && text[pos] != '\r' && text[pos] != '\n') ++pos;
    // Deliberately an untracked allocation: the array takes the line over, and a tracked one would
    // be freed at the commit.
    auto* line = static_cast<char*>(mem_alloc(static_cast<size_t>(pos - start) + 1));
    std::memcpy(line, text + start, static_cast<size_t>(pos - start));
    line[pos - start] = 0;
    array_slot_adopt_text(array, base + static_cast<int64_t>(k), line);
    if (pos < length) pos += (text[pos] == '\r' && text[pos + 1] == '\n') ? 2 : 1;
  }
}

void cmd_readcsv(const char* path, int32_t source, const char* target, const char* mode,
                 const char* delimiter, int32_t key_style, int32_t as_text, const char* encoding,
                 const char* columns_var, const char* rows_var, const char* command) {
  if (command == nullptr) command = "READCSV";
  read_tx_begin();
  uint64_t length = 0;
  char* text = readcsv_load_text(path, source, encoding ? encoding : "", command, &length);
  if (length > kCsvMaxTextBytes) rt_raise_error(kReadCsvMsgTextTooLarge);
  if (text_ascii_equal_nocase(mode, "scalar")) {
    var_check_writable(target, 1);
    var_set_string(target, text);
  } else if (text_ascii_equal_nocase(mode, "array")) {
    readcsv_lines_to_array(target, text);
  } else {
    // Only the first byte of the delimiter is used; none or an empty one means a comma.
    char d = delimiter != nullptr && delimiter[0] != 0 ? delimiter[0] : ',';
    CsvCellList list{};
    csv_parse_cells(text, length, d, &list);
    if (list.columns > 0) {
      csv_store_cells(target, &list, key_style, as_text);
    } else {
      // An empty text still gets a staging hash, so the commit empties the target instead of
      // leaving old cells in it.
      hash_clear(read_tx_staging_hash(target));
    }
    // Both count variables are checked before either is set, so a refusal changes neither, and the
    // target hash is still untouched at this point.
    if (columns_var != nullptr) var_check_writable(columns_var, 0);
    if (rows_var != nullptr) var_check_writable(rows_var, 0);
    if (columns_var != nullptr) var_set_number(columns_var, list.columns);
    if (rows_var != nullptr) var_set_number(rows_var, list.rows);
  }
  // Installs the staged cells and releases the tracked working buffers; in the other two modes
  // nothing was staged here and only the release remains.
  read_tx_commit();
}
