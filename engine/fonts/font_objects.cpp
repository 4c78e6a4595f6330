/*
 * Resolves references for the font analysis, with Resolve at the core. Entry and EntryStream look
 * up a key through it. Decoded reads a stream between the Decrypt and Encrypt callbacks of the
 * reference it was reached through, asking for room of StatedSize. PlainString decrypts a string
 * when a reference owns it. Find, Decrypt, Encrypt and DecryptString are shared state the caller
 * sets before any call.
 */
#include "engine/fonts/font_objects.h"

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"

namespace kfv {

namespace {

// References followed at most for one value, so a cycle ends.
constexpr int MaxReferenceSteps = 8;

}  // namespace

TPDFObject* TPDFFontObjects::Resolve(TPDFObject* Obj, TPDFIndRef*& Ref) const {
  for (int Step = 0; Step < MaxReferenceSteps; ++Step) {
    TPDFIndRef* R = PDFCast<TPDFIndRef>(Obj);
    if (!R) return Obj;
    Ref = R;
    Obj = Find ? Find(R) : R->Obj();
  }
  // After eight steps a value that is still a reference counts as a cycle and yields nullptr; an
  // object referring to itself ends here.
  return PDFCast<TPDFIndRef>(Obj) ? nullptr : Obj;
}

TPDFObject* TPDFFontObjects::Resolve(TPDFObject* Obj) const {
  TPDFIndRef* Ref = nullptr;
  return Resolve(Obj, Ref);
}

TPDFObject* TPDFFontObjects::Entry(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef*& Ref) const {
  Ref = nullptr;
  if (!Dict) return nullptr;
  return Resolve(Dict->FindValueByKeyName(Key), Ref);
}

TPDFObject* TPDFFontObjects::Entry(const TPDFDictionary* Dict, std::string_view Key) const {
  TPDFIndRef* Ref = nullptr;
  return Entry(Dict, Key, Ref);
}

TPDFStream* TPDFFontObjects::EntryStream(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef*& Ref) const {
  TPDFStream* S = PDFCast<TPDFStream>(Entry(Dict, Key, Ref));
  // Ref is cleared when the entry is not a stream, so a caller never gets a reference without a
  // stream.
  if (!S) Ref = nullptr;
  return S;
}

size_t TPDFFontObjects::StatedSize(const TPDFDictionary* Dict) const {
  uint64_t Size = 0;
  for (const char* Key : {"Length1", "Length2", "Length3"})
    if (const std::optional<int32_t> N = PDFIntegerOf(Entry(Dict, Key)); N && *N > 0) Size += uint64_t(*N);
  return size_t(Size);
}

std::string TPDFFontObjects::Decoded(TPDFStream* Stream, TPDFIndRef* Ref) const {
  if (!Stream) return {};
  TPDFCryptGuard Plain(Stream, Ref, Decrypt, Encrypt);
  // A program inflates straight into room of its stated size: one of unknown
  // size would be gathered first and copied out.
  return Stream->GetDecodedStream(StatedSize(Stream->Dictionary()));
}

std::optional<std::string> TPDFFontObjects::DecodedEntry(const TPDFDictionary* Dict, std::string_view Key) const {
  TPDFIndRef* Ref = nullptr;
  TPDFStream* S = EntryStream(Dict, Key, Ref);
  if (!S) return std::nullopt;
  return Decoded(S, Ref);
}

std::optional<std::string> TPDFFontObjects::PlainString(const TPDFDictionary* Dict, std::string_view Key,
                                                        TPDFIndRef* Holder) const {
  // Starting from Holder makes a direct string decrypt with its dictionary's reference, while an
  // indirect one uses its own.
  TPDFIndRef* Ref = Holder;
  const TPDFString* S = PDFCast<TPDFString>(Dict ? Resolve(Dict->FindValueByKeyName(Key), Ref) : nullptr);
  if (!S) return std::nullopt;
  if (DecryptString && Ref) return DecryptString(S->AsString(), Ref);
  return S->AsString();
}

}  // namespace kfv
