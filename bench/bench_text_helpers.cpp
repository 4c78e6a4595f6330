// Number text, string-list search and UTF conversion: the helpers that the
// parser, the content interpreter and the font code call per token.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/string_lists.h"
#include "engine/core/text_strings.h"

namespace {

using namespace kfv;

// The fixed seed gives the same 4096 values in -5000..5000 on every run, so each benchmark sees
// identical input.
std::vector<double> Values() {
  std::mt19937_64 gen(1);
  std::uniform_real_distribution<double> dist(-5000.0, 5000.0);
  std::vector<double> v(4096);
  for (double& d : v) d = dist(gen);
  return v;
}

void BM_FloatToStrPrec(benchmark::State& state) {
  const auto values = Values();
  const int decimals = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 4095 cycles through the 4096 values, which works only because the count is a
    // power of two.
    benchmark::DoNotOptimize(FloatToStrPrec(values[i++ & 4095], decimals));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToStrPrec)->Arg(4)->Arg(6);

void BM_ParseDecimalText(benchmark::State& state) {
  std::vector<std::string> texts;
  // Input is the formatter's own 4-decimal output, so the parser sees text as the writer produces
  // it.
  for (double d : Values()) texts.push_back(FloatToStrPrec(d, 4));
  size_t i = 0;
  double sum = 0;
  for (auto _ : state) {
    double v;
    // The parsed values are summed and the sum is kept alive, so the parsing cannot be optimised
    // away.
    ParseDecimalText(texts[i++ & 4095], v);
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDecimalText);

void BM_StrToIntDefA(benchmark::State& state) {
  std::vector<std::string> texts;
  std::mt19937 gen(2);
  // Integers in 0..1999999, written by the library's own formatter.
  for (int k = 0; k < 4096; ++k) texts.push_back(IntToStrA(static_cast<int32_t>(gen() % 2000000)));
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) sum += StrToIntDefA(texts[i++ & 4095], 0);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrToIntDefA);

// The name is "uni" plus 4 hexadecimal digits plus "_" plus k. Multiplying by 7919 modulo 65536
// scatters the hexadecimal part over the range, and the suffix makes every name unique even when
// two hexadecimal parts coincide.
std::vector<std::string> GlyphNames(size_t n) {
  std::vector<std::string> names;
  for (size_t k = 0; k < n; ++k)
    names.push_back("uni" + IntToHexA(static_cast<int32_t>(k * 7919 % 65536), 4) + "_" +
                    IntToStrA(static_cast<int64_t>(k)));
  return names;
}

// Looks the names up in turn, one per iteration.
template <class List>
void TimeIndexOf(benchmark::State& state, List& list, const std::vector<std::string>& names) {
  size_t i = 0;
  int64_t hits = 0;
  // Every looked-up name was added to the list, so each lookup should hit; the count is kept only
  // so the lookups survive optimisation.
  for (auto _ : state) hits += list.IndexOf(names[i++ % names.size()]) >= 0;
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

// Sorted lookup, as the glyph caches use it.
void BM_StringListSortedIndexOf(benchmark::State& state) {
  const auto names = GlyphNames(static_cast<size_t>(state.range(0)));
  TBrakaPDFCaseSensitiveStringList list;
  // Sorting is switched on before adding, so the list keeps its order as names arrive.
  list.SetSorted(true);
  for (const auto& n : names) list.Add(n);
  TimeIndexOf(state, list, names);
}
BENCHMARK(BM_StringListSortedIndexOf)->Arg(256)->Arg(65536);

// Unsorted, case-insensitive lookup, as the parameter lists use it.
void BM_StringListUnsortedIndexOf(benchmark::State& state) {
  const auto names = GlyphNames(static_cast<size_t>(state.range(0)));
  TBrakaPDFStringList list;
  for (const auto& n : names) list.Add(n);
  TimeIndexOf(state, list, names);
}
BENCHMARK(BM_StringListUnsortedIndexOf)->Arg(16)->Arg(256);

void BM_StringListSortedAdd(benchmark::State& state) {
  const auto names = GlyphNames(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A new list per iteration times building the whole sorted list of 4096 names from empty.
    TBrakaPDFStringList list;
    list.SetSorted(true);
    for (const auto& n : names) list.Add(n);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringListSortedAdd)->Arg(4096);

void BM_UTF8ToWide(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += "Grüße, 世界! PDF text \xF0\x9F\x98\x80 ";
  for (auto _ : state) benchmark::DoNotOptimize(UTF8ToWide(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UTF8ToWide);

void BM_PDFTextStringRoundTrip(benchmark::State& state) {
  std::u16string text;
  while (text.size() < (1 << 19)) text += u"Title \u2014 \u20AC 5, caf\u00E9 ";
  // Times encoding to a PDF text string and decoding it back in one step.
  for (auto _ : state) benchmark::DoNotOptimize(PDFTextStringToWide(WideToPDFTextString(text)));
  // Bytes are counted as two per UTF-16 code unit of the input.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_PDFTextStringRoundTrip);

}  // namespace

BENCHMARK_MAIN();
