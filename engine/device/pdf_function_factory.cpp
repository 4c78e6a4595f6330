// Building functions from their PDF dictionaries and streams.
#include <cmath>

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/device/pdf_functions.h"

namespace kfv {

namespace {

// Functions one factory call may build: stitching that names the same
// function many times at every level would otherwise grow exponentially.
constexpr int kMaxFunctions = 1000;

struct Context {
  const TPDFFindObjectEvent& Find;
  const TPDFCryptStreamEvent& Decrypt;
  const TPDFCryptStreamEvent& Encrypt;
  int Budget;
};

TPDFFunctionPtr Make(TPDFObject* Source, Context& Ctx, int Depth) {
  if (Depth > TPDFFunction::kMaxNesting || Ctx.Budget <= 0) return nullptr;
  --Ctx.Budget;
  const TPDFFindObjectEvent& Find = Ctx.Find;
  TPDFIndRef* ref = PDFCast<TPDFIndRef>(Source);
  if (ref) Source = PDFResolve(Source, Find);
  auto* stream = PDFCast<TPDFStream>(Source);
  TPDFDictionary* dict = stream ? stream->Dictionary() : PDFCast<TPDFDictionary>(Source);
  if (!dict) return nullptr;
  const auto type = PDFNumberOf(PDFEntry(dict, "FunctionType", Find));
  if (!type) return nullptr;
  const double kind = *type;
  TPDFDoubleArray domain = PDFEntryNumbers(dict, "Domain", Find);
  TPDFDoubleArray range = PDFEntryNumbers(dict, "Range", Find);
  auto number = [&](const char* Key, double Default) { return PDFEntryNumber(dict, Key, Default, Find); };
  // A stream of an encrypted file is decrypted for decoding and returned to
  // its stored form at once, as other users of the object expect it so.
  auto data = [&]() {
    if (!stream) return std::string();
    TPDFCryptGuard Plain(stream, ref, Ctx.Decrypt, Ctx.Encrypt);
    return stream->GetDecodedStream();
  };
  try {
    if (kind == 0) {
      const double bits = number("BitsPerSample", 0);
      return TPDFType0Function::Make(std::move(domain), std::move(range), PDFEntryNumbers(dict, "Size", Find),
                                     std::isfinite(bits) && std::fabs(bits) < 64 ? static_cast<int>(bits) : 0,
                                     PDFEntryNumbers(dict, "Encode", Find), PDFEntryNumbers(dict, "Decode", Find),
                                     data());
    }
    if (kind == 2)
      return std::make_unique<TPDFType2Function>(std::move(domain), std::move(range), PDFEntryNumbers(dict, "C0", Find),
                                                 PDFEntryNumbers(dict, "C1", Find), number("N", 1));
    if (kind == 3) {
      std::vector<TPDFFunctionPtr> subs;
      if (auto* list = PDFEntryArray(dict, "Functions", Find))
        for (int i = 0; i < list->Count(); ++i) {
          TPDFObject* item = PDFItem(list, i, Find);
          subs.push_back(item && item != Source ? Make(list->GetItem(i), Ctx, Depth + 1) : nullptr);
        }
      return std::make_unique<TPDFType3Function>(std::move(domain), std::move(range),
                                                 PDFEntryNumbers(dict, "Bounds", Find),
                                                 PDFEntryNumbers(dict, "Encode", Find), std::move(subs));
    }
    if (kind == 4) return std::make_unique<TPDFType4Function>(std::move(domain), std::move(range), data());
  } catch (const EPDFFunctionError&) {
    // a program nested too deeply: no function
  }
  return nullptr;
}

}  // namespace

TPDFFunctionPtr TPDFFunction::FunctionFactory(TPDFObject* Source, const TPDFFindObjectEvent& OnFindObject,
                                              const TPDFCryptStreamEvent& OnDecrypt,
                                              const TPDFCryptStreamEvent& OnEncrypt) {
  Context ctx{OnFindObject, OnDecrypt, OnEncrypt, kMaxFunctions};
  return Make(Source, ctx, 0);
}

}  // namespace kfv
