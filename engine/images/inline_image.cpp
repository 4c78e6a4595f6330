// Inline images: the dictionary between BI and ID, the data up to EI, and
// loading a decoder from them.
#include "engine/images/inline_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/object_parser.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"

namespace kfv {

namespace {

constexpr uint64_t kLookupCap = 64 * 1024;

inline bool IsInlineWhite(uint8_t C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

// The next token from P (0-based): white space skipped; a literal string
// with its nesting, a "<...>" run, "'", "[", "]", or a run up to white space
// or one of ( / < [ ]. Empty at the end of the content.
std::string_view NextToken(std::string_view C, size_t& P) {
  const size_t n = C.size();
  while (P < n && IsInlineWhite(uint8_t(C[P]))) ++P;
  if (P >= n) return {};
  const size_t start = P;
  if (P == n - 1) {
    ++P;
    return C.substr(start, 1);
  }
  const char c = C[P];
  size_t i = P + 1;
  if (c == '(') {
    int depth = 1;
    while (i < n && depth > 0) {
      if (C[i] == '\\') {
        i += 2;
        continue;
      }
      if (C[i] == '(') ++depth;
      if (C[i] == ')') --depth;
      ++i;
    }
    i = std::min(i, n);
  } else if (c == '<') {
    const size_t close = C.find('>', i);
    if (close == std::string_view::npos) {
      i = n;
    } else {
      i = close + 1;
      while (i < n && C[i] == '>') ++i;
    }
  } else if (c == '\'' || c == '[' || c == ']') {
    // a token by itself
  } else {
    while (i < n && !IsInlineWhite(uint8_t(C[i])) && C[i] != '(' && C[i] != '/' && C[i] != '<' && C[i] != '[' &&
           C[i] != ']')
      ++i;
  }
  P = i;
  return C.substr(start, i - start);
}

std::string_view Expand(std::string_view T) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"/G", "/DeviceGray"},       {"/RGB", "/DeviceRGB"},      {"/CMYK", "/DeviceCMYK"}, {"/I", "/Indexed"},
      {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},  {"/LZW", "/LZWDecode"},   {"/Fl", "/FlateDecode"},
      {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"}};
  for (const auto& [from, to] : kTable)
    if (T == from) return to;
  return T;
}

// A value: one token, or for "[" the array's tokens up to and including "]",
// each followed by a blank, trimmed.
std::string ReadValue(std::string_view C, size_t& P, bool ExpandNames) {
  const std::string_view first = NextToken(C, P);
  if (first != "[") return std::string(ExpandNames ? Expand(first) : first);
  std::string text = "[ ";
  for (;;) {
    const std::string_view t = NextToken(C, P);
    if (t.empty()) break;
    text += ExpandNames ? Expand(t) : t;
    text += ' ';
    if (t == "]") break;
  }
  return TrimA(text);
}

// What a named colour space is, for the expected data size and for Indexed.
struct TNamedSpace {
  std::string Family;
  int Components = 1;
  std::string Base;  // of an Indexed space, when a name
  bool BaseIsName = false;
  int32_t Hival = 255;
  std::string Lookup;
};

int ComponentsOfFamily(std::string_view F) {
  if (F == "DeviceRGB" || F == "CalRGB" || F == "Lab") return 3;
  if (F == "DeviceCMYK") return 4;
  return 1;
}

TNamedSpace ClassifyNamedSpace(std::string_view Value, const TPDFFindObjectEvent& Find, TPDFDictionary* Resources) {
  TNamedSpace r;
  const std::string_view name = Value.substr(1);
  // One of these names exactly: a resource called /D or /In is not a device space.
  if (name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK" || name == "Indexed") {
    r.Family = std::string(name);
    r.Components = ComponentsOfFamily(name);
    return r;
  }
  if (!Resources) return r;
  r.Family = "DeviceRGB";
  r.Components = 3;
  auto* spaces = PDFEntryDictionary(Resources, "ColorSpace", Find);
  TPDFObject* entry = PDFEntry(spaces, name, Find);
  // A resource may name a device space itself.
  if (const std::optional<std::string> device = PDFNameOf(entry)) {
    if (*device == "DeviceGray" || *device == "DeviceCMYK") {
      r.Family = *device;
      r.Components = ComponentsOfFamily(*device);
    }
    return r;
  }
  auto* a = PDFCast<TPDFArray>(entry);
  if (!a || a->Count() < 2) return r;
  const std::optional<std::string> family = PDFNameOf(PDFItem(a, 0, Find));
  if (!family) return r;
  r.Family = *family == "CalRGB" ? std::string("DeviceRGB") : *family;
  r.Components = ComponentsOfFamily(r.Family);
  if (r.Family == "DeviceN") {
    if (auto* names = PDFItemArray(a, 1, Find)) r.Components = std::max(1, names->Count());
  } else if (r.Family == "ICCBased") {
    if (auto* st = PDFItemStream(a, 1, Find)) {
      const int32_t n = PDFEntryInteger(st->Dictionary(), "N", 1, Find);
      r.Components = n == 3 || n == 4 ? n : 1;
    }
  } else if (r.Family == "Indexed") {
    r.Components = 1;
    const std::optional<std::string> base = PDFNameOf(PDFItem(a, 1, Find));
    r.BaseIsName = base.has_value();
    r.Base = base.value_or(std::string());
    r.Hival = PDFIntegerOf(PDFItem(a, 2, Find)).value_or(255);
    TPDFObject* lookup = PDFItem(a, 3, Find);
    if (auto* s = PDFCast<TPDFString>(lookup)) {
      r.Lookup = s->AsString();
    } else if (auto* st = PDFCast<TPDFStream>(lookup)) {
      TPDFDecodeCap cap(kLookupCap);
      r.Lookup = st->GetDecodedStream();
    }
    // A lookup shorter than its entries is padded; no palette has more than 256.
    const uint64_t entries = uint64_t(std::clamp<int32_t>(r.Hival, 0, 255)) + 1;
    const uint64_t want = r.Base == "DeviceRGB" ? 3 * entries : r.Base == "DeviceCMYK" ? 4 * entries : 0;
    if (r.Lookup.size() < want) r.Lookup.resize(size_t(want), '\0');
  }
  return r;
}

// Bytes of unfiltered data: H rows of ceil(n W BPC / 8) bytes, saturating.
uint64_t ExpectedSize(int32_t W, int32_t H, int32_t Bpc, int N) {
  if (W <= 0 || H <= 0 || Bpc <= 0 || N <= 0) return 0;
  const unsigned __int128 bits = (unsigned __int128)uint64_t(N) * uint64_t(W) * uint64_t(Bpc);
  const unsigned __int128 total = ((bits + 7) / 8) * uint64_t(H);
  return total > UINT64_MAX / 2 ? UINT64_MAX / 2 : uint64_t(total);
}

// The end (one past FF D9) of a JPEG starting at Start, found by walking its
// markers; restart markers, stuffed zeros and fill bytes inside the entropy
// coded data are stepped over. nullopt when the walk fails.
std::optional<size_t> WalkJPEG(std::string_view C, size_t Start) {
  const size_t n = C.size();
  auto at = [&](size_t i) { return uint8_t(C[i]); };
  if (Start + 1 >= n || at(Start) != 0xFF || at(Start + 1) != 0xD8) return std::nullopt;
  size_t i = Start + 2;
  for (;;) {
    if (i + 1 >= n || at(i) != 0xFF) return std::nullopt;
    while (i + 1 < n && at(i + 1) == 0xFF) ++i;  // fill bytes before a marker
    if (i + 1 >= n) return std::nullopt;
    const uint8_t m = at(i + 1);
    i += 2;
    if (m == 0xD9) return i;
    if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a length
    if (m == 0x00) return std::nullopt;
    if (i + 1 >= n) return std::nullopt;
    const size_t len = size_t(at(i)) << 8 | at(i + 1);
    if (len < 2 || len > n - i) return std::nullopt;
    i += len;
    if (m != 0xDA) continue;
    // Entropy-coded data runs to the next marker that is not a restart.
    for (;;) {
      const void* ff = i < n ? std::memchr(C.data() + i, 0xFF, n - i) : nullptr;
      if (!ff) return std::nullopt;
      i = size_t(static_cast<const char*>(ff) - C.data());
      if (i + 1 >= n) return std::nullopt;
      const uint8_t next = at(i + 1);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        i += 2;
      } else if (next == 0xFF) {
        ++i;
      } else {
        break;
      }
    }
  }
}

// The first "EI" from From followed by white space or the end of the content;
// the position of its E.
std::optional<size_t> FindEIWhite(std::string_view C, size_t From) {
  for (size_t i = C.find("EI", From); i != std::string_view::npos; i = C.find("EI", i + 1))
    if (i + 2 == C.size() || IsInlineWhite(uint8_t(C[i + 2]))) return i;
  return std::nullopt;
}

// Counts the bytes run-length data produces, fed a byte at a time.
class TRunLengthCounter {
 public:
  void Feed(const uint8_t* D, size_t N) {
    for (size_t k = 0; k < N && !FEnded; ++k) {
      const uint8_t b = D[k];
      if (FLiteral > 0) {
        --FLiteral;
        ++FCount;
      } else if (FRepeat > 0) {
        FCount += FRepeat;
        FRepeat = 0;
      } else if (b < 128) {
        FLiteral = unsigned(b) + 1;
      } else if (b == 128) {
        FEnded = true;
      } else {
        FRepeat = 257 - unsigned(b);
      }
    }
  }
  uint64_t Count() const { return FCount; }

