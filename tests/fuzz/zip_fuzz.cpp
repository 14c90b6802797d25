// Fuzz target for the ZIP reader: the bytes become an archive file in a private temporary
// folder, the directory is read, and when every name is safe the entries are extracted
// below a fresh folder inside it (stored copies, streaming inflate, the output limit, the
// descriptor-relative writes). Afterwards the folder's contents are removed again. The
// same bytes held in memory go through the entry reader the document readers use: every
// listed name and one that is not there.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/core/memory.h"
#include "runtime/zip/zip_entry.h"
#include "runtime/zip/zip_reader.h"

namespace {

// The entry reader over the archive in memory: an entry it gives is NUL-terminated and
// within the one size limit.
void read_in_memory(const uint8_t* data, size_t size, const char* name) {
  size_t count = 0;
  ZipEntryFailure failure = kZipEntryOk;
  unsigned char* entry = zip_entry_read(data, size, name, ZipOversized::kEndsLookup, &count, &failure);
  if ((entry != nullptr) != (failure == kZipEntryOk)) __builtin_trap();
  if (entry != nullptr && (count > kZipEntryMaxBytes || entry[count] != 0)) __builtin_trap();
  mem_free(entry);
}

// The private folder of this process, made once.
const std::string& work_folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-zip-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = work_folder();
  const std::string archive = folder + "/in.zip";
  const std::string destination = folder + "/out";
  if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  read_in_memory(data, size, "a");
  ZipDirectory list;
  char reason[512];
  if (zip_read_directory(archive.c_str(), &list, reason, sizeof reason)) {
    for (int32_t i = 0; i < list.count; ++i) read_in_memory(data, size, list.items[i].name);
    bool extract = !zip_directory_has_unsafe_name(&list);
    for (int32_t i = 0; extract && i < list.count; ++i) {
      (void)zip_entry_matches_kind(&list.items[i], static_cast<int32_t>(i % 3));
      // A joined path past 8192 bytes stops the program by design: not fuzzed.
      if (destination.size() + std::strlen(list.items[i].name) + 8 >= kZipJoinBytes) extract = false;
    }
    if (extract) {
      std::filesystem::create_directory(destination);
      (void)zip_extract_entries(archive.c_str(), destination.c_str(), &list, reason, sizeof reason);
    }
    zip_free_directory(&list);
  }
  std::error_code ec;
  std::filesystem::remove_all(destination, ec);
  return 0;
}
