// Fuzz target for the READHTML scanner and READHTMLTEXT: the first byte picks two selectors
// (substring and plain-pattern modes, which never compile a pattern) for one pass over the
// rest of the input, then the page is turned into its title and body texts. Everything runs
// in a read transaction discarded after each input. Linked with replay_main.cpp it replays
// the seeds of tests/fuzz/seeds/readhtml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_runtime.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readhtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_prepare_runtime_once(false);
  static const char* const kSelectors[] = {"<", "<p", "<a", "<div", "class=", "<script", "<img", "li", "DIV", "href"};
  const char* selectors[] = {kSelectors[data[0] % 10], kSelectors[(data[0] >> 4) % 10]};
  const int32_t modes[] = {0, (data[0] >> 3) & 1};
  const char* options[] = {nullptr, (data[0] & 0x80) ? "i" : ""};
  const char* targets[] = {"first", "second"};
  std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
  read_tx_begin();
  readhtml_select_multi(html.c_str(), 2, targets, selectors, modes, options);
  char* title = nullptr;
  char* body = nullptr;
  readhtmltext_core(html.c_str(), &title, &body);
  read_tx_pop();
  return 0;
}
