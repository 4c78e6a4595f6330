// Render comparison against pdftoppm and mutool draw (ctest label refrender).
//
// Generated fixtures: every decidable fixture must pass against at least one
// reference, except those whose features are left out on purpose (listed by
// the fixture script); those are reported. The shared corpus: page 1 of every
// file at 96 dpi; nothing may crash; the pass rate over the decidable pages and
// the causes of the failures are reported (and written to refrender/corpus-N.tsv
// in the build folder). Pages that need what is left out on purpose or built
// later (transparency beyond constant opacity, shadings
// other than axial, appearances for annotations that have none, repairing a
// damaged file) are expected to differ: counted apart, reported, not gated.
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
// Each shard renders its files three times (ours under the sanitizers, pdftoppm, mutool): at
// four shards one took 350 s on a quiet machine and passed its 1200 s limit on a machine
// loaded three times over, where everything ran eight times slower.
constexpr int kShards = 32;

bool HaveReferences() { return HaveProgram("pdftoppm") && HaveProgram("mutool") && HaveProgram("qpdf"); }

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
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::printf("%-24s %s%s%s\n", name.c_str(), v.Summary().c_str(),
                reason.empty() ? "" : "  [reported: ", reason.empty() ? "" : (reason + "]").c_str());
    if (!v.Pass && !ours.Empty())
      SavePPM(dir + "/" + p.stem().string() + "-diff.ppm", DifferenceMap(ours, hp ? pop : mu));
    if (!reason.empty()) continue;
    EXPECT_FALSE(ours.Empty()) << name << ": " << err;
    EXPECT_TRUE(!v.Decidable || v.Pass) << name << ": " << v.Summary();
  }
}

// Twins (the fixtures' twins/ folder): what the references leave out but the
// standard asks for, such as fonts of the form's default resources named by
// an appearance. Our render of X.pdf is judged against the references'
// render of X.ref.pdf, which holds the same page in a form they draw.
TEST(RefRender, TwinFixtures) {
  if (!HaveReferences()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const std::string dir = WorkDir("twin-fixtures");
  const std::string script = std::string(KFV_SOURCE_DIR) + "/tests/engine/render/refrender/make_fixtures.py";
  std::string out;
  ASSERT_TRUE(RunProgram({"python3", script, dir, "twins"}, 120, &out)) << out;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "twins"))
    if (e.path().extension() == ".pdf" && e.path().stem().extension() != ".ref") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 1u);
  for (const fs::path& p : files) {
    const std::string name = p.filename().string();
    const std::string twin = (p.parent_path() / (p.stem().string() + ".ref.pdf")).string();
    std::string err;
    const TRefImage ours = Ours(p.string(), "", err);
    TRefImage pop, mu;
    const bool hp = RenderReference(TReference::Poppler, twin, 1, kDpi, dir, pop);
    const bool hm = RenderReference(TReference::MuPDF, twin, 1, kDpi, dir, mu);
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::printf("%-24s %s\n", name.c_str(), v.Summary().c_str());
    EXPECT_FALSE(ours.Empty()) << name << ": " << err;
    EXPECT_TRUE(v.Decidable && v.Pass) << name << ": " << v.Summary();
  }
}

// What a page uses, for the causes of the failures: its content, the forms
// it draws and the appearance streams of its annotations, followed to a depth.
class TPageFeatures {
 public:
  explicit TPageFeatures(TSmartPDFDocument* Doc)
      : FDoc(Doc), FFind([Doc](TPDFIndRef* r) { return Doc->FindObject(r); }) {}

  std::set<std::string> Of(TPDFDictionary* Page) {
    TPDFDictionary* res = nullptr;
    for (TPDFDictionary* d = Page; d && !res; d = PDFEntryDictionary(d, "Parent", FFind))
      res = PDFEntryDictionary(d, "Resources", FFind);
    std::string content;
    TPDFObject* raw = Page->FindValueByKeyName("Contents");
    std::vector<TPDFObject*> parts;
    if (auto* a = PDFCast<TPDFArray>(PDFResolve(raw, FFind)))
      parts = a->Items();
    else
      parts.push_back(raw);
    for (TPDFObject* part : parts)
      if (auto* st = PDFCast<TPDFStream>(PDFResolve(part, FFind))) content += Decode(st, part) + " ";
    Content(content, res, 0);
    if (auto* annots = PDFEntryArray(Page, "Annots", FFind)) {
      F.insert("annotations");
      for (int32_t i = 0; i < annots->Count(); ++i) {
        TPDFDictionary* annot = PDFItemDictionary(annots, i, FFind);
        auto* ap = PDFEntryDictionary(annot, "AP", FFind);
        // The references make an appearance where a file gives none; we draw
        // only the appearance streams a file holds.
        const std::string subtype = PDFEntryName(annot, "Subtype", {}, FFind);
        if (annot && !ap && subtype != "Link" && subtype != "Popup")
          F.insert("annotations without appearance streams");
        TPDFObject* n = ap ? ap->FindValueByKeyName("N") : nullptr;
        if (auto* states = PDFCast<TPDFDictionary>(PDFResolve(n, FFind))) {
          for (const TPDFEntry& e : states->Entries()) Form(e.Value, res, 1);
        } else {
          Form(n, res, 1);
        }
      }
    }
    return F;
  }