 private:
  unsigned FLiteral = 0, FRepeat = 0;
  bool FEnded = false;
  uint64_t FCount = 0;
};

// Flate data: the first EI candidate before which the data inflates (and
// run-length decodes) to at least Expected - 3 bytes, or after which the
// zlib stream has ended, or that ends the content. One inflate runs over the
// data once, however many candidates there are.
std::optional<size_t> FindFlateEnd(std::string_view C, size_t Start, uint64_t Expected, bool RunLength) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  std::optional<size_t> result;
  TRunLengthCounter rl;
  uint64_t produced = 0;
  bool ended = false, failed = false;
  const uint64_t want = Expected > 3 ? Expected - 3 : 0;
  auto enough = [&] { return (RunLength ? rl.Count() : produced) >= want; };
  uint8_t scratch[16384];
  size_t fed = Start;
  for (std::optional<size_t> cand = FindEIWhite(C, Start); cand; cand = FindEIWhite(C, *cand + 1)) {
    // Inflate what lies before this candidate, unless the answer is known already.
    while (!ended && !failed && !enough() && fed < *cand) {
      const size_t chunk = std::min<size_t>(*cand - fed, 1u << 20);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(C.data() + fed));
      zs.avail_in = uInt(chunk);
      do {
        zs.next_out = scratch;
        zs.avail_out = sizeof(scratch);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = sizeof(scratch) - zs.avail_out;
        produced += got;
        if (RunLength) rl.Feed(scratch, got);
        if (rc == Z_STREAM_END) {
          ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          failed = true;
        } else if (rc == Z_BUF_ERROR && zs.avail_in > 0 && got == 0) {
          failed = true;
        }
      } while (!ended && !failed && !enough() && (zs.avail_in > 0 || zs.avail_out == 0));
      fed += chunk - zs.avail_in;
      if (zs.avail_in > 0 && !ended && !failed && !enough()) failed = true;  // no progress
    }
    if (failed) break;
    if (enough() || ended || *cand + 2 == C.size()) {
      result = cand;
      break;
    }
  }
  inflateEnd(&zs);
  return result;
}

