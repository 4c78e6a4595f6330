// Entries of the document fuzz targets, shared with the regression test that
// replays saved inputs: the cross-reference reader, the damaged-file scan and
// a whole-file open from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/crypt_guard.h"
#include "engine/core/pdf_document.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/streams.h"
#include "engine/core/xref_reader.h"

namespace kfv::fuzz {

inline int XRefReaderOneInput(const std::uint8_t *Data, std::size_t Size) {
  TMemoryStream S(std::string(reinterpret_cast<const char *>(Data), Size));
  TPDFXRefReader R(&S);
  std::size_t Items = 0;
  R.OnXRefItem = [&](int32_t, int64_t, int32_t, char) { ++Items; };
  R.OnXRefTrailer = [&](const std::string &) {};
  R.OnXRefRead = [&](int64_t) {};
  const int64_t Start = R.FindXRefPos();
  R.ReadXRef(Start);
  // Also read from every small offset: broken startxref values are common.
  for (int64_t p = 0; p < 64 && p < static_cast<int64_t>(Size); p += 9) R.ReadXRef(p);
  return 0;
}

inline int RawAnalyserOneInput(const std::uint8_t *Data, std::size_t Size) {
  TMemoryStream S(std::string(reinterpret_cast<const char *>(Data), Size));
  TBRKRawAnalyser A;
  A.LoadFromStream(&S);
  for (int32_t i = 0; i < A.ObjectCount(); ++i)
    if (A.GetLocation(i) < 0 || A.GetLocation(i) >= static_cast<int64_t>(Size)) std::abort();
  return 0;
}

// Both document roads: the in-memory document and the direct-access classes
// over a memory stream (the file layer is the only part left out).
inline int DocumentOpenOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string Bytes(reinterpret_cast<const char *>(Data), Size);
  {
    TPDFDocument D;
    if (D.LoadFromBytes(Bytes, u"") == TBRKLoadResult::lrOkay) {
      const int32_t N = D.PageCount();
      for (int32_t i = 1; i <= N && i <= 8; ++i) D.PageTree()->GetPage(i);
      D.GetPrintOCGList();
    }
  }
  TMemoryStream S(Bytes);
  TSmartPDFReader R(&S);
  if (R.ErrorCode() != TSmartPDFErrorCode::ecNone) return 0;
  TSmartPDFInfo I(&R, u"", false);
  if (I.Encrypted() == TSmartPDFEncrypted::spUnknownEncryption) return 0;
  if (I.Encrypted() == TSmartPDFEncrypted::spEncrypted && !I.CheckPassword(u"")) return 0;
  I.SetPassword(u"");
  TSmartPDFDocument Doc(&R);
  Doc.FSmartInfo = &I;
  const int32_t N = Doc.PageCount();
  for (const char *K : {"Title", "Author", "Creator", "Producer"}) Doc.GetInformation(K);
  for (int32_t i = 1; i <= N && i <= 8; ++i) {
    TPDFIndRef *P = Doc.FindPage(i);
    if (TPDFDictionary *Page = PDFCast<TPDFDictionary>(Doc.FindObject(P))) {
      TPDFIndRef *C = PDFCast<TPDFIndRef>(Page->FindValueByKeyName("Contents", false));
      if (TPDFStream *St = PDFCast<TPDFStream>(Doc.FindObject(C))) {
        TPDFCryptGuard Plain(St, C, Doc.DecryptEvent(), Doc.EncryptEvent());
        St->GetDecodedStream();
      }
    }
  }
  return 0;
}

}  // namespace kfv::fuzz