 private:
  static constexpr int kMaxDepth = 8;

  std::string Decode(TPDFStream* St, TPDFObject* Raw) {
    return DecodeSharedStream(St, PDFCast<TPDFIndRef>(Raw), FDoc->DecryptEvent(), FDoc->EncryptEvent());
  }

  // A form XObject or an appearance stream: its content under its own
  // resources, else its caller's.
  void Form(TPDFObject* Raw, TPDFDictionary* Parent, int Depth) {
    auto* st = PDFCast<TPDFStream>(PDFResolve(Raw, FFind));
    if (!st || Depth > kMaxDepth || !FSeen.insert(st).second) return;
    TPDFDictionary* res = PDFEntryDictionary(st->Dictionary(), "Resources", FFind);
    Content(Decode(st, Raw), res ? res : Parent, Depth);
  }

  void Content(const std::string& Text, TPDFDictionary* Res, int Depth) {
    TPDFContentTokenizer tok(Text);
    std::string_view prev2, prev;
    for (std::string_view t = tok.Next(); !t.empty(); t = tok.Next()) {
      if (t == "BT") F.insert("text");
      if (t == "BI") F.insert("images");
      if (t == "BDC" && prev2 == "/OC") F.insert("optional content");
      prev2 = prev;
      prev = t;
    }
    Resources(Res, Depth);
  }

  void Resources(TPDFDictionary* Res, int Depth) {
    if (!Res || !FSeen.insert(Res).second) return;
    if (auto* fonts = PDFEntryDictionary(Res, "Font", FFind); fonts && fonts->Count() > 0) {
      F.insert("text");
      // A Type 3 glyph is content of its own, under the font's resources
      // (else the page's): what it paints counts as the page's.
      for (const TPDFEntry& e : fonts->Entries()) {
        TPDFDictionary* font = PDFDictionaryOf(PDFResolve(e.Value, FFind));
        if (!font || PDFEntryName(font, "Subtype", {}, FFind) != "Type3" || !FSeen.insert(font).second) continue;
        TPDFDictionary* fres = PDFEntryDictionary(font, "Resources", FFind);
        if (auto* procs = PDFEntryDictionary(font, "CharProcs", FFind))
          for (const TPDFEntry& p : procs->Entries()) Form(p.Value, fres ? fres : Res, Depth + 1);
        Resources(fres, Depth + 1);
      }
    }
    if (auto* xo = PDFEntryDictionary(Res, "XObject", FFind)) {
      for (const TPDFEntry& e : xo->Entries()) {
        TPDFDictionary* d = PDFDictionaryOf(PDFResolve(e.Value, FFind));
        if (!d) continue;
        if (d->FindValueByKeyName("OC")) F.insert("optional content");
        if (PDFEntryName(d, "Subtype", {}, FFind) == "Image") {
          F.insert("images");
        } else {
          F.insert("forms");
          // A group composites as a whole: opacity applies once to it, and a
          // knockout group's objects replace each other.
          if (auto* g = PDFEntryDictionary(d, "Group", FFind); g && PDFEntryName(g, "S", {}, FFind) == "Transparency") {
            F.insert("transparency groups");
            if (PDFEntryBoolean(g, "K", false, FFind)) F.insert("transparency");
          }
          Form(e.Value, Res, Depth + 1);
        }
      }
    }
    if (auto* gs = PDFEntryDictionary(Res, "ExtGState", FFind))
      for (const TPDFEntry& e : gs->Entries()) {
        auto* d = PDFCast<TPDFDictionary>(PDFResolve(e.Value, FFind));
        if (!d) continue;
        const std::string bm = PDFEntryName(d, "BM", "Normal", FFind);
        if (PDFEntry(d, "SMask", FFind) && PDFEntryName(d, "SMask", {}, FFind) != "None") F.insert("transparency");
        if (bm != "Normal" && bm != "Compatible") F.insert("transparency");
        if (PDFEntryNumber(d, "ca", 1, FFind) < 1 || PDFEntryNumber(d, "CA", 1, FFind) < 1)
          F.insert("constant opacity");
      }
    auto shadings = [&](TPDFDictionary* d) {
      if (!d) return;
      for (const TPDFEntry& e : d->Entries()) {
        TPDFDictionary* s = PDFDictionaryOf(PDFResolve(e.Value, FFind));
        // A pattern's shading of types 4 to 7 is a stream.
        if (auto* inner = PDFDictionaryOf(PDFEntry(s, "Shading", FFind))) s = inner;
        const int t = PDFEntryInteger(s, "ShadingType", 0, FFind);
        if (t != 0 && t != 2) F.insert("shadings other than axial");
      }
    };
    shadings(PDFEntryDictionary(Res, "Shading", FFind));
    shadings(PDFEntryDictionary(Res, "Pattern", FFind));
  }

