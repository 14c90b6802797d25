// ASSEMBLE: argument checks, options (mode, fill value, predefined symbols), the three
// passes of the assembler core, the commit into the output array and the result hash.
#include "runtime/z80/assemble_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/text.h"
#include "runtime/z80/assembler.h"
#include "runtime/z80/memory_room.h"
#include "runtime/z80/z80_messages.h"

namespace {

// Turns one ASSEMBLE call into bytes in a BASIC array and a result hash. The command first writes
// a failure header into the result hash, then lets prepare check the arguments and build the
// context, runs the passes, and stores the kept bytes followed by the generated ones. Only a
// finished store lets write_success replace the header. Failures meet in one tail, which reads the
// first message held in the context. One Call object owns the context and the kept bytes
// throughout.
constexpr const char* kLogName = "__ASSEMBLE_ERROR.log";
constexpr const char* kPredefineJapanese = "定義,";  // 7 bytes
constexpr const char* kPredefineEnglish = "DEFINE,";
constexpr int32_t kMaxPredefinedValue = 2147483647;
constexpr int32_t kMaxAddress = 65535;
constexpr int32_t kMaxFillValue = 255;

enum class Mode { kInvalid, kOverwrite, kAppend };

// A word that is not given means overwrite, so kInvalid is left for words that are present but
// unknown.
Mode mode_of(const char* word) {
  if (!text_given(word)) return Mode::kOverwrite;
  if (text_ascii_equal_nocase(word, "APPEND") || std::strcmp(word, "追加") == 0 || std::strcmp(word, "追記") == 0) {
    return Mode::kAppend;
  }
  if (text_ascii_equal_nocase(word, "OVERWRITE") || std::strcmp(word, "上書き") == 0) return Mode::kOverwrite;
  return Mode::kInvalid;
}

bool is_integer_in(double x, double lo, double hi) {
  return std::isfinite(x) && x == std::floor(x) && x >= lo && x <= hi;
}

// The name after "定義," or "DEFINE," (any case), or none for another key.
const char* predefinition_name(const char* key) {
  // A key that ends right after the comma has no symbol name and yields none.
  size_t jn = std::strlen(kPredefineJapanese);
  if (std::strncmp(key, kPredefineJapanese, jn) == 0) return key[jn] ? key + jn : nullptr;
  size_t en = std::strlen(kPredefineEnglish);
  // A strictly longer key guarantees both that the seven bytes copied into head exist and that a
  // name of at least one byte follows them.
  if (std::strlen(key) > en) {
    char head[8];
    std::memcpy(head, key, en);
    head[en] = 0;
    if (text_ascii_equal_nocase(head, kPredefineEnglish)) return key + en;
  }
  return nullptr;
}

// The Japanese key wins when both spellings are present; a null options hash means that no option
// was set.
HashEntry* option_entry(HashVar* options, const char* japanese, const char* english) {
  if (!options) return nullptr;
  HashEntry* e = hash_find_entry(options, japanese);
  return e ? e : hash_find_entry(options, english);
}

// The state of one call, freed on every path.
struct Call {
  AsmContext ctx;
  // Bytes already in the output array, filled in append mode only and owned by this object.
  uint8_t* kept = nullptr;
  int64_t keptCount = 0;
  // Also runs after cmd_assemble has released the buffers itself, which works because that path
  // leaves null pointers and zero counts behind.
  ~Call() {
    asm_context_free(&ctx);
    mem_free(kept);
  }
};

void fail_with(AsmContext* ctx, const char* message) { asm_error(ctx, "%s", message); }

// Checks the arguments and options; on success the context is ready for the passes.
bool prepare(Call& call, const char* cpu, const char* outputArray, double origin, const char* source,
             const char* outputMode, const char* options, Mode* mode) {
  AsmContext* ctx = &call.ctx;
  if (!cpu || !text_ascii_equal_nocase(cpu, "Z80")) {
    // The comma operator records the message and then makes the return value false, a form
    // repeated for the other checks here.
    return fail_with(ctx, kAssembleMsgCpu), false;
  }
  size_t length = source ? std::strlen(source) : 0;
  if (length == 0 || length > static_cast<size_t>(kAssembleMaxSourceBytes)) {
    return fail_with(ctx, kAssembleMsgSource), false;
  }
  if (!is_integer_in(origin, 0, kMaxAddress)) return fail_with(ctx, kAssembleMsgOrigin), false;
  *mode = mode_of(outputMode);
  // The mode goes back to a real value before failing, because cmd_assemble still reads it to
  // decide whether the output array is emptied.
  if (*mode == Mode::kInvalid) {
    *mode = Mode::kOverwrite;
    return fail_with(ctx, kAssembleMsgOutputMode), false;
  }
  HashVar* hash = nullptr;
  if (text_given(options)) {
    hash = hash_find(options);
    if (!hash) return fail_with(ctx, kAssembleMsgOptionsHash), false;
  }
  // An option in the hash overrides the outputMode argument. An entry with an unset value is
  // refused outright instead of falling back to the default mode.
  if (HashEntry* e = option_entry(hash, "出力方法", "outputMode")) {
    Mode m = mode_of(hash_value_to_text(&e->value));
    if (m == Mode::kInvalid || e->value.type == kHashUnset) return fail_with(ctx, kAssembleMsgOutputModeOption), false;
    *mode = m;
  }
  int32_t fill = 0;
  if (HashEntry* e = option_entry(hash, "充填値", "fillValue")) {
    double v = hash_value_to_number(&e->value);
    if (!is_integer_in(v, 0, kMaxFillValue)) return fail_with(ctx, kAssembleMsgFillValue), false;
    fill = static_cast<int32_t>(v);
  }
  // Existing bytes are read before the context is set up, since their count fixes the address at
  // which new code begins.
  if (*mode == Mode::kAppend && !read_byte_array(outputArray, &call.kept, &call.keptCount)) {
    return fail_with(ctx, kAssembleMsgExistingOutput), false;
  }
  int32_t start = static_cast<int32_t>(origin);
  // The first new byte needs a 16-bit address: origin 65000 with 535 kept bytes starts at 65535
  // and passes, while 536 kept bytes fail. The check also makes the narrowing of keptCount below
  // lossless.
  if (start + call.keptCount > kMaxAddress) return fail_with(ctx, kAssembleMsgAppendStart), false;
  // This second initialisation overwrites the context without freeing it, which loses nothing
  // because no symbol or output has been allocated yet.
  asm_context_init(ctx, start, start + static_cast<int32_t>(call.keptCount), fill);
  for (HashEntry* e = hash ? hash->entries : nullptr; e; e = e->next) {
    const char* name = predefinition_name(e->key);
    if (!name) continue;
    double v = hash_value_to_number(&e->value);
    if (!is_integer_in(v, -kMaxPredefinedValue, kMaxPredefinedValue) || !asm_symbol_lookup(ctx, name, true) ||
        !asm_define_label(ctx, name, static_cast<int32_t>(v), 0)) {
      // asm_error keeps the first message it gets, so whatever asm_define_label recorded has to be
      // erased before the predefinition message can take its place.
      ctx->firstMessage[0] = 0;
      ctx->errorCount = 0;
      return fail_with(ctx, kAssembleMsgPredefine), false;
    }
  }
  return true;
}

void write_success(const char* result, const Call& call, int64_t generated) {
  const AsmContext& ctx = call.ctx;
  // With origin 32768, 3 kept and 2 generated bytes, the total is 5 and the end address 32772,
  // while the segment covers 32771 to 32772.
  int64_t total = call.keptCount + generated;
  result_hash_reset(result);
  set_result_number_bilingual(result, "成功", "ok", 1);
  set_result_text_bilingual(result, "状態", "status", "OK");
  set_result_text_bilingual(result, "CPU", "cpu", "Z80");
  set_result_number_bilingual(result, "生成バイト数", "generatedBytes", static_cast<double>(generated));
  set_result_number_bilingual(result, "合計バイト数", "totalBytes", static_cast<double>(total));
  set_result_number_bilingual(result, "開始アドレス", "startAddress", ctx.origin);
  set_result_number_bilingual(result, "終了アドレス", "endAddress", static_cast<double>(ctx.origin + total - 1));
  set_result_number_bilingual(result, "セグメント開始アドレス", "segmentStart", ctx.segmentStart);
  set_result_number_bilingual(result, "セグメント終了アドレス", "segmentEnd", ctx.segmentEnd);
  set_result_number_bilingual(result, "実行アドレス", "executionAddress", ctx.executionAddress);
  // Counts the whole symbol table, so equates and predefined symbols are included along with
  // labels.
  set_result_number_bilingual(result, "ラベル数", "labelCount", ctx.symbolCount);
  set_result_number_bilingual(result, "エラー数", "errorCount", 0);
  set_result_number_bilingual(result, "警告数", "warningCount", 0);
  set_result_text_bilingual(result, "メッセージ", "message", kAssembleMsgSucceeded);
  char japanese[kAssembleMaxKeyBytes], english[kAssembleMaxKeyBytes];
  for (int32_t i = 0; i < ctx.symbolCount; i++) {
    std::snprintf(japanese, sizeof japanese, "ラベル,%s", ctx.symbols[i].name);
    std::snprintf(english, sizeof english, "label,%s", ctx.symbols[i].name);
    set_result_number_bilingual(result, japanese, english, ctx.symbols[i].value);
  }
}

}  // namespace

