// Fuzz entry point of TPDFStream::GetDecodedStream, shared by the libFuzzer target and
// the regression replay test. Input: dictionary text, "stream" LF, then the stored data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"

namespace kfv::fuzz {

inline void FuzzDecodedStream(const uint8_t* Data, size_t Size) {
  SetDecodedSizeLimit(16u * 1024 * 1024);
  const std::string_view in(reinterpret_cast<const char*>(Data), Size);
  const size_t split = in.find("stream\n");
  const std::string_view dictText = split == std::string_view::npos ? in : in.substr(0, split);
  const std::string_view data = split == std::string_view::npos ? std::string_view() : in.substr(split + 7);
  TPDFStructure s;
  // "n 0 R" resolves to the n-th of a few objects, the dictionary itself among them.
  std::vector<TPDFObject*> pool;
  s.OnIndObjLookup = [&pool](TPDFIndRef*, int32_t num, int32_t, TPDFObject*& obj) {
    obj = (num >= 0 && size_t(num) < pool.size()) ? pool[size_t(num)] : nullptr;
  };
  auto* dict = PDFCast<TPDFDictionary>(s.Decode(dictText));
  if (!dict) return;
  pool = {s.NewName("FlateDecode"),
          s.Decode("<< /Predictor 12 /Columns 4 >>"),
          dict,
          s.Decode("[ /ASCIIHexDecode /LZWDecode ]"),
          s.NewNumeric(3),
          s.NewIndirectRef(5, 0)};
  for (const TPDFEntry& e : dict->Entries()) pool.push_back(e.Value);
  TPDFStream* stream = s.NewStreamWithDict(data, dict);
  (void)stream->GetDecodedStream();
  (void)stream->GetDecodedTextStream();
}

}  // namespace kfv::fuzz
