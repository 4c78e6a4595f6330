// Font dictionaries for font-collection tests: objects parsed from PDF text and
// served by number through a find-object handler, optionally "encrypted" (the
// stream data XOR 0x5A, strings XOR 0x33) with crypt callbacks that count their
// calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/font_collection.h"

namespace kfv::font_test {

inline void XorBytes(std::string& S, char Key) {
  for (char& C : S) C = char(C ^ Key);
}

struct TTestDocument {
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects;
  bool Encrypted = false;
  // Calls per object number, and decrypted streams not yet encrypted again.
  std::map<int32_t, int> Decrypts, Encrypts;
  std::map<TPDFStream*, int> Open;
  std::vector<int32_t> StringHolders;

  // Object N parsed from Text (strings of an encrypted document are given in plain form and stored encrypted).
  TPDFObject* Add(int32_t N, std::string_view Text) {
    TPDFObject* O = S.Decode(Text);
    if (Encrypted) EncryptStrings(O);
    Objects[N] = O;
    return O;
  }
  // Stream N with the entries of DictText (without << >>) and Data, Flate-compressed when asked.
  TPDFStream* AddStream(int32_t N, std::string_view DictText, std::string_view Data, bool Flate = false) {
    TPDFStream* St = S.NewStream(Data, Flate);
    const TPDFDictionary* Extra = PDFCast<TPDFDictionary>(S.Decode("<< " + std::string(DictText) + " >>"));
    for (const TPDFEntry& E : Extra->Entries()) St->Dictionary()->AddEntry(E.Key, E.Value);
    if (Encrypted) {
      std::string Stored = St->Stream();
      XorBytes(Stored, 0x5A);
      St->SetStreamData(std::move(Stored));
    }
    Objects[N] = St;
    return St;
  }
  TPDFIndRef* Ref(int32_t N) { return S.NewIndirectRef(N, 0); }
  TPDFObject* Parse(std::string_view Text) { return S.Decode(Text); }

  void Attach(TPDFFontCollection& C) {
    C.SetOnFindObject([this](TPDFIndRef* R) -> TPDFObject* {
      const auto It = Objects.find(R->ObjNum);
      return It == Objects.end() ? nullptr : It->second;
    });
    if (!Encrypted) return;
    C.SetOnDecrypt([this](TPDFStream* St, TPDFIndRef* R) {
      ++Decrypts[R->ObjNum];
      if (Open[St]++ == 0) Crypt(St);
    });
    C.SetOnEncrypt([this](TPDFStream* St, TPDFIndRef* R) {
      ++Encrypts[R->ObjNum];
      if (--Open[St] == 0) Crypt(St);
    });
    C.SetOnDecryptString([this](const std::string& Data, TPDFIndRef* Holder) {
      StringHolders.push_back(Holder->ObjNum);
      std::string Plain = Data;
      XorBytes(Plain, 0x33);
      return Plain;
    });
  }

  // Every decrypted stream was encrypted again.
  bool AllStreamsStored() const {
    for (const auto& [St, Depth] : Open)
      if (Depth != 0) return false;
    return Decrypts == Encrypts;
  }

 private:
  static void Crypt(TPDFStream* St) {
    std::string D = St->Stream();
    XorBytes(D, 0x5A);
    St->SetStreamData(std::move(D));
  }
  void EncryptStrings(TPDFObject* O) {
    if (TPDFString* Str = PDFCast<TPDFString>(O)) {
      std::string D = Str->AsString();
      XorBytes(D, 0x33);
      Str->SetTo(D);
    } else if (TPDFArray* A = PDFCast<TPDFArray>(O)) {
      for (TPDFObject* I : A->Items()) EncryptStrings(I);
    } else if (TPDFDictionary* Dict = PDFCast<TPDFDictionary>(O)) {
      for (const TPDFEntry& E : Dict->Entries()) EncryptStrings(E.Value);
    }
  }
};

}  // namespace kfv::font_test
