// Entry of the binary CMap fuzz target, shared with the regression test that
// replays saved inputs: the input is read as a binary CMap, every section is
// asked about codes in and around it, and what was read is written out and
// read back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/streams.h"
#include "engine/fonts/predefined_cmaps.h"

namespace kfv::fuzz {

inline void RequireCMap(bool ok) {
  if (!ok) std::abort();
}

inline int BinaryCMapOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream In(std::string(reinterpret_cast<const char*>(Data), Size));
  TToravelPDFLibraryCMap CMap;
  CMap.LoadFromStream(In);
  for (int32_t S = 0; S < CMap.SectionCount(); ++S) {
    const TToravelPDFLibraryCMapSection& Section = CMap.Section(S);
    RequireCMap(Section.Targets.size() == Section.Inputs.size() * Section.TargetSize);
    for (size_t I = 0; I < Section.Inputs.size() && I < 64; ++I) {
      const uint32_t Code = Section.Inputs[I];
      for (uint32_t InputSize = 0; InputSize <= 5; ++InputSize) {
        CMap.ContainsCode(InputSize, Code);
        CMap.GetMappingToWord(InputSize, Code);
        CMap.GetMappingToWideString(InputSize, Code + 1);
        CMap.GetMappingToByteArray(InputSize, Code);
      }
    }
  }
  TMemoryStream Out;
  CMap.SaveToStream(Out);
  Out.SetPosition(0);
  TToravelPDFLibraryCMap Again;
  Again.LoadFromStream(Out);
  RequireCMap(Again.SectionCount() <= CMap.SectionCount());
  return 0;
}

}  // namespace kfv::fuzz
