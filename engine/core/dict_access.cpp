/*
 * Typed lookups on dictionary and array entries. Each one fetches the raw value, follows
 * references with PDFResolve, then keeps the value only when PDFCast finds the wanted kind. The
 * scalar helpers go through PDFNumberOf, PDFIntegerOf or PDFNameOf and fall back to the caller's
 * default with value_or; the object helpers return nullptr instead. Every function passes Find
 * through, so one handler governs a whole chain of lookups.
 */
#include "engine/core/dict_access.h"

namespace kfv {

namespace {
// Chains of references longer than this are treated as cycles.
constexpr int kMaxReferenceSteps = 16;
}  // namespace

TPDFObject* PDFResolve(TPDFObject* Obj, const TPDFFindObjectEvent& Find) {
  // One reference is followed per step. A chain of 16 references still resolves; anything that is
  // still a reference after 16 steps, such as one that points to itself, gives nullptr.
  for (int step = 0; step < kMaxReferenceSteps; ++step) {
    auto* ref = PDFCast<TPDFIndRef>(Obj);
    // Anything that is not a reference is the answer.
    if (!ref) return Obj;
    // A given Find handler takes precedence over the reference's own Obj link.
    Obj = Find ? Find(ref) : ref->Obj();
  }
  return PDFCast<TPDFIndRef>(Obj) ? nullptr : Obj;
}

TPDFObject* PDFEntry(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find) {
  // Because a null Dict gives nullptr, lookups can be nested, such as
  // PDFEntryDictionary(PDFEntryDictionary(...), ...), without checks in between.
  return Dict ? PDFResolve(Dict->FindValueByKeyName(Key), Find) : nullptr;
}

TPDFObject* PDFItem(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find) {
  return Array ? PDFResolve(Array->GetItem(Index), Find) : nullptr;
}

TPDFDictionary* PDFDictionaryOf(TPDFObject* Obj) {
  if (auto* d = PDFCast<TPDFDictionary>(Obj)) return d;
  // A stream answers with its own dictionary, so callers can read its entries like a plain
  // dictionary's.
  if (auto* s = PDFCast<TPDFStream>(Obj)) return s->Dictionary();
  return nullptr;
}

std::optional<double> PDFNumberOf(const TPDFObject* Obj) {
  if (auto* n = PDFCast<TPDFNumeric>(Obj)) return n->AsDouble();
  return std::nullopt;
}

std::optional<int32_t> PDFIntegerOf(const TPDFObject* Obj) {
  if (auto* n = PDFCast<TPDFNumeric>(Obj)) return n->AsInteger();
  return std::nullopt;
}

std::optional<std::string> PDFNameOf(const TPDFObject* Obj) {
  if (auto* n = PDFCast<TPDFName>(Obj)) return n->Value();
  return std::nullopt;
}

double PDFEntryNumber(const TPDFDictionary* Dict, std::string_view Key, double Default,
                      const TPDFFindObjectEvent& Find) {
  return PDFNumberOf(PDFEntry(Dict, Key, Find)).value_or(Default);
}

int32_t PDFEntryInteger(const TPDFDictionary* Dict, std::string_view Key, int32_t Default,
                        const TPDFFindObjectEvent& Find) {
  return PDFIntegerOf(PDFEntry(Dict, Key, Find)).value_or(Default);
}

bool PDFEntryBoolean(const TPDFDictionary* Dict, std::string_view Key, bool Default, const TPDFFindObjectEvent& Find) {
  // Only a real boolean counts: a numeric 1 under Key gives Default.
  auto* b = PDFCast<TPDFBoolean>(PDFEntry(Dict, Key, Find));
  return b ? b->AsBoolean() : Default;
}

std::string PDFEntryName(const TPDFDictionary* Dict, std::string_view Key, std::string_view Default,
                         const TPDFFindObjectEvent& Find) {
  auto name = PDFNameOf(PDFEntry(Dict, Key, Find));
  // Moves the text out of the optional rather than copying it.
  return name ? std::move(*name) : std::string(Default);
}

std::optional<std::string> PDFEntryString(const TPDFDictionary* Dict, std::string_view Key,
                                          const TPDFFindObjectEvent& Find) {
  if (auto* s = PDFCast<TPDFString>(PDFEntry(Dict, Key, Find))) return s->AsString();
  return std::nullopt;
}

TPDFDictionary* PDFEntryDictionary(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFDictionary>(PDFEntry(Dict, Key, Find));
}

TPDFArray* PDFEntryArray(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFArray>(PDFEntry(Dict, Key, Find));
}

TPDFStream* PDFEntryStream(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFStream>(PDFEntry(Dict, Key, Find));
}

std::vector<double> PDFEntryNumbers(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find,
                                    double ItemDefault) {
  std::vector<double> out;
  auto* a = PDFEntryArray(Dict, Key, Find);
  if (!a) return out;
  out.reserve(static_cast<size_t>(a->Count()));
  // Each item is resolved on its own, and a bad one keeps its place: [1 /X 3] with ItemDefault 0
  // gives {1, 0, 3}.
  for (int32_t i = 0; i < a->Count(); ++i) out.push_back(PDFItemNumber(a, i, ItemDefault, Find));
  return out;
}

double PDFItemNumber(const TPDFArray* Array, int32_t Index, double Default, const TPDFFindObjectEvent& Find) {
  return PDFNumberOf(PDFItem(Array, Index, Find)).value_or(Default);
}

int32_t PDFItemInteger(const TPDFArray* Array, int32_t Index, int32_t Default, const TPDFFindObjectEvent& Find) {
  return PDFIntegerOf(PDFItem(Array, Index, Find)).value_or(Default);
}

std::string PDFItemName(const TPDFArray* Array, int32_t Index, std::string_view Default,
                        const TPDFFindObjectEvent& Find) {
  // As with PDFEntryName, Default is used both for a missing item and for one that is not a name.
  auto name = PDFNameOf(PDFItem(Array, Index, Find));
  return name ? std::move(*name) : std::string(Default);
}

TPDFDictionary* PDFItemDictionary(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFDictionary>(PDFItem(Array, Index, Find));
}

TPDFArray* PDFItemArray(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFArray>(PDFItem(Array, Index, Find));
}

TPDFStream* PDFItemStream(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find) {
  return PDFCast<TPDFStream>(PDFItem(Array, Index, Find));
}

}  // namespace kfv
