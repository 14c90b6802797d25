// The input-source table, the text and binary path caches and the read primitive. Every
// byte or chunk is taken after the watchdog's readiness wait (which costs nothing on a
// regular file or when the stream already holds buffered bytes) and under its hard watch.
#include "runtime/io/input_sources.h"
#include "runtime/io/read_forms.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/input_messages.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/files.h"
#include "runtime/platform/streams.h"

namespace {

// Before input_prepare_sources and after the exit handler the count is 0, so input_source_stream
// refuses every index, 0 included.
InputSourceTable g_sources = {0, 0, nullptr, nullptr, nullptr, nullptr};
// The caches are separate lists with the newest node first. One path may have a node in both, each
// with its own stream and read position.
InputFileCacheEntry* g_text_cache = nullptr;
InputFileCacheEntry* g_binary_cache = nullptr;

constexpr uint64_t kFirstBufferBytes = 4096;
// Doubling from 4096 reaches 33554432, which is still below this value and doubles once more to
// 67108864; the next step then gives the maximum, 67108865, instead of twice the size.
constexpr uint64_t kJumpCapacity = 33554433;  // from here one step goes to the maximum

// The platform's text for the current error number (that of EIO when it is 0).
const char* current_error_text() { return plat_error_text(errno != 0 ? errno : EIO); }

// The forget comes before fclose because the pointer is invalid afterwards and the C library may
// reuse its address for a later stream. The close result is dropped, which suits the failure and
// exit paths that call this.
void close_stream(FILE* stream) {
  plat_stream_forget(stream);
  std::fclose(stream);
}

// fclose after the cached kind is dropped; the close's own result.
int close_checked(FILE* stream) {
  plat_stream_forget(stream);
  return std::fclose(stream);
}

// The messages that tell the two caches apart.
struct CacheTexts {
  const char* reopen;
  const char* restore;
  const char* no_memory;
  const char* close;
  // Acts on the first open of a path only; reopening a parked node does not register it again.
  bool register_read;
  bool open_without_wait;  // the open itself never waits (a FIFO without a writer)
};

const CacheTexts kTextCache = {
    kInputMsgReopen, kInputMsgRestore, kInputMsgPrepareOutOfMemory, kInputMsgClose,
    true, false,
};
const CacheTexts kBinaryCache = {
    kInputMsgBinaryReopen, kInputMsgBinaryRestore, kInputMsgBinaryOutOfMemory, kInputMsgBinaryClose,
    false, true,
};

// The cache's open of path "rb"; without waiting in the open where the cache asks for it,
// so that only the watched reads can wait.
FILE* cache_open(const char* path, const CacheTexts& texts) {
  return texts.open_without_wait ? file_open_utf8_nowait(path) : file_open_utf8(path, "rb");
}

// Different spellings of one file, such as a.txt and ./a.txt, get separate nodes and therefore
// separate read positions.
InputFileCacheEntry* cache_entry(InputFileCacheEntry* list, const char* path) {
  for (InputFileCacheEntry* e = list; e; e = e->next) {
    if (std::strcmp(e->path, path) == 0) return e;
  }
  return nullptr;
}

// Three outcomes: an open node returns its stream as it stands, a parked node is reopened and
// moved to its saved position, and an unknown path gets a new node. The node changes only after
// the open and the positioning succeed, so a failure leaves it parked.
FILE* cache_stream(InputFileCacheEntry** list, const char* path, const CacheTexts& texts) {
  if (!path || !*path) rt_raise_error(kInputMsgOpen);
  if (InputFileCacheEntry* e = cache_entry(*list, path)) {
    if (e->stream) return e->stream;
    FILE* f = cache_open(path, texts);
    if (!f) rt_raise_error(texts.reopen);
    if (e->position_saved && std::fsetpos(f, &e->saved_position) != 0) {
      close_stream(f);
      rt_raise_error(texts.restore);
    }
    e->stream = f;
    return f;
  }
  // The new node joins the list only once its file is open. On failure both blocks are freed
  // before the raise, which does not return.
  auto* e = static_cast<InputFileCacheEntry*>(mem_calloc(1, sizeof(InputFileCacheEntry)));
  e->path = mem_strdup(path);
  FILE* f = cache_open(path, texts);
  if (!f) {
    mem_free(e->path);
    mem_free(e);
    rt_raise_error(kInputMsgOpen);
  }
  if (texts.register_read) file_register_read_path(path);
  e->stream = f;
  e->next = *list;
  *list = e;
  return f;
}

// The null check matters: parked nodes hold a null stream, so without it a null argument would
// match the first parked node.
InputFileCacheEntry* cache_holder(InputFileCacheEntry* list, FILE* stream) {
  if (!stream) return nullptr;
  for (InputFileCacheEntry* e = list; e; e = e->next) {
    if (e->stream == stream) return e;
  }
  return nullptr;
}

// When fgetpos fails, as on a pipe, the stream stays open in its node, because closing it would
// lose the unread input.
void cache_release(InputFileCacheEntry* list, FILE* stream, const CacheTexts& texts) {
  InputFileCacheEntry* e = cache_holder(list, stream);
  if (!e || std::ferror(stream)) return;
  if (std::fgetpos(stream, &e->saved_position) != 0) return;
  e->position_saved = 1;
  // The node lets go of the stream before the close, so a close failure that raises leaves no
  // pointer to a closed FILE for cache_free to close again.
  e->stream = nullptr;
  if (close_checked(stream) != 0) rt_raise_error(texts.close);
}

// The head is cleared before the walk, so a repeated call finds an empty list. The next pointer is
// read before its node is freed.
void cache_free(InputFileCacheEntry** list) {
  InputFileCacheEntry* e = *list;
  *list = nullptr;
  while (e) {
    InputFileCacheEntry* next = e->next;
    if (e->stream) close_stream(e->stream);
    mem_free(e->path);
    mem_free(e);
    e = next;
  }
}

// Parks the first other open entry whose position can be saved, when 16 are open.
void input_limit_open(int32_t n) {
  if (!g_sources.streams || !g_sources.saved_positions || !g_sources.saved_flags) return;
  int32_t open = 0;
  for (int32_t j = 1; j < g_sources.count; ++j) {
    if (g_sources.streams[j]) ++open;
  }
  // With 15 open the new file becomes the sixteenth and nothing is parked; with 16 open, one has
  // to go first.
  if (open < kMaxOpenInputSources) return;
  // The search starts at the lowest index, not the least recently used entry. Streams with an
  // error or without a savable position are passed over; if none qualifies, the loop ends with
  // nothing parked and the caller still opens its file.
  for (int32_t j = 1; j < g_sources.count; ++j) {
    FILE* f = g_sources.streams[j];
    if (j == n || !f || std::ferror(f)) continue;
    if (std::fgetpos(f, &g_sources.saved_positions[j]) != 0) continue;
    g_sources.saved_flags[j] = 1;
    // Emptied before the close for the same reason as in cache_release: the table must not keep a
    // stream that fclose has already ended.
    g_sources.streams[j] = nullptr;
    if (close_checked(f) != 0) {
      rt_raise_error(kInputMsgIndexedClose);
    }
    return;
  }
}

// What a read unit reports after a failed readiness wait.
int32_t report_wait_timeout(const char* command, const char* name, bool partial) {
  // PARTIAL means bytes of this unit were already taken from the stream; they are discarded with
  // the caller's buffer, so a retry does not see them again.
  iowatch_report_timeout(command, name, "READ", partial ? "PARTIAL" : "NOT_APPLIED",
                         iowatch_last_wait_seconds);
  return kInputReadTimedOut;
}

// The name goes to the watchdog and its time-out report. Both plain whole-text modes share the
// default, READTEXT.
const char* mode_command(int32_t mode) {
  switch (mode) {
    case kReadModeLine: return "READ";
    case kReadModeData: return "READDATA";
    case kReadModeReadline: return "READLINE";
    case kReadModeHtml: return "READHTML";
    default: return "READTEXT";
  }
}

// The read buffer of one input_read_unit call.
struct ReadBuffer {
  char* data = nullptr;
  uint64_t capacity = 0;
  uint64_t used = 0;
  // Frees the buffer on every early return of the readers, so failure paths need no cleanup of
  // their own. After take() the pointer is null and the text belongs to the caller.
  ~ReadBuffer() { mem_free(data); }
  char* take() {
    char* d = data;
    data = nullptr;
    return d;
  }
};

// The end step shared by the line and chunk modes.
char* finish_unit(FILE* stream, ReadBuffer& buffer, bool any_read, bool line_mode, int32_t* status) {
  // A read error and the end of input both arrive here as the end of the loop, so the error
  // indicator is tested first; bytes collected before an error are dropped.
  if (std::ferror(stream)) {
    *status = kInputReadIoError;
    return nullptr;
  }
  // Tests any_read and not the length: an empty line has length 0 but its line end was read, so it
  // returns an empty text, while true end of input returns kInputReadEnd.
  if (line_mode && !any_read) {
    *status = kInputReadEnd;
    return nullptr;
  }
  // Adding 0 bytes still makes room for the terminator, and allocates the first buffer when the
  // unit is empty.
  int32_t g = grow_text_buffer_64m(&buffer.data, &buffer.capacity, buffer.used, 0);
  if (g != 0) {
    *status = g;
    return nullptr;
  }
  buffer.data[buffer.used] = 0;
  return buffer.take();
}

// Alternates between a fast run over buffered bytes and a single watched byte. The single-byte
// path handles line ends, refused NULs, end of input and refilling the stream's buffer, then the
// loop tries the fast run again.
char* read_line_unit(FILE* stream, int32_t mode, int32_t* status) {
  const char* command = mode_command(mode);
  const char* name = input_source_name(stream);
  const bool refuse_nul = mode != kReadModeLine;
  ReadBuffer buffer;
  bool any_read = false;
  for (;;) {
    // The ordinary bytes the stream already holds go over in one run: they need neither
    // the wait nor the watch. The byte that ends the run takes the path below.
    for (;;) {
      // One byte stays reserved for the terminator. On the first pass used and capacity are both
      // 0, so buffered input grows the buffer to 4096 and leaves room for 4095 bytes.
      if (buffer.used + 1 >= buffer.capacity) {
        // At the 64 MiB buffer the byte path decides: a line end is still accepted.
        if (buffer.capacity >= kMaxInputBufferBytes || plat_stream_buffered_input(stream) == 0) break;
        int32_t g = grow_text_buffer_64m(&buffer.data, &buffer.capacity, buffer.used, 1);
        if (g != 0) {
          *status = g;
          return nullptr;
        }
      }
      size_t room = static_cast<size_t>(buffer.capacity - buffer.used - 1);
      size_t took = plat_stream_take_line_bytes(stream, buffer.data + buffer.used, room, refuse_nul);
      buffer.used += took;
      if (took > 0) any_read = true;
      // A full count means only that the buffer ran out, so the loop grows it and goes on; a short
      // count means the run itself ended.
      if (took < room) break;
    }
    if (plat_stream_buffered_input(stream) == 0 &&
        iowatch_wait_readable(stream, 0, command, name) == 0) {
      *status = report_wait_timeout(command, name, buffer.used > 0);
      return nullptr;
    }
    int c = iowatch_fgetc(stream, command, name);
    if (c == EOF) break;
    // Set before the line-end tests so that a line holding nothing but its line end still counts
    // as read.
    any_read = true;
    if (c == 0 && refuse_nul) {
      *status = kInputReadNul;
      return nullptr;
    }
    if (c == '\n') break;
    // A CR needs one byte of lookahead. With CR LF both are consumed; with a lone CR the next byte
    // is pushed back, so a CR b gives a, then b. On an interactive or piped source this lookahead
    // may have to wait, and a time-out here loses the line.
    if (c == '\r') {
      if (plat_stream_buffered_input(stream) == 0 &&
          iowatch_wait_readable(stream, 0, command, name) == 0) {
        *status = report_wait_timeout(command, name, true);
        return nullptr;
      }
      int next = iowatch_fgetc(stream, command, name);
      if (next == EOF) {
        if (std::ferror(stream)) {
          *status = kInputReadIoError;
          return nullptr;
        }
        // A CR as the last byte still ends a complete line; the following call is the one that
        // reports kInputReadEnd.
        break;
      }
      if (next != '\n' && std::ungetc(next, stream) == EOF) {
        *status = kInputReadIoError;
        return nullptr;
      }
      break;
    }
    // At 67108864 stored bytes this growth fails with kInputReadTooLong, whereas a line end has
    // already left the loop above, so a line of exactly that length is accepted.
    if (buffer.used + 1 >= buffer.capacity) {
      int32_t g = grow_text_buffer_64m(&buffer.data, &buffer.capacity, buffer.used, 1);
      if (g != 0) {
        *status = g;
        return nullptr;
      }
    }
    buffer.data[buffer.used++] = static_cast<char>(c);
  }
  return finish_unit(stream, buffer, any_read, true, status);
}

// Collects chunks until a read returns 0 bytes. Each chunk is checked for errors and NULs in the
// scratch block before the result buffer grows.
char* read_chunk_unit(FILE* stream, int32_t mode, int32_t* status) {
  const char* command = mode_command(mode);
  const char* name = input_source_name(stream);
  const bool refuse_nul = mode != kReadModeWhole;
  ReadBuffer buffer;
  char scratch[kInputChunkBytes];
  for (;;) {
    // The limit includes one byte beyond the largest text. With 67108864 bytes stored, room is 1:
    // reading nothing accepts the text, and reading one more byte makes the growth report too
    // long. Room cannot reach 0, since growth refuses that byte.
    uint64_t room = kMaxInputBufferBytes - buffer.used;
    size_t chunk = room < kInputChunkBytes ? static_cast<size_t>(room) : kInputChunkBytes;
    if (iowatch_wait_readable(stream, 0, command, name) == 0) {
      *status = report_wait_timeout(command, name, buffer.used > 0);
      return nullptr;
    }
    size_t got = iowatch_fread(scratch, 1, chunk, stream, command, name);
    // Tested before the count, because fread can return some bytes and still have failed.
    if (std::ferror(stream)) {
      *status = kInputReadIoError;
      return nullptr;
    }
    if (got == 0) break;
    if (refuse_nul && std::memchr(scratch, 0, got)) {
      *status = kInputReadNul;
      return nullptr;
    }
    int32_t g = grow_text_buffer_64m(&buffer.data, &buffer.capacity, buffer.used, got);
    if (g != 0) {
      *status = g;
      return nullptr;
    }
    std::memcpy(buffer.data + buffer.used, scratch, got);
    buffer.used += got;
  }
  // Passing any_read as true and line_mode as false makes empty input an empty text instead of
  // kInputReadEnd.
  return finish_unit(stream, buffer, true, false, status);
}

}  // namespace

