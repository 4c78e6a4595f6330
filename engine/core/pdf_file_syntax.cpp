/*
 * Parses two pieces of PDF file syntax that the readers share: the version in a file header and
 * the byte range of a stream's data. ReadPDFHeaderVersion looks for the PDF and PostScript header
 * markers in a prefix of the file. LocateStreamData walks from a dictionary's end past the stream
 * keyword and its end-of-line, checks the declared length against where endstream lies, and
 * repairs the range along a lenient or a strict road.
 */
#include "engine/core/pdf_file_syntax.h"

#include <algorithm>

#include "engine/core/byte_strings.h"

namespace kfv {

namespace {

// Padding accepted between the stream keyword and its end-of-line: NUL, tab, form feed and space.
bool IsPadWhite(char c) { return c == 0 || c == 9 || c == 12 || c == 32; }

std::optional<std::string> LeadingVersion(const std::string &S) {
  size_t n = 0;
  while (n < S.size() && ((S[n] >= '0' && S[n] <= '9') || S[n] == '.')) ++n;
  std::string V = S.substr(0, n);
  if (!IsDecimalText(V)) return std::nullopt;
  return V;
}

}  // namespace

std::optional<std::string> ReadPDFHeaderVersion(const std::string &First1024) {
  std::optional<std::string> Version;
  const size_t p = First1024.find("%PDF-");
  if (p != std::string::npos) Version = LeadingVersion(First1024.substr(p + 5, 10));
  const size_t ps = First1024.find("%!PS-Adobe-");
  if (ps != std::string::npos) {
    const std::string W = First1024.substr(ps + 11, 20);
    const size_t q = W.find("PDF-");
    if (q != std::string::npos) {
      // A version read after the PostScript marker replaces one taken from "%PDF-"; an unreadable
      // one leaves the earlier result as it was.
      if (std::optional<std::string> V = LeadingVersion(W.substr(q + 4, 10))) Version = std::move(V);
    }
  }
  return Version;
}

bool LocateStreamData(const TPDFTextSpan &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len) {
  const int64_t Size = Content.Size();
  const int64_t st = Content.Find("stream", std::max<int64_t>(0, DictEnd));
  if (st < 0) return false;
  int64_t q = st + 6;
  while (q < Size && IsPadWhite(Content.At(q))) ++q;
  if (q < Size && Content.At(q) == '\r') {
    ++q;
    if (q < Size && Content.At(q) == '\n') ++q;
  } else if (q < Size && Content.At(q) == '\n') {
    ++q;
  } else {
    return false;
  }
  const int64_t S0 = q;
  // A hostile /Length is clamped to the text.
  if (Length < 0) Length = 0;
  // A Length reaching past the text puts E at Size + 1, so the repair below runs; E equal to Size
  // triggers it as well.
  if (Length > Size - S0) Length = Size - S0 + 1;
  int64_t E = S0 + Length;  // 0-based index of the first byte after the data
  if (Size < E + 1) {
    if (Lenient) {
      // Lenient: the last endstream starting in the final 20 bytes, else 21 bytes before the end.
      // Strict: the first endstream anywhere in the text.
      const int64_t f = Content.FindLast("endstream", std::max<int64_t>(0, Size - 20));
      E = f >= 0 ? f : Size - 21;
      if (E < 0) E = 0;
    } else {
      const int64_t f = Content.Find("endstream", 0);
      if (f < 0) return false;
      E = f;
    }
  }
  if (IsPadWhite(Content.At(E)) && E < Size) ++E;
  if (Content.At(E) == 'n') --E;
  if (Content.At(E) == '\r') ++E;
  if (Content.At(E) == '\n') ++E;
  const int64_t f = Content.Find("endstream", std::max<int64_t>(0, E));
  if (f >= 0) {
    // Bytes between E and endstream widen the length: Length 100 with endstream found 4 bytes past
    // E gives Len 104.
    Len = Length + (f - E);
  } else if (Lenient) {
    bool Found = false;
    // Lenient fallback: the declared length stands if endstream begins 1 to 11 bytes before E.
    for (int64_t k = 1; k <= 11 && !Found; ++k) Found = Content.StartsAt(E - k, "endstream");
    if (!Found) return false;
    Len = Length;
  } else {
    return false;
  }
  if (Len < 0) Len = 0;
  if (Len > Size - S0) Len = Size - S0;
  Start = S0;
  return true;
}

bool LocateStreamData(const std::string &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len) {
  return LocateStreamData(TPDFStringSpan(Content), DictEnd, Length, Lenient, Start, Len);
}

}  // namespace kfv
