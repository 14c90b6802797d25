// SAVEMZT / SAVEMZF: checks in a fixed order (codes 4701-4713), the header, the write to a
// temporary sibling with read-back verification, and the atomic replacement of the target.
#include "runtime/core/ascii.h"
#include "runtime/core/wide_text.h"
#include "runtime/z80/tape_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/imagefile/saveimage_messages.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/z80/memory_room.h"
#include "runtime/z80/z80_messages.h"

namespace {

// Packs the elements of a BASIC array into bytes behind a 128-byte header and saves them as a tape
// image. cmd_savemzt checks and converts the path, array, addresses, name and elements in memory
// before a file is opened, so a bad argument leaves the target untouched. The bytes then go to a
// temporary file, which is closed, read back and compared before it replaces the target. Argument
// failures are reported directly; file failures reach report_tape_failure through the policy, with
// the Save struct as its context.
constexpr const char* kLogName = "__SAVEMZT_ERROR.log";
constexpr double kMaxByteValue = 255;
constexpr double kMaxAddress = 65535;

// Stores the low byte first whatever the host's byte order: 0x1200 becomes 00 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Everything one call owns; released on every path.
struct Save {
  const char* command = nullptr;
  // Both pointers start null because early returns of cmd_savemzt run the destructor before one or
  // both are allocated.
  char* path = nullptr;
  uint8_t* data = nullptr;
  ~Save() {
    mem_free(path);
    mem_free(data);
  }
};

// The file's failures with their codes: 4709 the folders, 4710 the temporary file, 4711 the
// writing, the flush and the close, 4712 the read-back (kSaveMztMsgVerify), 4713 the replace. Every
// one names the target.
void report_tape_failure(const SafeFailure& failure, void* context) {
  const auto* s = static_cast<const Save*>(context);
  int32_t code = 4711;
  const char* message = kSaveMztMsgWrite;
  switch (failure.stage) {
    case SafeStage::kFolders:
      code = 4709;
      message = failure.reason[0] ? failure.reason : kSaveMztMsgDirectory;
      break;
    case SafeStage::kCreate:
    case SafeStage::kOpen:
      code = 4710;
      message = kSaveMztMsgOpen;
      break;
    case SafeStage::kWrite:
      // Compares the pointer, not the text: cmd_savemzt stores this very constant in file.failure,
      // and a copy of the string would be reported as 4711.
      if (failure.reason == kSaveMztMsgVerify) code = 4712;
      message = failure.reason;
      break;
    case SafeStage::kClose:
      message = kSaveMztMsgClose;
      break;
    case SafeStage::kReplace:
      code = 4713;
      message = kSaveMztMsgCommit;
      break;
    default:
      break;
  }
  report_mz_failure(code, s->command, kLogName, failure.path, message);
}

const SafePolicy kTapePolicy = {.folders = SafeFolders::kMake, .stream = true, .report = report_tape_failure};

// The element check of one array slot: 0 fine, else the message.
const char* element_problem(const ArrayDesc* array, int64_t slot) {
  double x = array_slot_number(array, slot);
  // NaN has to be caught here, because the isfinite test below would also reject it but with the
  // range message.
  if (array_slot_is_text(array, slot) || std::isnan(x)) return kSaveMztMsgElementKind;
  // Fractions are refused, not rounded: 255 passes, while 255.5, 256 and -1 do not. The later cast
  // to uint8_t relies on this.
  if (!std::isfinite(x) || x != std::floor(x) || x < 0 || x > kMaxByteValue) return kSaveMztMsgElementRange;
  return nullptr;
}

}  // namespace

char* mz_output_path(const char* path, int32_t mzf) {
  if (!text_given(path)) return nullptr;
  // Only the last component may supply the extension; otherwise the dot in "out.d/game" would get
  // the path refused instead of completed to "out.d/game.mzt".
  const char* base = path;
  for (const char* p = path; *p; p++) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  const char* dot = std::strrchr(base, '.');
  if (dot) {
    // Either extension is accepted whatever mzf says; mzf only picks the one appended to a bare
    // name.
    if (!text_ascii_equal_nocase(dot, ".mzt") && !text_ascii_equal_nocase(dot, ".mzf")) return nullptr;
    return mem_strdup(path);
  }
  size_t n = std::strlen(path);
  char* out = static_cast<char*>(mem_alloc(n + 5));
  std::memcpy(out, path, n);
  std::memcpy(out + n, mzf ? ".mzf" : ".mzt", 5);
  return out;
}

