// Reading entries of function, colour-space and pattern dictionaries: a
// reference is resolved through the find-object handler when one is set,
// else through the reference itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"

namespace kfv {

// Follows references (a few steps at most, so a reference cycle ends).
TPDFObject* ResolveObject(TPDFObject* Obj, const TPDFFindObjectEvent& OnFindObject);
// The entry Key of Dict, resolved; nullptr when absent.
TPDFObject* ResolvedEntry(const TPDFDictionary* Dict, std::string_view Key, const TPDFFindObjectEvent& OnFindObject);
// The array item, resolved; nullptr outside the array.
TPDFObject* ResolvedItem(const TPDFArray* Array, int Index, const TPDFFindObjectEvent& OnFindObject);
// The dictionary of a dictionary or of a stream.
TPDFDictionary* DictionaryOf(TPDFObject* Obj);
// A number, or Default when Obj is missing or not a number.
double NumberOr(const TPDFObject* Obj, double Default);
bool IsNumber(const TPDFObject* Obj);
// A name's text, or "" when Obj is not a name.
std::string NameOf(const TPDFObject* Obj);
// The numbers of an array entry: empty when the entry is missing or no array;
// an element that is no number reads 0.
std::vector<double> NumberArrayEntry(const TPDFDictionary* Dict, std::string_view Key,
                                     const TPDFFindObjectEvent& OnFindObject);

}  // namespace kfv
