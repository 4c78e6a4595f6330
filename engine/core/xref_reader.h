// Cross-reference reader and damaged-file scan.
//
// TPDFXRefReader finds the last cross-reference section of a file and reads
// the chain behind it (tables, streams, hybrid /XRefStm, /Prev); it keeps
// nothing and hands every entry, trailer and section position to its owner.
// TBRKRawAnalyser scans a whole file for object headers and the last trailer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/pdf_diagnostics.h"
#include "engine/core/streams.h"

namespace kfv {

// One entry: object number, kind and two values whose meaning depends on the kind.
using TPDFXRefItemEvent = std::function<void(int32_t O, int64_t N, int32_t G, char T)>;
// The text of one trailer (or xref-stream dictionary) as Output writes it.
using TPDFXRefTrailerEvent = std::function<void(const std::string &Trailer)>;
// Pos >= 0: a section is about to be read there; Pos < 0: the section at -Pos failed.
using TPDFXRefReadEvent = std::function<void(int64_t Pos)>;
// True before the entries of a table's own /XRefStm stream, False after them.
using TPDFXRefStmEvent = std::function<void(bool Entering)>;

class TPDFXRefReader {
 public:
  explicit TPDFXRefReader(TStream *Stream);

  // The value of the last "startxref"; 0 when none was found.
  int64_t FindXRefPos();
  // Reads the section at Start and, through /XRefStm and /Prev, every older
  // one; True when the section and its whole /Prev chain were read.
  bool ReadXRef(int64_t Start);

  TPDFXRefItemEvent OnXRefItem;
  TPDFXRefTrailerEvent OnXRefTrailer;
  // A section's offset as its reading starts; minus it when no section could
  // be read there.
  TPDFXRefReadEvent OnXRefRead;
  TPDFXRefStmEvent OnXRefStm;
  // Where unreadable sections are recorded; none when nullptr.
  TPDFDiagnostics *Diagnostics = nullptr;

  // Bounds against hostile chains.
  static constexpr int kMaxSections = 1024;

 private:
  void ReadChunk(int64_t Count, std::string &S, int64_t Pos);
  bool ReadSection(int64_t Start, int Depth);
  bool ReadTable(int64_t P, int Depth);
  bool ReadStream(int64_t P, int Depth);
  bool FollowPrev(int64_t Prev, int Depth);
  int64_t FindForward(const std::string &Needle, int64_t From);

  TStream *FStream;
  int64_t FSize = 0;
  std::unordered_set<int64_t> FVisited;
  int FSectionsRead = 0;
  int FFailures = 0;
};

class TBRKRawAnalyser {
 public:
  void LoadFromStream(TStream *Input);
  // The same scan over bytes already in memory.
  void LoadFromBytes(std::string_view File);
  int32_t GetObjNum(int32_t Index) const;
  int32_t GetGenNum(int32_t Index) const;
  int64_t GetLocation(int32_t Index) const;
  int32_t ObjectCount() const { return FObjectCount; }
  const std::string &Trailer() const { return FTrailer; }

 private:
  int32_t FObjectCount = 0;
  std::vector<int32_t> FObjNumList;
  std::vector<int32_t> FGenNumList;
  std::vector<int64_t> FLocationList;
  std::string FTrailer;
};

// Splits text at CR, LF and NUL as the string list's Text property does.
std::vector<std::string> SplitLinesLikeText(const std::string &Value);

}  // namespace kfv