bool to_u16_address(double value, uint16_t* out) {
  // The range is tested before the cast, as converting an out-of-range double to uint16_t is
  // undefined. On failure out keeps its old value.
  if (!std::isfinite(value) || value != std::floor(value) || value < 0 || value > kMaxAddress) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool mz_internal_name(const char* text, char* out) {
  size_t n = text ? std::strlen(text) : 0;
  if (n < 1 || n > static_cast<size_t>(kMzMaxNameBytes)) return false;
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
              c == '_' || c == '.';
    if (!ok) return false;
    // Lower case sits 32 above upper case in ASCII: 'a' (97) becomes 'A' (65). A bad character
    // further on leaves out partly filled and without a NUL, so ignore it after false.
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  out[n] = 0;
  return true;
}

bool verify_mz_file(const char* path, const uint8_t* header, const uint8_t* data, int64_t length) {
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return false;
  uint8_t buffer[kMzVerifyChunkBytes];
  bool equal = std::fread(buffer, 1, kMzHeaderBytes, f) == static_cast<size_t>(kMzHeaderBytes) &&
               std::memcmp(buffer, header, kMzHeaderBytes) == 0;
  for (int64_t done = 0; equal && done < length;) {
    // The last chunk is cut to what remains: 5000 bytes are compared as 4096 and then 904.
    size_t chunk = static_cast<size_t>(length - done < kMzVerifyChunkBytes ? length - done : kMzVerifyChunkBytes);
    equal = std::fread(buffer, 1, chunk, f) == chunk && std::memcmp(buffer, data + done, chunk) == 0;
    done += static_cast<int64_t>(chunk);
  }
  // One more read must meet the end of the file, so extra trailing bytes fail the check and a read
  // error is not mistaken for the end.
  if (equal) equal = std::fread(buffer, 1, 1, f) == 0 && std::feof(f) && !std::ferror(f);
  std::fclose(f);
  return equal;
}

void report_mz_failure(int32_t code, const char* command, const char* logName, const char* path,
                       const char* message) {
  bool given = text_given(message);
  char text[kMzReportBytes];
  std::snprintf(text, sizeof text, kSaveMztMsgFailed, command, path ? path : "",
                given ? message : kSaveImageMsgUnknownError, given ? message : kSaveMztMsgUnknownJa);
  rt_record_recoverable_error(code, text, command, rt_source_path, rt_basic_line, "MZT");
  log_append(logName, text);
}

void report_mz_warning(const char* command, const char* logName, const char* path, const char* message) {
  bool given = text_given(message);
  char text[kMzReportBytes];
  std::snprintf(text, sizeof text, kSaveMztMsgWarning, command, path ? path : "",
                given ? message : kSaveMztMsgWarningDefault, given ? message : kSaveMztMsgWarningDefaultJa);
  log_append(logName, text);
}

const char* cmd_savemzt(const char* path, const char* dataArray, const char* internalName, double loadAddress,
                        double executionAddress, int32_t mzf) {
  const char* command = mzf ? "SAVEMZF" : "SAVEMZT";
  rt_clear_recoverable_error();
  Save s;
  s.command = command;
  auto fail = [&](int32_t code, const char* reportPath, const char* message) -> const char* {
    report_mz_failure(code, command, kLogName, reportPath, message);
    return "";
  };

  s.path = mz_output_path(path, mzf);
  // The result is copied into a short statement temporary: refuse a path that cannot fit
  // before anything is written.
  if (!s.path || std::strlen(s.path) >= kShortTempBytes) return fail(4701, path, kSaveMztMsgPath);
  ArrayDesc* array = text_given(dataArray) ? array_find(dataArray) : nullptr;
  int32_t base = array_option_base();
  if (!array || !array_has_storage(array) || array->upper_index < base || base < 0) return fail(4702, s.path, kSaveMztMsgArray);
  // upper_index is inclusive: base 0 with upper 9 and base 1 with upper 10 both give 10 bytes.
  int64_t length = static_cast<int64_t>(array->upper_index) - base + 1;
  // The element loop uses upper_index as its last slot number, so it must lie below the slot
  // count.
  if (length < 1 || length > kMzMaxDataBytes || array->upper_index >= array_slot_count(array)) {
    return fail(4703, s.path, kSaveMztMsgLength);
  }
  uint16_t load = 0, exec = 0;
  if (!to_u16_address(loadAddress, &load) || !to_u16_address(executionAddress, &exec)) {
    return fail(4704, s.path, kSaveMztMsgAddress);
  }
  // Ending exactly at the top is allowed: load 49152 with 16384 bytes gives 65536 and passes, one
  // byte more fails.
  if (load + length > kMzAddressSpace) return fail(4705, s.path, kSaveMztMsgSpace);
  char name[kMzMaxNameBytes + 1];
  if (!mz_internal_name(internalName, name)) return fail(4706, s.path, kSaveMztMsgName);
  if (!z80_memory_allows(static_cast<uint64_t>(length))) return fail(4707, s.path, kSaveMztMsgOutOfMemory);
  s.data = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(length)));
  for (int64_t i = 0; i < length; i++) {
    if (const char* problem = element_problem(array, base + i)) return fail(4708, s.path, problem);
    s.data[i] = static_cast<uint8_t>(array_slot_number(array, base + i));
  }

  uint8_t header[kMzHeaderBytes] = {};
  header[0] = kMzAttributeMachineCode;
  // The name field is bytes 1 to 17, padded with spaces. A 16-byte name fills 1 to 16 and its 0x0D
  // lands on 17, just before the length at 18.
  std::memset(header + 1, 0x20, kMzNameFieldBytes);
  size_t nameLength = std::strlen(name);
  std::memcpy(header + 1, name, nameLength);
  header[1 + nameLength] = 0x0D;
  put16(header + 18, static_cast<uint16_t>(length));
  put16(header + 20, load);
  put16(header + 22, exec);

  SafeWrite file;
  if (!safe_write_begin(&file, s.path, kTapePolicy, &s)) return "";
  if (std::fwrite(header, 1, kMzHeaderBytes, file.stream) != static_cast<size_t>(kMzHeaderBytes) ||
      std::fwrite(s.data, 1, static_cast<size_t>(length), file.stream) != static_cast<size_t>(length)) {
    file.failure = kSaveMztMsgWrite;
    safe_write_abort(&file);
    return "";
  }
  if (!safe_write_close(&file)) return "";
  // Needs the closed file, since bytes still in the stream's buffer would be missing from the
  // read-back, and must precede the commit so that a bad copy does not replace the target.
  if (!verify_mz_file(file.temp, header, s.data, length)) {
    file.failure = kSaveMztMsgVerify;
    safe_write_abort(&file);
    return "";
  }
  if (!safe_write_commit(&file)) return "";
  // The file is already in place, so the warning does not change the result: 61440 bytes pass
  // silently, 61441 add a log line.
  if (length > kMzWarnDataBytes) report_mz_warning(command, kLogName, s.path, kSaveMztMsgLarge);
  return temp_copy_short_string(s.path);
}
