// A tiny PDF writer for tests: objects are appended as text and their
// offsets recorded, so cross-reference tables and streams come out right
// without counting bytes by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TestPdfWriter {
 public:
  explicit TestPdfWriter(std::string Header = "%PDF-1.4\n") : Out(std::move(Header)) {}

  // Appends "n g obj ... endobj" and records its offset.
  int64_t Obj(int Num, const std::string &Body, int Gen = 0) {
    const int64_t Pos = static_cast<int64_t>(Out.size());
    Offsets[Num] = {Pos, Gen};
    Out += std::to_string(Num) + " " + std::to_string(Gen) + " obj\n" + Body + "\nendobj\n";
    return Pos;
  }
  // A stream object with a correct /Length; Dict is the text inside << >>.
  int64_t Stream(int Num, const std::string &Dict, const std::string &Data) {
    return Obj(Num, "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream");
  }
  void Raw(const std::string &S) { Out += S; }
  int64_t Size() const { return static_cast<int64_t>(Out.size()); }

  // A classic table over every recorded object (one subsection from 0),
  // then the trailer and startxref. Returns the table's offset.
  int64_t Table(const std::string &TrailerExtra, const std::string &Eol = " \n") {
    int MaxNum = 0;
    for (auto &[n, e] : Offsets) MaxNum = std::max(MaxNum, n);
    const int64_t Pos = Size();
    Out += "xref\n0 " + std::to_string(MaxNum + 1) + "\n";
    Out += "0000000000 65535 f" + Eol;
    for (int n = 1; n <= MaxNum; ++n) {
      auto it = Offsets.find(n);
      if (it == Offsets.end())
        Out += "0000000000 65535 f" + Eol;
      else
        Out += Pad(it->second.first, 10) + " " + Pad(it->second.second, 5) + " n" + Eol;
    }
    Out += "trailer\n<< /Size " + std::to_string(MaxNum + 1) + " " + TrailerExtra + " >>\n";
    Tail(Pos);
    return Pos;
  }

  // Table of the given entries only (an update section): {num, offset, gen, 'n'|'f'}.
  struct Entry {
    int Num;
    int64_t N;
    int G;
    char T;
  };
  int64_t PartialTable(const std::vector<Entry> &Entries, const std::string &TrailerBody) {
    const int64_t Pos = Size();
    Out += "xref\n";
    for (const Entry &e : Entries) {
      Out += std::to_string(e.Num) + " 1\n";
      Out += Pad(e.N, 10) + " " + Pad(e.G, 5) + " " + std::string(1, e.T) + "\r\n";
    }
    Out += "trailer\n<< " + TrailerBody + " >>\n";
    Tail(Pos);
    return Pos;
  }

  // An unfiltered cross-reference stream with /W [1 4 2] over every recorded
  // object plus the given compressed entries {num, objstm, index}.
  int64_t XRefStream(int Num, const std::string &DictExtra,
                     const std::vector<std::pair<int, std::pair<int, int>>> &Compressed = {}) {
    const int64_t Pos = Size();
    Offsets[Num] = {Pos, 0};
    int MaxNum = 0;
    for (auto &[n, e] : Offsets) MaxNum = std::max(MaxNum, n);
    for (auto &c : Compressed) MaxNum = std::max(MaxNum, c.first);
    std::string Data;
    for (int n = 0; n <= MaxNum; ++n) {
      auto it = Offsets.find(n);
      bool Done = false;
      for (auto &c : Compressed)
        if (c.first == n) {
          Data += Field(2, 1) + Field(c.second.first, 4) + Field(c.second.second, 2);
          Done = true;
        }
      if (Done) continue;
      if (it == Offsets.end())
        Data += Field(0, 1) + Field(0, 4) + Field(n == 0 ? 65535 : 0, 2);
      else
        Data += Field(1, 1) + Field(it->second.first, 4) + Field(it->second.second, 2);
    }
    Out += std::to_string(Num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(MaxNum + 1) + " /W [1 4 2] " +
           DictExtra + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n";
    Tail(Pos);
    return Pos;
  }

  // An unfiltered cross-reference stream of an incremental update: one /Index
  // run per object of Nums (at its recorded offset, or compressed when listed
  // in Compressed as {num, {objstm, index}}), /W [1 4 2], then startxref.
  int64_t XRefStreamUpdate(int Num, std::vector<int> Nums, const std::string &DictExtra,
                           const std::vector<std::pair<int, std::pair<int, int>>> &Compressed = {}) {
    const int64_t Pos = Size();
    Offsets[Num] = {Pos, 0};
    Nums.push_back(Num);
    for (auto &c : Compressed) Nums.push_back(c.first);
    std::sort(Nums.begin(), Nums.end());
    std::string Index, Data;
    for (int n : Nums) {
      Index += std::to_string(n) + " 1 ";
      auto c = std::find_if(Compressed.begin(), Compressed.end(), [n](auto &e) { return e.first == n; });
      if (c != Compressed.end())
        Data += Field(2, 1) + Field(c->second.first, 4) + Field(c->second.second, 2);
      else
        Data += Field(1, 1) + Field(Offsets.at(n).first, 4) + Field(Offsets.at(n).second, 2);
    }
    Out += std::to_string(Num) + " 0 obj\n<< /Type /XRef /Index [" + Index + "] /W [1 4 2] " + DictExtra + " /Length " +
           std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n";
    Tail(Pos);
    return Pos;
  }

  void Tail(int64_t XRefPos) { Out += "startxref\n" + std::to_string(XRefPos) + "\n%%EOF\n"; }

  static std::string Pad(int64_t V, int W) {
    std::string S = std::to_string(V);
    if (static_cast<int>(S.size()) < W) S.insert(0, W - S.size(), '0');
    return S;
  }
  static std::string Field(int64_t V, int W) {
    std::string S(W, '\0');
    for (int i = W - 1; i >= 0; --i) {
      S[i] = static_cast<char>(V & 0xFF);
      V >>= 8;
    }
    return S;
  }

  // An object stream body: objects {num, text}; returns the stream object text.
  static std::string ObjStmBody(const std::vector<std::pair<int, std::string>> &Objects) {
    std::string Index, Data;
    for (auto &[n, text] : Objects) {
      Index += std::to_string(n) + " " + std::to_string(Data.size()) + " ";
      Data += text + "\n";
    }
    return "<< /Type /ObjStm /N " + std::to_string(Objects.size()) + " /First " + std::to_string(Index.size()) +
           " /Length " + std::to_string(Index.size() + Data.size()) + " >>\nstream\n" + Index + Data + "\nendstream";
  }

  // A hybrid file as Office writes it: page 4 sits in object stream 3, the
  // table marks it free and its /XRefStm lists it.
  static std::string HybridWithCompressedPage(const std::string &PageDict) {
    TestPdfWriter W;
    W.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    W.Obj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    W.Obj(3, ObjStmBody({{4, PageDict}}));
    const int64_t S = W.Size();
    const std::string Data = Field(2, 1) + Field(3, 4) + Field(0, 2);
    W.Raw("5 0 obj\n<< /Type /XRef /Size 6 /Index [4 1] /W [1 4 2] /Length " + std::to_string(Data.size()) +
          " >>\nstream\n" + Data + "\nendstream\nendobj\n");
    const int64_t X = W.Size();
    W.Raw("xref\n0 5\n0000000000 65535 f \n");
    for (int n = 1; n <= 3; ++n) W.Raw(Pad(W.Offsets[n].first, 10) + " 00000 n \n");
    W.Raw("0000000000 65535 f \ntrailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(S) + " >>\n");
    W.Tail(X);
    return W.Out;
  }

  bool Save(const std::string &Path) const {
    std::ofstream f(Path, std::ios::binary);
    f.write(Out.data(), static_cast<std::streamsize>(Out.size()));
    return static_cast<bool>(f);
  }

  std::string Out;
  std::map<int, std::pair<int64_t, int>> Offsets;
};
