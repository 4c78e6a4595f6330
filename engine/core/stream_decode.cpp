// The /Filter chain of a stream: PDFDecodeStreamData, TPDFStream::GetDecodedStream and GetDecodedTextStream.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict_access.h"
#include "engine/core/lzw_decompressor.h"
#include "engine/core/object_parser.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/stream_filters.h"
#include "engine/core/text_strings.h"

namespace kfv {

namespace {

// Predictor parameters of one filter; the defaults stand for anything that is not a number.
TPDFFlateParms ReadPredictorParms(const TPDFDictionary& d) {
  TPDFFlateParms p;
  p.Colors = d.IntValue("Colors", 1);
  p.BitsPerComponent = d.IntValue("BitsPerComponent", 8);
  p.Columns = d.IntValue("Columns", 1);
  p.Predictor = d.IntValue("Predictor", 1);
  return p;
}

// The filters that decode here; image filters and Crypt pass the data on unchanged.
bool DecodesHere(const std::string& name) {
  for (const char* n : {"FlateDecode", "Fl", "ASCII85Decode", "A85", "ASCIIHexDecode", "AHx", "LZWDecode", "LZW",
                        "RunLengthDecode", "RL"})
    if (name == n) return true;
  return false;
}

// DecodedSize: the size the output is expected to have, 0 when unknown.
std::string ApplyFilter(const std::string& name, std::string_view data, const TPDFDictionary* parms,
                        size_t DecodedSize) {
  if (name == "FlateDecode" || name == "Fl") {
    if (!parms) return FlateDecompress(data, DecodedSize);
    const TPDFFlateParms p = ReadPredictorParms(*parms);
    return p.Predictor < 2 ? FlateDecompress(data, DecodedSize) : FlateDecodeWithPredictor(data, p);
  }
  if (name == "ASCII85Decode" || name == "A85") return ASCII85Decode(data);
  if (name == "ASCIIHexDecode" || name == "AHx") {
    std::string text;
    text.reserve(data.size() + 2);
    text.push_back('<');
    text.append(data);
    text.push_back('>');
    return HexTextToBytes(text);
  }
  if (name == "LZWDecode" || name == "LZW") {
    TPDFLZWDecompressor lzw;
    lzw.SetFillOrder(TPDFLZWFillOrder::foTop);
    lzw.SetInitialCodeSize(9);
    if (!parms) {
      lzw.SetEarlyChange(true);
      return lzw.Decompress(data);
    }
    const TPDFLZWParms p = ReadPredictorParms(*parms);
    lzw.SetEarlyChange(parms->IntValue("EarlyChange", 1) == 1);
    std::string out = lzw.Decompress(data, p);
    if (p.Predictor >= 10) ApplyPredictorInPlace(out, p);
    return out;
  }
  return DecodeRunLength(data);
}

}  // namespace

std::string TPDFStream::GetDecodedStream(size_t DecodedSize) const {
  const TPDFStreamPin Pin(this);
  return PDFDecodeStreamData(FDictionary, Stream(), DecodedSize);
}

std::string PDFDecodeStreamData(const TPDFDictionary* Dict, const std::string& Raw, size_t DecodedSize) {
  if (!Dict) return Raw;
  try {
    // The entries and each item of their arrays may be references
    // (resolved where the stream's structure resolves them).
    std::vector<std::string> names;
    TPDFObject* filter = PDFEntry(Dict, "Filter");
    if (auto* name = PDFCast<TPDFName>(filter)) {
      names.push_back(name->Value());
    } else if (auto* array = PDFCast<TPDFArray>(filter)) {
      for (int32_t i = 0; i < array->Count(); ++i)
        if (auto* n = PDFCast<TPDFName>(PDFItem(array, i))) names.push_back(n->Value());
    }
    if (names.empty()) return Raw;

    std::vector<const TPDFDictionary*> parms(names.size(), nullptr);
    const char* parmsKey = Dict->FindIndexByKeyName("DecodeParms") >= 0 ? "DecodeParms" : "DP";
    TPDFObject* parmsObj = PDFEntry(Dict, parmsKey);
    if (auto* dict = PDFCast<TPDFDictionary>(parmsObj)) {
      parms[0] = dict;
    } else if (auto* array = PDFCast<TPDFArray>(parmsObj)) {
      const size_t n = std::min(names.size(), array->Items().size());
      for (size_t i = 0; i < n; ++i) parms[i] = PDFCast<TPDFDictionary>(PDFItem(array, static_cast<int32_t>(i)));
    }

    // Each step stops at the size limit; the whole chain may produce at most four times
    // that, so a long array of expanding filters cannot keep the engine busy for minutes.
    const uint64_t limit = GetDecodedSizeLimit();
    const uint64_t budget = limit > UINT64_MAX / 4 ? UINT64_MAX : limit * 4;
    uint64_t produced = 0;
    // The raw data is read where it lies: the first filter decodes from it, not from a copy.
    std::string data;
    bool decoded = false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (DecodesHere(names[i])) {
        data = ApplyFilter(names[i], decoded ? std::string_view(data) : std::string_view(Raw), parms[i],
                           i + 1 == names.size() ? DecodedSize : 0);
        decoded = true;
      }
      produced += decoded ? data.size() : Raw.size();
      if (produced > budget) return std::string();
    }
    if (!decoded) return Raw;
    return data;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

std::u16string TPDFStream::GetDecodedTextStream() const { return PDFTextStringToWide(GetDecodedStream()); }

}  // namespace kfv