bool IsNameChar(uint8_t C) { return !IsPDFWhitespace(C) && !IsPDFDelimiter(C) && C != '}'; }

// Calls Visit for every byte outside strings, with the position; strings
// (literal with nesting and escapes, hexadecimal) are passed over.
template <class F>
void ForEachOutsideStrings(const std::string& S, F&& Visit) {
  size_t i = 0;
  while (i < S.size()) {
    const char c = S[i];
    if (c == '(') {
      int depth = 1;
      ++i;
      while (i < S.size() && depth > 0) {
        if (S[i] == '\\') {
          i += 2;
          continue;
        }
        if (S[i] == '(') ++depth;
        if (S[i] == ')') --depth;
        ++i;
      }
    } else if (c == '<') {
      if (i + 1 < S.size() && S[i + 1] == '<') {
        i += 2;  // a dictionary, not a string
        continue;
      }
      const size_t close = S.find('>', i);
      i = close == std::string::npos ? S.size() : close + 1;
    } else {
      i = Visit(i);
    }
  }
}

// Abbreviated colour-space names replaced where they are name tokens, never
// inside a string.
std::string ExpandSpaceNames(const std::string& S) {
  std::string out;
  size_t copied = 0;
  ForEachOutsideStrings(S, [&](size_t i) -> size_t {
    if (S[i] != '/') return i + 1;
    size_t e = i + 1;
    while (e < S.size() && IsNameChar(uint8_t(S[e]))) ++e;
    const std::string_view name(S.data() + i, e - i);
    std::string_view to;
    if (name == "/G") to = "/DeviceGray";
    if (name == "/RGB") to = "/DeviceRGB";
    if (name == "/CMYK") to = "/DeviceCMYK";
    if (name == "/I") to = "/Indexed";
    if (!to.empty()) {
      out.append(S, copied, i - copied);
      out += to;
      copied = e;
    }
    return e;
  });
  out.append(S, copied, std::string::npos);
  return out;
}

