#include "engine/core/pdf_file_syntax.h"

#include <algorithm>

#include "engine/core/byte_strings.h"

namespace kfv {

namespace {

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
      if (std::optional<std::string> V = LeadingVersion(W.substr(q + 4, 10))) Version = std::move(V);
    }
  }
  return Version;
}

bool LocateStreamData(const std::string &Content, int64_t DictEnd, int64_t Length, bool Lenient, int64_t &Start,
                      int64_t &Len) {
  const int64_t Size = static_cast<int64_t>(Content.size());
  size_t st = Content.find("stream", static_cast<size_t>(std::max<int64_t>(0, DictEnd)));
  if (st == std::string::npos) return false;
  size_t q = st + 6;
  while (q < Content.size() && IsPadWhite(Content[q])) ++q;
  if (q < Content.size() && Content[q] == '\r') {
    ++q;
    if (q < Content.size() && Content[q] == '\n') ++q;
  } else if (q < Content.size() && Content[q] == '\n') {
    ++q;
  } else {
    return false;
  }
  const int64_t S0 = static_cast<int64_t>(q);
  // A hostile /Length is clamped to the text.
  if (Length < 0) Length = 0;
  if (Length > Size - S0) Length = Size - S0 + 1;
  int64_t E = S0 + Length;  // 0-based index of the first byte after the data
  if (Size < E + 1) {
    if (Lenient) {
      const int64_t From = std::max<int64_t>(0, Size - 20);
      const size_t f = Content.rfind("endstream");
      E = (f != std::string::npos && static_cast<int64_t>(f) >= From) ? static_cast<int64_t>(f) : Size - 21;
      if (E < 0) E = 0;
    } else {
      const size_t f = Content.find("endstream");
      if (f == std::string::npos) return false;
      E = static_cast<int64_t>(f);
    }
  }
  auto At = [&](int64_t i) -> char { return i >= 0 && i < Size ? Content[static_cast<size_t>(i)] : '\x01'; };
  if (IsPadWhite(At(E)) && E < Size) ++E;
  if (At(E) == 'n') --E;
  if (At(E) == '\r') ++E;
  if (At(E) == '\n') ++E;
  const size_t f = Content.find("endstream", static_cast<size_t>(std::max<int64_t>(0, E)));
  if (f != std::string::npos) {
    Len = Length + (static_cast<int64_t>(f) - E);
  } else if (Lenient) {
    bool Found = false;
    for (int64_t k = 1; k <= 11 && !Found; ++k)
      if (E - k >= 0 && Content.compare(static_cast<size_t>(E - k), 9, "endstream") == 0) Found = true;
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

}  // namespace kfv