InputSourceTable* input_source_table() { return &g_sources; }

// Only records paths; no file is opened here. With argc 3 the count is 3, sources 1 and 2 have
// paths, and the default is 1. Without arguments the count is still 1, so standard input has its
// entry.
void input_prepare_sources(int32_t argc, char** argument_texts) {
  int32_t count = argc > 1 ? argc : 1;
  size_t n = static_cast<size_t>(count);
  // mem_calloc ends the program with the fatal memory error itself, so the table's own
  // out-of-memory messages cannot be reached on this allocator.
  g_sources.streams = static_cast<FILE**>(mem_calloc(n, sizeof(FILE*)));
  g_sources.paths = static_cast<const char**>(mem_calloc(n, sizeof(const char*)));
  g_sources.saved_positions = static_cast<fpos_t*>(mem_calloc(n, sizeof(fpos_t)));
  g_sources.saved_flags = static_cast<uint8_t*>(mem_calloc(n, 1));
  g_sources.count = count;
  g_sources.streams[0] = stdin;
  g_sources.paths[0] = nullptr;
  g_sources.default_source = argc > 1 ? 1 : 0;
  for (int32_t i = 1; i < argc; ++i) {
    g_sources.paths[i] = argument_texts ? argument_texts[i] : nullptr;
  }
}

