// Evaluations per second of PDF functions as tint transforms run them.
#include <benchmark/benchmark.h>

#include "engine/device/pdf_functions.h"

namespace {

// A CMYK-to-RGB-like tint transform of the kind real files carry.
constexpr const char* kProgram =
    "{ 4 copy 3 index 0.3 mul add 1 exch sub 5 1 roll pop pop pop pop "
    "dup 0.5 gt { 1 exch sub } { 0.5 add } ifelse 2 copy mul 3 1 roll add 2 div "
    "1 index 0.25 lt { pop 0 } if }";

void BM_Type4Evaluate(benchmark::State& State) {
  // The domain holds four [0,1] pairs and the range three, so the function takes 4 inputs and
  // gives 3 outputs.
  kfv::TPDFType4Function f({0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}, kProgram);
  kfv::TPDFDoubleArray x{0.1, 0.2, 0.3, 0.4}, y;
  for (auto _ : State) {
    // The first input steps by 0.001 and goes back to 0.1 once it reaches 0.9. This varies the
    // input across about 800 iterations so the call cannot be hoisted out of the loop.
    x[0] = x[0] < 0.9 ? x[0] + 0.001 : 0.1;
    f.RunFunction(x, y);
    benchmark::DoNotOptimize(y.data());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Type4Evaluate);

void BM_Type0Evaluate3In(benchmark::State& State) {
  // The table is a 17×17×17 grid with 3 outputs of one 8-bit byte each, so 14,739 bytes. Each byte
  // is filled with i*37 cut to a char.
  std::string samples(17 * 17 * 17 * 3, '\0');
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i * 37);
  auto f = kfv::TPDFType0Function::Make({0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}, {17, 17, 17}, 8, {}, {}, samples);
  kfv::TPDFDoubleArray x{0.13, 0.57, 0.91}, y;
  for (auto _ : State) {
    x[0] = x[0] < 0.9 ? x[0] + 0.001 : 0.1;
    f->RunFunction(x, y);
    benchmark::DoNotOptimize(y.data());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Type0Evaluate3In);

}  // namespace

BENCHMARK_MAIN();
