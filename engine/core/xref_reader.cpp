/*
 * Finds where the last cross-reference section starts, then reads the chain of sections (tables
 * and streams) it leads to. The chain is followed through /XRefStm and /Prev, and each entry and
 * trailer is handed to the caller through the OnXRefItem, OnXRefTrailer, OnXRefRead and OnXRefStm
 * callbacks. FindXRefPos yields the offset that ReadXRef takes. ReadXRef resets the visited set
 * and counters that ReadSection, ReadTable and ReadStream share while they recurse.
 * TBRKRawAnalyser works apart from the chain: it scans a whole file's bytes for "N G obj" headers
 * and for the last trailer dictionary.
 */
#include "engine/core/xref_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/byte_strings.h"
#include "engine/core/dict_access.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/streams.h"

namespace kfv {

namespace {

// PDF white space: NUL, tab, LF, FF, CR and space.
bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// 1-based position of Needle in S at or after 1-based From; 0 when absent.
size_t Pos1(const std::string &S, const char *Needle, size_t From = 1) {
  if (From < 1) From = 1;
  const size_t p = S.find(Needle, From - 1);
  return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

TPDFXRefReader::TPDFXRefReader(TStream *Stream) : FStream(Stream) {
  // A negative stream size is clamped to 0, so every bound in ReadChunk starts from an empty file.
  FSize = FStream ? FStream->Size() : 0;
  if (FSize < 0) FSize = 0;
}

void TPDFXRefReader::ReadChunk(int64_t Count, std::string &S, int64_t Pos) {
  S.clear();
  if (Pos < 0) Pos = 0;
  // For example, with FSize 100, Pos 95 and Count 10, five bytes are read. A Pos at or past the
  // end gives an empty S.
  if (Count > FSize - Pos) Count = FSize - Pos;
  if (Count < 1 || !FStream) return;
  FStream->SetPosition(Pos);
  S.resize(static_cast<size_t>(Count));
  const int64_t Got = FStream->Read(S.data(), Count);
  // A short read shrinks S to what arrived, and a negative result leaves S empty.
  S.resize(static_cast<size_t>(std::max<int64_t>(0, Got)));
}

int64_t TPDFXRefReader::FindXRefPos() {
  if (FSize <= 0) return 0;
  std::string S;
  int64_t E = -1;
  // A cut end marker: "%%E" or "%%EO" at the very end.
  ReadChunk(10, S, FSize - 10);
  const size_t Cut = S.find("%%E");
  // A "%%E" in the last ten bytes that is not a whole "%%EOF" marks a cut end marker. The compare
  // also fails when fewer than five bytes follow it.
  if (Cut != std::string::npos && S.compare(Cut, 5, "%%EOF") != 0) {
    // The scan runs backwards from the last three bytes, so E is the last "%%E" in the file.
    for (int64_t p = FSize - 3; p >= 0; --p) {
      ReadChunk(3, S, p);
      if (S == "%%E") {
        E = p;
        break;
      }
    }
  }
  if (E < 0) {
    // Windows step back 1020 bytes and overlap by four, so a "%%EOF" split across two windows is
    // still found. rfind takes the last one.
    int64_t WinStart = std::max<int64_t>(0, FSize - 1024);
    for (;;) {
      ReadChunk(std::min<int64_t>(1024, FSize - WinStart), S, WinStart);
      const size_t f = S.rfind("%%EOF");
      if (f != std::string::npos) {
        E = WinStart + static_cast<int64_t>(f);
        break;
      }
      if (WinStart == 0) break;
      WinStart = std::max<int64_t>(0, WinStart - 1020);
    }
  }
  if (E < 0) return 0;
  int64_t X = -1;
  // Windows end at E and step back 1016 bytes. The overlap of eight bytes, one less than the
  // length of "startxref", catches a split keyword.
  int64_t WinStart = std::max<int64_t>(0, E - 1024);
  int64_t WinEnd = E;
  for (;;) {
    ReadChunk(WinEnd - WinStart, S, WinStart);
    const size_t f = S.rfind("startxref");
    if (f != std::string::npos) {
      X = WinStart + static_cast<int64_t>(f);
      break;
    }
    if (WinStart == 0) break;
    WinStart = std::max<int64_t>(0, WinStart - 1016);
    WinEnd = std::min<int64_t>(E, WinStart + 1024);
  }
  if (X < 0) return 0;
  // The offset stands between "startxref" (nine bytes) and the end marker.
  ReadChunk(E - (X + 9), S, X + 9);
  // The last line as the string list's Text property splits it (CR, LF, NUL).
  std::string Last;
  bool Any = false;
  const size_t n = S.size();
  if (n == 0) {
    Any = true;  // an empty text is one empty line
  } else {
    size_t P = 0;  // 0-based form of the 1-based walk
    // For example, " 1234\r\n" (n = 7) stops at the CR, giving Last = " 1234". CR and LF are then
    // consumed and the walk ends.
    while (P + 1 < n) {
      const size_t Start = P;
      while (P + 1 < n && S[P] != 0 && S[P] != '\n' && S[P] != '\r') ++P;
      // Because the scan stops one byte short of the end, the final byte always joins the line,
      // even when it is a line break.
      if (P + 1 == n) {
        Last = S.substr(Start, P - Start + 1);
      } else {
        Last = S.substr(Start, P - Start);
      }
      Any = true;
      // A NUL ends its line and is consumed, so the walk always moves on.
      if (P < n && S[P] == 0 && P + 1 < n) {
        ++P;
        continue;
      }
      if (P < n && S[P] == '\r') ++P;
      if (P < n && S[P] == '\n') ++P;
    }
  }
  // A one-byte text never enters the walk, so Any stays false and 0 is returned.
  if (!Any) return 0;
  std::string L = TrimA(Last);
  const size_t pc = L.find('%');
  // A '%' starts a comment, so only the text before it is parsed. An unreadable number gives 0.
  if (pc != std::string::npos) L = TrimA(L.substr(0, pc));
  return StrToInt64DefA(L, 0);
}

bool TPDFXRefReader::ReadXRef(int64_t Start) {
  FVisited.clear();
  FSectionsRead = 0;
  FFailures = 0;
  return ReadSection(Start, 0);
}

bool TPDFXRefReader::ReadSection(int64_t Start, int Depth) {
  // A section already read in this chain stops the chain: its entries were delivered.
  if (!FVisited.insert(Start).second) return true;
  // Depth and the total number of sections are both capped at kMaxSections. A chain cut here still
  // counts as read.
  if (Depth > kMaxSections || ++FSectionsRead > kMaxSections) return true;
  if (OnXRefRead) OnXRefRead(Start);
  const int FailuresBefore = FFailures;
  // "xref" (a table) or " obj" (a stream) near the offset, 1-based in W.
  int64_t B = 0;
  size_t x = 0, o = 0;
  std::string W;
  auto Look = [&](int64_t At) {
    // The 40-byte window starts ten bytes before At, so a keyword a little before the offset is
    // found as well.
    B = std::max<int64_t>(0, At - 10);
    ReadChunk(40, W, B);
    const size_t t = Pos1(W, "txref");
    x = Pos1(W, "xref");
    o = Pos1(W, " obj");
    // The "xref" inside "startxref" is not a table keyword.
    if (t > 0 && x == t + 1) x = 0;
    // The "xref" of an earlier "startxref" whose "t" lies just before the window.
    if (x == 1 && B > 0) {
      std::string Before;
      ReadChunk(1, Before, B - 1);
      // Searching W without its first byte and adding 1 maps the hit back to positions in W.
      if (Before == "t") x = Pos1(W.substr(1), "xref") > 0 ? Pos1(W.substr(1), "xref") + 1 : 0;
    }
  };
  Look(Start);
  if (x == 0 && o == 0) {
    // Some writers point at the white space before the section (an update
    // appended after a run of blanks): it is skipped, once, up to 1 KiB.
    std::string Run;
    ReadChunk(1024, Run, Start);
    size_t w = 0;
    while (w < Run.size() && IsWhite(static_cast<unsigned char>(Run[w]))) ++w;
    // The offset is moved only when the white space is followed by something else within the 1 KiB
    // read.
    if (w > 0 && w < Run.size()) {
      Look(Start + static_cast<int64_t>(w));
      if ((x > 0 || o > 0) && Diagnostics)
        Diagnostics->Add(TPDFDiagnosticKind::XRefPointerAdjusted, 0, Start,
                         "offset points at " + std::to_string(w) + " bytes of white space before the section");
    }
  }
  bool Ok = false;
  // x and o are 1-based. B+o-1 is the space of " obj", and four more bytes pass the keyword. For
  // example, B=100 and x=11 put "xref" at 110, and entries are read from 114.
  if (x == 0 && o > 0)
    Ok = ReadStream(B + static_cast<int64_t>(o) + 3, Depth);
  else if (x > 0 && (o == 0 || x < o))
    Ok = ReadTable(B + static_cast<int64_t>(x) + 3, Depth);
  // Only the section that broke is recorded, not each newer one whose chain it ends.
  if (!Ok && FFailures == FailuresBefore) {
    ++FFailures;
    if (Diagnostics)
      Diagnostics->Add(TPDFDiagnosticKind::XRefSectionUnreadable, 0, Start, "no cross-reference section here");
    // Only this section broke (not one its /Prev led to): nothing stands at Start.
    if (OnXRefRead) OnXRefRead(-Start);
  }
  return Ok;
}

int64_t TPDFXRefReader::FindForward(const std::string &Needle, int64_t From) {
  // Buffered search: blocks overlap by the needle's length - 1.
  const int64_t Block = 65536;
  std::string S;
  // Blocks overlap by one byte less than the needle, so a match split across blocks is found. A
  // short block means the end of the file.
  const int64_t Overlap = static_cast<int64_t>(Needle.size()) - 1;
  for (int64_t P = std::max<int64_t>(0, From); P < FSize; P += Block - Overlap) {
    ReadChunk(Block, S, P);
    const size_t f = S.find(Needle);
    if (f != std::string::npos) return P + static_cast<int64_t>(f);
    if (static_cast<int64_t>(S.size()) < Block) break;
  }
  return -1;
}

bool TPDFXRefReader::FollowPrev(int64_t Prev, int Depth) {
  // A /Prev of 0 or below counts as absent.
  if (Prev <= 0) return true;
  // Passing Depth + 1 keeps /Prev chains under the depth cap.
  return ReadSection(Prev, Depth + 1);
}

bool TPDFXRefReader::ReadTable(int64_t P, int Depth) {
  std::string S;
  for (;;) {
    ReadChunk(20, S, P);
    // The subsection loop stops at a comment near the start of the line, or at "trailer" within
    // the next 20 bytes.
    if (S.substr(0, 3).find('%') != std::string::npos || S.find("trailer") != std::string::npos) break;
    size_t i = 0;
    const size_t n = S.size();
    while (i < n && !IsDigit(S[i])) ++i;
    int64_t First = -1, Count = 0;
    size_t d0 = i;
    while (i < n && IsDigit(S[i])) ++i;
    if (i > d0) First = StrToInt64DefA(S.substr(d0, i - d0), -1);
    // Exactly one separator is skipped, then any non-digits up to the next number.
    if (i < n) ++i;  // at least one character
    while (i < n && !IsDigit(S[i])) ++i;
    d0 = i;
    while (i < n && IsDigit(S[i])) ++i;
    if (i > d0) Count = StrToInt64DefA(S.substr(d0, i - d0), 0);
    if (i < n) ++i;
    while (i < n && !IsDigit(S[i])) ++i;
    if (First < 0 || Count <= 0) break;
    // i now stands at the first digit of the first entry.
    P += static_cast<int64_t>(i);
    // Never read more entries than the file can hold.
    const int64_t MaxCount = (FSize - P) / 18 + 1;
    if (Count > MaxCount) Count = MaxCount;
    std::string D;
    ReadChunk(Count * 20, D, P);
    int64_t DPos = P;  // where D begins in the file
    size_t k = 0;      // 0-based form of the 1-based i
    for (int64_t Num = First; Num < First + Count; ++Num) {
      if (k + 18 > D.size()) {
        // Entries longer than 20 bytes (a blank and CR LF after the type)
        // outrun the first read: read on from where it ended, in bounded steps.
        D.erase(0, k);
        DPos += static_cast<int64_t>(k);
        k = 0;
        std::string More;
        ReadChunk(std::min<int64_t>((First + Count - Num) * 20 + 20, 65536), More,
                  DPos + static_cast<int64_t>(D.size()));
        D += More;
        if (k + 18 > D.size()) break;  // no whole entry before the end of the file
      }
      // Object numbers beyond the 32-bit range end the subsection.
      if (Num > INT32_MAX) break;
      // Fixed columns: a ten-digit offset at k, a five-digit generation at k+11 and the type byte
      // at k+17. The CR, LF and space run after the type is skipped, so entries of 18 to 20 or
      // more bytes all parse.
      const int64_t N = StrToInt64DefA(D.substr(k, 10), 0);
      const int32_t G = StrToIntDefA(D.substr(k + 11, 5), 0);
      const char T = D[k + 17];
      if (OnXRefItem) OnXRefItem(static_cast<int32_t>(Num), N, G, T);
      k += 18;
      while (k < D.size() && (D[k] == '\r' || D[k] == '\n' || D[k] == ' ')) ++k;
    }
    // Parsing continues at the next subsection header, in the file's coordinates.
    P = DPos + static_cast<int64_t>(k);
  }
  const int64_t TPos = FindForward("trailer", P);
  if (TPos < 0) return false;
  ReadChunk(2048, S, TPos);
  S.erase(0, 7);
  // The 2048 bytes after "trailer" must hold both brackets of the dictionary.
  if (S.find("<<") == std::string::npos || S.find(">>") == std::string::npos) return false;
  TPDFStructure Parse;
  TPDFDictionary *Dict = PDFCast<TPDFDictionary>(Parse.Decode(S));
  if (!Dict) return false;
  if (OnXRefTrailer) OnXRefTrailer(Dict->OutputText());
  const std::optional<int32_t> XRefStm = PDFIntegerOf(PDFEntry(Dict, "XRefStm"));
  // The /XRefStm section is read with OnXRefStm marking where it begins and ends. Its result does
  // not change this table's result.
  if (XRefStm && *XRefStm > 0) {
    if (OnXRefStm) OnXRefStm(true);
    ReadSection(*XRefStm, Depth + 1);
    if (OnXRefStm) OnXRefStm(false);
  }
  if (const std::optional<int32_t> Prev = PDFIntegerOf(PDFEntry(Dict, "Prev"))) return FollowPrev(*Prev, Depth);
  return true;
}

bool TPDFXRefReader::ReadStream(int64_t P, int Depth) {
  // Window: grow geometrically until it holds the dictionary and "stream".
  std::string W;
  // The window starts at 20 KiB and doubles until the test below passes or the window reaches the
  // end of the file.
  int64_t Len = 20480;
  for (;;) {
    ReadChunk(Len, W, P);
    const size_t a = W.find("<<");
    const size_t ix = W.find("/Index");
    bool Ok = false;
    if (a != std::string::npos) {
      const size_t st = W.find("stream", a);
      if (st != std::string::npos) {
        if (ix == std::string::npos || ix > st) {
          // No /Index before "stream": the dictionary must close before it.
          Ok = W.rfind(">>", st) != std::string::npos && W.rfind(">>", st) > a;
        } else {
          const size_t lb = W.find('[', ix), rb = W.find(']', ix);
          Ok = lb != std::string::npos && rb != std::string::npos && W.find("stream", rb) != std::string::npos;
        }
      }
    }
    if (Ok || P + Len >= FSize) break;
    Len *= 2;
  }
  TPDFStructure Parse;
  int32_t DictLen = 0;
  TPDFDictionary *Dict = PDFCast<TPDFDictionary>(Parse.DecodeWithLength(W, DictLen));
  if (!Dict) return false;
  // Only a dictionary with /Type /XRef and a /Size is accepted. Anything else fails the section.
  if (PDFEntryName(Dict, "Type") != "XRef") return false;
  const std::optional<int32_t> Size = PDFIntegerOf(PDFEntry(Dict, "Size"));
  if (!Size) return false;
  std::vector<std::pair<int64_t, int64_t>> Subs;
  if (TPDFArray *Index = PDFEntryArray(Dict, "Index")) {
    const int32_t c = Index->GetCount();
    // /Index is read as (first, count) pairs, and an odd last element is ignored. Without /Index
    // there is one subsection, 0..Size-1.
    for (int32_t i = 0; i + 1 < c; i += 2)
      Subs.emplace_back(PDFItemInteger(Index, i, 0), PDFItemInteger(Index, i + 1, 0));
  } else {
    Subs.emplace_back(0, *Size);
  }
  const int64_t Prev = PDFEntryInteger(Dict, "Prev", 0);
  int64_t Wd[3] = {0, 0, 0};
  bool HaveW = false;
  if (TPDFArray *WA = PDFEntryArray(Dict, "W")) {
    if (WA->GetCount() >= 3) {
      HaveW = true;
      for (int i = 0; i < 3; ++i) Wd[i] = PDFItemInteger(WA, i, 0);
    }
  }
  // Without a /W of at least three elements no entries are delivered, but the trailer is still
  // reported and /Prev followed.
  if (HaveW) {
    std::string Blank = W;
    const size_t DL = std::min<size_t>(static_cast<size_t>(std::max(0, DictLen)), Blank.size());
    // The dictionary's bytes are blanked so the "stream" found is the keyword after the
    // dictionary, not text inside it.
    std::fill(Blank.begin(), Blank.begin() + static_cast<std::ptrdiff_t>(DL), ' ');
    size_t st = Blank.find("stream");
    int64_t DataPos = -1;
    if (st != std::string::npos) {
      size_t q = st + 6;
      while (q < Blank.size() && (Blank[q] == 0 || Blank[q] == 9 || Blank[q] == 12 || Blank[q] == 32)) ++q;
      if (q < Blank.size() && Blank[q] == '\r') {
        ++q;
        if (q < Blank.size() && Blank[q] == '\n') ++q;
        DataPos = P + static_cast<int64_t>(q);
      } else if (q < Blank.size() && Blank[q] == '\n') {
        DataPos = P + static_cast<int64_t>(q + 1);
      }
    }
    const std::optional<int32_t> Length = PDFIntegerOf(PDFEntry(Dict, "Length"));
    if (DataPos >= 0 && Length && *Length >= 0) {
      std::string Raw;
      ReadChunk(*Length, Raw, DataPos);
      const std::string Data = Parse.NewStreamWithDict(Raw, Dict)->GetDecodedStream();
      // Widths: negative counts as 0, above 8 gives 0 and consumes nothing.
      int Width[3];
      for (int i = 0; i < 3; ++i) Width[i] = (Wd[i] < 0 || Wd[i] > 8) ? 0 : static_cast<int>(Wd[i]);
      const size_t EntrySize = static_cast<size_t>(Width[0] + Width[1] + Width[2]);
      size_t Pos = 0;
      auto Field = [&](int w) -> int64_t {
        uint32_t v = 0;
        // Fields are big-endian. For example, widths 1,2,1 and bytes 01 00 1A 00 give type 1, F2 =
        // 26 and F3 = 0, which is an 'n' entry at offset 26, generation 0.
        for (int i = 0; i < w; ++i) v = (v << 8) | static_cast<unsigned char>(Data[Pos + i]);
        Pos += static_cast<size_t>(w);
        return static_cast<int32_t>(v);
      };
      bool Stop = false;
      for (auto &[First, Count] : Subs) {
        if (Stop) break;
        // A subsection with an invalid range is skipped without consuming data. Running out of
        // data stops all subsections.
        if (First < 0 || Count <= 0 || First > INT32_MAX || First + Count - 1 > INT32_MAX) continue;
        for (int64_t Num = First; Num < First + Count; ++Num) {
          if (Pos + EntrySize > Data.size()) {
            Stop = true;
            break;
          }
          // A type width of 0 means type 1, as PDF defines it.
          const int64_t Type = Width[0] == 0 ? 1 : Field(Width[0]);
          const int64_t F2 = Field(Width[1]);
          const int64_t F3 = Field(Width[2]);
          // The fields are consumed before this check, so the positions stay in step even without
          // a callback.
          if (!OnXRefItem) continue;
          switch (Type) {
            case 0: OnXRefItem(static_cast<int32_t>(Num), F2, static_cast<int32_t>(F3), 'f'); break;
            case 1: OnXRefItem(static_cast<int32_t>(Num), F2, static_cast<int32_t>(F3), 'n'); break;
            // For a 'c' entry, F2 is the number of the object stream and F3 the index within it.
            case 2: OnXRefItem(static_cast<int32_t>(Num), F2, static_cast<int32_t>(F3), 'c'); break;
            // An unknown type is delivered as ' ' with offset and generation 0.
            default: OnXRefItem(static_cast<int32_t>(Num), 0, 0, ' ');
          }
        }
      }
    }
  }
  if (OnXRefTrailer) OnXRefTrailer(Dict->OutputText());
  // A /Prev that is missing or not positive ends the chain with success.
  return FollowPrev(Prev, Depth);
}

void TBRKRawAnalyser::LoadFromStream(TStream *Input) {
  FObjectCount = 0;
  FObjNumList.clear();
  FGenNumList.clear();
  FLocationList.clear();
  FTrailer.clear();
  if (!Input) return;
  // The whole stream is read from its start in 2048-byte blocks, and a short block ends the read.
  Input->SetPosition(0);
  std::string File;
  std::string Block(2048, '\0');
  for (;;) {
    const int64_t Got = Input->Read(Block.data(), 2048);
    if (Got > 0) File.append(Block.data(), static_cast<size_t>(Got));
    if (Got < 2048) break;
  }
  LoadFromBytes(File);
}

void TBRKRawAnalyser::LoadFromBytes(std::string_view File) {
  FObjectCount = 0;
  FObjNumList.clear();
  FGenNumList.clear();
  FLocationList.clear();
  FTrailer.clear();
  const int64_t Size = static_cast<int64_t>(File.size());
  // Headers: "o" at index 47 of a 50-byte window, then the grammar backwards.
  for (int64_t p = 0; p + 2 < Size; ++p) {
    if (File[static_cast<size_t>(p)] != 'o') continue;
    unsigned char Buf[50];
    for (int i = 0; i < 50; ++i) {
      // The 50-byte window holds the 'o' at index 47. Bytes before the file start read as 0xFF,
      // which is neither white nor a digit, so a header at the very start of the file is not
      // counted.
      const int64_t q = p - 47 + i;
      Buf[i] = q < 0 ? 0xFF : static_cast<unsigned char>(File[static_cast<size_t>(q)]);
    }
    if (Buf[48] != 'b' || Buf[49] != 'j') continue;
    int i = 46;
    // The header grammar is checked backwards: white space, generation digits, white space, number
    // digits, and a white byte before the number.
    if (!IsWhite(Buf[i])) continue;
    while (i >= 0 && IsWhite(Buf[i])) --i;
    const int GenEnd = i;
    while (i >= 0 && IsDigit(Buf[i])) --i;
    if (i == GenEnd || i < 0) continue;
    const int GenStart = i + 1;
    if (!IsWhite(Buf[i])) continue;
    while (i >= 0 && IsWhite(Buf[i])) --i;
    const int NumEnd = i;
    while (i >= 0 && IsDigit(Buf[i])) --i;
    if (i == NumEnd || i < 0) continue;
    const int NumStart = i + 1;
    if (!IsWhite(Buf[i])) continue;
    const std::string Num(reinterpret_cast<const char *>(Buf) + NumStart, NumEnd - NumStart + 1);
    const std::string Gen(reinterpret_cast<const char *>(Buf) + GenStart, GenEnd - GenStart + 1);
    FObjNumList.push_back(StrToIntDefA(Num, -1));
    FGenNumList.push_back(StrToIntDefA(Gen, -1));
    // The location is the offset of the number's first digit. For example, "\n12 0 obj" with '\n'
    // at 100 records location 101.
    FLocationList.push_back(p - 47 + NumStart);
    ++FObjectCount;
  }
  // Trailer: the last "trailer", then the dictionary cut where its brackets balance.
  const size_t t = File.rfind("trailer");
  if (t != std::string_view::npos) {
    const size_t a = File.find("<<", t + 1);
    if (a != std::string_view::npos && a + 2 <= File.size()) {
      const std::string W(File.substr(a, 2048));
      int Depth = 0;
      size_t Cut = std::string::npos;
      for (size_t k = 0; k + 1 < W.size(); ++k) {
        if (W[k] == '<' && W[k + 1] == '<') {
          ++Depth;
          ++k;
        } else if (W[k] == '>' && W[k + 1] == '>') {
          --Depth;
          ++k;
          if (Depth == 0) {
            Cut = k + 1;
            break;
          }
        }
      }
      if (Cut != std::string::npos) FTrailer = W.substr(0, Cut);
    }
  }
}

int32_t TBRKRawAnalyser::GetObjNum(int32_t Index) const {
  // An index out of range gives 0.
  return Index >= 0 && Index < FObjectCount ? FObjNumList[static_cast<size_t>(Index)] : 0;
}
int32_t TBRKRawAnalyser::GetGenNum(int32_t Index) const {
  return Index >= 0 && Index < FObjectCount ? FGenNumList[static_cast<size_t>(Index)] : 0;
}
int64_t TBRKRawAnalyser::GetLocation(int32_t Index) const {
  return Index >= 0 && Index < FObjectCount ? FLocationList[static_cast<size_t>(Index)] : 0;
}

}  // namespace kfv
