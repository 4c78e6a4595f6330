#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/pdf_structure.h"

namespace kfv {

// Objects from PDF text, with references resolved through a table.
class ObjectTableFixture : public ::testing::Test {
 protected:
  TPDFObject* Parse(const std::string& Text) { return S.Decode(Text); }
  TPDFDictionary* Dict(const std::string& Text) { return PDFCast<TPDFDictionary>(Parse(Text)); }
  TPDFStream* Stream(const std::string& Text, const std::string& Data) { return S.NewStreamWithDict(Data, Dict(Text)); }
  // Object N is Text, or a stream of Text's dictionary and Data.
  void Define(int N, const std::string& Text) { Objects[N] = Parse(Text); }
  void DefineStream(int N, const std::string& Text, const std::string& Data) { Objects[N] = Stream(Text, Data); }
  TPDFFindObjectEvent Find() {
    return [this](TPDFIndRef* Ref) -> TPDFObject* {
      auto it = Objects.find(Ref->ObjNum);
      return it == Objects.end() ? nullptr : it->second;
    };
  }
  TPDFStructure S;
  std::map<int, TPDFObject*> Objects;
};

}  // namespace kfv