  TSmartPDFDocument* FDoc;
  TPDFFindObjectEvent FFind;
  std::set<std::string> F;
  std::set<const void*> FSeen;
};

std::set<std::string> PageFeatures(const std::string& Pdf, const std::string& Password) {
  TSmartPDFLink link(UTF8ToWide(Pdf), UTF8ToWide(Password), true);
  if (!link.Okay()) return {};
  TSmartPDFDocument* doc = link.Doc();
  TPDFIndRef* ref = doc->FindPage(1);
  auto* page = ref ? PDFCast<TPDFDictionary>(doc->FindObject(ref)) : nullptr;
  if (!page) return {};
  std::set<std::string> f = TPageFeatures(doc).Of(page);
  // Opacity on a group is the group's, not each object's.
  if (f.count("transparency groups") && f.count("constant opacity")) f.insert("transparency");
  return f;
}

// Why a page is expected to differ, or empty. A file ours refuses as damaged
// counts only when qpdf, an outside judge, finds it damaged too.
std::string ExpectedToDiffer(const std::set<std::string>& Features, const std::string& Pdf, const std::string& Error) {
  if (Error.find("code 409") != std::string::npos) {
    std::string out;
    // qpdf says so among its warnings, on standard error.
    RunProgram({"sh", "-c", "qpdf --check \"$0\" 2>&1", Pdf}, 60, &out);
    return out.find("file is damaged") != std::string::npos ? "damaged file, refused" : "";
  }
  for (const char* k : {"transparency", "shadings other than axial",
                        "annotations without appearance streams"})
    if (Features.count(k)) return k;
  return "";
}

// The first feature of a page, in this order, that explains a failure of a
// page not expected to differ: what draws on top first.
std::string CauseOf(const std::set<std::string>& Features) {
  for (const char* k : {"text", "images", "forms", "optional content", "annotations"})
    if (Features.count(k)) return k;
  return "paths and colours";
}

class RefRenderCorpus : public ::testing::TestWithParam<int> {};

TEST_P(RefRenderCorpus, PageOneOfEveryFile) {
  if (!HaveReferences()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path corpus = fs::path(KFV_CORPUS_DIR) / "pdfjs";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no shared corpus";
  const auto passwords = ReadPasswordList((corpus.parent_path() / "pdfjs-passwords.tsv").string());
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  const std::string dir = WorkDir("corpus-" + std::to_string(GetParam()));
  std::ofstream tsv(fs::path(KFV_BINARY_DIR) / "refrender" / ("corpus-" + std::to_string(GetParam()) + ".tsv"));
  int decidable = 0, pass = 0, expectedDecidable = 0, expectedPass = 0;
  std::map<std::string, int> causes, expectedCauses;
  for (size_t i = size_t(GetParam()); i < files.size(); i += kShards) {
    const fs::path& p = files[i];
    const std::string name = p.filename().string();
    const std::string pw = passwords.count(name) ? passwords.at(name) : "";
    std::string err;
    const TRefImage ours = Ours(p.string(), pw, err);
    TRefImage pop, mu;
    const bool hp = RenderReference(TReference::Poppler, p.string(), 1, kDpi, dir, pop, pw);
    const bool hm = RenderReference(TReference::MuPDF, p.string(), 1, kDpi, dir, mu, pw);
    const TPageVerdict v = JudgePage(ours, hp ? &pop : nullptr, hm ? &mu : nullptr);
    std::string cause, expected;
    if (v.Decidable) {
      const std::set<std::string> features = PageFeatures(p.string(), pw);
      expected = ExpectedToDiffer(features, p.string(), err);
      if (!expected.empty()) {
        ++expectedDecidable;
        if (v.Pass)
          ++expectedPass;
        else
          ++expectedCauses[cause = expected];
      } else {
        ++decidable;
        if (v.Pass) {
          ++pass;
        } else {
          cause = ours.Empty() ? "not rendered (" + err.substr(0, 40) + ")" : CauseOf(features);
          ++causes[cause];
        }
      }
    }
    // name, verdict, cause of a failure, why expected to differ, gates
    tsv << name << '\t' << (v.Decidable ? (v.Pass ? "pass" : "fail") : "undecidable") << '\t' << cause << '\t'
        << expected << '\t' << v.Summary() << '\n';
  }
  std::printf("shard %d: %d of %d decidable pages pass (%.1f%%)\n", GetParam(), pass, decidable,
              decidable ? 100.0 * pass / decidable : 0.0);
  for (const auto& [c, n] : causes) std::printf("  %4d  %s\n", n, c.c_str());
  std::printf("shard %d: %d more decidable pages expected to differ, %d of them pass\n", GetParam(),
              expectedDecidable, expectedPass);
  for (const auto& [c, n] : expectedCauses) std::printf("  %4d  %s\n", n, c.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, RefRenderCorpus, ::testing::Range(0, kShards));

}  // namespace
}  // namespace kfv