void result_hash_reset(const char* name) { hash_clear(hash_find_or_create(name)); }

void set_result_number_bilingual(const char* hash, const char* japanese, const char* english, double value) {
  hash_set_number(hash, japanese, value);
  hash_set_number(hash, english, value);
}

void set_result_text_bilingual(const char* hash, const char* japanese, const char* english, const char* text) {
  hash_set_string(hash, japanese, text ? text : "");
  hash_set_string(hash, english, text ? text : "");
}

// False means the array holds something other than bytes. A missing or empty array is a success
// with count 0 and a null pointer; otherwise the caller owns the buffer and releases it with
// mem_free.
bool read_byte_array(const char* name, uint8_t** bytes, int64_t* count) {
  *bytes = nullptr;
  *count = 0;
  ArrayDesc* array = text_given(name) ? array_find(name) : nullptr;
  int32_t base = array_option_base();
  if (!array || !array_has_storage(array) || array->upper_index < base) return true;
  int64_t n = static_cast<int64_t>(array->upper_index) - base + 1;
  // The upper index must lie within the allocated slots, or the loop below would read past them.
  if (array->upper_index >= array_slot_count(array) || base < 0) return false;
  uint8_t* out = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(n)));
  for (int64_t i = 0; i < n; i++) {
    const double v = array_slot_number(array, base + i);
    // A text element is refused even if it spells a number.
    if (array_slot_is_text(array, base + i) || !is_integer_in(v, 0, kMaxFillValue)) {
      mem_free(out);
      return false;
    }
    out[i] = static_cast<uint8_t>(v);
  }
  *bytes = out;
  *count = n;
  return true;
}

