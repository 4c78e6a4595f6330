// What reading an embedded font program takes from the heap: a program of a
// megabyte is decoded into room of the size its dictionary states, and kept
// by its producer without further copies. A process's first page pays for
// every fresh page of memory it touches.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/fonts/font_collection.h"
#include "engine/fonts/font_objects.h"
#include "engine/fonts/truetype_rasterizer.h"
#include "tests/engine/fonts/font_collection_objects.h"
#include "tests/engine/fonts/sfnt_builder.h"
#define KFV_HEAP_BYTES_COUNTER_ONLY
#include "tests/heap_bytes.h"

namespace kfv {
namespace {

using font_test::TTestDocument;

// Bytes that deflate to about a third of their size.
std::string ProgramBytes(size_t Size) {
  std::string S(Size, '\0');
  uint32_t X = 12345;
  for (size_t I = 0; I < Size; ++I) {
    X = X * 1103515245u + 12345u;
    S[I] = (I & 3) == 0 ? char(X >> 24) : char(I >> 9);
  }
  return S;
}

class TNoInstalledFonts : public TInstalledFonts {
 public:
  std::vector<std::string> Families(int) override { return {}; }
  uint32_t GetFontData(const TFontRequest&, uint32_t, std::string*) override { return GDI_ERROR; }
  std::unique_ptr<TInstalledFontFace> OpenFace(const TFontRequest&) override { return nullptr; }
};

// A Flate-compressed program with /Length1 (and for Type 1 /Length2 and
// /Length3) decodes, in a thread that has inflated nothing before, into
// little more than its own size: no copy of the compressed data, no
// gathering buffer copied out, no large working chunk. A stated size that
// is wrong, or none, gives the same bytes.
TEST(FontProgramMemoryTest, AProgramDecodesIntoRoomOfItsStatedSize) {
  constexpr size_t Size = 400'000;
  const std::string Program = ProgramBytes(Size);
  struct {
    const char* Dict;
    bool Bounded;  // the stated size is right
  } Cases[] = {{"/Length1 400000", true},
               {"/Length1 1000 /Length2 398000 /Length3 1000", true},
               {"/Length1 2 0 R", true},
               {"/Length1 1000", false},
               {"/Length1 4000000", false},
               {"/Length1 -5", false},
               {"/Length1 /Big", false},
               {"", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Dict);
    TTestDocument D;
    D.Add(2, "400000");
    TPDFStream* St = D.AddStream(1, C.Dict, Program, true);
    ASSERT_LT(St->Stream().size(), Size / 2);
    TPDFFontObjects Objects;
    Objects.Find = [&D](TPDFIndRef* R) -> TPDFObject* {
      const auto It = D.Objects.find(R->ObjNum);
      return It == D.Objects.end() ? nullptr : It->second;
    };
    std::string Out;
    size_t Bytes = 0;
    std::thread([&] {
      heap_bytes::THeapBytes Heap;
      Out = Objects.Decoded(St, nullptr);
      Bytes = Heap.Bytes();
    }).join();
    EXPECT_EQ(Out, Program);
    if (C.Bounded) EXPECT_LT(Bytes, Size + (64 << 10));
  }
}

// An embedded TrueType program is kept by its producer as decoded: its bytes
// are not copied once more for the table parser.
TEST(FontProgramMemoryTest, AnEmbeddedTrueTypeProgramIsNotCopied) {
  using namespace sfnt;
  const sfnt::TContour Square = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};
  TBuilder B;
  const auto [Glyf, Loca] = GlyfLoca({"", SimpleGlyph({Square})});
  B.Tables["head"] = Head(2048, 1);
  B.Tables["maxp"] = Maxp(2);
  B.Tables["glyf"] = Glyf;
  B.Tables["loca"] = Loca;
  B.Tables["hhea"] = Hhea(2);
  B.Tables["hmtx"] = Hmtx({1024, 2048});
  B.Tables["cmap"] = Cmap({{3, 1, CmapFormat4({{65, 65, int16_t(1 - 65), 0}})}});
  B.Tables["zzzz"] = ProgramBytes(600'000);  // a table the parser passes over
  const std::string Program = B.Build();

  TNoInstalledFonts Fonts;
  TPDFFontCollection Collection{&Fonts};
  Collection.InstallFonts = true;
  TTestDocument D;
  D.Add(1, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Boxes /FirstChar 65 /LastChar 65 /Widths [500] "
           "/FontDescriptor << /Flags 32 /FontFile2 2 0 R >> >>");
  D.AddStream(2, "", Program);
  D.Attach(Collection);
  size_t Bytes = 0;
  {
    heap_bytes::THeapBytes Heap;
    Collection.GetFontData(D.Ref(1));
    Bytes = Heap.Bytes();
  }
  const auto* Producer = dynamic_cast<TPDFTrueTypeRasterizer2*>(Collection.FoundFontData()->Rasterizer.get());
  ASSERT_NE(Producer, nullptr);
  EXPECT_EQ(Producer->Parser().Data(), Program);
  EXPECT_EQ(Producer->Parser().GlyphCount(), 2);
  EXPECT_LT(Bytes, Program.size() + Program.size() / 4);
}

}  // namespace
}  // namespace kfv