FILE* input_source_stream(int32_t n) {
  if (n < 0 || n >= g_sources.count || !g_sources.streams) rt_raise_errorf(kInputMsgFileIndex, n);
  // Standard input returns here, so it is not opened, parked or counted by the code below.
  if (n == 0 || g_sources.streams[n]) return g_sources.streams[n];
  const char* path = g_sources.paths[n];
  if (!path) rt_raise_errorf(kInputMsgFileIndex, n);
  input_limit_open(n);
  // Cleared after the parking step, so an error number left by that work cannot appear as the
  // reason this open failed.
  errno = 0;
  FILE* f = file_open_utf8(path, "rb");
  if (!f) {
    rt_raise_errorf(kInputMsgOpenPath, path, current_error_text());
  }
  // The flag stays set after a reopen, but this code runs only while the entry has no stream, and
  // parking refreshes the position before it empties the entry.
  if (g_sources.saved_flags[n] && std::fsetpos(f, &g_sources.saved_positions[n]) != 0) {
    close_stream(f);
    rt_raise_error(kInputMsgIndexedRestore);
  }
  g_sources.streams[n] = f;
  file_register_read_path(path);
  return f;
}

const char* input_source_path(int32_t n) {
  if (n <= 0 || n >= g_sources.count || !g_sources.paths || !g_sources.paths[n]) {
    rt_raise_errorf(kInputMsgFileIndex, n);
  }
  return g_sources.paths[n];
}