bool store_byte_array(const char* name, const uint8_t* kept, int64_t keptCount, const uint8_t* added,
                      int64_t addedCount) {
  int64_t total = keptCount + addedCount;
  // Both limits are tested before the array is touched, so a false return leaves its old contents
  // in place.
  if (total > kAssembleMaxOutputBytes) return false;
  int32_t base = array_option_base();
  if (!z80_memory_allows(static_cast<uint64_t>(base + total + 1) * sizeof(Value))) return false;
  ArrayDesc* array = array_find_or_create(name);
  // With a total of 0 the upper index becomes base - 1, the form read_byte_array takes as empty;
  // the byte pointers may then be null because the loop does not run.
  array_install_new_storage(array, static_cast<int32_t>(base + total - 1));
  for (int64_t i = 0; i < total; i++) {
    uint8_t b = i < keptCount ? kept[i] : added[i - keptCount];
    array_slot_set_number(array, base + i, b);
  }
  array->used_count = static_cast<int32_t>(total);
  array->by_reference = 0;
  return true;
}

void report_assemble_failure(const char* message) {
  bool given = text_given(message);
  char text[kAssembleReportBytes];
  // The format takes two texts: a given message fills both, while a missing one is replaced by the
  // default in each language.
  std::snprintf(text, sizeof text, kAssembleMsgFailed, given ? message : kAssembleMsgFailedDefault,
                given ? message : kAssembleMsgFailedDefaultJa);
  rt_record_recoverable_error(kAssembleErrorCode, text, "ASSEMBLE", rt_source_path, rt_basic_line, "ASSEMBLE");
  log_append(kLogName, text);
}

