// Object parser throughput on a large synthetic file: the object texts a
// document reader hands to the parser (pages, fonts, resources, long arrays of
// references, number arrays, strings), parsed one by one into one structure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/pdf_objects.h"

namespace {

using namespace kfv;

// Cycles through six kinds of object text by i % 6, so a count of 10000 gives about 1667 of each
// kind; i = 7, for example, yields the font dictionary. The index is spliced into references and
// strings so that the texts are not identical.
std::vector<std::string> MakeObjectTexts(int Count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        texts.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 792]\n"
            "/Resources << /Font << /F1 " +
            n +
            " 0 R /F2 7 0 R >> /ProcSet [/PDF /Text /ImageB] >>\n"
            "/Contents " +
            n + " 0 R /Rotate 0 /Annots [" + n + " 0 R 12 0 R] >>");
        break;
      case 1:
        texts.push_back(
            "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF#2BArial#20Bold /FirstChar 32 /LastChar 126\n"
            "/Widths [278 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278 556 556 556 556]\n"
            "/Encoding /WinAnsiEncoding /FontDescriptor " +
            n + " 0 R >>");
        break;
      case 2: {
        // Each tree node lists 50 references, numbered from i to i + 49.
        std::string kids = "<< /Type /Pages /Count 50 /Kids [";
        for (int k = 0; k < 50; ++k) kids += std::to_string(i + k) + " 0 R ";
        texts.push_back(kids + "] >>");
        break;
      }
      case 3:
        // A stream dictionary followed by the "stream" keyword and its line end, as it stands in a
        // file ahead of the stream data.
        texts.push_back("<< /Length " + n +
                        " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>\n"
                        "stream\n");
        break;
      case 4:
        // Exercises escaped parentheses, a hexadecimal string and escape sequences inside literal
        // strings.
        texts.push_back("<< /Title (Quarterly report \\(draft\\) " + n +
                        ") /Author <FEFF004100420043>\n"
                        "/CreationDate (D:20240101120000+01'00') /Producer (Folvane\\r\\n) >>");
        break;
      // Numbers in several written forms: leading dot, trailing dot, negative, and integers mixed
      // with reals.
      default: texts.push_back("[0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 -12.75 3.14159 .5 6. 1000000 -42]"); break;
    }
  }
  return texts;
}

void BM_ParseObjects(benchmark::State& state) {
  // The texts are built before the timed loop, so only parsing is measured.
  const std::vector<std::string> texts = MakeObjectTexts(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();
  int64_t registered = 0;
  for (auto _ : state) {
    // A fresh structure per iteration, so every pass parses into an empty structure and
    // ObjectCount counts one pass only.
    TPDFStructure s;
    int32_t length = 0;
    for (const auto& t : texts) benchmark::DoNotOptimize(s.DecodeWithLength(t, length));
    // Summed over all iterations; kIsRate divides the total by the elapsed time, so the counter
    // reads objects per second.
    registered += s.ObjectCount();
  }
  // Items are the object texts; "all_objects" counts every object made,
  // nested values, keys and references included.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
  state.counters["all_objects"] = benchmark::Counter(static_cast<double>(registered), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseObjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OutputObjects(benchmark::State& state) {
  const std::vector<std::string> texts = MakeObjectTexts(static_cast<int>(state.range(0)));
  TPDFStructure s;
  std::vector<TPDFObject*> objects;
  // Parsing happens once, outside the timed loop; only writing the objects back to text is timed.
  for (const auto& t : texts) objects.push_back(s.Decode(t));
  for (auto _ : state) {
    // A new string each iteration, so the timing includes the string growing from empty.
    std::string out;
    for (const TPDFObject* o : objects) o->Output(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(objects.size()));
}
BENCHMARK(BM_OutputObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

// A single object with a long array of references, as in /Kids or /Annots of
// large files, and a large dictionary.
void BM_ParseLongArray(benchmark::State& state) {
  std::string text = "[";
  // With the argument 100000 this gives "[1 0 R 2 0 R ... 100000 0 R ]".
  for (int k = 0; k < state.range(0); ++k) text += std::to_string(k + 1) + " 0 R ";
  text += "]";
  for (auto _ : state) {
    TPDFStructure s;
    benchmark::DoNotOptimize(s.Decode(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseLongArray)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseLargeDictionary(benchmark::State& state) {
  std::string text = "<<";
  // Keys /K0, /K1, ... are all distinct, each with its index as value.
  for (int k = 0; k < state.range(0); ++k) text += "/K" + std::to_string(k) + " " + std::to_string(k) + " ";
  text += ">>";
  for (auto _ : state) {
    TPDFStructure s;
    benchmark::DoNotOptimize(s.Decode(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseLargeDictionary)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
