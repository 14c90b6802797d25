// Fuzz target for the DRAW string script: every line is read as the interpreter reads it
// (LF lines, CR dropped, apostrophe comments, trimmed), split into tokens, its command word
// looked up and every token evaluated as an expression (the parser and evaluator see all
// input). A script runs on a 32 x 24 picture, with an SVG hash, only when every line passes
// those steps with a command of the path, paint and colour set and every numeric argument
// lies within +-4096: other commands and errors stop the program by design (fatal script
// errors), and far-away coordinates only make long strokes slow. Inputs holding "@" or "_"
// are skipped (below).
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (tests/fuzz/seeds/draw_script and committed crash files run under ctest).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/draw/draw_script.h"
#include "runtime/draw/pixels.h"
#include "fuzz_runtime.h"

namespace {

constexpr size_t kMaxScript = 2048;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The commands whose arguments are plain numbers and whose operations refuse nothing.
bool safe_command(const char* name) {
  static const char* const kSafe[] = {
      "PENSET", "FILLSET", "STROKESET", "ORIGIN", "NEWPATH", "MOVETO", "LINETO", "CURVETO",
      "CLOSEPATH", "RESETCLIP", "STROKE", "FILL", "STROKEPRESERVE", "FILLPRESERVE",
      "FILLSTROKE", "STROKEFILL", "__IGNORE__"};
  for (const char* s : kSafe) {
    if (std::strcmp(s, name) == 0) return true;
  }
  return false;
}

int32_t arguments_wanted(const char* name) {
  if (!std::strcmp(name, "PENSET") || !std::strcmp(name, "FILLSET") || !std::strcmp(name, "STROKESET")) return 4;
  if (!std::strcmp(name, "MOVETO") || !std::strcmp(name, "LINETO")) return 2;
  if (!std::strcmp(name, "CURVETO")) return 6;
  if (!std::strcmp(name, "ORIGIN")) return -1;  // 0 or 2
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxScript) return 0;
  fuzz_prepare_runtime_once(false);
  const std::string script(reinterpret_cast<const char*>(data), size);
  // '@' and '_' begin the names that the variable lookup refuses fatally by its own rule
  // ("@9", "_1") or reads as system constants; the evaluator passes names on unchanged.
  if (script.find_first_of(std::string("@_\0", 3)) != std::string::npos) return 0;
  bool runnable = true;
  size_t at = 0;
  while (at <= script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t quote = line.find('\'');
    if (quote != std::string::npos) line.resize(quote);
    size_t first = 0, last = line.size();
    while (first < last && blank(line[first])) ++first;
    while (last > first && blank(line[last - 1])) --last;
    line = line.substr(first, last - first);
    if (line.empty()) continue;
    DrawScriptToken tokens[kDrawScriptMaxTokens];
    bool blank_split = false;
    const int32_t count = dscript_split_tokens(line.c_str(), tokens, kDrawScriptMaxTokens, &blank_split);
    if (count < 1) {
      runnable = false;
      continue;
    }
    const std::string word(tokens[0].text, static_cast<size_t>(tokens[0].length));
    const char* name = draw_script_command_name(word.c_str());
    for (int32_t i = 1; i < count; ++i) {
      const std::string expression(tokens[i].text, static_cast<size_t>(tokens[i].length));
      double value = 0;
      const char* error = nullptr;
      if (!dscript_try_eval(expression.c_str(), &value, &error) || !(std::fabs(value) <= 4096)) {
        runnable = false;
      }
    }
    if (!name || !safe_command(name)) {
      runnable = false;
      continue;
    }
    if (std::strcmp(name, "__IGNORE__") == 0) continue;
    const int32_t want = arguments_wanted(name);
    if (want >= 0 ? count - 1 != want : (count - 1 != 0 && count - 1 != 2)) runnable = false;
  }
  if (!runnable) return 0;
  cmd_screen("fuzz_target", 32, 24, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  run_draw_script("fuzz_svg", "fuzz_target", script.c_str(), 1);
  return 0;
}