// The slash of every name removed; slashes inside strings stay.
std::string RemoveNameSlashes(const std::string& S) {
  std::string out;
  size_t copied = 0;
  ForEachOutsideStrings(S, [&](size_t i) -> size_t {
    if (S[i] == '/') {
      out.append(S, copied, i - copied);
      copied = i + 1;
    }
    return i + 1;
  });
  out.append(S, copied, std::string::npos);
  return out;
}

}  // namespace

bool ParseInlineImage(std::string_view Content, int32_t& Pos, TPDFInlineImage& Img,
                      const TPDFFindObjectEvent& OnFindObject, TPDFDictionary* Resources) {
  Img = TPDFInlineImage();
  size_t p = Pos > 0 ? size_t(Pos - 1) : 0;
  if (p > Content.size()) return false;
  std::optional<TNamedSpace> named;
  std::string_view tok;
  for (;;) {
    tok = NextToken(Content, p);
    if (tok.empty() || tok == "ID") break;
    if (tok == "/W" || tok == "/Width") {
      Img.Width = StrToIntDefA(NextToken(Content, p), 0);
    } else if (tok == "/H" || tok == "/Height") {
      Img.Height = StrToIntDefA(NextToken(Content, p), 0);
    } else if (tok == "/BPC" || tok == "/BitsPerComponent") {
      Img.BitsPerComponent = StrToIntDefA(NextToken(Content, p), 0);
    } else if (tok == "/I" || tok == "/Interpolate") {
      Img.Interpolate = NextToken(Content, p) == "true";
    } else if (tok == "/IM" || tok == "/ImageMask") {
      if (NextToken(Content, p) == "true") {
        Img.ImageMask = true;
        Img.ColorSpace = "/DeviceGray";
        named.reset();
      }
    } else if (tok == "/CS" || tok == "/ColorSpace") {
      Img.ColorSpace = ReadValue(Content, p, true);
      named.reset();
      if (StartsWithA(Img.ColorSpace, "/")) named = ClassifyNamedSpace(Img.ColorSpace, OnFindObject, Resources);
    } else if (tok == "/D" || tok == "/Decode") {
      Img.Decode = ReadValue(Content, p, false);
    } else if (tok == "/F" || tok == "/Filter") {
      Img.Filter = ReadValue(Content, p, true);
    } else if (tok == "/DP" || tok == "/DecodeParms") {
      const size_t before = p;
      const std::string_view t = NextToken(Content, p);
      if (t == "[") {
        p = before;
        Img.DecodeParms = ReadValue(Content, p, false);
      } else {
        Img.DecodeParms = "[ " + TrimA(t) + " ]";
      }
    }
    // Any other key is skipped; its value is then read as a key and skipped too.
  }
  if (tok != "ID") return false;
  const size_t start = p + 1;  // one delimiter byte after ID
  if (start > Content.size()) return false;

  // Components for the expected size: a named space as classified, an array by its family.
  int components = 1;
  if (named) {
    components = named->Components;
  } else if (StartsWithA(Img.ColorSpace, "[")) {
    size_t q = 1;
    const std::string_view family = NextToken(Img.ColorSpace, q);
    if (StartsWithA(family, "/")) components = ComponentsOfFamily(family.substr(1));
  }
  if (Img.ImageMask) components = 1;
  const int32_t bpc = Img.ImageMask && Img.BitsPerComponent == 0 ? 1 : Img.BitsPerComponent;
  const uint64_t expected = ExpectedSize(Img.Width, Img.Height, bpc, components);

  const std::string& f = Img.Filter;
  std::optional<size_t> dataEnd;  // one past the last data byte
  size_t after = 0;               // just past "EI"
  size_t resume = start;          // where the fallback search starts
  if (f == "/DCTDecode" || f == "[ /DCTDecode ]") {
    if (auto end = WalkJPEG(Content, start)) {
      size_t q = *end;
      for (std::string_view t = NextToken(Content, q); !t.empty(); t = NextToken(Content, q))
        if (t == "EI") {
          dataEnd = *end;
          after = q;
          break;
        }
      if (!dataEnd) resume = *end;
    }
  } else if (f == "/ASCII85Decode" || StartsWithA(f, "[ /ASCII85Decode ")) {
    const size_t tilde = Content.find("~>", start);
    if (tilde != std::string_view::npos) {
      size_t q = tilde + 2;
      for (std::string_view t = NextToken(Content, q); !t.empty(); t = NextToken(Content, q))
        if (t == "EI") {
          dataEnd = tilde + 2;
          after = q;
          break;
        }
      if (!dataEnd) resume = tilde + 2;
    }
  } else if (f.empty()) {
    if (expected <= Content.size() - start) {
      const size_t skip = start + size_t(expected);
      const size_t ei = Content.find("EI", skip);
      if (ei != std::string_view::npos) {
        dataEnd = ei;
        after = ei + 2;
      } else {
        resume = skip;
      }
    }
  } else if (f == "/FlateDecode" || f == "[ /FlateDecode ]" || f == "[ /FlateDecode /RunLengthDecode ]") {
    if (auto ei = FindFlateEnd(Content, start, expected, f == "[ /FlateDecode /RunLengthDecode ]")) {
      dataEnd = *ei;
      after = *ei + 2;
    }
  }
  if (!dataEnd) {
    auto ei = FindEIWhite(Content, resume);
    if (!ei) return false;
    dataEnd = *ei;
    after = *ei + 2;
  }
  Img.ImageData.assign(Content.data() + start, *dataEnd - std::min(*dataEnd, start));
  Img.ImageStart = int32_t(std::min<size_t>(start + 1, INT32_MAX));
  Img.ImageEnd = int32_t(std::min<size_t>(*dataEnd, INT32_MAX));
  Pos = int32_t(std::min<size_t>(after + 1, INT32_MAX));
  // An Indexed space on a device base is written out in full; one whose base
  // is itself an array (an ICC-based space, say) keeps its resource name, so
  // that the space is resolved whole from the resource.
  if (named && named->Family == "Indexed" && named->BaseIsName) {
    TPDFStructure s;
    Img.ColorSpace = "[ /Indexed /" + named->Base + " " + IntToStrA(named->Hival) + " " +
                     s.NewString(named->Lookup)->OutputText() + " ]";
  }
  return true;
}

