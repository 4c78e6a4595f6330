/*
 * Reads values out of PDF dictionaries and arrays, following indirect references through the
 * caller's find-object handler when one is set, or else through the reference's own object.
 * ResolvedEntry and ResolvedItem fetch a raw value and pass it through ResolveObject. The typed
 * readers then cast the result and fall back to nullptr, a default number or an empty string.
 */
#include "engine/render/device/pdf_object_access.h"

namespace kfv {

TPDFObject* ResolveObject(TPDFObject* Obj, const TPDFFindObjectEvent& OnFindObject) {
  // At most 8 references are followed; a chain that still ends in a reference after that yields
  // nullptr, so a reference cycle cannot loop forever.
  for (int step = 0; step < 8; ++step) {
    auto* ref = PDFCast<TPDFIndRef>(Obj);
    if (!ref) return Obj;
    Obj = OnFindObject ? OnFindObject(ref) : ref->Obj();
  }
  return PDFCast<TPDFIndRef>(Obj) ? nullptr : Obj;
}

TPDFObject* ResolvedEntry(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& OnFindObject) {
  if (!Dict) return nullptr;
  return ResolveObject(Dict->FindValueByKeyName(Key), OnFindObject);
}

TPDFObject* ResolvedItem(const TPDFArray* Array, int Index, const TPDFFindObjectEvent& OnFindObject) {
  if (!Array) return nullptr;
  return ResolveObject(Array->GetItem(Index), OnFindObject);
}

TPDFDictionary* DictionaryOf(TPDFObject* Obj) {
  if (auto* d = PDFCast<TPDFDictionary>(Obj)) return d;
  if (auto* s = PDFCast<TPDFStream>(Obj)) return s->Dictionary();
  return nullptr;
}

bool IsNumber(const TPDFObject* Obj) { return PDFCast<TPDFNumeric>(Obj) != nullptr; }

double NumberOr(const TPDFObject* Obj, double Default) {
  auto* n = PDFCast<TPDFNumeric>(Obj);
  return n ? n->AsDouble() : Default;
}

std::string NameOf(const TPDFObject* Obj) {
  auto* n = PDFCast<TPDFName>(Obj);
  return n ? n->Value() : std::string();
}

std::vector<double> NumberArrayEntry(const TPDFDictionary* Dict, std::string_view Key,
                                     const TPDFFindObjectEvent& OnFindObject) {
  std::vector<double> out;
  auto* a = PDFCast<TPDFArray>(ResolvedEntry(Dict, Key, OnFindObject));
  if (!a) return out;
  out.reserve(static_cast<size_t>(a->Count()));
  // Each item is resolved on its own, so an array of references to numbers reads correctly; an
  // item that is not a number reads 0 and keeps its position.
  for (int i = 0; i < a->Count(); ++i) out.push_back(NumberOr(ResolvedItem(a, i, OnFindObject), 0.0));
  return out;
}

}  // namespace kfv