int32_t input_default_source() { return g_sources.default_source; }

int32_t grow_text_buffer_64m(char** buffer, uint64_t* capacity, uint64_t used, uint64_t add) {
  // Compares by subtraction after checking used, so a huge add cannot wrap around and pass as a
  // small sum.
  if (used > kMaxInputTextBytes || kMaxInputTextBytes - used < add) return 1;
  uint64_t need = used + add + 1;
  // The pointer is checked as well as the capacity, so a null buffer is allocated whatever
  // capacity says.
  if (*capacity >= need && *buffer) return 0;
  uint64_t cap = *capacity ? *capacity : kFirstBufferBytes;
  // For example, used 4095 and add 1 need 4097 bytes with the terminator, so a 4096-byte buffer
  // doubles to 8192.
  if (cap > kMaxInputBufferBytes) cap = kMaxInputBufferBytes;
  while (cap < need) cap = cap >= kJumpCapacity ? kMaxInputBufferBytes : cap * 2;
  if (cap > kMaxInputBufferBytes) cap = kMaxInputBufferBytes;
  void* grown = mem_realloc(*buffer, static_cast<size_t>(cap));
  if (!grown) return 2;
  *buffer = static_cast<char*>(grown);
  *capacity = cap;
  return 0;
}

char* input_read_unit(FILE* stream, int32_t mode, int32_t* status) {
  int32_t ignored = 0;
  // Gives the readers a valid place to store the outcome, so callers that need only the text may
  // pass null.
  if (!status) status = &ignored;
  *status = kInputReadOk;
  if (!stream) {
    *status = kInputReadIoError;
    return nullptr;
  }
  if (mode == kReadModeLine || mode == kReadModeData || mode == kReadModeReadline) {
    return read_line_unit(stream, mode, status);
  }
  return read_chunk_unit(stream, mode, status);
}