void TPDFImageDecoder::LoadFromInlineImage(const TPDFInlineImage& Img, TPDFStructure* ParentStructure) {
  RunGuarded([&] {
    FParentStructure = ParentStructure;
    FWidth = Img.Width;
    FHeight = Img.Height;
    FBitsPerComponent = Img.BitsPerComponent;
    FColorSpace = ExpandSpaceNames(Img.ColorSpace);
    FFilter = Img.Filter;
    FImageData = Img.ImageData;
    FDecodeParms = Img.DecodeParms;
    FDecode = Img.Decode;
    FInterpolate = Img.Interpolate;
    if (Img.ColorSpaceObj) FColorSpace = ResolveColorSpace(Img.ColorSpaceObj);
    if (Img.ImageMask) {
      FMaskType = TPDFMaskType::mtStencil;
      if (FBitsPerComponent == 0) FBitsPerComponent = 1;  // an image mask is one bit unless it says otherwise
    }
    FColorSpace = RemoveNameSlashes(FColorSpace);
    if (StartsWithA(FColorSpace, "[ Indexed ") && EndsWithA(FColorSpace, " ]")) {
      const std::string rest = FColorSpace.substr(10, FColorSpace.size() - 12);
      size_t q = 0;
      auto word = [&] {
        while (q < rest.size() && rest[q] == ' ') ++q;
        const size_t b = q;
        while (q < rest.size() && rest[q] != ' ') ++q;
        return rest.substr(b, q - b);
      };
      FIndexedBaseColorSpace = word();
      FIndexedHival = StrToIntDefA(word(), 0);
      const std::string lookup = TrimA(rest.substr(std::min(q, rest.size())));
      if (StartsWithA(lookup, "<"))
        FIndexedData = HexTextToBytes(lookup);
      else if (StartsWithA(lookup, "("))
        FIndexedData = TPDFStructure::DecodeString(lookup);
      else
        FIndexedData = lookup;
      FColorSpace = "Indexed";
    }
    DecodeFilterChain();
  });
}

}  // namespace kfv
