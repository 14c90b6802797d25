// Text conversions against their peers in the same run: DECIMAL "*" and "/" on 4096-digit
// operands (peer: Python's decimal), BASE64 decoding of a 48 MiB text into an array (peer:
// Python's base64.b64decode) and the HEX file form over 16 MiB (peer: xxd -p, whole process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/temps.h"
#include "runtime/io/radix_streams.h"
#include "runtime/numeric/base64.h"
#include "runtime/numeric/decimal.h"

namespace {

// The scratch paths below are spelled out again inside the Python setup strings, so a renamed
// operand or BASE64 file must be changed in both places.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kXxd = "/usr/bin/xxd";
constexpr const char* kOperandFile = "/tmp/orv_conv_operands.txt";
constexpr const char* kBase64File = "/tmp/orv_conv_base64.txt";
constexpr const char* kHexFile = "/tmp/orv_conv_hex.bin";

// Installs a root frame only when none is current, so repeated calls keep the frame and its
// arrays.
void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

// Needs n of at least 1, since the first character is always rewritten. That character is drawn
// from 1 to 9, so the number has exactly n significant digits and no leading zero.
std::string digits(std::mt19937_64& rng, size_t n) {
  std::string s(n, '0');
  for (auto& c : s) c = static_cast<char>('0' + rng() % 10);
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

struct Operands {
  std::string a, b, half;
};

// Two 4096-digit operands with 2048 decimals each, and a 2048-digit integer, written once
// for the peer as well.
const Operands& operands() {
  // Built on the first call and kept for the whole run. The fixed seed gives the same operands in
  // each run, and both sides of a comparison work on the same digits.
  static Operands ops = [] {
    std::mt19937_64 rng(4096);
    // Puts the point after 2048 digits, so 4096 digits become 4097 characters.
    auto with_point = [](const std::string& d) {
      std::string s;
      s.reserve(d.size() + 1);
      s.append(d, 0, 2048).push_back('.');
      return s.append(d, 2048, std::string::npos);
    };
    // Braced initialisers are evaluated left to right, so the three draws take the generator's
    // output in a fixed order.
    Operands o{with_point(digits(rng, 4096)), with_point(digits(rng, 4096)), digits(rng, 2048)};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a peer opens it.
    std::ofstream(kOperandFile) << o.a << "\n" << o.b << "\n" << o.half << "\n";
    return o;
  }();
  return ops;
}

// 48 MiB of BASE64 text (36 MiB of bytes).
const std::string& base64_text() {
  static std::string text = [] {
    std::mt19937_64 rng(48);
    // 36 MiB is 37,748,736 bytes, a multiple of 3, so it encodes to 50,331,648 characters (48 MiB)
    // with no "=" padding.
    std::string bytes(36u << 20, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    char* encoded = base64_encode(bytes.data(), bytes.size());
    std::string t = encoded;
    // The encoder's buffer comes from the runtime's allocator and goes back to it once the text
    // has been copied.
    mem_free(encoded);
    std::ofstream(kBase64File, std::ios::binary) << t;
    return t;
  }();
  return text;
}

void ensure_hex_file() {
  // The static initialiser serves as a run-once guard: later calls find the flag set and do not
  // rewrite the file.
  static bool done = [] {
    std::mt19937_64 rng(16);
    std::string bytes(16u << 20, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(kHexFile, std::ios::binary) << bytes;
    return true;
  }();
  (void)done;
}

// Runs a Python statement (operands bound to a and b or t) and reports its in-process time.
void run_python_peer(benchmark::State& state, const std::string& setup, const std::string& statement) {
  const std::string script = "/tmp/orv_conv_peer.py";
  std::ofstream(script) << "import decimal, base64, time\n"
                        << setup << "\n"
                        << "s = time.perf_counter()\n"
                        << "r = " << statement << "\n"
                        << "print(time.perf_counter() - s)\n";
  for (auto _ : state) {
    FILE* pipe = popen((std::string(kPython) + " " + script).c_str(), "r");
    double seconds = 0;
    // A missing interpreter still yields a valid pipe, because popen starts a shell; the failure
    // then shows as no number to read.
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("python3 peer failed");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
}

// The product of two 4096-digit numbers has at most 8192 digits, so this precision keeps it exact.
// The names follow the order in which the operands were written.
const char* kDecimalSetup =
    "decimal.getcontext().prec = 8192\n"
    "a, b, h = [decimal.Decimal(x) for x in open('/tmp/orv_conv_operands.txt').read().split()]";

void BM_DecimalMul4096(benchmark::State& state) {
  const auto& ops = operands();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decimal_op("*", 2, ops.a.c_str(), ops.b.c_str(), nullptr, nullptr));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Runs after the clock has been read, so freeing the temporaries is not counted.
    temp_free_all();
  }
}
void BM_PeerPythonDecimalMul4096(benchmark::State& state) {
  // Called for its side effect: it writes the operand file that the setup reads.
  operands();
  run_python_peer(state, kDecimalSetup, "a * b");
}

// "/" of the 4096-digit value by the 2048-digit integer to 2048 decimals: a 4096-digit
// long division with a quotient of about 2049 digits (the padded dividend stays at the limit).
void BM_DecimalDiv4096(benchmark::State& state) {
  const auto& ops = operands();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decimal_op("/", 4, ops.a.c_str(), ops.half.c_str(), "2048", "ROUND"));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    temp_free_all();
  }
}
void BM_PeerPythonDecimalDiv4096(benchmark::State& state) {
  operands();
  // Both integer parts have 2048 digits, so the quotient lies between 0.1 and 10 and needs at most
  // 2049 digits. 4200 digits leave the rounding to 2048 decimals to quantize, which works under
  // the 8192-digit context of the setup.
  run_python_peer(state, kDecimalSetup,
                  "decimal.Context(prec=4200).divide(a, h).quantize(decimal.Decimal(1).scaleb(-2048), rounding=decimal.ROUND_HALF_UP)");
}

void BM_Base64DecodeToArray48MiB(benchmark::State& state) {
  ensure_frame();
  const std::string& text = base64_text();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    base64_decode_to_array("bytes", text.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Throughput counts the BASE64 characters read, not the 36 MiB of bytes they decode to.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_PeerPythonB64Decode48MiB(benchmark::State& state) {
  base64_text();
  // The file is read in the setup, so only the decoding is timed.
  run_python_peer(state, "t = open('/tmp/orv_conv_base64.txt', 'rb').read()", "base64.b64decode(t)");
}

void BM_HexFile16MiB(benchmark::State& state) {
  ensure_hex_file();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The timed call takes a path, so reading the file is part of the measurement.
    benchmark::DoNotOptimize(text_hex_of_file(kHexFile, 0, nullptr));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
// The whole xxd process, its output thrown away: it also starts a process and writes lines.
void BM_PeerXxdPlain16MiB(benchmark::State& state) {
  ensure_hex_file();
  const std::string command = std::string(kXxd) + " -p " + kHexFile + " > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("xxd failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// Manual time makes the library report what SetIterationTime was given; otherwise the peers would
// be charged for starting Python.
BENCHMARK(BM_DecimalMul4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonDecimalMul4096)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimalDiv4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonDecimalDiv4096)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64DecodeToArray48MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonB64Decode48MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexFile16MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerXxdPlain16MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