// Relies on the raise calls not returning: those cases have no break and would otherwise run into
// the next one. The end case without an eof_text, a NUL and unlisted values reach the last line.
void input_raise_status(int32_t status, const char* eof_text, const char* fail_text) {
  switch (status) {
    case kInputReadTooLong: rt_raise_error(kCoreMsgTextInputTooLong);
    case kInputReadNoMemory: rt_raise_error(kInputMsgReadOutOfMemory);
    case kInputReadEnd:
      if (eof_text) rt_raise_error(eof_text);
      break;
    case kInputReadTimedOut: rt_raise_error(rt_recoverable_error()->message);
    case kInputReadIoError: {
      const char* error_text = current_error_text();
      rt_raise_errorf(kInputMsgDeviceError,
                      fail_text ? fail_text : kInputMsgTextFailed, error_text, error_text);
    }
    default: break;
  }
  rt_raise_error(fail_text);
}

// Reads from the current position, so after a few lines were read from the source it returns only
// what follows them.
char* input_read_source_text(int32_t n) {
  int32_t status = 0;
  char* text = input_read_unit(input_source_stream(n), kReadModeWhole, &status);
  if (status != 0) input_raise_status(status, nullptr, kInputMsgReadText);
  return text;
}

// Parked sources hold no stream and cannot match, so the name belongs to whichever entry holds the
// stream now.
const char* input_source_name(FILE* stream) {
  if (stream && stream == stdin) return "<stdin>";
  if (stream && g_sources.streams) {
    for (int32_t j = 1; j < g_sources.count; ++j) {
      if (g_sources.streams[j] == stream && g_sources.paths[j]) return g_sources.paths[j];
    }
  }
  if (InputFileCacheEntry* e = cache_holder(g_text_cache, stream)) return e->path;
  if (InputFileCacheEntry* e = cache_holder(g_binary_cache, stream)) return e->path;
  return "<stream>";
}

