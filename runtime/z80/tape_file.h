// SAVEMZT / SAVEMZF: the bytes of a BASIC array as an MZ-700 tape image (.mzt / .mzf): a
// 128-byte header (attribute, 17-byte name field, length, load and execution address)
// then the data. Written to a temporary sibling, read back and compared, then moved over
// the target. Failures are recoverable errors 4701-4713 logged in "__SAVEMZT_ERROR.log".
#pragma once

#include <cstdint>

constexpr int32_t kMzHeaderBytes = 128;
constexpr int32_t kMzNameFieldBytes = 17;
constexpr int32_t kMzMaxNameBytes = 16;
constexpr int64_t kMzMaxDataBytes = 65535;
constexpr int64_t kMzAddressSpace = 65536;
constexpr int64_t kMzWarnDataBytes = 61440;  // above this, ordinary loading may not fit
constexpr int32_t kMzVerifyChunkBytes = 4096;
constexpr int32_t kMzReportBytes = 4096;     // report text, NUL included
constexpr uint8_t kMzAttributeMachineCode = 0x01;

// SAVEMZT (mzf 0) or SAVEMZF (mzf not 0). Returns the written path as a statement
// temporary, or "" after recording the recoverable error.
const char* cmd_savemzt(const char* path, const char* dataArray, const char* internalName, double loadAddress,
                        double executionAddress, int32_t mzf);

// The output path (tracked, caller frees): kept when its last component has a .mzt/.mzf
// extension (any case), the default extension appended when it has none; none for an
// absent or empty path or another extension.
char* mz_output_path(const char* path, int32_t mzf);
// Finite, integral and 0..65535.
bool to_u16_address(double value, uint16_t* out);
// 1 to 16 bytes of A-Z a-z 0-9 space - _ . ; upper-cased into out (17 bytes with NUL).
bool mz_internal_name(const char* text, char* out);
// True when the file holds exactly header then data.
bool verify_mz_file(const char* path, const uint8_t* header, const uint8_t* data, int64_t length);
// Records the recoverable error and appends "%s failed: path=%s: %s / 【MZT/MZFエラー】%s".
void report_mz_failure(int32_t code, const char* command, const char* logName, const char* path,
                       const char* message);
// Appends "%s warning: path=%s: %s / 【MZT/MZF注意】%s" to the log; no error is recorded.
void report_mz_warning(const char* command, const char* logName, const char* path, const char* message);
