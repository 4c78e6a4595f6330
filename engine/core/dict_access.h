// The one typed set of accessors over dictionaries and arrays. Every entry is
// resolved through the find-object handler when one is given, else through
// TPDFIndRef::Obj, a few steps at most so that a reference cycle ends. A
// missing entry, an unresolvable reference or a value of another kind gives
// the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

// Obj with references followed; nullptr for nullptr, a missing object or a cycle.
TPDFObject* PDFResolve(TPDFObject* Obj, const TPDFFindObjectEvent& Find = {});
// The entry Key of Dict, resolved; nullptr when Dict is nullptr or Key absent.
TPDFObject* PDFEntry(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find = {});
// The item Index of Array, resolved; nullptr outside the array.
TPDFObject* PDFItem(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find = {});

// The dictionary of a dictionary or of a stream; nullptr for anything else.
TPDFDictionary* PDFDictionaryOf(TPDFObject* Obj);

// A number of Obj (already resolved); nullopt for anything else.
std::optional<double> PDFNumberOf(const TPDFObject* Obj);
// A number rounded to the nearest integer, halves to even, saturated to 32 bits.
std::optional<int32_t> PDFIntegerOf(const TPDFObject* Obj);
// A name's text without "/"; nullopt for anything else.
std::optional<std::string> PDFNameOf(const TPDFObject* Obj);

// Typed entries of a dictionary.
double PDFEntryNumber(const TPDFDictionary* Dict, std::string_view Key, double Default,
                      const TPDFFindObjectEvent& Find = {});
int32_t PDFEntryInteger(const TPDFDictionary* Dict, std::string_view Key, int32_t Default,
                        const TPDFFindObjectEvent& Find = {});
bool PDFEntryBoolean(const TPDFDictionary* Dict, std::string_view Key, bool Default,
                     const TPDFFindObjectEvent& Find = {});
std::string PDFEntryName(const TPDFDictionary* Dict, std::string_view Key, std::string_view Default = {},
                         const TPDFFindObjectEvent& Find = {});
// The bytes of a string entry (as stored: still encrypted in an encrypted file).
std::optional<std::string> PDFEntryString(const TPDFDictionary* Dict, std::string_view Key,
                                          const TPDFFindObjectEvent& Find = {});
TPDFDictionary* PDFEntryDictionary(const TPDFDictionary* Dict, std::string_view Key,
                                   const TPDFFindObjectEvent& Find = {});
TPDFArray* PDFEntryArray(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find = {});
TPDFStream* PDFEntryStream(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& Find = {});
// The numbers of an array entry; an item that is no number reads ItemDefault.
// Empty when the entry is missing or no array.
std::vector<double> PDFEntryNumbers(const TPDFDictionary* Dict, std::string_view Key,
                                    const TPDFFindObjectEvent& Find = {}, double ItemDefault = 0.0);

// Typed items of an array.
double PDFItemNumber(const TPDFArray* Array, int32_t Index, double Default, const TPDFFindObjectEvent& Find = {});
int32_t PDFItemInteger(const TPDFArray* Array, int32_t Index, int32_t Default, const TPDFFindObjectEvent& Find = {});
std::string PDFItemName(const TPDFArray* Array, int32_t Index, std::string_view Default = {},
                        const TPDFFindObjectEvent& Find = {});
TPDFDictionary* PDFItemDictionary(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find = {});
TPDFArray* PDFItemArray(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find = {});
TPDFStream* PDFItemStream(const TPDFArray* Array, int32_t Index, const TPDFFindObjectEvent& Find = {});

}  // namespace kfv