// Finds the end by reading one byte and pushing it back, since stdio sets its end indicator only
// after a read has failed. On a terminal or pipe this can wait for input.
int32_t input_eof(int32_t n) {
  // Comes first because it validates n; the path lookup below indexes the table without a check of
  // its own.
  FILE* stream = input_source_stream(n);
  const char* name = n == 0 ? "<stdin>" : g_sources.paths[n];
  if (iowatch_wait_readable(stream, 0, "EOF", name) == 0) {
    report_wait_timeout("EOF", name, false);
    rt_raise_error(rt_recoverable_error()->message);
  }
  int c = iowatch_fgetc(stream, "EOF", name);
  if (c != EOF) {
    if (std::ungetc(c, stream) == EOF) rt_raise_error(kInputMsgUnread);
    return 0;
  }
  // EOF from the read may also mean a failure, which must not be answered as a normal end of
  // input.
  if (std::ferror(stream)) {
    rt_raise_errorf(kInputMsgEofDevice, current_error_text());
  }
  return 1;
}

FILE* input_text_path_stream(const char* path) { return cache_stream(&g_text_cache, path, kTextCache); }
void input_text_path_release(FILE* stream) { cache_release(g_text_cache, stream, kTextCache); }
FILE* input_binary_path_stream(const char* path) { return cache_stream(&g_binary_cache, path, kBinaryCache); }
bool input_binary_path_is_open(const char* path) {
  const InputFileCacheEntry* e = path ? cache_entry(g_binary_cache, path) : nullptr;
  return e && e->stream;
}
void input_binary_path_release(FILE* stream) { cache_release(g_binary_cache, stream, kBinaryCache); }

// Starts at 1, so standard input stays open. The path array is freed but not its texts, which are
// borrowed. Resetting the table afterwards keeps later lookups away from the freed arrays.
void input_free_sources_at_exit() {
  if (g_sources.streams) {
    for (int32_t i = 1; i < g_sources.count; ++i) {
      if (g_sources.streams[i]) close_stream(g_sources.streams[i]);
    }
  }
  mem_free(g_sources.streams);
  mem_free(g_sources.paths);
  mem_free(g_sources.saved_positions);
  mem_free(g_sources.saved_flags);
  g_sources = InputSourceTable{0, 0, nullptr, nullptr, nullptr, nullptr};
}

void input_free_text_cache_at_exit() { cache_free(&g_text_cache); }
void input_free_binary_cache_at_exit() { cache_free(&g_binary_cache); }

// The READ forms' pending lists (runtime/io/read_forms.cpp): every block a statement left
// behind when it stopped the program, freed with its texts and private records.
void readdata_free_tokens_at_exit() { read_free_pending_tokens(); }
void readdata_free_targets_at_exit() { read_free_pending_targets(); }
void readline_free_batches_at_exit() { read_free_pending_batches(); }
