// Functions, colour spaces and shadings built from arbitrary object text:
// building and sampling must end quickly with a result, nothing prepared, or
// EPDFFunctionError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/pdf_structure.h"
#include "engine/device/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace kfv;
  std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TPDFStructure s;
  TPDFObject* obj = s.Decode(text);
  // References name the top object itself, so cycles are reachable.
  TPDFFindObjectEvent find = [obj](TPDFIndRef*) { return obj; };
  TPDFSimpleColorManager cm;
  try {
    if (auto f = TPDFFunction::FunctionFactory(obj, find)) {
      TPDFDoubleArray y;
      for (double x : {-1.0, 0.0, 0.37, 1.0, 2.0}) f->RunFunction({x, x, x, x}, y);
    }
  } catch (const EPDFFunctionError&) {
  }
  try {
    TBRKPattern p(&cm);
    p.FOnFindObject = find;
    p.Populate(PDFCast<TPDFDictionary>(obj), nullptr);
  } catch (const EPDFFunctionError&) {
  }
  if (auto* a = PDFCast<TPDFArray>(obj)) {
    try {
      TPDFDeviceNColorSpace dn(&cm);
      dn.FOnFindObject = find;
      dn.LoadFromArray(a, "");
      dn.GetColor({0.5, 0.5}, false);
      TPDFSeparationColorSpace sep(&cm);
      sep.FOnFindObject = find;
      sep.LoadFromArray(a, "");
      sep.GetColor(0.5, false);
    } catch (const EPDFFunctionError&) {
    }
  }
  return 0;
}
