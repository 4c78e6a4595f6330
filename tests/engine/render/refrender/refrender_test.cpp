// Render comparison against pdftoppm and mutool draw (ctest label refrender).
//
// Generated fixtures: every decidable fixture must pass against at least one
// reference, except those whose features are left out on purpose (listed by
// the fixture script) or belong to work not built yet (listed here); those
// are reported. The shared corpus: page 1 of every file at 96 dpi; nothing may
// crash; the pass rate over the decidable pages and the causes of the failures
// are reported (and written to refrender-corpus.tsv in the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/dict_access.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/renderer.h"

namespace kfv {
namespace {

namespace fs = std::filesystem;
using namespace kfvref;

constexpr int kDpi = 96;
constexpr int kShards = 4;

// Fixture families whose features other work builds; reported, not gated.
const std::map<std::string, std::string> kNotBuiltYet = {
    {"text-", "text showing needs the font collection"},
};

bool HaveReferences() { return HaveProgram("pdftoppm") && HaveProgram("mutool"); }

// Our render of page 1; empty when the facade refused.
TRefImage Ours(const std::string& Pdf, const std::string& Password, std::string& Error) {
  TRefImage img;
  TToravelPDFLibrary f;
  const int h = f.DAOpenFile(UTF8ToWide(Pdf), UTF8ToWide(Password));
  if (!h) {
    Error = "open failed, code " + std::to_string(f.LastErrorCode());
    return img;
  }
  TMemoryStream png;
  if (!f.DARenderPageToStream(h, f.DAFindPage(h, 1), kRenderFormatPNG, kDpi, png)) {
    Error = "render failed: " + f.LastRenderError();
    return img;
  }
  if (!f.LastRenderError().empty()) Error = f.LastRenderError();
  LoadPNGFromMemory(png.Bytes(), img);
  return img;
}

std::string WorkDir(const std::string& Name) {
  const fs::path p = fs::path(KFV_BINARY_DIR) / "refrender" / Name;
  fs::create_directories(p);
  return p.string();
}

TEST(RefRender, GeneratedFixtures) {
  if (!HaveReferences()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const std::string dir = WorkDir("fixtures");
  const std::string script = std::string(KFV_SOURCE_DIR) + "/tests/engine/render/refrender/make_fixtures.py";
  std::string out;
  ASSERT_TRUE(RunProgram({"python3", script, dir}, 120, &out)) << out;
  std::map<std::string, std::string> expected;
  {
    std::ifstream f(dir + "/expected.tsv");
    std::string line;
    while (std::getline(f, line))
      if (const size_t t = line.find('\t'); t != std::string::npos) expected[line.substr(0, t)] = line.substr(t + 1);
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 20u);
  for (const fs::path& p : files) {
    const std::string name = p.filename().string();
    std::string err;
    const TRefImage ours = Ours(p.string(), "", err);
    TRefImage pop, mu;
    const bool hp = RenderReference(TReference::Poppler, p.string(), 1, kDpi, dir, pop);
    const bool hm = RenderReference(TReference::MuPDF, p.string(), 1, kDpi, dir, mu);
    std::string reason;
    if (auto it = expected.find(name); it != expected.end()) reason = it->second;
    for (const auto& [prefix, why] : kNotBuiltYet)
      if (name.rfind(prefix, 0) == 0) reason = why;
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::printf("%-24s %s%s%s\n", name.c_str(), v.Summary().c_str(), reason.empty() ? "" : "  [reported: ",
                reason.empty() ? "" : (reason + "]").c_str());
    if (!v.Pass && !ours.Empty()) SavePPM(dir + "/" + p.stem().string() + "-diff.ppm", DifferenceMap(ours, hp ? pop : mu));
    if (!reason.empty()) continue;
    EXPECT_FALSE(ours.Empty()) << name << ": " << err;
    EXPECT_TRUE(!v.Decidable || v.Pass) << name << ": " << v.Summary();
  }
}

// What a page uses, for the causes of the failures.
std::set<std::string> PageFeatures(const std::string& Pdf, const std::string& Password) {
  std::set<std::string> f;
  TSmartPDFLink link(UTF8ToWide(Pdf), UTF8ToWide(Password), true);
  if (!link.Okay()) return f;
  TSmartPDFDocument* doc = link.Doc();
  auto find = [doc](TPDFIndRef* r) { return doc->FindObject(r); };
  TPDFIndRef* ref = doc->FindPage(1);
  auto* page = ref ? PDFCast<TPDFDictionary>(doc->FindObject(ref)) : nullptr;
  if (!page) return f;
  TPDFDictionary* res = nullptr;
  for (TPDFDictionary* d = page; d && !res; d = PDFEntryDictionary(d, "Parent", find))
    res = PDFEntryDictionary(d, "Resources", find);
  if (PDFEntryArray(page, "Annots", find)) f.insert("annotations");
  // Operators of the content: text objects and inline images.
  std::string content;
  TPDFObject* raw = page->FindValueByKeyName("Contents");
  std::vector<TPDFObject*> parts;
  if (auto* a = PDFCast<TPDFArray>(PDFResolve(raw, find)))
    parts = a->Items();
  else
    parts.push_back(raw);
  for (TPDFObject* part : parts)
    if (auto* st = PDFCast<TPDFStream>(PDFResolve(part, find)))
      content += DecodeSharedStream(st, PDFCast<TPDFIndRef>(part), doc->DecryptEvent(), doc->EncryptEvent()) + " ";
  TPDFContentTokenizer tok(content);
  for (std::string_view t = tok.Next(); !t.empty(); t = tok.Next()) {
    if (t == "BT") f.insert("text");
    if (t == "BI") f.insert("images");
  }
  if (res) {
    if (auto* fonts = PDFEntryDictionary(res, "Font", find); fonts && fonts->Count() > 0) f.insert("text");
    if (auto* xo = PDFEntryDictionary(res, "XObject", find)) {
      for (const TPDFEntry& e : xo->Entries()) {
        const std::string st = PDFEntryName(PDFDictionaryOf(PDFResolve(e.Value, find)), "Subtype", {}, find);
        f.insert(st == "Image" ? "images" : "forms");
      }
    }
    if (auto* gs = PDFEntryDictionary(res, "ExtGState", find))
      for (const TPDFEntry& e : gs->Entries()) {
        auto* d = PDFCast<TPDFDictionary>(PDFResolve(e.Value, find));
        if (!d) continue;
        const std::string bm = PDFEntryName(d, "BM", "Normal", find);
        if (PDFEntry(d, "SMask", find) && PDFEntryName(d, "SMask", {}, find) != "None") f.insert("transparency");
        if (bm != "Normal" && bm != "Compatible") f.insert("transparency");
        if (PDFEntryNumber(d, "ca", 1, find) < 1 || PDFEntryNumber(d, "CA", 1, find) < 1) f.insert("transparency");
      }
    auto shadings = [&](TPDFDictionary* d) {
      if (!d) return;
      for (const TPDFEntry& e : d->Entries()) {
        TPDFDictionary* s = PDFDictionaryOf(PDFResolve(e.Value, find));
        if (auto* inner = PDFEntryDictionary(s, "Shading", find)) s = inner;
        const int t = PDFEntryInteger(s, "ShadingType", 0, find);
        if (t != 0 && t != 2) f.insert("shadings other than axial");
      }
    };
    shadings(PDFEntryDictionary(res, "Shading", find));
    shadings(PDFEntryDictionary(res, "Pattern", find));
  }
  return f;
}

// The first feature of a page, in this order, that explains a failure.
std::string CauseOf(const std::set<std::string>& Features) {
  for (const char* k : {"text", "images", "forms", "annotations", "transparency", "shadings other than axial"})
    if (Features.count(k)) return k;
  return "paths and colours";
}

class RefRenderCorpus : public ::testing::TestWithParam<int> {};

TEST_P(RefRenderCorpus, PageOneOfEveryFile) {
  if (!HaveReferences()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path corpus = fs::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no shared corpus";
  std::map<std::string, std::string> passwords;
  {
    std::ifstream f(corpus.parent_path() / "pdfjs-passwords.tsv");
    std::string line;
    while (std::getline(f, line))
      if (const size_t t = line.find('\t'); t != std::string::npos) passwords[line.substr(0, t)] = line.substr(t + 1);
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  const std::string dir = WorkDir("corpus-" + std::to_string(GetParam()));
  std::ofstream tsv(fs::path(KFV_BINARY_DIR) / "refrender" / ("corpus-" + std::to_string(GetParam()) + ".tsv"));
  int decidable = 0, pass = 0;
  std::map<std::string, int> causes;
  for (size_t i = size_t(GetParam()); i < files.size(); i += kShards) {
    const fs::path& p = files[i];
    const std::string name = p.filename().string();
    const std::string pw = passwords.count(name) ? passwords[name] : "";
    std::string err;
    const TRefImage ours = Ours(p.string(), pw, err);
    TRefImage pop, mu;
    const bool hp = RenderReference(TReference::Poppler, p.string(), 1, kDpi, dir, pop, pw);
    const bool hm = RenderReference(TReference::MuPDF, p.string(), 1, kDpi, dir, mu, pw);
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::string cause;
    if (v.Decidable) {
      ++decidable;
      if (v.Pass) {
        ++pass;
      } else {
        cause = ours.Empty() ? "not rendered (" + err.substr(0, 40) + ")" : CauseOf(PageFeatures(p.string(), pw));
        ++causes[cause];
      }
    }
    tsv << name << '\t' << (v.Decidable ? (v.Pass ? "pass" : "fail") : "undecidable") << '\t' << cause << '\t'
        << v.Summary() << '\n';
  }
  std::printf("shard %d: %d of %d decidable pages pass (%.1f%%)\n", GetParam(), pass, decidable,
              decidable ? 100.0 * pass / decidable : 0.0);
  for (const auto& [c, n] : causes) std::printf("  %4d  %s\n", n, c.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, RefRenderCorpus, ::testing::Range(0, kShards));

}  // namespace
}  // namespace kfv