int32_t cmd_assemble(const char* resultHash, const char* cpu, const char* outputArray, double origin,
                     const char* source, const char* outputMode, const char* options) {
  rt_clear_recoverable_error();
  result_hash_reset(resultHash);
  set_result_number_bilingual(resultHash, "成功", "ok", 0);
  set_result_text_bilingual(resultHash, "状態", "status", "FAILED");
  set_result_text_bilingual(resultHash, "CPU", "cpu", cpu ? cpu : "");

  Call call;
  // prepare reports its errors through this context, so it must be valid before the first check.
  asm_context_init(&call.ctx, 0, 0, 0);
  Mode mode = Mode::kOverwrite;
  // strlen is reached only after prepare has rejected a null source.
  bool ok = prepare(call, cpu, outputArray, origin, source, outputMode, options, &mode) &&
            asm_run_passes(&call.ctx, source, static_cast<int64_t>(std::strlen(source)));
  if (ok) {
    int64_t generated = call.ctx.outputLength;
    if (generated == 0) {
      fail_with(&call.ctx, kAssembleMsgNoBytes);
      // Tested here as well as in store_byte_array, so that a false return from the store can be
      // reported as lack of memory.
      ok = false;
    } else if (call.keptCount + generated > kAssembleMaxOutputBytes) {
      fail_with(&call.ctx, kAssembleMsgTooLarge);
      ok = false;
    } else if (!store_byte_array(outputArray, call.kept, call.keptCount, call.ctx.output, generated)) {
      fail_with(&call.ctx, kAssembleMsgCommitMemory);
      ok = false;
    } else {
      write_success(resultHash, call, generated);
      return 1;
    }
  }
  // Give back the buffers first: the failure may be the memory limit itself.
  asm_context_free(&call.ctx);
  mem_free(call.kept);
  // Cleared so that the destructor does not free the same block again.
  call.kept = nullptr;
  // The message survives asm_context_free, which releases the tables and the output but leaves the
  // error fields alone.
  const char* message = call.ctx.firstMessage[0] ? call.ctx.firstMessage : kAssembleMsgFailedDefault;
  set_result_number_bilingual(resultHash, "エラー数", "errorCount", call.ctx.errorCount > 0 ? call.ctx.errorCount : 1);
  set_result_number_bilingual(resultHash, "警告数", "warningCount", 0);
  set_result_text_bilingual(resultHash, "メッセージ", "message", message);
  // In overwrite mode a failure leaves an empty array instead of stale code; in append mode the
  // earlier bytes stay.
  if (mode == Mode::kOverwrite) store_byte_array(outputArray, nullptr, 0, nullptr, 0);
  // Passes the raw message instead of the substituted one, so that an empty text still selects the
  // two-language default.
  report_assemble_failure(call.ctx.firstMessage);
  return 0;
}
